// (interface published)
// The result of a bi-chain parse: the table of chain ways (one per joined
// bi-chain), the complete ways sorted by probability, their grammar trees,
// and the execution state the tree builder runs instructions in.
//
// Ownership: the forest owns everything it shows.  A way's chain lies in a
// group the grammar loaded, and its reading's entry is the lattice's
// immutable copy; the forest keeps both alive (m_chainSets, m_entries), so
// unloading or reloading the compiled files, or dropping the lattice, leaves
// the ways intact.  The ways of a parse refer to them without owning them
// (a plain chain pointer, a non-owning entry reference), so a way is only
// valid inside its forest.  An entry reference put into a way from outside
// may own its entry.  Ways refer to each other and the complete list refers
// to ways by index into the way table.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/BiChain.h"
#include "engine/DatBase.h"
#include "engine/GramTreeNode.h"
#include "engine/LexiconDat.h"
#include "engine/VariableFrame.h"
#include "engine/XuNode.h"

class CAtnDat;

// Ways one parse may take.
constexpr int32_t kMaxChainWays = 10000;
// Open phrase calls a way's stack holds; a join needing more is refused.
constexpr int32_t kWayStackCapacity = 33;
// From this many open calls on the parser warns (once per parse).
constexpr int32_t kProcCallLevelMax = 32;

// One step of a parse way.  The stack of open phrase calls after the step
// lives only while the parse runs; the way keeps its depth.
struct ChainWay {
  ChainWay() = default;
  // A step of a parse; its reading's entry is shown, not owned (the forest
  // keeps it alive).  `alternative` is the reading: the index of the
  // entry's class possibility, -1 when not known.
  ChainWay(int32_t previous, int32_t depth, const CBiChain* chain, const CLexEntry* entry, float probability,
           int32_t arcFrom, int32_t arcTo, int32_t stackDepth, int32_t alternative = -1)
      : m_nPrevious(previous),
        m_nDepth(depth),
        m_pChain(chain),
        m_pEntry(std::shared_ptr<const CLexEntry>(), entry),
        m_fProbability(probability),
        m_nArcFrom(arcFrom),
        m_nArcTo(arcTo),
        m_nStackDepth(stackDepth),
        m_nAlternative(alternative) {}
  void Clear() { *this = ChainWay(); }
  const CBiChain* GetChain() const { return m_pChain; }

  int32_t m_nPrevious = -1;                   // way this one extends, -1 for a way from position 0
  int32_t m_nDepth = -1;                      // chains on the way up to this one
  const CBiChain* m_pChain = nullptr;         // the chain joined by this step; in one of the forest's groups
  std::shared_ptr<const CLexEntry> m_pEntry;  // the reading reached; null for "End"
  int32_t m_nReserved = 0;
  float m_fProbability = -1.0f;               // product of all chains and readings on the way
  int32_t m_nArcFrom = -1;                    // lattice positions of the reading's arc
  int32_t m_nArcTo = -1;
  int32_t m_nStackDepth = -1;                 // open calls after this step; 0 on a complete way
  int32_t m_nAlternative = -1;                // which class possibility of the entry was read; -1 not known
};

// Descending probability; equal ones compare equal.
inline int CompareChainWaysByProbability(const ChainWay& a, const ChainWay& b) {
  return a.m_fProbability > b.m_fProbability ? -1 : a.m_fProbability < b.m_fProbability ? 1 : 0;
}

class CParseForestDat : public CDatBase {
 public:
  CParseForestDat() = default;
  ~CParseForestDat() override { Clear(); }
  CParseForestDat(const CParseForestDat&) = delete;
  CParseForestDat& operator=(const CParseForestDat&) = delete;

  // Releases everything the record owns; counts 0.
  void Clear();
  // Complete list (and depths) by probability, highest first; ties keep
  // the order in which the ways were found.
  void SortParses();
  // Takes over another record's results (ways with the groups and entries
  // they refer to, complete list and depths, trees, counts); the other
  // record is left empty apart from its marks, probability vector and owner.
  void TakeOverResults(CParseForestDat& other);

  int32_t GetWayCount() const { return static_cast<int32_t>(m_ways.size()); }
  int32_t GetCompleteCount() const { return static_cast<int32_t>(m_complete.size()); }
  const ChainWay& GetWay(int32_t i) const { return m_ways[static_cast<size_t>(i)]; }
  // The way of complete parse i.
  const ChainWay& GetCompleteWay(int32_t i) const { return m_ways[static_cast<size_t>(m_complete[static_cast<size_t>(i)])]; }
  ChainWay& GetCompleteWay(int32_t i) { return m_ways[static_cast<size_t>(m_complete[static_cast<size_t>(i)])]; }
  // The way steps of a way from the first (depth 1) to the way itself.
  std::vector<int32_t> WayPath(int32_t way) const;
  // Removes complete parse i (and its depth).
  void DropComplete(int32_t i);

  // --- execution state of the tree builder ---
  void InitFrames();
  void FreeFrames();
  // Runs a tree in the current level's frame (mode 2 with a term, else 3).
  int32_t ExecuteTree(const CXuNode* tree, int32_t phrase, CTermArg term);
  // Runs a call transition's tree in the current level's frame with the
  // next level's frame attached (mode 1).
  int32_t ExecuteTransitionTree(const CXuNode* tree, int32_t phrase);
  // The frame of a level, null when the level has none.
  CVariableFrame* GetFrame(int32_t level) const;
  // Replaces the level's frame (levels grow as needed).
  void SetFrame(int32_t level, std::unique_ptr<CVariableFrame> frame);

  const CAtnDat* m_pGrammar = nullptr;  // grammar of the execution state and of the parse; not owned
  int32_t m_nLevel = 0;                 // current call level, 0 for the root phrase
  std::vector<XuTreePtr> m_pendingCallTrees;  // per level: tree of the call into the next level
  std::vector<std::unique_ptr<CVariableFrame>> m_frames;  // per level

  int32_t m_nReserved1 = 0;
  // The complete marks: max parses per forest of them, all 0.  No parse
  // sets one, so only their count is held.
  int32_t m_nCompleteMarks = 0;
  std::vector<ChainWay> m_ways;           // at most kMaxChainWays
  std::vector<std::shared_ptr<const void>> m_chainSets;  // keep the groups the ways' chains lie in
  std::vector<std::shared_ptr<const CLexEntry>> m_entries;     // the entries the ways' readings are of
  std::vector<int32_t> m_complete;        // way indices of the complete parses
  std::vector<int32_t> m_completeDepths;  // per complete parse its depth + 1
  std::unique_ptr<FloatVector> m_pProbabilities;  // filled by the word analysis
  int32_t m_nReserved2 = 0;
  std::vector<std::unique_ptr<GramTreeNode>> m_trees;  // per complete parse, null where dropped
};
