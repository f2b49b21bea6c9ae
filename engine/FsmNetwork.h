// (interface published)
// Network records of a phrase as the procedure document shows and edits it:
// nodes (the phrase's stations) and directed transitions between them.  The
// 3D scene builds its nodes and arrows on these records; the network-data
// document holds a whole network as an FsmNetwork.  The records write no
// class records of their own; the owner's archive places them.
//
// Ownership: a network owns its nodes and transitions.  A transition's
// instruction tree is shared (XuTreePtr) with the grammar's station table.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/XuNode.h"
#include "platform/core/Archive.h"

struct FsmNode {
  void Init() { *this = FsmNode(); }
  void Free() { Init(); }
  // Node index, kind, transition count, the transition indices.
  void Serialize(CArchive& ar);
  // Every transition index lies inside a network of `transitionCount`
  // transitions; throws a generic archive error otherwise.
  void CheckIndices(const CArchive& ar, size_t transitionCount) const;

  int32_t GetCount() const { return static_cast<int32_t>(m_transitions.size()); }

  int32_t m_nKind = -1;   // 4 for nodes built from a phrase
  int32_t m_nIndex = -1;  // the node's station number in its phrase
  std::vector<int32_t> m_transitions;  // indices of the transitions that enter or leave it
};

struct FsmTransition {
  static constexpr int32_t kVersion = 257;

  void Init() { *this = FsmTransition(); }
  // Also drops the instruction tree.
  void Free() { Init(); }
  // Transition record: version 257, kind, label, from, to, label again,
  // has-tree, the tree, TransId, probability.  Reads every older layout.
  void Serialize(CArchive& ar);
  // From and to are -1 (not connected) or lie inside a network of
  // `nodeCount` nodes; throws a generic archive error otherwise.
  void CheckIndices(const CArchive& ar, size_t nodeCount) const;

  int32_t m_nKind = -1;  // 1 for transitions built from a phrase
  int32_t m_nFrom = -1;  // node the transition leaves
  int32_t m_nTo = -1;    // node it reaches
  int32_t m_nLabel = 0;  // as the grammar's transition labels
  XuTreePtr m_pTree;     // instruction tree, null when none
  int32_t m_nTransId = -1;
  float m_fProbability = -1.0f;  // -1.0 = not set
};

struct FsmNetwork {
  void Free();
  // Node count, transition count, the nodes, the transitions.  Loading
  // replaces the content; indices between nodes and transitions are checked
  // by the same rule when storing and loading, so that whatever is stored
  // loads again.
  void Serialize(CArchive& ar);

  int32_t GetNodeCount() const { return static_cast<int32_t>(m_nodes.size()); }
  int32_t GetTransitionCount() const { return static_cast<int32_t>(m_transitions.size()); }

  std::vector<std::unique_ptr<FsmNode>> m_nodes;
  std::vector<std::unique_ptr<FsmTransition>> m_transitions;
};
