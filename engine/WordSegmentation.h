// (interface published)
// Segmentation of a word that no lexicon holds: every way of covering it
// with entries of the morpheme lexicon, found by a forward and a backward
// search, and the lattice of the segments that lie on a covering chain.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

class CLexiconDat;
class CWordLattice;

// Characters start .. end - 1 of the word are morpheme-lexicon entry
// `m_nEntry` (an index, looked up again when the lattice is built).
struct WordSegment {
  int32_t m_nEntry = -1;
  int32_t m_nStart = 0;
  int32_t m_nEnd = 0;
};

class CWordSegmentation {
 public:
  // Segments kept at most; a find beyond that sets the overflow flag.
  static constexpr int32_t kMaxSegments = 255;

  // Sets word, length and lexicon; no segments, reached-end flag clear.
  void Init(std::string_view word, const CLexiconDat* lexicon);
  // Recursive search from `start`; false after an overflow.
  bool SegmentForward(int32_t start);
  // Recursive search ending at `end` towards the start; false after an
  // overflow.  Segments among the first forward-count ones are not
  // recorded again.
  bool SegmentBackward(int32_t end);
  // Fills `lattice` with the segments that lie on a chain from the start to
  // the end of the word: one arc per reading of each segment's entry (a
  // segment found twice gives its readings once).  True.
  bool BuildLattice(CWordLattice& lattice) const;

  // Init, overflow clear, forward from 0, forward count, backward from the
  // end.  False after an overflow.
  bool Segment(std::string_view word, const CLexiconDat* lexicon);

  int32_t GetSegmentCount() const { return m_nSegmentCount; }
  const WordSegment& GetSegment(int32_t i) const { return m_segments[static_cast<size_t>(i)]; }

  uint8_t m_bReachedEnd = 0;
  uint8_t m_bOverflow = 0;
  int32_t m_nWordLength = 0;
  int32_t m_nForwardCount = 0;
  int32_t m_nSegmentCount = 0;
  std::array<WordSegment, kMaxSegments> m_segments{};
  std::string m_strWord;
  const CLexiconDat* m_pLexicon = nullptr;  // not owned

 private:
  // Records a segment; false (overflow flag set) when the list is full.
  bool Record(int32_t entry, int32_t start, int32_t end);
  int32_t Lookup(int32_t start, int32_t length) const;
};
