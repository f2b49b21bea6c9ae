#include "grammar/ParseTreeDoc.h"

#include "grammar/AtnDoc.h"
#include "grammar/ParseForestDoc.h"

SX_IMPLEMENT_SERIAL(CParseTreeDoc, CFsmDoc, 0x80000101)

CParseTreeDoc::CParseTreeDoc() = default;

CParseTreeDoc::~CParseTreeDoc() {
  if (m_pOwnerForestDoc) m_pOwnerForestDoc->ForgetTreeDoc(this);
  m_pOwnerForestDoc = nullptr;
}

void CParseTreeDoc::ClearShownMark() {
  // An owned grammar came from a file: it shows no marks of a forest.
  if (!m_pGrammar || m_bOwnsGrammar || m_nTreeNumber < 0) return;
  std::vector<uint8_t>& shown = m_pGrammar->m_pParseTreeShown;
  if (static_cast<size_t>(m_nTreeNumber) < shown.size()) shown[static_cast<size_t>(m_nTreeNumber)] = 0;
}

void CParseTreeDoc::OnChangedViewList() {
  if (GetViews().empty()) ClearShownMark();
  CFsmDoc::OnChangedViewList();
}

void CParseTreeDoc::DeleteContents() {
  m_pTree = nullptr;
  m_pParse = nullptr;
  m_nWordCount = 0;
  m_nTreeDepth = -1;
  ClearShownMark();
  m_nTreeNumber = -1;
  if (m_pOwnedGrammar) m_pOwnedGrammar->OnCloseDocument();
  m_pOwnedGrammar.reset();
  m_pGrammar = nullptr;
  m_bOwnsGrammar = 0;
  m_bContentValid = 0;
}
