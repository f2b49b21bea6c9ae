// The parse-tree document: one grammar tree of a parse forest, shown as a
// 3D tree.  The tree and the way belong to the forest; the grammar belongs
// to the language unless it was read with the tree (m_bOwnsGrammar).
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

  int32_t m_nWordCount = 0;
  int32_t m_nTreeDepth = -1;
  const GramTreeNode* m_pTree = nullptr;       // the forest's
  CAtnDoc* m_pGrammar = nullptr;               // see m_bOwnsGrammar
  CParseForestDoc* m_pOwnerForestDoc = nullptr;  // not owned
  const ChainWay* m_pParse = nullptr;          // the forest's way of this tree
  int32_t m_nKeptValue = 0;
  uint8_t m_bOwnsGrammar = 0;
  int32_t m_nTreeNumber = -1;  // parse number in the forest, -1 for none

 protected:
  // The shown mark clears when the last window goes; the document stays
  // with its forest.
  void OnChangedViewList() override;
  bool KeptWithoutViews() const override { return m_pOwnerForestDoc != nullptr; }

 private:
  void ClearShownMark();
  std::unique_ptr<CAtnDoc> m_pOwnedGrammar;
};
