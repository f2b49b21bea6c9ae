// The visible-column set a lexical task remembers of a lexicon view: for
// each of the 32 column candidates its repetition count and whether it is
// shown.  Nothing of filters, widths or order.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/core/Archive.h"

class CVisRepSet {
 public:
  static constexpr int32_t kCandidateCount = 32;

  // 32 candidates, repetition 1, none visible.
  CVisRepSet() { Reset(); }

  int32_t GetCount() const { return static_cast<int32_t>(m_repetitions.size()); }
  int32_t GetRepetition(int32_t k) const { return m_repetitions[static_cast<size_t>(k)]; }
  bool IsVisible(int32_t k) const { return m_visible[static_cast<size_t>(k)] != 0; }
  void SetRepetition(int32_t k, int32_t n) { m_repetitions[static_cast<size_t>(k)] = n; }
  void SetVisible(int32_t k, bool visible) { m_visible[static_cast<size_t>(k)] = visible ? 1 : 0; }

  // No candidates (count 0).
  void Clear();
  // The default: 32 candidates, repetition 1, none visible.
  void Reset();
  void Copy(const CVisRepSet& other);
  // int32 256, int32 count, then per candidate int32 repetition and int32
  // visible.  A stored count other than 32 is warned about; the first 32
  // stored pairs take effect.  An archive error shows "Incompatible in
  // submodule CVisRepSet" and is passed on.
  void Serialize(CArchive& ar);

  bool operator==(const CVisRepSet& other) const = default;

 private:
  std::vector<int32_t> m_repetitions;
  std::vector<uint8_t> m_visible;
};
