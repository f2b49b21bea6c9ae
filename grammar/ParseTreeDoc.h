// The parse-tree document: one grammar tree of a parse forest, shown as a
// 3D tree.  The tree and the way belong to the forest; the grammar belongs
// to the language unless it was read with the tree (m_bOwnsGrammar).  A
// tree read from a ".ptr" file belongs to the document.
//
// ".ptr": class record (version 257), int32 has-grammar, [int32 grammar
// kind (1 syntactic, 2 morphological), the grammar's archive], the tree's
// record, int32 word count, int32 tree depth, [int32 kept value, from
// version 257], int32 content-valid.
#pragma once

#include <cstdint>
#include <memory>

#include "grammar/FsmDoc.h"

class CAtnDoc;
class CParseForestDoc;
struct ChainWay;
class GramTreeNode;

class CParseTreeDoc : public CFsmDoc {
  SX_DECLARE_SERIAL(CParseTreeDoc)
 public:
  CParseTreeDoc();
  // Leaves the forest's table of opened trees.
  ~CParseTreeDoc() override;

  // Resets tree, word count and depth, clears the grammar's shown mark of
  // this tree, drops an owned grammar; not content-valid.
  void DeleteContents() override;
  // The ".ptr" archive.  A grammar read with the tree is owned and never
  // becomes the last loaded grammar of its kind.  A damaged file is an
  // archive error ("Incompatible in submodule CParseTreeDoc").
  void Serialize(CArchive& ar) override;

  int32_t m_nWordCount = 0;
  int32_t m_nTreeDepth = -1;
  const GramTreeNode* m_pTree = nullptr;       // the forest's
  CAtnDoc* m_pGrammar = nullptr;               // see m_bOwnsGrammar
  CParseForestDoc* m_pOwnerForestDoc = nullptr;  // not owned
  const ChainWay* m_pParse = nullptr;          // the forest's way of this tree
  int32_t m_nKeptValue = 0;
  uint8_t m_bOwnsGrammar = 0;
  int32_t m_nTreeNumber = -1;  // parse number in the forest, -1 for none
  uint32_t m_nShownEpoch = 0;  // the grammar's shown-mark table it was marked in
  // Counts the times a view laid the tree out in its scene for its own
  // room; a view that did not make the layout standing there frames it as
  // it stands.
  int32_t m_nSceneLayout = 0;

  // The forest goes: its tree, parse and marks are no longer reachable.
  void LeaveForest();

 protected:
  // The shown mark (the forest's, and the grammar's while its table is
  // the one the tree was marked in) clears when the last window goes; the
  // document stays with its forest.
  void OnChangedViewList() override;
  bool KeptWithoutViews() const override { return m_pOwnerForestDoc != nullptr; }

 private:
  void ClearShownMark();
  std::unique_ptr<CAtnDoc> m_pOwnedGrammar;
  std::unique_ptr<GramTreeNode> m_pOwnedTree;  // a tree read from a file
};
