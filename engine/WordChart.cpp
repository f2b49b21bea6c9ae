/*
 * Holds a sentence as positions of readings between a "Begin" and an "End" position, and turns it
 * into a lattice of arcs. The Set methods fill one word position each; its cells point into the
 * entry the position holds, so entry and cells are replaced together. BuildLattice then makes one
 * arc per cell and adds an arc for each multiword expression found around its central word.
 */
#include "engine/WordChart.h"

#include <algorithm>
#include <string>

#include "engine/EntryCopies.h"
#include "engine/LanguageDat.h"
#include "engine/MultiwordLexDat.h"

namespace {

// The readings of "Begin" and "End", shared by every chart.
const CLexAlternative& BeginReading() {
  // Cells keep a pointer to this reading, so it has to outlive every chart; a function static
  // does.
  static const CLexAlternative reading(kClassBegin);
  return reading;
}
const CLexAlternative& EndReading() {
  static const CLexAlternative reading(kClassEnd);
  return reading;
}

// One cell per reading of the position's entry, or one without a reading.
void CellsOfEntry(CChartPosition& p) {
  const CLexEntry& entry = *p.m_pEntry;
  if (!p.m_cells.empty()) p.m_cells.clear();  // (a new chart's positions have none)
  // A word without readings still needs a cell, or it would have no arc in the lattice.
  if (entry.m_alternatives.empty()) {
    p.m_cells.emplace_back().m_pText = &entry.m_strText;
    return;
  }
  p.m_cells.reserve(entry.m_alternatives.size());
  for (const CLexAlternative& alt : entry.m_alternatives) {
    CChartCell& cell = p.m_cells.emplace_back();
    cell.m_pAlternative = &alt;
    cell.m_pText = &entry.m_strText;
  }
}

}  // namespace

CWordChart::CWordChart(int32_t words, bool framed) {
  // Three words give five positions, with the words at 1 to 3. No words give an empty chart, or
  // just "Begin" and "End" when framed.
  if (words < 0 || (words == 0 && !framed)) return;
  m_positions.resize(static_cast<size_t>(words) + 2);
  m_positions.front().m_cells.emplace_back().m_pAlternative = &BeginReading();
  m_positions.back().m_cells.emplace_back().m_pAlternative = &EndReading();
}

void CWordChart::SetWord(int32_t pos, const CLexEntry& entry, int32_t wordLexIndex) {
  if (pos < 1 || pos > GetPositionCount() - 2) return;  // only word positions
  CChartPosition& p = Position(pos);
  // A copy of the entry, shared with the charts made of it before while it
  // is unchanged; the cells show its readings and text.
  p.m_pEntry = SharedEntryCopy(entry);
  // MatchesWord compares this index, not the text, to recognise the word in a multiword
  // expression.
  p.m_nWordEntry = wordLexIndex;
  CellsOfEntry(p);
}

void CWordChart::SetReadings(int32_t pos, const std::string& text, const std::vector<CLexAlternative>& readings) {
  if (pos < 1 || pos > GetPositionCount() - 2) return;  // only word positions
  // CellsOfEntry would also make a cell without a reading, but an unknown word is to have no entry
  // at all.
  if (readings.empty()) {
    SetUnknownWord(pos, text);
    return;
  }
  CChartPosition& p = Position(pos);
  auto entry = std::make_shared<CLexEntry>(text);
  entry->m_alternatives = readings;
  p.m_pEntry = std::move(entry);
  // Without a lexicon index the position matches no word of a multiword expression.
  p.m_nWordEntry = -1;
  CellsOfEntry(p);
}

void CWordChart::SetUnknownWord(int32_t pos, const std::string& text) {
  if (pos < 1 || pos > GetPositionCount() - 2) return;  // only word positions
  CChartPosition& p = Position(pos);
  // The cells go before the entry, since they may point into it.
  p.m_cells.clear();
  p.m_pEntry.reset();
  p.m_nWordEntry = -1;
  // With no entry left to point into, the cell has to carry its own text.
  p.m_cells.emplace_back().SetOwnText(text);
}

void CWordChart::CopyFrom(const CWordChart& other) {
  if (this == &other) return;
  m_positions.assign(other.m_positions.size(), CChartPosition());
  for (size_t i = other.m_positions.size(); i-- > 0;) {
    const CChartPosition& s = other.m_positions[i];
    CChartPosition& t = m_positions[i];
    // Sharing the entry keeps it alive for this chart even when the other one is changed or
    // destroyed.
    t.m_pEntry = s.m_pEntry;  // immutable copy, shared
    t.m_nWordEntry = s.m_nWordEntry;
    t.m_cells.resize(s.m_cells.size());
    for (size_t c = 0; c < s.m_cells.size(); ++c) t.m_cells[c].Copy(s.m_cells[c]);
  }
}

bool CWordChart::MatchesWord(const CMultiwordWordRef& word, int32_t pos) const {
  // "Begin" and "End" match no word.
  if (pos < 1 || pos > GetPositionCount() - 2) return false;
  const CChartPosition& p = Position(pos);
  return word.m_nWordLexIndex >= 0 && p.m_pEntry && p.m_nWordEntry == word.m_nWordLexIndex;
}

bool CWordChart::BuildLattice(const CLanguageDat* language, std::unique_ptr<CWordLattice>& place) const {
  const CMultiwordLexDat* multiwords = language ? language->m_pMultiwordLexicon.get() : nullptr;
  return BuildLattice(multiwords, place);
}

// Walks from the central word at `pos` to one end of the expression, left with step -1 and right
// with +1. It returns the farthest position matched, `pos` itself when there is nothing to add, or
// -1 when a required word is missing. An optional word that does not match is skipped without
// moving on in the chart; one that matches is taken, and leaving it out is not tried.
int32_t CWordChart::MatchOutward(const CMultiwordReference& ref, int32_t pos, int32_t step) const {
  int32_t end = pos;
  const int32_t words = ref.GetWordCount();
  for (int32_t w = ref.m_nCentralPosition + step, q = pos + step; w >= 0 && w < words;) {
    const CMultiwordWordRef& word = ref.m_words[static_cast<size_t>(w)];
    if (MatchesWord(word, q)) {
      end = q;
      q += step;
    } else if (!word.m_bOptional) {
      return -1;
    }
    w += step;
  }
  return end;
}

bool CWordChart::BuildLattice(const CMultiwordLexDat* multiwords, std::unique_ptr<CWordLattice>& place) const {
  auto lattice = std::make_unique<CWordLattice>();
  const int32_t n = GetPositionCount();
  // Lattice positions lie between the words: a chart of five positions has four of them, 0 to 3,
  // and word i leads from i - 1 to i.
  lattice->m_nPositionCount = n > 0 ? n - 1 : 0;
  // Counts the word arcs only, to reserve their space at once; multiword arcs come on top.
  size_t room = 0;
  for (int32_t i = 1; i <= n - 2; ++i) room += Position(i).m_cells.size();
  lattice->m_arcs.reserve(room);

  for (int32_t i = 1; i <= n - 2; ++i) {
    const CChartPosition& p = Position(i);
    for (const CChartCell& cell : p.m_cells) {
      CLatticeArc& arc = lattice->m_arcs.emplace_back();
      // A cell without a reading still gets its arc, with the arc's default values, so that the
      // word is not a gap in the lattice.
      if (const CLexAlternative* alt = cell.GetAlternative()) {
        arc.m_nClass = alt->m_nClass;
        arc.m_fProbability = alt->GetWeight();
        arc.m_pEntry = p.m_pEntry;
        arc.m_nAlternative = p.ReadingIndex(cell);
      }
      arc.m_nFrom = i - 1;
      arc.m_nTo = i;
    }
    if (!multiwords || !p.m_pEntry) continue;
    const std::vector<int32_t>& backList = p.m_pEntry->m_multiwords;
    // The list of the word's entry names the expressions to try here. That this word is the
    // central one is taken from the list and not compared again; only its neighbours are matched.
    for (size_t m = backList.size(); m-- > 0;) {
      const int32_t mw = backList[m];
      const CMultiwordReference* ref = multiwords->GetReference(mw);
      if (!ref || !multiwords->IsEntryIndex(mw) || !ref->HasCentralWord()) continue;
      // A central position past the last word would make the walk start outside the expression.
      if (ref->m_nCentralPosition >= ref->GetWordCount()) continue;
      const int32_t a = MatchOutward(*ref, i, -1);
      if (a < 0) continue;
      const int32_t b = MatchOutward(*ref, i, +1);
      if (b < 0) continue;
      // The multiword lexicon's classes are its six kinds, not grammar
      // classes: until a multiword carries a grammar class, its arc has no
      // reading (class -1).  It shows the expression in the lattice and the
      // chart and is never read as a class of the grammar.
      CLatticeArc arc;
      arc.m_nClass = -1;
      arc.m_fProbability = 1.0f;
      arc.m_pEntry = SharedEntryCopy(multiwords->GetEntry(mw));
      // An expression whose central word is at 3, with an unmatched optional word before it and a
      // matching word after it, has a = 3 and b = 4: its arc leads from 2 to 4.
      arc.m_nFrom = a - 1;
      arc.m_nTo = b;
      lattice->m_arcs.push_back(std::move(arc));
    }
  }
  // The old lattice is replaced only now, when the new one is complete.
  place = std::move(lattice);
  return true;
}

// Stops at the first arc that does not lead forward and describes it in `why`, which may be null
// and stays untouched when all arcs pass.
bool CWordLattice::IsWellFormed(std::string* why) const {
  for (size_t i = 0; i < m_arcs.size(); ++i) {
    const CLatticeArc& a = m_arcs[i];
    if (!LeadsForward(a)) {
      if (why)
        *why = "arc " + std::to_string(i) + " from " + std::to_string(a.m_nFrom) + " to " + std::to_string(a.m_nTo) +
               " in a lattice of " + std::to_string(m_nPositionCount) + " positions";
      return false;
    }
  }
  return true;
}
