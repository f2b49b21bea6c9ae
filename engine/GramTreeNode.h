// A node of a grammar tree: a phrase node with the phrase's declared
// variables, or a reading leaf with the class read.  Stored depth-first in
// the parse-tree document's file.
//
// Ownership: a node owns its children; the parent link does not own.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/ProcDat.h"
#include "platform/core/Archive.h"

// The children a phrase node of the tree builder makes room for.
constexpr int32_t kGramTreeNodeChildSlots = 12;
// Most levels a stored tree may have (the root is level 1).
constexpr int32_t kGramTreeMaxDepth = 64;

class GramTreeNode {
 public:
  GramTreeNode() = default;
  ~GramTreeNode() = default;
  GramTreeNode(const GramTreeNode&) = delete;
  GramTreeNode& operator=(const GramTreeNode&) = delete;

  // Releases the variables and the subtree; parent null, position -1,
  // symbol 0, second reserved field -1, variable count 0.
  void Free();

  // GramTreeNodeRecord, the subtree following depth-first.  Loading frees
  // the node first; loaded nodes have no parents and no variables (the
  // stored variable count is kept for storing again).  A damaged record is
  // an archive error and leaves the node freed.
  void Serialize(CArchive& ar);

  // Appends a child (its parent becomes this node) and returns it.
  GramTreeNode* AddChild(std::unique_ptr<GramTreeNode> child);
  int32_t GetChildCount() const { return static_cast<int32_t>(m_children.size()); }
  GramTreeNode* GetChild(int32_t i) const { return m_children[static_cast<size_t>(i)].get(); }

  // The phrase's declared variables (type code and name, value -1).
  void SetVariables(const std::vector<CProcVarDecl>& decls);
  int32_t GetVariableCount() const { return static_cast<int32_t>(m_variables.size()); }
  // The variable count a record stores: the variables held, or for a loaded
  // node the count it was read with.
  int32_t GetStoredVariableCount() const;

  GramTreeNode* m_pParent = nullptr;                      // not owned
  std::vector<std::unique_ptr<GramTreeNode>> m_children;  // never null entries
  int32_t m_nPosition = -1;      // ordinal of a leaf's reading on the way (from 1)
  int32_t m_nReserved1 = -1;     // stored
  float m_fProbability = -1.0f;  // stored
  int32_t m_nSymbol = 0;         // phrase index, or a leaf's class index
  int32_t m_nReserved2 = -1;     // stored
  std::vector<CProcVarDecl> m_variables;

 private:
  void SerializeAt(CArchive& ar, int32_t depth);
  int32_t m_nLoadedVariableCount = 0;
};
