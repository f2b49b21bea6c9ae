/*
 * Passes each open request on to the template held in m_pGrammarTemplate; only when that pointer
 * is null does the base class open the file as this template's own CSynGramDoc.
 */
#include "grammar/TextGrammarTemplate.h"

#include "grammar/SynGramDoc.h"

CTextGrammarDocTemplate::CTextGrammarDocTemplate(unsigned resourceId, std::string docStrings, CDocTemplate* grammars)
    : CMultiDocTemplate(resourceId, std::move(docStrings), SX_RUNTIME_CLASS(CSynGramDoc)),
      m_pGrammarTemplate(grammars) {}

CDocument* CTextGrammarDocTemplate::OpenDocumentFile(const std::string& path, bool makeVisible) {
  if (!m_pGrammarTemplate) return CMultiDocTemplate::OpenDocumentFile(path, makeVisible);
  return m_pGrammarTemplate->OpenDocumentFile(path, makeVisible);
}
