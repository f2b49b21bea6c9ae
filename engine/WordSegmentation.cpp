/*
 * Finds coverings of a word by depth-first recursion over its character positions, looking up each
 * substring in a lexicon, and turns the finds into lattice arcs. Segment runs the forward search
 * from 0, then the backward one from the end; both append to one fixed list, and the forward count
 * marks where the first search's finds stop. BuildLattice drops segments that lead nowhere,
 * renumbers the positions still in use and makes the arcs. It reads entries by the recorded
 * indexes, so the lexicon must stay alive and unchanged between the two calls.
 */
#include "engine/WordSegmentation.h"

#include <map>
#include <memory>
#include <vector>

#include "engine/EntryCopies.h"
#include "engine/LexiconDat.h"
#include "engine/WordChart.h"

void CWordSegmentation::Init(std::string_view word, const CLexiconDat* lexicon) {
  m_strWord.assign(word);
  m_nWordLength = static_cast<int32_t>(m_strWord.size());
  m_pLexicon = lexicon;
  m_nSegmentCount = 0;
  m_nForwardCount = 0;
  m_bReachedEnd = 0;
}

bool CWordSegmentation::Segment(std::string_view word, const CLexiconDat* lexicon) {
  Init(word, lexicon);
  // Init leaves this flag alone; left set from an earlier word, it would end each search after its
  // first recursion.
  m_bOverflow = 0;
  bool ok = SegmentForward(0);
  m_nForwardCount = m_nSegmentCount;
  if (!SegmentBackward(m_nWordLength)) ok = false;
  return ok;
}

int32_t CWordSegmentation::Lookup(int32_t start, int32_t length) const {
  if (!m_pLexicon) return -1;
  const int32_t i = m_pLexicon->FindEntryIndex(std::string_view(m_strWord).substr(static_cast<size_t>(start),
                                                                                   static_cast<size_t>(length)));
  return i >= 0 && m_pLexicon->IsEntryIndex(i) ? i : -1;
}

bool CWordSegmentation::Record(int32_t entry, int32_t start, int32_t end) {
  if (m_nSegmentCount >= kMaxSegments) {
    m_bOverflow = 1;
    return false;
  }
  m_segments[static_cast<size_t>(m_nSegmentCount++)] = WordSegment{entry, start, end};
  return true;
}

// Longest pieces come first. A position reached over several paths is searched again each time:
// with the entries a, ab, b and c, "abc" records c twice, once after ab and once after a and b.
// Such repeats count towards kMaxSegments.
bool CWordSegmentation::SegmentForward(int32_t s) {
  bool result = true;
  if (s < 0 || s >= m_nWordLength) return result;
  // The whole word is no segment of itself.
  const int32_t longest = s == 0 ? m_nWordLength - 1 : m_nWordLength - s;
  for (int32_t m = longest; m >= 1; --m) {
    const int32_t entry = Lookup(s, m);
    if (entry < 0) continue;
    if (!Record(entry, s, s + m)) return false;
    if (s + m < m_nWordLength) {
      if (!SegmentForward(s + m)) result = false;
      if (m_bOverflow) return false;
    } else {
      // Set by the forward search only; started at 0, it gets here only over a full covering.
      m_bReachedEnd = 1;
    }
  }
  return result;
}

bool CWordSegmentation::SegmentBackward(int32_t e) {
  bool result = true;
  if (e <= 0 || e > m_nWordLength) return result;
  for (int32_t t = e == m_nWordLength ? 1 : 0; t < e; ++t) {
    const int32_t entry = Lookup(t, e - t);
    if (entry < 0) continue;
    bool known = false;
    // Compares spans with the forward finds only; what this search recorded itself can occur
    // again.
    for (int32_t i = 0; i < m_nForwardCount && !known; ++i)
      known = m_segments[static_cast<size_t>(i)].m_nStart == t && m_segments[static_cast<size_t>(i)].m_nEnd == e;
    if (!known && !Record(entry, t, e)) return false;
    if (t > 0) {
      if (!SegmentBackward(t)) result = false;
      if (m_bOverflow) return false;
    }
  }
  return result;
}

bool CWordSegmentation::BuildLattice(CWordLattice& lattice) const {
  lattice.Clear();
  const int32_t len = m_nWordLength;
  const int32_t count = m_nSegmentCount;
  // Position tables sized by the word.
  std::vector<int32_t> startsAt(static_cast<size_t>(len) + 1, 0), endsAt(static_cast<size_t>(len) + 1, 0);
  std::vector<uint8_t> kept(static_cast<size_t>(count), 1);
  for (int32_t i = 0; i < count; ++i) {
    ++startsAt[static_cast<size_t>(m_segments[static_cast<size_t>(i)].m_nStart)];
    ++endsAt[static_cast<size_t>(m_segments[static_cast<size_t>(i)].m_nEnd)];
  }
  // Repeats until nothing is dropped, since one removal can strand a neighbour. In a word of
  // length 5 with only [0,3) and [3,4), the second goes because nothing starts at 4; startsAt[3]
  // falls to 0 and the first goes too. Every segment ends after it starts, so survivors link back
  // to 0 and on to the length.
  for (bool dropped = true; dropped;) {
    dropped = false;
    for (int32_t i = count; i-- > 0;) {
      if (!kept[static_cast<size_t>(i)]) continue;
      const WordSegment& g = m_segments[static_cast<size_t>(i)];
      const bool headOk = g.m_nStart == 0 || endsAt[static_cast<size_t>(g.m_nStart)] > 0;
      const bool tailOk = g.m_nEnd == len || startsAt[static_cast<size_t>(g.m_nEnd)] > 0;
      if (headOk && tailOk) continue;
      kept[static_cast<size_t>(i)] = 0;
      --startsAt[static_cast<size_t>(g.m_nStart)];
      --endsAt[static_cast<size_t>(g.m_nEnd)];
      dropped = true;
    }
  }
  std::vector<uint8_t> used(static_cast<size_t>(len) + 1, 0);
  size_t room = 0;
  for (int32_t i = 0; i < count; ++i) {
    if (!kept[static_cast<size_t>(i)]) continue;
    const WordSegment& g = m_segments[static_cast<size_t>(i)];
    used[static_cast<size_t>(g.m_nStart)] = used[static_cast<size_t>(g.m_nEnd)] = 1;
    room += m_pLexicon ? m_pLexicon->GetEntry(g.m_nEntry).m_alternatives.size() : 0;
  }
  std::vector<int32_t> number(static_cast<size_t>(len) + 1, -1);
  int32_t next = 0;
  number[0] = next++;
  // Numbers the boundaries without gaps: length 5 with a used boundary at 2 gives positions 0, 2
  // and 5 the numbers 0, 1 and 2.
  for (int32_t p = 1; p < len; ++p)
    if (used[static_cast<size_t>(p)]) number[static_cast<size_t>(p)] = next++;
  if (len > 0) number[static_cast<size_t>(len)] = next++;
  lattice.m_nPositionCount = len > 0 ? next : 0;
  if (!m_pLexicon) return true;
  lattice.m_arcs.reserve(room);
  std::map<int32_t, LexEntryRef> copies;
  for (int32_t i = count; i-- > 0;) {
    if (!kept[static_cast<size_t>(i)]) continue;
    const WordSegment& g = m_segments[static_cast<size_t>(i)];
    const CLexEntry& entry = m_pLexicon->GetEntry(g.m_nEntry);
    const int32_t from = number[static_cast<size_t>(g.m_nStart)], to = number[static_cast<size_t>(g.m_nEnd)];
    // One copy per entry index, made at its first arc, so arcs of a repeated segment hold the same
    // pointer and the test below can recognise them.
    LexEntryRef& shared = copies[g.m_nEntry];
    for (size_t c = entry.m_alternatives.size(); c-- > 0;) {
      const CLexAlternative& alt = entry.m_alternatives[c];
      // A segment found twice gives its readings once; readings of one
      // class are arcs of their own.
      bool same = false;
      for (const CLatticeArc& a : lattice.m_arcs)
        if (a.m_nFrom == from && a.m_nTo == to && a.m_nAlternative == static_cast<int32_t>(c) && shared &&
            a.m_pEntry == shared) {
          same = true;
          break;
        }
      if (same) continue;
      if (!shared) shared = SharedEntryCopy(entry);
      CLatticeArc arc;
      arc.m_nClass = alt.m_nClass;
      arc.m_fProbability = alt.GetWeight();
      arc.m_pEntry = shared;
      arc.m_nFrom = from;
      arc.m_nTo = to;
      arc.m_nAlternative = static_cast<int32_t>(c);
      lattice.m_arcs.push_back(std::move(arc));
    }
  }
  return true;
}
