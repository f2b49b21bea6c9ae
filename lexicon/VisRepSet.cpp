/*
 * Keeps the repetition counts and visible flags of the column candidates in two vectors of equal
 * length and moves them through an archive as pairs. Clear, Reset and Copy change both vectors
 * together, because the accessors index them without a check.
 */
#include "lexicon/VisRepSet.h"

#include "platform/core/ArchiveConvention.h"
#include "util/Messages.h"

void CVisRepSet::Clear() {
  m_repetitions.clear();
  m_visible.clear();
}

void CVisRepSet::Reset() {
  m_repetitions.assign(kCandidateCount, 1);
  m_visible.assign(kCandidateCount, 0);
}

void CVisRepSet::Copy(const CVisRepSet& other) {
  if (&other == this) return;
  m_repetitions = other.m_repetitions;
  m_visible = other.m_visible;
}

void CVisRepSet::Serialize(CArchive& ar) {
  try {
    if (ar.IsStoring()) {
      ar << int32_t{256} << GetCount();
      for (int32_t k = 0; k < GetCount(); ++k) ar << GetRepetition(k) << static_cast<int32_t>(IsVisible(k) ? 1 : 0);
      return;
    }
    Clear();
    ar.ReadInt32();
    const uint32_t n = ar.ReadInt32Count(8);
    if (n != kCandidateCount)
      FlashMessage(4000,
                   "Warning: Col Candidates in File DIFFERENT from those in the program: Some Lexical Tasks may get "
                   "ill defined.");
    // Gives candidates missing from the record their defaults: after a stored count of 20,
    // candidates 20 to 31 stay hidden with repetition 1.
    Reset();
    for (uint32_t k = 0; k < n; ++k) {
      const int32_t repetition = ar.ReadInt32();
      const int32_t visible = ar.ReadInt32();
      // Surplus pairs are still read, so that the archive stands at the data behind the set.
      if (k < kCandidateCount) {
        SetRepetition(static_cast<int32_t>(k), repetition);
        SetVisible(static_cast<int32_t>(k), visible != 0);
      }
    }
  } catch (const CArchiveException&) {
    ReportIncompatible("CVisRepSet", "Format error");
    throw;
  }
}
