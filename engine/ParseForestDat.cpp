/*
 * Holds the results of a parse and the variable frames its trees run on. Complete parses are way
 * numbers that index the table of ways, with their depths in a parallel list, so sorting and
 * dropping have to treat both lists alike. A way is followed back through its predecessors to
 * recover a whole path. Tree execution picks its frame by the current level, so that frame has to
 * be set beforehand.
 */
#include "engine/ParseForestDat.h"

#include <algorithm>
#include <numeric>

#include "engine/ExecuteXuTree.h"

void CParseForestDat::Clear() {
  m_nCompleteMarks = 0;
  m_pProbabilities.reset();
  m_complete.clear();
  m_completeDepths.clear();
  m_ways.clear();
  m_ways.shrink_to_fit();
  m_chainSets.clear();
  m_entries.clear();
  m_trees.clear();
  FreeFrames();
  m_nReserved1 = 0;
  m_nReserved2 = 0;
  m_nLevel = 0;
}

// Reorders the way numbers, not the ways themselves, so links between ways stay valid. Both
// branches are stable: parses that compare equal keep their order.
void CParseForestDat::SortParses() {
  if (m_complete.size() < 2) return;
  auto before = [this](int32_t a, int32_t b) {
    return CompareChainWaysByProbability(m_ways[static_cast<size_t>(a)], m_ways[static_cast<size_t>(b)]) < 0;
  };
  // The in-place sort indexes both lists together and so needs them equally long; otherwise the
  // general branch below runs, whatever the count.
  if (m_complete.size() <= 32 && m_completeDepths.size() == m_complete.size()) {
    // A few parses: a stable insertion sort in place.
    for (size_t i = 1; i < m_complete.size(); ++i) {
      const int32_t way = m_complete[i], depth = m_completeDepths[i];
      size_t j = i;
      // Stops at the first parse that `way` does not strictly precede, which keeps equal ones in
      // order.
      for (; j > 0 && before(way, m_complete[j - 1]); --j) {
        m_complete[j] = m_complete[j - 1];
        m_completeDepths[j] = m_completeDepths[j - 1];
      }
      m_complete[j] = way;
      m_completeDepths[j] = depth;
    }
    return;
  }
  std::vector<size_t> order(m_complete.size());
  std::iota(order.begin(), order.end(), size_t(0));
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return before(m_complete[a], m_complete[b]); });
  std::vector<int32_t> complete(order.size()), depths(order.size());
  for (size_t i = 0; i < order.size(); ++i) {
    complete[i] = m_complete[order[i]];
    // A parse without a recorded depth gets 0, so both lists are equally long afterwards.
    depths[i] = order[i] < m_completeDepths.size() ? m_completeDepths[order[i]] : 0;
  }
  m_complete = std::move(complete);
  m_completeDepths = std::move(depths);
}

void CParseForestDat::TakeOverResults(CParseForestDat& other) {
  // Without this test the clearing below would empty the object's own results.
  if (&other == this) return;
  m_ways = std::move(other.m_ways);
  m_chainSets = std::move(other.m_chainSets);
  m_entries = std::move(other.m_entries);
  m_complete = std::move(other.m_complete);
  m_completeDepths = std::move(other.m_completeDepths);
  m_trees = std::move(other.m_trees);
  m_nReserved1 = other.m_nReserved1;
  m_nReserved2 = other.m_nReserved2;
  m_pGrammar = other.m_pGrammar;
  // A moved-from vector is valid but its contents are unspecified; clearing leaves `other`
  // definitely empty.
  other.m_ways.clear();
  other.m_chainSets.clear();
  other.m_entries.clear();
  other.m_complete.clear();
  other.m_completeDepths.clear();
  other.m_trees.clear();
  other.m_nReserved1 = other.m_nReserved2 = 0;
}

// Collects from the last way backwards, then reverses: if way 7 follows 3 and 3 has no
// predecessor, the result is 3, 7. A number outside the table gives an empty path.
std::vector<int32_t> CParseForestDat::WayPath(int32_t way) const {
  std::vector<int32_t> path;
  // Ways only extend earlier ways, so the walk ends; the bound guards a
  // damaged table all the same.
  for (int32_t w = way; w >= 0 && w < GetWayCount() && path.size() <= m_ways.size();
       w = m_ways[static_cast<size_t>(w)].m_nPrevious)
    path.push_back(w);
  std::reverse(path.begin(), path.end());
  return path;
}

// Removes only the entry in the list of complete parses; the way stays in the table, where other
// ways may build on it.
void CParseForestDat::DropComplete(int32_t i) {
  if (i < 0 || i >= GetCompleteCount()) return;
  m_complete.erase(m_complete.begin() + i);
  if (static_cast<size_t>(i) < m_completeDepths.size()) m_completeDepths.erase(m_completeDepths.begin() + i);
}

void CParseForestDat::InitFrames() {
  m_frames.clear();
  m_pendingCallTrees.clear();
}

void CParseForestDat::FreeFrames() {
  m_frames.clear();
  m_pendingCallTrees.clear();
}

CVariableFrame* CParseForestDat::GetFrame(int32_t level) const {
  return level >= 0 && static_cast<size_t>(level) < m_frames.size() ? m_frames[static_cast<size_t>(level)].get()
                                                                     : nullptr;
}

// Takes ownership and destroys a frame already held at that level. Setting level 2 first makes
// three slots, with 0 and 1 null.
void CParseForestDat::SetFrame(int32_t level, std::unique_ptr<CVariableFrame> frame) {
  if (level < 0) return;
  if (m_frames.size() <= static_cast<size_t>(level)) m_frames.resize(static_cast<size_t>(level) + 1);
  if (m_pendingCallTrees.size() <= static_cast<size_t>(level)) m_pendingCallTrees.resize(static_cast<size_t>(level) + 1);
  m_frames[static_cast<size_t>(level)] = std::move(frame);
}

// Returns 1 without running anything when the current level has no frame or there is no tree.
int32_t CParseForestDat::ExecuteTree(const CXuNode* tree, int32_t phrase, CTermArg term) {
  CVariableFrame* frame = GetFrame(m_nLevel);
  if (!frame || !tree) return 1;
  frame->PrepareRun(term);
  return ExecuteXuTree(frame, tree, phrase);
}

int32_t CParseForestDat::ExecuteTransitionTree(const CXuNode* tree, int32_t phrase) {
  CVariableFrame* frame = GetFrame(m_nLevel);
  if (!frame || !tree) return 1;
  // The frame one level deeper is handed over as well; it is null if that level has none.
  frame->PrepareCallTransitionRun(GetFrame(m_nLevel + 1));
  return ExecuteXuTree(frame, tree, phrase);
}
