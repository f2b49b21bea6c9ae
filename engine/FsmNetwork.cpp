/*
 * Stores and loads a phrase network whose nodes and transitions refer to each other by index. The
 * network writes both counts first, then the node records, then the transition records, and each
 * record handles its own fields on the same archive. Node records name transitions that come later
 * in the stream, so a load checks indices only once both lists are complete.
 */
#include "engine/FsmNetwork.h"

namespace {

// Smallest stored node and transition records (legacy transition: seven
// int32 and a probability byte).
constexpr size_t kMinNodeBytes = 12;
constexpr size_t kMinTransitionBytes = 29;

}  // namespace

void FsmNode::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << m_nIndex << m_nKind << GetCount();
    for (int32_t t : m_transitions) ar << t;
    return;
  }
  Free();
  m_nIndex = ar.ReadInt32();
  m_nKind = ar.ReadInt32();
  const uint32_t n = ar.ReadInt32Count(sizeof(int32_t));
  m_transitions.resize(n);
  for (int32_t& t : m_transitions) t = ar.ReadInt32();
}

void FsmNode::CheckIndices(const CArchive& ar, size_t transitionCount) const {
  for (int32_t t : m_transitions) ar.CheckIndex(t, transitionCount, "transition of a network node");
}

void FsmTransition::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    // The label goes out twice because the loader reads two copies and keeps the second.
    ar << kVersion << m_nKind << m_nLabel << m_nFrom << m_nTo << m_nLabel;
    ar << int32_t{m_pTree ? 1 : 0};
    if (m_pTree) m_pTree->Serialize(ar);
    ar << m_nTransId << m_fProbability;
    return;
  }
  m_pTree.reset();
  // Records from before the version field start with the kind, which then
  // also serves as the version.
  const int32_t first = ar.ReadInt32();
  const int32_t version = first;
  // A first value of 257 is the version, and the kind follows it. A first value of 1 is already
  // the kind, and as version 1 it also selects the older branches for tree and probability below.
  m_nKind = first >= 256 ? ar.ReadInt32() : first;
  m_nLabel = ar.ReadInt32();
  m_nFrom = ar.ReadInt32();
  m_nTo = ar.ReadInt32();
  m_nLabel = ar.ReadInt32();  // the second copy is the one kept
  const int32_t hasTree = ar.ReadInt32();
  // The flag is read in every layout, but tree data is consumed only from version 256 on.
  if (hasTree != 0 && version >= 256) {
    auto tree = std::make_shared<CXuNode>();
    tree->Serialize(ar);
    m_pTree = std::move(tree);
  }
  m_nTransId = ar.ReadInt32();
  // The older byte scales to 0..1, so 255 gives 1.0 and 51 gives 0.2. The float form can also
  // carry the -1.0 that means not set.
  if (version < 257)
    m_fProbability = static_cast<float>(ar.ReadByte()) * (1.0f / 255.0f);
  else
    m_fProbability = ar.ReadFloat();
}

void FsmTransition::CheckIndices(const CArchive& ar, size_t nodeCount) const {
  // -1 is the constructed value: a transition not (yet) connected there.
  if (m_nFrom != -1) ar.CheckIndex(m_nFrom, nodeCount, "start node of a network transition");
  if (m_nTo != -1) ar.CheckIndex(m_nTo, nodeCount, "end node of a network transition");
}

void FsmNetwork::Free() {
  m_nodes.clear();
  m_transitions.clear();
}

void FsmNetwork::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    // What could not be loaded again is not stored.
    for (const auto& node : m_nodes) node->CheckIndices(ar, m_transitions.size());
    for (const auto& transition : m_transitions) transition->CheckIndices(ar, m_nodes.size());
    ar << GetNodeCount() << GetTransitionCount();
    for (const auto& node : m_nodes) node->Serialize(ar);
    for (const auto& transition : m_transitions) transition->Serialize(ar);
    return;
  }
  Free();
  const uint32_t nodes = ar.ReadInt32Count(kMinNodeBytes);
  const uint32_t transitions = ar.ReadInt32Count(kMinTransitionBytes);
  // Both lists must fit in the same remaining bytes, so their minimum sizes are added, in 64 bits
  // to avoid wrapping. With 290 bytes left, 20 nodes (240) and 5 transitions (145) would each fit
  // alone, but together need 385 and fail before anything is reserved.
  if (uint64_t{nodes} * kMinNodeBytes + uint64_t{transitions} * kMinTransitionBytes > ar.Remaining())
    ar.Fail(CArchiveException::generic, "network counts larger than the file");
  m_nodes.reserve(nodes);
  for (uint32_t i = 0; i < nodes; ++i) {
    m_nodes.push_back(std::make_unique<FsmNode>());
    m_nodes.back()->Serialize(ar);
  }
  m_transitions.reserve(transitions);
  for (uint32_t i = 0; i < transitions; ++i) {
    m_transitions.push_back(std::make_unique<FsmTransition>());
    m_transitions.back()->Serialize(ar);
  }
  for (const auto& node : m_nodes) node->CheckIndices(ar, m_transitions.size());
  for (const auto& transition : m_transitions) transition->CheckIndices(ar, m_nodes.size());
}
