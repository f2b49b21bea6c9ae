/*
 * Builds grammar tree nodes and stores or loads them depth-first. Serialize is the entry point and
 * SerializeAt recurses, passing the depth down. The child count ends the common header and decides
 * what follows: the child records, or for a node without children its position.
 */
#include "engine/GramTreeNode.h"

#include <algorithm>

namespace {

// Smallest stored node: symbol, reserved, variable count, reserved,
// probability, child count.
constexpr size_t kMinNodeBytes = 6 * 4;

}  // namespace

void GramTreeNode::Free() {
  m_variables.clear();
  m_children.clear();
  m_pParent = nullptr;
  m_nPosition = -1;
  m_nSymbol = 0;
  m_nReserved2 = -1;
  m_nLoadedVariableCount = 0;
}

GramTreeNode* GramTreeNode::AddChild(std::unique_ptr<GramTreeNode> child) {
  child->m_pParent = this;
  m_children.push_back(std::move(child));
  return m_children.back().get();
}

void GramTreeNode::SetVariables(const std::vector<CProcVarDecl>& decls) {
  m_variables.clear();
  m_variables.reserve(decls.size());
  for (const auto& d : decls) m_variables.emplace_back(d.m_nType, d.m_strName, -1);
  m_nLoadedVariableCount = 0;
}

// Records hold only the number of variables, not their types or names. A node loaded with count 3
// has an empty list but still stores 3 again, until SetVariables replaces that count.
int32_t GramTreeNode::GetStoredVariableCount() const {
  return m_variables.empty() ? m_nLoadedVariableCount : GetVariableCount();
}

void GramTreeNode::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    SerializeAt(ar, 0);
    return;
  }
  try {
    SerializeAt(ar, 0);
  } catch (...) {
    Free();
    throw;
  }
}

void GramTreeNode::SerializeAt(CArchive& ar, int32_t depth) {
  // The root has depth 0, so depth 63 is the deepest level accepted. The limit also applies when
  // storing, which keeps a tree too deep to load from being written.
  if (depth >= kGramTreeMaxDepth) ar.Fail(CArchiveException::generic, "grammar tree nested too deeply");
  if (ar.IsStoring()) {
    ar << m_nSymbol << m_nReserved2 << GetStoredVariableCount() << m_nReserved1 << m_fProbability
       << GetChildCount();
    if (m_children.empty())
      ar << m_nPosition;
    else
      for (const auto& child : m_children) child->SerializeAt(ar, depth + 1);
    return;
  }
  Free();
  m_nSymbol = ar.ReadInt32();
  m_nReserved2 = ar.ReadInt32();
  m_nLoadedVariableCount = static_cast<int32_t>(ar.ReadInt32Count(0));
  m_nReserved1 = ar.ReadInt32();
  m_fProbability = ar.ReadFloat();
  const uint32_t n = ar.ReadInt32Count(kMinNodeBytes);
  if (n == 0) {
    m_nPosition = ar.ReadInt32();
    return;
  }
  // Grown as the children load (nested counts must not add up to memory).
  m_children.reserve(std::min(n, static_cast<uint32_t>(kGramTreeNodeChildSlots)));
  // Children are appended directly instead of through AddChild, so their parent links stay null.
  for (uint32_t i = 0; i < n; ++i) {
    m_children.push_back(std::make_unique<GramTreeNode>());
    m_children.back()->SerializeAt(ar, depth + 1);
  }
}
