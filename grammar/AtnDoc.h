// Grammar documents: CAtnDoc joins the network document base, the grammar
// data (CAtnDat, first base, so it is destroyed last) and one procedure
// document per phrase.  CSynGramDoc (kind 1, ".sgm") and CMorphGramDoc
// (kind 2, ".mgm") are the two concrete kinds.
//
// Ownership: the procedure documents stand in the procedure template's
// document list (theApp.m_pProcTemplate), which owns them; without a
// template the grammar owns them itself.  m_ppProcDocs only refers to them.
// The grammar closes them in OnCloseDocument; a procedure that ends clears
// its entry.  The parent (a language) is not owned.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/AtnDat.h"
#include "grammar/FsmDoc.h"
#include "grammar/GrammarPeers.h"

class CProcDoc;

class CAtnDoc : public CAtnDat, public CFsmDoc {
  SX_DECLARE_SERIAL(CAtnDoc)
 public:
  static constexpr int32_t kVersion = 265;

  CAtnDoc();
  // Frees the per-phrase tables (not the documents they name; procedure
  // documents still listed lose their parent).
  ~CAtnDoc() override;

  CAtnDat& Dat() { return *this; }
  const CAtnDat& Dat() const { return *this; }

  // A set flag: marks the parent, stamps the change time, drops the
  // language's sentence analysis, clears the paired lexicon's coupled flag
  // and sets both progress bars to 0.  Re-entry does nothing.
  void SetModifiedFlag(bool modified = true) override;
  // Closes every procedure document (last first), frees the grammar data,
  // then closes as any document.
  void OnCloseDocument() override;
  void DeleteContents() override {}

  // The language (the parent), null for none.
  IGrammarLanguage* GetLanguage() const { return LanguageOf(this); }
  // The lexicon of the grammar's kind when it holds content; else null.
  IGrammarLexicon* GetLexiconDoc() const;

  // Procedure document of phrase p, null outside the table or for none.
  CProcDoc* GetProcDoc(int32_t p) const;
  // A new procedure document for this grammar: through the procedure
  // template when there is one (listed, no frame), else owned here.  Its
  // parent is this grammar.  Null when none could be made.
  CProcDoc* CreateProcDoc();
  // Closes a procedure document made by CreateProcDoc.
  void CloseProcDoc(CProcDoc* doc);
  // Sizes the per-phrase tables to the phrase count (new entries empty).
  void ResizePhraseTables();

  int32_t m_nCurrentPhrase = -1;
  std::vector<uint8_t> m_pPhraseWindowOpen;  // one per phrase
  std::vector<uint8_t> m_pParseTreeShown;    // one per tree of the last forest; empty until a parse
  uint8_t m_bParseForestShown = 0;
  uint8_t m_bInSetModifiedFlag = 0;
  std::vector<CProcDoc*> m_ppProcDocs;       // one per phrase; not owned (see above)

 protected:
  // A grammar of a language stays with it: File > Close ends its windows.
  bool KeepsDocumentOnFileClose() const override { return GetLanguage() != nullptr; }
  // Clears the language's slot of `kind` when it names this document (the
  // kinds' destructors).
  void DetachFromOwners(int32_t kind);

 private:
  std::vector<std::unique_ptr<CProcDoc>> m_ownedProcDocs;  // only without a template
};
