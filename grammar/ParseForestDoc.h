// The parse-forest document: the surviving parses of one analysis (a
// sentence by the syntactic grammar, a word by the morphological one) and
// the parse-tree documents opened from them.
//
// Ownership: the forest owns its result record.  The tree documents stand
// in the parse-tree template's list (theApp.m_pParseTreeTemplate), which
// owns them; without a template the forest owns them itself.
// m_ppParseTreeDocs only refers to them; a tree document that ends clears
// its entry.  Every tree document the forest made ends with the forest's
// contents and loses its link to the forest when the forest goes.  The
// shown marks of the trees are the forest's.  The parent (grammar or
// language) is not owned.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/ParseForestDat.h"
#include "engine/SentenceAnalysis.h"
#include "grammar/HieraDocument.h"

class CAtnDoc;
class CParseTreeDoc;
class CParseForestDoc : public CHieraDocument, public IParseForestDoc {
  SX_DECLARE_SERIAL(CParseForestDoc)
 public:
  CParseForestDoc();
  ~CParseForestDoc() override;

  // The parent becomes `parent`; the results of `parsed` move in (it is
  // left empty); the shown-tree table gets one zero per complete parse.
  // `grammar` is the grammar that parsed, when the parent is not that
  // grammar (a language parsing a word).  True.
  bool TakeOverParseResults(CHieraDocument* parent, CParseForestDat& parsed, CAtnDoc* grammar = nullptr);
  // The grammar that made the forest: the one handed in, else the parent
  // when it is a grammar; null for a forest read from a file.
  CAtnDoc* GetGrammarDoc() const;
  // ".pfr": the class record alone (a forest read back has no parses).
  void Serialize(CArchive& ar) override;
  // Closes the tree documents opened from the forest (last first) and
  // empties the result record; a forest without a table of opened trees is
  // left as it is.  True.
  bool CloseParseTrees();
  // Unlinks the analysis record, closes the trees, removes the views, frees
  // the shown-tree table, unlinks the parent and empties the results.
  void DeleteContents() override;
  // The analysis record's side.
  void DeleteForestContents() override { DeleteContents(); }
  void CloseForestDoc() override { OnCloseDocument(); }

  int32_t GetCompleteCount() const { return m_forestDat.GetCompleteCount(); }
  // A new tree document for this forest: through the parse-tree template
  // when there is one (listed, no frame), else owned here.  Null when none
  // could be made.
  CParseTreeDoc* CreateTreeDoc();
  // Forgets `doc` in the table of opened trees (its destructor).
  void ForgetTreeDoc(const CParseTreeDoc* doc);
  // The shown mark of tree n (false out of range).
  bool IsTreeShown(int32_t n) const;
  void SetTreeShown(int32_t n, bool shown);

  CParseForestDat m_forestDat;
  int32_t m_nPageWidth = 0;
  int32_t m_nPageHeight = 0;
  CSentenceAnalysis* m_pSentenceAnalysis = nullptr;  // not owned
  CAtnDoc* m_pGrammarDoc = nullptr;  // not owned; kept valid like the parent
  std::vector<int32_t> m_pShownTrees;                // one per parse
  std::vector<CParseTreeDoc*> m_ppParseTreeDocs;     // opened trees by parse; empty: no table

 private:
  void CloseTreeDoc(CParseTreeDoc* doc);
  void CloseMadeTreeDocs();
  std::vector<CParseTreeDoc*> m_madeTreeDocs;  // every tree made here and not yet ended
  std::vector<std::unique_ptr<CParseTreeDoc>> m_ownedTreeDocs;  // only without a template
};
