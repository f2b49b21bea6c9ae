// D3DFsmArchive: the stored form of a scene inside the network and
// procedure archives.
//
//   int32 256 (marker), int32 node count, int32 transition count,
//   node records, transition records, variable set,
//   int32 init-tree flag (0/1) [+ tree], int32 exit-tree flag [+ tree].
//
// A first int32 below 256 is the node count of the older form, which ends
// after the transitions.

#include "platform/core/ArchiveConvention.h"
#include "render3d/D3DAppContext.h"
#include "render3d/D3DFsm.h"

namespace {

// Smallest stored records: label kind, state, two empty strings, shape -1,
// empty texture name; a node record before it; the oldest transition record.
constexpr size_t kMinObjectBytes = 4 + 4 + 1 + 1 + 4 + 1;
constexpr size_t kMinNodeBytes = 12 + kMinObjectBytes;
constexpr size_t kMinTransitionBytes = 29 + kMinObjectBytes;

XuTreePtr SerializeTree(CArchive& ar, XuTreePtr tree, const char* what) {
  if (ar.IsStoring()) {
    ar << int32_t{tree ? 1 : 0};
    if (tree) tree->Serialize(ar);
    return tree;
  }
  const int32_t flag = ar.ReadInt32();
  if (flag == 0) return nullptr;
  if (flag != 1) ar.Fail(CArchiveException::generic, std::string("bad presence flag of the ") + what);
  auto loaded = std::make_shared<CXuNode>();
  loaded->Serialize(ar);
  return loaded;
}

}  // namespace

void CD3DObject::SerializeShape(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << m_nShape;
    for (int i = 0; i < ShapeParameterCount(m_nShape); ++i) ar << m_afShape[i];
    return;
  }
  FreeMesh(m_mesh);
  m_detail.clear();
  m_nShape = ar.ReadInt32();
  for (int i = 0; i < ShapeParameterCount(m_nShape); ++i) m_afShape[i] = ar.ReadFloat();
}

void CD3DObject::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << m_nLabelKind << m_nState << m_strFullLabel << m_strLabel;
    SerializeShape(ar);
    ar << m_texture.m_strName;
    return;
  }
  m_nLabelKind = ar.ReadInt32();
  m_nState = ar.ReadInt32();
  ar >> m_strFullLabel >> m_strLabel;
  SerializeShape(ar);
  ar >> m_texture.m_strName;
}

void CD3DNode::Serialize(CArchive& ar) {
  FsmNode::Serialize(ar);
  CD3DObject::Serialize(ar);
}

void CD3DTransition::Serialize(CArchive& ar) {
  FsmTransition::Serialize(ar);
  CD3DObject::Serialize(ar);
  if (ar.IsLoading()) SetLabelFlags();
}

void CD3DFsm::Serialize(CArchive& ar) {
  try {
    if (ar.IsStoring()) {
      ar << kArchiveMarker << GetNodeCount() << GetTransitionCount();
      for (auto& node : m_ppNodes) node->Serialize(ar);
      for (auto& transition : m_ppTransitions) transition->Serialize(ar);
      m_variables.Serialize(ar);
      SerializeTree(ar, m_pInitTree, "init tree");
      SerializeTree(ar, m_pExitTree, "exit tree");
      return;
    }

    ClearContent();
    CD3DEditLock lock(m_pContext);
    const int32_t first = ar.ReadInt32();
    const bool current = first >= kArchiveMarker;
    const uint32_t nodes = ar.CheckCount(current ? ar.ReadInt32() : first, kMinNodeBytes);
    const uint32_t transitions = ar.ReadInt32Count(kMinTransitionBytes);
    if (uint64_t{nodes} * kMinNodeBytes + uint64_t{transitions} * kMinTransitionBytes > ar.Remaining())
      ar.Fail(CArchiveException::generic, "scene counts larger than the file");

    m_ppNodes.reserve(nodes);
    for (uint32_t i = 0; i < nodes; ++i) {
      auto node = std::make_unique<CD3DNode>();
      node->Serialize(ar);
      node->m_nIndex = static_cast<int32_t>(i);
      m_ppNodes.push_back(std::move(node));
    }
    m_ppTransitions.reserve(transitions);
    for (uint32_t i = 0; i < transitions; ++i) {
      auto transition = std::make_unique<CD3DTransition>();
      transition->Serialize(ar);
      m_ppTransitions.push_back(std::move(transition));
    }
    for (const auto& node : m_ppNodes) node->CheckIndices(ar, m_ppTransitions.size());
    // Every arrow of a scene joins two of its stations.
    for (const auto& transition : m_ppTransitions) {
      ar.CheckIndex(transition->m_nFrom, m_ppNodes.size(), "start node of a scene transition");
      ar.CheckIndex(transition->m_nTo, m_ppNodes.size(), "end node of a scene transition");
    }

    if (!current) return;
    m_variables.Serialize(ar);
    m_pInitTree = SerializeTree(ar, nullptr, "init tree");
    m_pExitTree = SerializeTree(ar, nullptr, "exit tree");
  } catch (...) {
    if (ar.IsLoading()) ClearContent();
    ReportIncompatible("CD3DFsm", "Format error");
    throw;
  }
}
