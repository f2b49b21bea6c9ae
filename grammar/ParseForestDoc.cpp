/*
 * Holds the results of one parse and the tree documents opened from them. TakeOverParseResults
 * moves a result record in and sizes the shown marks; CreateTreeDoc then makes trees and links
 * each back through m_pOwnerForestDoc. A tree that ends reports back through ForgetTreeDoc. The
 * destructor cuts those links, while DeleteContents closes the trees first.
 */
#include "grammar/ParseForestDoc.h"

#include "grammar/AtnDoc.h"
#include "grammar/ParseTreeDoc.h"
#include "platform/core/ArchiveConvention.h"
#include "platform/docview/DocTemplate.h"
#include "shell/app/WorkbenchApp.h"

SX_IMPLEMENT_SERIAL(CParseForestDoc, CHieraDocument, 0x80000100)

CParseForestDoc::CParseForestDoc() {
  const int32_t width = theApp.m_layout.m_nLayoutWidth - 20;
  m_nCellWidth = m_nPageWidth = width;
  m_nCellHeight = m_nPageHeight = 324;
}

CParseForestDoc::~CParseForestDoc() {
  DropAnalysisRefs();
  // A tree that outlives the forest keeps nothing of it.
  for (CParseTreeDoc* doc : m_madeTreeDocs)
    if (doc->m_pOwnerForestDoc == this) doc->LeaveForest();
  m_madeTreeDocs.clear();
  m_ppParseTreeDocs.clear();
  // The links were cut above, so the destructors of these trees do not call ForgetTreeDoc on a
  // forest that is half gone.
  m_ownedTreeDocs.clear();
}

bool CParseForestDoc::TakeOverParseResults(CHieraDocument* parent, CParseForestDat& parsed, CAtnDoc* grammar) {
  m_pParentDoc = parent;
  m_pGrammarDoc = grammar;
  m_forestDat.TakeOverResults(parsed);
  m_pShownTrees.assign(static_cast<size_t>(m_forestDat.GetCompleteCount()), 0);
  m_bContentValid = 1;
  return true;
}

CAtnDoc* CParseForestDoc::GetGrammarDoc() const {
  if (m_pGrammarDoc) return m_pGrammarDoc;
  return dynamic_cast<CAtnDoc*>(m_pParentDoc);
}

void CParseForestDoc::Serialize(CArchive& ar) {
  SerializeVersioned(ar, SX_RUNTIME_CLASS(CParseForestDoc), [](uint32_t) {});
  if (ar.IsLoading()) m_pParentDoc = nullptr;
}

CParseTreeDoc* CParseForestDoc::CreateTreeDoc() {
  CParseTreeDoc* doc = nullptr;
  if (CDocTemplate* tmpl = theApp.m_pParseTreeTemplate) {
    CDocument* made = tmpl->CreateNewDocument();
    doc = dynamic_cast<CParseTreeDoc*>(made);
    if (made && !doc) {
      // A document of another class leaves the template's list and ends with `drop`; otherwise it
      // would stay listed with nobody using it.
      std::unique_ptr<CDocument> drop = tmpl->RemoveDocument(made);
      return nullptr;
    }
  } else {
    m_ownedTreeDocs.push_back(std::make_unique<CParseTreeDoc>());
    doc = m_ownedTreeDocs.back().get();
  }
  if (doc) {
    doc->m_pOwnerForestDoc = this;
    m_madeTreeDocs.push_back(doc);
  }
  return doc;
}

void CParseForestDoc::ForgetTreeDoc(const CParseTreeDoc* doc) {
  // The entry is nulled, not erased, because the position in this table is the parse number.
  for (CParseTreeDoc*& entry : m_ppParseTreeDocs)
    if (entry == doc) entry = nullptr;
  std::erase(m_madeTreeDocs, doc);
}

bool CParseForestDoc::IsTreeShown(int32_t n) const {
  return n >= 0 && static_cast<size_t>(n) < m_pShownTrees.size() && m_pShownTrees[static_cast<size_t>(n)] != 0;
}

void CParseForestDoc::SetTreeShown(int32_t n, bool shown) {
  if (n < 0) return;
  const size_t i = static_cast<size_t>(n);
  if (m_pShownTrees.size() <= i) {
    // A missing mark already reads as not shown, so only setting one grows the table: showing tree
    // 4 in a table of 2 makes it 5 long.
    if (!shown) return;
    m_pShownTrees.resize(i + 1, 0);
  }
  m_pShownTrees[i] = shown ? 1 : 0;
}

void CParseForestDoc::CloseTreeDoc(CParseTreeDoc* doc) {
  // Taken out first: it must not come back to the tables while it closes.
  std::erase(m_madeTreeDocs, doc);
  for (auto it = m_ownedTreeDocs.begin(); it != m_ownedTreeDocs.end(); ++it) {
    if (it->get() != doc) continue;
    // `owned` keeps the document alive through OnCloseDocument, and the erase comes first so that
    // no iterator is held across that call.
    std::unique_ptr<CParseTreeDoc> owned = std::move(*it);
    m_ownedTreeDocs.erase(it);
    owned->OnCloseDocument();
    return;  // `owned` ends it
  }
  // The template's list deletes it.
  doc->OnCloseDocument();
}

void CParseForestDoc::CloseMadeTreeDocs() {
  while (!m_madeTreeDocs.empty()) CloseTreeDoc(m_madeTreeDocs.back());
}

bool CParseForestDoc::CloseParseTrees() {
  if (m_ppParseTreeDocs.empty()) return true;
  for (size_t i = m_ppParseTreeDocs.size(); i-- > 0;) {
    CParseTreeDoc* doc = m_ppParseTreeDocs[i];
    m_ppParseTreeDocs[i] = nullptr;
    if (doc) CloseTreeDoc(doc);
  }
  m_ppParseTreeDocs.clear();
  m_forestDat.Clear();
  return true;
}

void CParseForestDoc::DeleteContents() {
  // The analysis record holds this forest by a weak reference: it lets go.
  DropAnalysisRefs();
  m_pSentenceAnalysis = nullptr;
  CloseParseTrees();
  // CloseParseTrees reaches only trees entered in the table; this closes those made but never
  // entered there.
  CloseMadeTreeDocs();
  RemoveAllViews();
  m_pShownTrees.clear();
  m_pParentDoc = nullptr;
  m_pGrammarDoc = nullptr;
  m_forestDat.Clear();
  m_bContentValid = 0;
}
