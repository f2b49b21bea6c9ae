// Where the entries of a lexicon came from: one origin per import or
// addition of entries, with its text, the times it was first and last used
// and a cached count of the entries that name it.  Entries refer to an
// origin by its position in the list (EntryOriginRef); -1 or a position
// outside the list is an unknown origin.
//
// Ownership: the list owns its origins; Copy is deep.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/Archive.h"

class CEntryOrigin {
 public:
  // Text, both times, count and flag.
  void Copy(const CEntryOrigin& other) { *this = other; }
  // int32 256 (skipped when read), string text, time first tap, time last
  // tap, int32 entry count, int32 counted flag.
  void Serialize(CArchive& ar);

  bool operator==(const CEntryOrigin& other) const = default;

  std::string m_strText;
  int64_t m_tFirstTap = 0;  // when first used; 0 until then
  int64_t m_tLastTap = 0;   // when last used
  int32_t m_nEntryCount = 0;  // entries of this origin, as last counted
  uint8_t m_bCounted = 0;     // the count is up to date
};

class CEntryOriginList {
 public:
  CEntryOriginList() = default;
  CEntryOriginList(const CEntryOriginList& other) { Copy(other); }
  CEntryOriginList& operator=(const CEntryOriginList& other) {
    Copy(other);
    return *this;
  }
  ~CEntryOriginList() { Free(); }

  int32_t GetCount() const { return static_cast<int32_t>(m_origins.size()); }
  bool IsIndex(int32_t i) const { return i >= 0 && i < GetCount(); }
  CEntryOrigin& GetAt(int32_t i) { return m_origins[static_cast<size_t>(i)]; }
  const CEntryOrigin& GetAt(int32_t i) const { return m_origins[static_cast<size_t>(i)]; }
  // Appends an origin; returns its index.
  int32_t Add(CEntryOrigin origin);

  // No origins.
  void Free();
  // Replaces the list by a deep copy of the other.
  void Copy(const CEntryOriginList& other);
  // int32 count, then the origins from the last index to the first; read
  // back in the same order.
  void Serialize(CArchive& ar);

  bool operator==(const CEntryOriginList& other) const { return m_origins == other.m_origins; }

  std::vector<CEntryOrigin> m_origins;
};
