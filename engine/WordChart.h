// (interface published)
// The parser's inputs: the word chart of a sentence (one position per word
// between "Begin" and "End", every position with the word's readings) and
// the word lattice (arcs between numbered positions, one per reading,
// multiword or morpheme) that the bi-chain parser walks.
//
// Ownership: a chart and a lattice own what they show.  Cells hold copies of
// their readings; a chart position and an arc share an immutable copy of
// their lexicon entry (std::shared_ptr<const CLexEntry>), so no later edit,
// sort or reload of a lexicon can leave them dangling.  A position remembers
// the entry's index in the word lexicon only to match multiwords.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "engine/LexiconDat.h"
#include "engine/MultiwordLexDat.h"

class CAtnDat;
class CBinaryFile;
class CLanguageDat;
class CMultiwordLexDat;
class CParseForestDat;
struct ChainWay;

using LexEntryRef = std::shared_ptr<const CLexEntry>;

// One reading of a word.  The reading and the text are those of the
// position's entry copy, which outlives the cell, or the cell's own.
class CChartCell {
 public:
  CChartCell() = default;
  CChartCell(const CChartCell& other) { *this = other; }
  CChartCell& operator=(const CChartCell& other) {
    if (this != &other) {
      Copy(other);
      m_bUsed = other.m_bUsed;
    }
    return *this;
  }
  CChartCell(CChartCell&&) noexcept = default;
  CChartCell& operator=(CChartCell&&) noexcept = default;

  // Releases the reading and the text; the mark stays.
  void Clear() {
    m_pAlternative = nullptr;
    m_pOwnAlternative.reset();
    m_pText = nullptr;
    m_pOwnText.reset();
  }
  // Copies reading and text (what the other cell owns, this one gets its
  // own copy of); the use mark is cleared.
  void Copy(const CChartCell& other) {
    Clear();
    if (other.m_pOwnAlternative) SetOwnAlternative(*other.m_pOwnAlternative);
    else m_pAlternative = other.m_pAlternative;
    if (other.m_pOwnText) SetOwnText(*other.m_pOwnText);
    else m_pText = other.m_pText;
    m_bUsed = 0;
  }
  void SetOwnAlternative(const CLexAlternative& alternative) {
    m_pOwnAlternative = std::make_unique<CLexAlternative>(alternative);
    m_pAlternative = m_pOwnAlternative.get();
  }
  void SetOwnText(const std::string& text) {
    m_pOwnText = std::make_unique<std::string>(text);
    m_pText = m_pOwnText.get();
  }
  bool HasAlternative() const { return m_pAlternative != nullptr; }
  const CLexAlternative* GetAlternative() const { return m_pAlternative; }
  const std::string* GetText() const { return m_pText; }

  const CLexAlternative* m_pAlternative = nullptr;  // null for a word without readings
  std::unique_ptr<CLexAlternative> m_pOwnAlternative;
  const std::string* m_pText = nullptr;
  std::unique_ptr<std::string> m_pOwnText;
  uint8_t m_bUsed = 0;  // a surviving parse uses this reading
};

// The cells of a position, in order: the first two are held in place, more
// go to the heap.
class CChartCells {
 public:
  CChartCells() noexcept {}  // the room in place is left unwritten
  CChartCells(const CChartCells& other) { *this = other; }
  CChartCells(CChartCells&& other) noexcept { Take(other); }
  CChartCells& operator=(const CChartCells& other) {
    if (this != &other) {
      clear();
      reserve(other.size());
      for (const CChartCell& cell : other) push_back(cell);
    }
    return *this;
  }
  CChartCells& operator=(CChartCells&& other) noexcept {
    if (this != &other) {
      Release();
      Take(other);
    }
    return *this;
  }
  ~CChartCells() { Release(); }

  size_t size() const { return m_nSize; }
  bool empty() const { return m_nSize == 0; }
  CChartCell* data() { return m_pData; }
  const CChartCell* data() const { return m_pData; }
  CChartCell* begin() { return m_pData; }
  CChartCell* end() { return m_pData + m_nSize; }
  const CChartCell* begin() const { return m_pData; }
  const CChartCell* end() const { return m_pData + m_nSize; }
  CChartCell& operator[](size_t i) { return m_pData[i]; }
  const CChartCell& operator[](size_t i) const { return m_pData[i]; }
  CChartCell& front() { return m_pData[0]; }
  CChartCell& back() { return m_pData[m_nSize - 1]; }

  void clear() {
    for (size_t i = m_nSize; i-- > 0;) m_pData[i].~CChartCell();
    m_nSize = 0;
  }
  void reserve(size_t n) {
    if (n <= m_nCapacity) return;
    auto* to = static_cast<CChartCell*>(::operator new(n * sizeof(CChartCell)));
    for (size_t i = 0; i < m_nSize; ++i) {
      new (to + i) CChartCell(std::move(m_pData[i]));
      m_pData[i].~CChartCell();
    }
    if (!IsInPlace()) ::operator delete(m_pData);
    m_pData = to;
    m_nCapacity = n;
  }
  void resize(size_t n) {
    while (m_nSize > n) m_pData[--m_nSize].~CChartCell();
    reserve(n);
    for (; m_nSize < n; ++m_nSize) new (m_pData + m_nSize) CChartCell();
  }
  CChartCell& emplace_back() {
    Grow();
    return *new (m_pData + m_nSize++) CChartCell();
  }
  void push_back(const CChartCell& cell) {
    if (m_nSize == m_nCapacity) {
      CChartCell copy(cell);  // `cell` may be one of these
      push_back(std::move(copy));
      return;
    }
    new (m_pData + m_nSize++) CChartCell(cell);
  }
  void push_back(CChartCell&& cell) {
    Grow();
    new (m_pData + m_nSize++) CChartCell(std::move(cell));
  }
  // Removes [first, last); the later cells move down.
  CChartCell* erase(CChartCell* first, CChartCell* last) {
    if (first == last) return first;
    CChartCell* to = first;
    for (CChartCell* from = last; from != end(); ++from, ++to) *to = std::move(*from);
    const size_t n = static_cast<size_t>(to - m_pData);
    while (m_nSize > n) m_pData[--m_nSize].~CChartCell();
    return first;
  }

 private:
  static constexpr size_t kInPlace = 2;
  bool IsInPlace() const { return m_pData == reinterpret_cast<const CChartCell*>(m_inPlace); }
  void Grow() {
    if (m_nSize == m_nCapacity) reserve(m_nCapacity * 2);
  }
  void Release() {
    clear();
    if (!IsInPlace()) ::operator delete(m_pData);
    m_pData = reinterpret_cast<CChartCell*>(m_inPlace);
    m_nCapacity = kInPlace;
  }
  // Takes the other's cells; the other is left empty.
  void Take(CChartCells& other) {
    if (other.IsInPlace()) {
      for (size_t i = 0; i < other.m_nSize; ++i) new (m_pData + i) CChartCell(std::move(other.m_pData[i]));
      m_nSize = other.m_nSize;
      other.clear();
      return;
    }
    m_pData = other.m_pData;
    m_nSize = other.m_nSize;
    m_nCapacity = other.m_nCapacity;
    other.m_pData = reinterpret_cast<CChartCell*>(other.m_inPlace);
    other.m_nSize = 0;
    other.m_nCapacity = kInPlace;
  }

  alignas(CChartCell) unsigned char m_inPlace[kInPlace * sizeof(CChartCell)];
  CChartCell* m_pData = reinterpret_cast<CChartCell*>(m_inPlace);
  size_t m_nSize = 0;
  size_t m_nCapacity = kInPlace;
};

// One position of a chart: the word's readings and its entry.
struct CChartPosition {
  CChartPosition() noexcept {}  // (not zeroed first when made by resize)
  CChartCells m_cells;
  LexEntryRef m_pEntry;          // null for "Begin", "End" and unknown words
  int32_t m_nWordEntry = -1;     // index in the word lexicon, -1 when not from it
  int32_t GetCellCount() const { return static_cast<int32_t>(m_cells.size()); }
  // Which class possibility of the position's entry the cell shows, -1 for
  // a cell of its own reading or of none.
  int32_t ReadingIndex(const CChartCell& cell) const {
    if (!m_pEntry || !cell.m_pAlternative || cell.m_pOwnAlternative) return -1;
    const CLexAlternative* first = m_pEntry->m_alternatives.data();
    const CLexAlternative* end = first + m_pEntry->m_alternatives.size();
    if (std::less<>()(cell.m_pAlternative, first) || !std::less<>()(cell.m_pAlternative, end)) return -1;
    return static_cast<int32_t>(cell.m_pAlternative - first);
  }
};

class CLatticeArc;
class CWordLattice;

// The readings of a sentence.
class CWordChart {
 public:
  // n = 0: an empty chart, or with `framed` just "Begin" and "End".
  // Otherwise n + 2 positions: "Begin" (one cell of class 1), n empty word
  // positions, "End" (one cell of class 2).
  explicit CWordChart(int32_t words = 0, bool framed = false);

  int32_t GetPositionCount() const { return static_cast<int32_t>(m_positions.size()); }
  int32_t GetWordCount() const { return GetPositionCount() > 2 ? GetPositionCount() - 2 : 0; }
  CChartPosition& Position(int32_t i) { return m_positions[static_cast<size_t>(i)]; }
  const CChartPosition& Position(int32_t i) const { return m_positions[static_cast<size_t>(i)]; }

  // The setters ignore positions outside 1 .. word count.
  // Fills word position `pos` (1 .. word count) from a lexicon entry: a
  // copy of the entry and one cell per reading.  `wordLexIndex` is the
  // entry's index in the word lexicon (-1 for entries of other lexicons).
  // An entry without readings gives one cell without a reading.
  void SetWord(int32_t pos, const CLexEntry& entry, int32_t wordLexIndex);
  // Fills word position `pos` with readings of no entry (copies of the
  // cell's possibilities), or one cell without a reading when it has none.
  void SetReadings(int32_t pos, const std::string& text, const std::vector<CLexAlternative>& readings);
  // A word that no lexicon knows: one cell without a reading.
  void SetUnknownWord(int32_t pos, const std::string& text);

  // A new lattice of the chart's readings and multiword expressions, put in
  // `place` (the old one is released).  The language's multiword lexicon is
  // used when it has one: every expression that stands in the sentence gives
  // one arc of class -1 (no reading) with the multiword's entry.  True.
  bool BuildLattice(const CLanguageDat* language, std::unique_ptr<CWordLattice>& place) const;
  // The same with the multiword lexicon given (null for none).
  bool BuildLattice(const CMultiwordLexDat* multiwords, std::unique_ptr<CWordLattice>& place) const;

  // Copies every position (cells with clear use marks).
  void CopyFrom(const CWordChart& other);

 private:
  bool MatchesWord(const CMultiwordWordRef& word, int32_t pos) const;
  // Matches the words of `ref` beyond its central one, which sits at `pos`,
  // walking by `step` (-1 or +1); optional words may be skipped.  The last
  // position matched (`pos` when none), or -1 on a mismatch.
  int32_t MatchOutward(const CMultiwordReference& ref, int32_t pos, int32_t step) const;
  std::vector<CChartPosition> m_positions;
};

// One arc of a lattice.
class CLatticeArc {
 public:
  int32_t m_nClass = -1;          // -1 for a word without readings and for a multiword
  float m_fProbability = 1.0f;    // an unset reading weight is stored as 1.0
  LexEntryRef m_pEntry;           // null for a word without readings
  int32_t m_nFrom = 0;
  int32_t m_nTo = 0;
  // The reading: index of the entry's class possibility the arc reads, -1
  // for none or not known.  Readings of one class are arcs of their own.
  int32_t m_nAlternative = -1;
};

// Ascending from position (for a stable sort).
inline bool CompareLatticeArcsByStart(const CLatticeArc& a, const CLatticeArc& b) { return a.m_nFrom < b.m_nFrom; }

// Whether a parse copies the ways that a step found after an earlier way
// for a later way whose stack holds what that step read (on), or walks
// every step (off).  The forests are the same.
enum class ParseMemos : uint8_t { on, off };

// Arcs between the positions 0 .. position count - 1.
class CWordLattice {
 public:
  CWordLattice() = default;
  ~CWordLattice() { Clear(); }
  CWordLattice(const CWordLattice&) = default;
  CWordLattice& operator=(const CWordLattice&) = default;

  void Clear() {
    m_arcs.clear();
    m_nPositionCount = 0;
    m_firstArc.clear();
  }
  int32_t GetArcCount() const { return static_cast<int32_t>(m_arcs.size()); }

  // True when every arc leads forward between positions of the lattice;
  // `why` tells the first fault.
  bool IsWellFormed(std::string* why = nullptr) const;
  // The test IsWellFormed makes of one arc.
  bool LeadsForward(const CLatticeArc& a) const {
    return a.m_nFrom >= 0 && a.m_nTo < m_nPositionCount && a.m_nFrom < a.m_nTo;
  }

  // Parses the lattice against the grammar's compiled files.  True with a
  // new forest in `result` when the chain file could be opened (also after
  // a stop at a limit); false with no forest when the grammar kind is
  // unknown, it has no lookup table, the chain file is missing or the
  // lattice is malformed (reported).  The arcs end sorted by from position.
  bool ParseByBiChains(CAtnDat& grammar, std::unique_ptr<CParseForestDat>& result,
                       ParseMemos memos = ParseMemos::on);
  // One step of the enumeration from position `pos` after way `previous`
  // (-1 at the start).
  void ExtendChainWaysByRecursion(int32_t depth, int32_t pos, CAtnDat& grammar, CBinaryFile& file, int32_t previous,
                                  CParseForestDat& forest, ParseMemos memos = ParseMemos::on);

  uint8_t m_bStopped = 0;  // the current parse stopped at a limit
  std::vector<CLatticeArc> m_arcs;
  int32_t m_nPositionCount = 0;
  std::vector<int32_t> m_firstArc;  // per position, only during a parse
};
