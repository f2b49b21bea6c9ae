/*
 * Implements the counted int list, including its use as an old-to-new index map.
 */
#include "engine/IntList.h"

bool CIntList::Add(int32_t value, bool unique) {
  if (unique && FindLast(value) >= 0) return false;
  m_items.push_back(value);
  return true;
}

int32_t CIntList::FindLast(int32_t value) const {
  for (int32_t i = GetCount() - 1; i >= 0; --i)
    if (m_items[static_cast<size_t>(i)] == value) return i;
  return -1;
}

bool CIntList::RemoveAll() {
  Free();
  return true;
}

void CIntList::Allocate(int32_t n) {
  m_items.assign(n > 0 ? static_cast<size_t>(n) : 0u, 0);
}

// With the entries {0, -1, 1}, old index 2 maps to 1, while index 1 (gone) and index 3 (outside)
// both give -1.
int32_t CIntList::MapIndex(int32_t oldIndex) const {
  if (oldIndex < 0 || oldIndex >= GetCount()) return -1;
  const int32_t v = m_items[static_cast<size_t>(oldIndex)];
  return v < 0 ? -1 : v;
}

CIntList CIntList::Identity(int32_t n) {
  CIntList list;
  for (int32_t i = 0; i < n; ++i) list.m_items.push_back(i);
  return list;
}
