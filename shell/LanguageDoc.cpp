#include "shell/LanguageDoc.h"

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <unordered_map>

#include "engine/SentenceAnalysis.h"
#include "grammar/ComponentFile.h"
#include "grammar/MorphGramDoc.h"
#include "grammar/SynGramDoc.h"
#include "platform/core/ArchiveConvention.h"
#include "platform/docview/DocTemplate.h"
#include "platform/docview/View.h"
#include "platform/docview/ProfileStore.h"
#include "shell/CorpStatDoc.h"
#include "shell/LingWorkSpaceDoc.h"
#include "shell/ToParseDocument.h"
#include "shell/app/WorkbenchApp.h"
#include "util/FileHandles.h"
#include "util/Messages.h"

SX_IMPLEMENT_SERIAL(CLanguageDoc, CHieraDocument, CLanguageDoc::kSchema)

namespace {

// Presence flags of a file below version 256: the first four components.
constexpr int32_t kOldLayoutPresence = CLanguageDat::kHasMorphGrammar | CLanguageDat::kHasSynGrammar |
                                       CLanguageDat::kHasWordLexicon | CLanguageDat::kHasMorphLexicon;

// Opening a language, or saving it under a name, makes it the one a start
// reopens.
void RememberLastLanguage(const std::string& path) {
  if (path.size() >= 4)
    theApp.GetProfile().WriteString(kProfileSection, "LastOpenedLanguage", path.substr(0, path.size() - 4));
}

// `path` with its folder as the system finds it (links and ".." of the
// folder resolved); the file's own name stays, even when it is a link.
std::filesystem::path FolderResolved(const std::filesystem::path& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path absolute = fs::absolute(path, ec).lexically_normal();
  if (ec) return path.lexically_normal();
  fs::path folder = fs::weakly_canonical(absolute.parent_path(), ec);
  if (ec) folder = absolute.parent_path();
  return absolute.has_filename() ? folder / absolute.filename() : folder;
}

// The folder of a language file.
std::filesystem::path LanguageFolder(const std::string& languageFile) {
  return FolderResolved(languageFile).parent_path();
}

// `path` relative to `folder` when it lies in it or below; empty otherwise.
std::filesystem::path BelowFolder(const std::filesystem::path& path, const std::filesystem::path& folder) {
  const std::filesystem::path rel = path.lexically_relative(folder);
  if (rel.empty() || rel == "." || *rel.begin() == "..") return {};
  return rel;
}

bool IsPlainFile(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

// The test text's path as the language file `languageFile` stores it:
// relative to the file's folder where the text lies beside it (in that
// folder or below), so that a copy of the folder uses its own text; any
// other path whole.  Without a file name the path is stored as it is.
std::string StoredCorpusPath(const std::string& path, const std::string& languageFile) {
  if (path.empty() || languageFile.empty()) return path;
  const std::filesystem::path text = FolderResolved(path);
  const std::filesystem::path rel = BelowFolder(text, LanguageFolder(languageFile));
  return rel.empty() ? text.string() : rel.generic_string();
}

// The stored test text's path as the language file `languageFile` finds
// it.  A relative one lies beside the file.  An absolute one stored by an
// earlier version that points into the folder the file was saved from (the
// nearest folder above the text that holds a language file of this name)
// stands for the text beside this file when that is there; one whose
// folder has gone is looked for beside this file by its last parts.
std::string ResolvedCorpusPath(const std::string& stored, const std::string& languageFile) {
  namespace fs = std::filesystem;
  if (stored.empty() || languageFile.empty()) return stored;
  const fs::path folder = LanguageFolder(languageFile);
  const fs::path path(stored);
  if (path.is_relative()) return (folder / path).lexically_normal().string();
  const fs::path text = path.lexically_normal();
  if (!BelowFolder(FolderResolved(text), folder).empty()) return stored;
  const fs::path fileName = fs::path(languageFile).filename();
  for (fs::path origin = text.parent_path(); !origin.empty(); origin = origin.parent_path()) {
    if (IsPlainFile(origin / fileName)) {
      const fs::path beside = folder / text.lexically_relative(origin);
      return IsPlainFile(beside) ? beside.string() : stored;
    }
    if (origin == origin.root_path()) break;
  }
  if (IsPlainFile(text)) return stored;
  std::vector<fs::path> parts(text.begin(), text.end());
  // Longest first, the root left out.
  for (size_t first = 1; first < parts.size(); ++first) {
    fs::path tail;
    for (size_t i = first; i < parts.size(); ++i) tail /= parts[i];
    if (IsPlainFile(folder / tail)) return (folder / tail).string();
  }
  return stored;
}

}  // namespace

CLanguageDoc::CLanguageDoc() = default;

CLanguageDoc::~CLanguageDoc() { DeleteContents(); }

bool CLanguageDoc::HoldsContent(const CHieraDocument* doc) {
  if (!doc) return false;
  if (doc->m_bContentValid) return true;
  if (const auto* lex = dynamic_cast<const CLexiconDoc*>(doc)) {
    if (lex->GetEntryCount() > 0) return true;
    return !lex->IsMultiwordLexicon() && lex->GetClassCount() > kFirstUserClass;
  }
  if (const auto* gram = dynamic_cast<const CAtnDoc*>(doc))
    return gram->GetProcCount() > 0 || gram->GetClassCount() > kFirstUserClass;
  return false;
}

template <class Doc>
Doc* CLanguageDoc::MakeComponent(CDocTemplate* tmpl) {
  if (tmpl) {
    if (auto* doc = dynamic_cast<Doc*>(tmpl->CreateNewDocument())) return doc;
  }
  auto owned = std::make_unique<Doc>();
  Doc* doc = owned.get();
  m_ownedDocs.push_back(std::move(owned));
  return doc;
}

void CLanguageDoc::MakeAllComponents() {
  m_pMorphGramDoc = MakeComponent<CMorphGramDoc>(theApp.m_pMorphGramTemplate);
  m_pSynGramDoc = MakeComponent<CSynGramDoc>(theApp.m_pSynGramTemplate);
  m_pSynLexDoc = MakeComponent<CSynLexDoc>(theApp.m_pSynLexTemplate);
  m_pMorphLexDoc = MakeComponent<CMorphLexDoc>(theApp.m_pMorphLexTemplate);
  m_pMultiwordLexDoc = MakeComponent<CMultiwordLexDoc>(theApp.m_pMultiwordLexTemplate);
}

void CLanguageDoc::CloseComponent(CHieraDocument* doc) {
  if (!doc) return;
  // Closing must not mark the language modified.
  doc->m_pParentDoc = nullptr;
  for (auto it = m_ownedDocs.begin(); it != m_ownedDocs.end(); ++it) {
    if (it->get() == doc) {
      std::unique_ptr<CHieraDocument> owned = std::move(*it);
      m_ownedDocs.erase(it);
      owned->OnCloseDocument();
      return;
    }
  }
  doc->OnCloseDocument();
}

void CLanguageDoc::DeleteContents() {
  ResetTexts(true);
  // Every component made here is closed, loaded or not: a language file
  // that failed to load leaves none behind.
  CHieraDocument* docs[] = {m_pMorphGramDoc, m_pSynGramDoc, m_pSynLexDoc, m_pMorphLexDoc,
                            m_pMultiwordLexDoc, m_pCorpusTextDoc, m_pCorpStatDoc};
  m_pMorphGramDoc = nullptr;
  m_pSynGramDoc = nullptr;
  m_pSynLexDoc = nullptr;
  m_pMorphLexDoc = nullptr;
  m_pMultiwordLexDoc = nullptr;
  m_pCorpusTextDoc = nullptr;
  m_pCorpStatDoc = nullptr;
  for (CHieraDocument* doc : docs) CloseComponent(doc);
  m_ownedDocs.clear();
}

void CLanguageDoc::OnFileSave() {
  if (auto* workspace = dynamic_cast<CLingWorkSpaceDoc*>(m_pParentDoc)) {
    const int slot = workspace->FindLanguageSlot(this);
    if (slot >= 0) {
      FlashMessage(1000, "Saving Language");
      workspace->SaveLanguageFile(slot);
      return;
    }
  }
  CHieraDocument::OnFileSave();
}

void CLanguageDoc::SetTitle(const std::string& title) {
  const std::string old = GetTitle();
  CHieraDocument::SetTitle(title);
  if (auto* workspace = dynamic_cast<CLingWorkSpaceDoc*>(m_pParentDoc);
      workspace && workspace->m_pfnLanguageRetitled && old != title)
    workspace->m_pfnLanguageRetitled(*this, old);
}

void CLanguageDoc::UpdateChildTitles() {
  for (CHieraDocument* doc : Components())
    if (doc && doc->m_pParentDoc == this) doc->UpdateTitle();
}

void CLanguageDoc::SetPathName(const std::string& path, bool addToMRU) {
  CHieraDocument::SetPathName(path, addToMRU);
  UpdateTitle();
}

void CLanguageDoc::OnCloseDocument() {
  // Open texts outlive the language: they show their sentences unanalysed.
  ResetTexts(true);
  const std::array<CHieraDocument*, 5> docs = Components();
  m_pMorphGramDoc = nullptr;
  m_pSynGramDoc = nullptr;
  m_pSynLexDoc = nullptr;
  m_pMorphLexDoc = nullptr;
  m_pMultiwordLexDoc = nullptr;
  for (CHieraDocument* doc : docs) CloseComponent(doc);
  m_fileLock.Release();
  CHieraDocument::OnCloseDocument();
}

bool CLanguageDoc::OpenComponent(CDocTemplate* tmpl, CHieraDocument* doc, const std::string& shortName) {
  doc->OnNewDocument();
  AttachComponentFile(*doc, tmpl, doc->GetPathName(), shortName);
  return true;
}

bool CLanguageDoc::OnNewDocument() {
  if (!CHieraDocument::OnNewDocument()) return false;
  MakeAllComponents();
  const std::string& name = GetShortName();
  OpenComponent(theApp.m_pMorphGramTemplate, m_pMorphGramDoc, name);
  OpenComponent(theApp.m_pSynGramTemplate, m_pSynGramDoc, name);
  OpenComponent(theApp.m_pSynLexTemplate, m_pSynLexDoc, name);
  OpenComponent(theApp.m_pMorphLexTemplate, m_pMorphLexDoc, name);
  OpenComponent(theApp.m_pMultiwordLexTemplate, m_pMultiwordLexDoc, name);
  for (CHieraDocument* doc : {static_cast<CHieraDocument*>(m_pMorphGramDoc), static_cast<CHieraDocument*>(m_pSynGramDoc),
                              static_cast<CHieraDocument*>(m_pSynLexDoc), static_cast<CHieraDocument*>(m_pMorphLexDoc),
                              static_cast<CHieraDocument*>(m_pMultiwordLexDoc)})
    doc->m_pParentDoc = this;
  GiveGrammarsContext();
  if (m_phraseClassMap.empty()) BuildPhraseClassMap();
  return true;
}

void CLanguageDoc::GiveGrammarsContext() {
  for (CAtnDoc* grammar : {static_cast<CAtnDoc*>(m_pMorphGramDoc), static_cast<CAtnDoc*>(m_pSynGramDoc)})
    if (grammar) grammar->SyncContextName();
}

void CLanguageDoc::Serialize(CArchive& ar) {
  SerializeVersioned(ar, SX_RUNTIME_CLASS(CLanguageDoc), [&](uint32_t version) {
    if (ar.IsStoring()) {
      int32_t flags = 0;
      if (HoldsContent(m_pMorphGramDoc)) flags |= kHasMorphGrammar;
      if (HoldsContent(m_pSynGramDoc)) flags |= kHasSynGrammar;
      if (HoldsContent(m_pSynLexDoc)) flags |= kHasWordLexicon;
      if (HoldsContent(m_pMorphLexDoc)) flags |= kHasMorphLexicon;
      if (HoldsContent(m_pMultiwordLexDoc)) flags |= kHasMultiwordLexicon;
      ar << flags;
      if (flags & kHasMorphGrammar) m_pMorphGramDoc->Serialize(ar);
      if (flags & kHasSynGrammar) m_pSynGramDoc->Serialize(ar);
      if (flags & kHasWordLexicon) m_pSynLexDoc->Serialize(ar);
      if (flags & kHasMorphLexicon) m_pMorphLexDoc->Serialize(ar);
      if (flags & kHasMultiwordLexicon) m_pMultiwordLexDoc->Serialize(ar);
      ar << StoredCorpusPath(m_strCorpusPath, ar.GetFileName());
      return;
    }
    const int32_t flags = version >= 256 ? ar.ReadInt32() : kOldLayoutPresence;
    DeleteContents();
    MakeAllComponents();
    m_nLoadedPresence = flags;
    if (flags & kHasMorphGrammar) m_pMorphGramDoc->Serialize(ar);
    if (flags & kHasSynGrammar) m_pSynGramDoc->Serialize(ar);
    if (flags & kHasWordLexicon) m_pSynLexDoc->Serialize(ar);
    if (flags & kHasMorphLexicon) m_pMorphLexDoc->Serialize(ar);
    if (flags & kHasMultiwordLexicon) m_pMultiwordLexDoc->Serialize(ar);
    ar >> m_strCorpusPath;
    m_strCorpusPath = ResolvedCorpusPath(m_strCorpusPath, ar.GetFileName());
  });
}

std::array<CHieraDocument*, 5> CLanguageDoc::Components() const {
  return {m_pMorphGramDoc, m_pSynGramDoc, m_pSynLexDoc, m_pMorphLexDoc, m_pMultiwordLexDoc};
}

bool CLanguageDoc::OnSaveDocument(const std::string& path) {
  if (!m_fileLock.MaySaveTo(path)) return false;
  // The version of its file the save follows.
  uint64_t followed = 0;
  const bool followedKnown = !m_bWritingCopy && DiskContent(followed);
  if (!CHieraDocument::OnSaveDocument(path)) return false;
  if (m_bWritingCopy) return true;
  m_fileLock.Saved(path);
  RememberLastLanguage(path);
  if (auto* workspace = dynamic_cast<CLingWorkSpaceDoc*>(m_pParentDoc)) {
    uint64_t content = 0;
    if (WrittenContent(path, content) || DiskContent(content))
      workspace->LanguageSaved(*this, path, followedKnown ? &followed : nullptr, content);
  }
  // The file now holds what each component holds; an empty one it leaves
  // out comes back empty unless a side file of its own stands in for it.
  for (CHieraDocument* doc : Components())
    if (doc && (HoldsContent(doc) || !FileExists(doc->GetPathName()))) doc->SetModifiedFlag(false);
  return true;
}

void CLanguageDoc::OnChangesDiscarded() {
  if (auto* workspace = dynamic_cast<CLingWorkSpaceDoc*>(m_pParentDoc)) workspace->LanguageDiscarded(*this);
}

bool CLanguageDoc::WriteCopy(const std::string& path) {
  const bool modified = IsModified();
  CHieraDocument* parent = m_pParentDoc;
  const bool parentModified = parent && parent->IsModified();
  m_bWritingCopy = true;
  const bool written = OnSaveDocument(path);
  m_bWritingCopy = false;
  SetOwnModifiedFlag(modified);
  if (parent) parent->SetOwnModifiedFlag(parentModified);
  return written;
}

bool CLanguageDoc::OnOpenDocument(const std::string& path) {
  // The language file, its side files and the coupling: one budget.
  MessageBudget budget(std::filesystem::path(path).filename().string());
  if (!CHieraDocument::OnOpenDocument(path)) return false;
  const std::string name = std::filesystem::path(path).stem().string();
  SetShortName(name);
  if (!m_pCorpusTextDoc && !m_strCorpusPath.empty() && FileExists(m_strCorpusPath)) {
    m_pCorpusTextDoc = MakeComponent<CToParseDocument>(theApp.m_pToParseTemplate);
    if (m_pCorpusTextDoc->OpenTextToParse(m_strCorpusPath)) {
      m_pCorpusTextDoc->m_pLanguage = this;
      m_pCorpusTextDoc->m_pParentDoc = this;
      m_pCorpStatDoc = MakeComponent<CCorpStatDoc>(theApp.m_pCorpStatTemplate);
      OpenComponent(theApp.m_pCorpStatTemplate, m_pCorpStatDoc, "Corpus Statistics");
      m_pCorpStatDoc->m_pParentDoc = this;
    } else {
      CloseComponent(std::exchange(m_pCorpusTextDoc, nullptr));
    }
  }
  struct Slot {
    CHieraDocument* doc;
    CDocTemplate* tmpl;
    const char* ext;
    int32_t flag;
  } slots[] = {{m_pSynLexDoc, theApp.m_pSynLexTemplate, ".slx", kHasWordLexicon},
               {m_pMorphLexDoc, theApp.m_pMorphLexTemplate, ".mlx", kHasMorphLexicon},
               {m_pMultiwordLexDoc, theApp.m_pMultiwordLexTemplate, ".mwl", kHasMultiwordLexicon},
               {m_pMorphGramDoc, theApp.m_pMorphGramTemplate, ".mgm", kHasMorphGrammar},
               {m_pSynGramDoc, theApp.m_pSynGramTemplate, ".sgm", kHasSynGrammar}};
  for (const Slot& s : slots) {
    if (!s.doc || s.doc->m_pParentDoc) continue;
    const std::string side = name + s.ext;
    // A component the file holds is only attached; one it lacks is read
    // from its side file when there is one.  A side file that fails to load
    // leaves the component empty and without that path, so that saving it
    // cannot overwrite the damaged file.
    if (!(m_nLoadedPresence & s.flag) && FileExists(side)) {
      if (!OpenComponentFile(*s.doc, s.tmpl, side)) AttachComponentFile(*s.doc, s.tmpl, {}, name);
    } else {
      AttachComponentFile(*s.doc, s.tmpl, side, name);
    }
    s.doc->m_pParentDoc = this;
  }
  if (m_pMorphGramDoc && m_pMorphLexDoc) m_pMorphGramDoc->CoupleWithLexicon(*m_pMorphLexDoc);
  if (m_pSynGramDoc && m_pSynLexDoc) m_pSynGramDoc->CoupleWithLexicon(*m_pSynLexDoc);
  GiveGrammarsContext();
  if (m_phraseClassMap.empty()) BuildPhraseClassMap();
  theApp.m_undo.Reset();
  RememberLastLanguage(path);
  // The coupling is part of the load (an empty component takes the
  // reserved classes): nothing counts as changed yet.
  for (CHieraDocument* doc : Components())
    if (doc) doc->SetModifiedFlag(false);
  SetModifiedFlag(false);
  return true;
}

bool CLanguageDoc::BuildPhraseClassMap() {
  const int32_t phrases = m_pMorphGramDoc ? m_pMorphGramDoc->GetProcCount() : 0;
  m_phraseClassMap.assign(static_cast<size_t>(phrases), -1);
  m_nSynClassCount = m_pSynGramDoc ? m_pSynGramDoc->GetClassCount() : 0;
  if (phrases == 0 || m_nSynClassCount == 0) return true;
  // Of equal class names the last one counts.
  std::unordered_map<std::string_view, int32_t> classes;
  classes.reserve(static_cast<size_t>(m_nSynClassCount));
  for (int32_t c = 0; c < m_nSynClassCount; ++c) classes.insert_or_assign(m_pSynGramDoc->GetClassName(c), c);
  for (int32_t p = 0; p < phrases; ++p) {
    const std::string& phrase = m_pMorphGramDoc->GetProcName(p);
    if (phrase.size() < 2 || phrase.back() != 'W') continue;
    const auto found = classes.find(std::string_view(phrase.data(), phrase.size() - 1));
    if (found != classes.end()) m_phraseClassMap[static_cast<size_t>(p)] = found->second;
  }
  return true;
}

CAtnDoc* CLanguageDoc::GetGrammarDoc(int kind) {
  if (kind == CAtnDat::kKindSyntactic) return m_pSynGramDoc;
  if (kind == CAtnDat::kKindMorphological) return m_pMorphGramDoc;
  return nullptr;
}

void CLanguageDoc::SetGrammarDoc(int kind, CAtnDoc* doc) {
  if (kind == CAtnDat::kKindSyntactic) m_pSynGramDoc = dynamic_cast<CSynGramDoc*>(doc);
  else if (kind == CAtnDat::kKindMorphological) m_pMorphGramDoc = dynamic_cast<CMorphGramDoc*>(doc);
}

IGrammarLexicon* CLanguageDoc::GetPairedLexicon(int grammarKind) {
  if (grammarKind == CAtnDat::kKindSyntactic) return m_pSynLexDoc;
  if (grammarKind == CAtnDat::kKindMorphological) return m_pMorphLexDoc;
  return nullptr;
}

void CLanguageDoc::DropSentenceAnalysis() { ResetTexts(false); }

void CLanguageDoc::ResetTexts(bool detach) {
  if (m_pCorpusTextDoc) m_pCorpusTextDoc->m_bAnalysed = 0;
  m_pSentenceAnalysis.reset();
  // Every open text of this language showed the record that went: its
  // rows are laid out again without it.
  std::vector<CToParseDocument*> texts;
  for (CView* view : theApp.m_ToParseViews.m_pViews) {
    auto* text = view ? dynamic_cast<CToParseDocument*>(view->GetDocument()) : nullptr;
    if (text && (text->m_pLanguage == this || text == m_pCorpusTextDoc) &&
        std::find(texts.begin(), texts.end(), text) == texts.end())
      texts.push_back(text);
  }
  for (CToParseDocument* text : texts) {
    text->m_bAnalysed = 0;
    if (detach && text->m_pLanguage == this) text->m_pLanguage = nullptr;
    text->UpdateAllViews(nullptr);
  }
}

void CLanguageDoc::ForgetLexiconDoc(CLexiconDoc* doc, int32_t kind) {
  if (kind == 0 && m_pSynLexDoc == doc) m_pSynLexDoc = nullptr;
  if (kind == 1 && m_pMorphLexDoc == doc) m_pMorphLexDoc = nullptr;
  if (kind == 2 && m_pMultiwordLexDoc == doc) m_pMultiwordLexDoc = nullptr;
}
