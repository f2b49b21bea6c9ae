/*
 * Runs the life of a grammar document: its creation, modified state, compile name and closing,
 * together with the procedure documents of its phrases. m_ppProcDocs finds those documents by
 * phrase but does not own them; the procedure template does, or m_ownedProcDocs when there is no
 * template. Before a procedure document is closed its table entry and parent pointer are cleared,
 * so that it cannot reach back into a grammar being emptied. Marking the grammar modified also
 * discards results derived from it, such as the sentence analysis and the lexicon's coupling.
 */
#include "grammar/AtnDoc.h"

#include "engine/BiChain.h"
#include "engine/BiChainParse.h"
#include "engine/LexiconDat.h"
#include "grammar/ProcDoc.h"
#include "platform/core/Clock.h"
#include "platform/docview/DocTemplate.h"
#include "shell/app/WorkbenchApp.h"
#include "util/FileNameCheck.h"
#include "util/Messages.h"
#include "util/ViewGrid.h"

SX_IMPLEMENT_SERIAL(CAtnDoc, CHieraDocument, 0x80000109)

namespace {

// Progress bars of the main frame.
constexpr int kUpperProgressBar = 154;
constexpr int kLowerProgressBar = 155;

}  // namespace

CAtnDoc::CAtnDoc() {
  // First cell of the grammar band (L, Y2, X1, H) until the arrangement
  // tiles the grammar frames.
  const CWindowLayout& layout = theApp.m_layout;
  // Counts one view more than exist, to leave a cell for this grammar.
  const int n = theApp.m_AtnViews.m_nCount + 1;
  const GridShape grid = ArrangementGridShape(n);
  m_nCellWidth = (layout.m_nGrammarRight - 20) / grid.rows;
  m_nCellHeight = layout.m_nLayoutHeight - layout.m_nTopBandBottom;
  m_bParseForestShown = 0;
  m_changeTime = 0;
  m_bInSetModifiedFlag = 0;
  // During construction the virtual GetWorkDir resolves to this class's version, even when a
  // derived kind is being built.
  m_strBiSwingDir = BiSwingFolderPath(GetWorkDir());
}

const std::string& CAtnDoc::GetWorkDir() const { return theApp.m_szWorkDir; }

std::string CAtnDoc::LanguageName() const {
  IGrammarLanguage* language = GetLanguage();
  return language ? language->LanguageDocument().GetShortName() : std::string();
}

std::string CAtnDoc::GetContextName() const {
  if (IGrammarLanguage* language = GetLanguage()) {
    const std::string& name = language->LanguageDocument().GetShortName();
    // The name and the longest compiled file name it makes.
    if (IsSafeFileName(name) && IsSafeFileName(name + "_sgm.bch.tmp")) return name;
  }
  return m_strContext;
}

void CAtnDoc::SyncContextName() {
  std::string name = GetContextName();
  if (name == m_strContext) return;
  // Tests both signs because a lookup table can be present without the compiled flag. The old
  // compilation goes before the name changes, so it never stands under the new one.
  if (m_bCompiled || GetLookupTable()) FreeCompilation();
  m_strContext = std::move(name);
}

bool CAtnDoc::RejectsFailingWays() const { return (theApp.m_nParseFlags & kParseFlagRejectFailing) != 0; }

CAtnDoc::~CAtnDoc() {
  // Procedure documents that outlive the grammar (a template's list ending
  // without closing them) must not point back here.
  for (CProcDoc* doc : m_ppProcDocs)
    if (doc && doc->m_pParentDoc == this) doc->m_pParentDoc = nullptr;
  // Parents are cleared before the list is emptied below, as that destroys these documents and
  // their destructors would otherwise look for their entry here.
  for (auto& doc : m_ownedProcDocs)
    if (doc->m_pParentDoc == this) doc->m_pParentDoc = nullptr;
  m_ppProcDocs.clear();
  m_ownedProcDocs.clear();
  m_pPhraseWindowOpen.clear();
  ResetParseTreeShown(0);
}

void CAtnDoc::DetachFromOwners(int32_t kind) {
  if (IGrammarLanguage* language = GetLanguage())
    if (language->GetGrammarDoc(kind) == this) language->SetGrammarDoc(kind, nullptr);
}

void CAtnDoc::SetModifiedFlag(bool modified) {
  if (m_bInSetModifiedFlag) return;
  m_bInSetModifiedFlag = 1;
  // Resets the guard on every way out, including the early return for a cleared flag and an
  // exception.
  struct Reset {
    uint8_t& flag;
    ~Reset() { flag = 0; }
  } reset{m_bInSetModifiedFlag};

  CHieraDocument::SetModifiedFlag(modified);
  if (!modified) {
    for (int32_t p = 0; p < GetProcCount(); ++p)
      if (CProcDoc* proc = GetProcDoc(p); proc && proc->IsModified()) proc->SetOwnModifiedFlag(false);
    // Saving changes no content, so the change time, analysis and coupling are left alone.
    return;
  }
  m_changeTime = NowSeconds();
  if (IGrammarLanguage* language = GetLanguage())
    if (language->GetSentenceAnalysis()) language->DropSentenceAnalysis();
  if (IGrammarLexicon* lexicon = GetLexiconDoc()) lexicon->LexiconData().m_bCoupled = 0;
  SetProgressBar(kUpperProgressBar, 0);
  SetProgressBar(kLowerProgressBar, 0);
}

bool CAtnDoc::WriteCopy(const std::string& path) {
  // Noted before writing, since a cleared grammar flag also clears the flags of its procedures.
  // They are set again whether or not the write succeeded.
  std::vector<CProcDoc*> modified;
  for (int32_t p = 0; p < GetProcCount(); ++p)
    if (CProcDoc* proc = GetProcDoc(p); proc && proc->IsModified()) modified.push_back(proc);
  const bool written = CHieraDocument::WriteCopy(path);
  for (CProcDoc* proc : modified) proc->SetOwnModifiedFlag(true);
  return written;
}

IGrammarLexicon* CAtnDoc::GetLexiconDoc() const {
  if (m_nKind != kKindSyntactic && m_nKind != kKindMorphological) return nullptr;
  IGrammarLanguage* language = GetLanguage();
  if (!language) return nullptr;
  IGrammarLexicon* lexicon = language->GetPairedLexicon(m_nKind);
  if (!lexicon || !lexicon->LexiconDocument().m_bContentValid) return nullptr;
  return lexicon;
}

// Shrinking cuts entries off without closing their documents, so close those first; call this
// after the phrase count has changed.
void CAtnDoc::ResizePhraseTables() {
  const size_t n = static_cast<size_t>(GetProcCount());
  m_ppProcDocs.resize(n, nullptr);
  m_pPhraseWindowOpen.resize(n, 0);
}

// The caller must enter the result in m_ppProcDocs; this sets no more than the parent.
CProcDoc* CAtnDoc::CreateProcDoc() {
  CProcDoc* doc = nullptr;
  if (CDocTemplate* tmpl = theApp.m_pProcTemplate) {
    CDocument* made = tmpl->CreateNewDocument();
    doc = dynamic_cast<CProcDoc*>(made);
    if (made && !doc) {
      // A template of another kind: not ours to keep.
      std::unique_ptr<CDocument> drop = tmpl->RemoveDocument(made);
      return nullptr;
    }
  } else {
    m_ownedProcDocs.push_back(std::make_unique<CProcDoc>());
    doc = m_ownedProcDocs.back().get();
  }
  if (doc) doc->m_pParentDoc = this;
  return doc;
}

void CAtnDoc::CloseProcDoc(CProcDoc* doc) {
  if (!doc) return;
  for (auto it = m_ownedProcDocs.begin(); it != m_ownedProcDocs.end(); ++it) {
    if (it->get() != doc) continue;
    // Taken out of the list first, so the document stays alive until its close has returned. The
    // erase invalidates the iterator, hence the return right after.
    std::unique_ptr<CProcDoc> owned = std::move(*it);
    m_ownedProcDocs.erase(it);
    owned->OnCloseDocument();
    return;  // `owned` ends it
  }
  doc->OnCloseDocument();  // the template's list deletes it
}

void CAtnDoc::OnCloseDocument() {
  if (IsClosing()) return;
  // Counts down without wrapping below zero: size 3 visits 2, 1, 0, and an empty table visits
  // nothing.
  for (size_t p = m_ppProcDocs.size(); p-- > 0;)
    if (CProcDoc* doc = m_ppProcDocs[p]) {
      // Its destructor clears the entry; clear it here too for documents
      // that stay alive (not auto-deleting).
      m_ppProcDocs[p] = nullptr;
      if (doc->m_pParentDoc == this) doc->m_pParentDoc = nullptr;
      CloseProcDoc(doc);
    }
  Free();
  ResizePhraseTables();
  // Comes last, because closing can delete a document and no member may be touched after it.
  CHieraDocument::OnCloseDocument();
}

bool CAtnDoc::OnNewDocument() {
  if (!CHieraDocument::OnNewDocument()) return false;
  m_bSceneBuilt = 0;  // the scene shows the grammar that was
  for (size_t p = m_ppProcDocs.size(); p-- > 0;)
    if (CProcDoc* doc = m_ppProcDocs[p]) {
      m_ppProcDocs[p] = nullptr;
      doc->m_pParentDoc = nullptr;
      CloseProcDoc(doc);
    }
  // The inventories are emptied before the tables are resized, so the additions below start from
  // nothing.
  m_agreements.clear();
  m_featureCombinations.clear();
  m_textFeatures.clear();
  m_classes.clear();
  m_phrases.clear();
  ResizePhraseTables();
  for (const char* name : {"O", "Begin", "End"}) AddClass(name, false);
  if (m_nKind == kKindSyntactic) AddPhrase("S", true, true);
  if (m_nKind == kKindMorphological) AddPhrase("W", true, true);
  // A grammar of neither kind gets no phrase here, which leaves -1.
  m_nCurrentPhrase = GetProcCount() > 0 ? 0 : -1;
  // AddPhrase was asked to mark the grammar modified, so the flag is cleared once everything is
  // added.
  SetModifiedFlag(false);
  return true;
}
