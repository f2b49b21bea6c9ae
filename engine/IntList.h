// (interface published)
// A counted int array: value-index lists of quick-feature combinations and
// the old-to-new index tables of the editing operations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

class CIntList {
 public:
  CIntList() = default;
  CIntList(std::vector<int32_t> items) : m_items(std::move(items)) {}  // implicit: lists from vectors

  int32_t GetCount() const { return static_cast<int32_t>(m_items.size()); }
  bool IsEmpty() const { return m_items.empty(); }
  int32_t& operator[](int32_t i) { return m_items[static_cast<size_t>(i)]; }
  int32_t operator[](int32_t i) const { return m_items[static_cast<size_t>(i)]; }
  int32_t GetAt(int32_t i) const { return m_items[static_cast<size_t>(i)]; }
  // Null when the list is empty.
  int32_t* Items() { return m_items.empty() ? nullptr : m_items.data(); }
  const int32_t* Items() const { return m_items.empty() ? nullptr : m_items.data(); }
  const std::vector<int32_t>& Vector() const { return m_items; }

  // With `unique` set, false and no change when the value is already listed;
  // otherwise appends it and returns true.
  bool Add(int32_t value, bool unique);
  // Index of the last item equal to `value`, -1 when none.
  int32_t FindLast(int32_t value) const;
  // Empties the list; true.
  bool RemoveAll();
  // n items, all 0 (no items for n <= 0).
  void Allocate(int32_t n);
  void Free() { m_items.clear(); m_items.shrink_to_fit(); }

  // As an old-to-new index map: the new index of `oldIndex`, -1 when the
  // index is outside the map or the entry is gone.
  int32_t MapIndex(int32_t oldIndex) const;
  // The identity map of n entries.
  static CIntList Identity(int32_t n);

  bool operator==(const CIntList& other) const = default;

  std::vector<int32_t> m_items;
};
