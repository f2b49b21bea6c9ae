/*
 * Stores and loads the origins, with one Serialize per class serving both directions. The list
 * handles the count and leaves the fields to each origin, so the two branches must keep the same
 * order.
 */
#include "lexicon/EntryOrigin.h"

namespace {

constexpr int32_t kOriginRecordVersion = 256;
// int32, an empty string, two times, two int32.
constexpr size_t kMinOriginBytes = 4 + 1 + 4 + 4 + 4 + 4;

}  // namespace

void CEntryOrigin::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << kOriginRecordVersion << m_strText;
    ar.WriteTime(m_tFirstTap);
    ar.WriteTime(m_tLastTap);
    ar << m_nEntryCount << static_cast<int32_t>(m_bCounted);
    return;
  }
  ar.ReadInt32();
  m_strText = ar.ReadString();
  m_tFirstTap = ar.ReadTime();
  m_tLastTap = ar.ReadTime();
  m_nEntryCount = ar.ReadInt32();
  // Any nonzero flag becomes 1, so equal origins compare equal.
  m_bCounted = ar.ReadInt32() != 0 ? 1 : 0;
}

int32_t CEntryOriginList::Add(CEntryOrigin origin) {
  m_origins.push_back(std::move(origin));
  return GetCount() - 1;
}

void CEntryOriginList::Free() {
  m_origins.clear();
  m_origins.shrink_to_fit();
}

void CEntryOriginList::Copy(const CEntryOriginList& other) {
  if (&other == this) return;
  m_origins = other.m_origins;
}

void CEntryOriginList::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << GetCount();
    for (int32_t i = GetCount() - 1; i >= 0; --i) GetAt(i).Serialize(ar);
    return;
  }
  Free();
  // Creates default origins first, because the loop fills them by index from the end.
  m_origins.resize(ar.ReadInt32Count(kMinOriginBytes));
  for (int32_t i = GetCount() - 1; i >= 0; --i) GetAt(i).Serialize(ar);
}
