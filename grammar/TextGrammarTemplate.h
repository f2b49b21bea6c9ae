// The template of textual syntactic grammars (".ogm").  Its files open as
// syntactic grammars of the syntactic-grammar template, whose grammar
// reads an ".ogm" as text (CAtnDoc::OnOpenDocument): the grammar then has
// that template's windows, and saving asks for a syntactic-grammar name.
#pragma once

#include <string>

#include "platform/docview/DocTemplate.h"

class CTextGrammarDocTemplate : public CMultiDocTemplate {
 public:
  // `grammars` (not owned) is the syntactic-grammar template; without one
  // the documents are this template's own.
  CTextGrammarDocTemplate(unsigned resourceId, std::string docStrings, CDocTemplate* grammars);

  CDocument* OpenDocumentFile(const std::string& path, bool makeVisible = true) override;

 private:
  CDocTemplate* m_pGrammarTemplate;
};
