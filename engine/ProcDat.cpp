/*
 * Copies, compares and archives one phrase's procedure data. The trees pass through shared
 * helpers: a presence word precedes each one in the archive, and comparison accepts a missing tree
 * on both sides. Loading reads name, init tree, exit tree and variables in the order that storing
 * writes them, so both halves of Serialize must change together.
 */
#include "engine/ProcDat.h"

#include "platform/core/ArchiveConvention.h"

namespace {
constexpr int32_t kProcDatVersion = 256;

void StoreTree(CArchive& ar, const XuTreePtr& tree) {
  ar << int32_t{tree ? 1 : 0};
  if (tree) tree->Serialize(ar);
}

XuTreePtr LoadTree(CArchive& ar) {
  if (ar.ReadInt32() == 0) return nullptr;
  auto tree = std::make_shared<CXuNode>();
  tree->Serialize(ar);
  return tree;
}
}  // namespace

void CProcDat::Clear() {
  m_pInitTree.reset();
  m_pExitTree.reset();
  m_strName.clear();
}

void CProcDat::Copy(const CProcDat& other) {
  if (this == &other) return;
  // Both trees are copied before Clear, so an exception from CopyTree leaves this object
  // unchanged.
  XuTreePtr init = CXuNode::CopyTree(other.m_pInitTree);
  XuTreePtr exit = CXuNode::CopyTree(other.m_pExitTree);
  Clear();
  m_strName = other.m_strName;
  m_variables.Copy(other.m_variables);
  m_pInitTree = std::move(init);
  m_pExitTree = std::move(exit);
}

namespace {
// Equal pointers also cover two null trees; one null tree against a real one is false without
// being dereferenced.
bool SameTree(const XuTreePtr& a, const XuTreePtr& b) { return a == b || (a && b && *a == *b); }
}  // namespace

bool CProcDat::SameContent(const CProcDat& other) const {
  return m_strName == other.m_strName && m_variables.m_variables == other.m_variables.m_variables &&
         SameTree(m_pInitTree, other.m_pInitTree) && SameTree(m_pExitTree, other.m_pExitTree);
}

void CProcDat::Copy(const CProcDat* other) {
  if (other) {
    Copy(*other);
    return;
  }
  // Clear keeps the variables, so they are emptied separately.
  Clear();
  m_variables.Clear();
}

void CProcDat::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << kProcDatVersion << m_strName;
    StoreTree(ar, m_pInitTree);
    StoreTree(ar, m_pExitTree);
    m_variables.Serialize(ar);
    return;
  }
  Clear();
  try {
    (void)ar.ReadInt32();
    ar >> m_strName;
    m_pInitTree = LoadTree(ar);
    m_pExitTree = LoadTree(ar);
    m_variables.Serialize(ar);
  } catch (const CArchiveException&) {
    ReportIncompatible("CProcDat", "Format error");
    throw;
  }
}
