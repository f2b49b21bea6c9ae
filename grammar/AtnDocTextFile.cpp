// The grammar document's textual grammar commands: export, import, opening
// an ".ogm" file, and the rule that a grammar read from text keeps no path.
#include <memory>
#include <string>

#include "grammar/AtnDoc.h"
#include "grammar/MorphGramDoc.h"
#include "grammar/ProcDoc.h"
#include "grammar/SynGramDoc.h"
#include "grammar/TextGrammarReader.h"
#include "grammar/TextGrammarWriter.h"
#include "platform/docview/DocTemplate.h"
#include "platform/docview/FileDialog.h"
#include "platform/docview/FrameWnd.h"
#include "platform/docview/View.h"
#include "render3d/D3DAppContext.h"
#include "render3d/D3DFsm.h"
#include "shell/app/WorkbenchApp.h"
#include "util/Messages.h"
#include "util/PathParts.h"

namespace {

CDocTemplate* GrammarTemplateOfKind(int32_t kind) {
  return kind == CAtnDat::kKindSyntactic       ? theApp.m_pSynGramTemplate
         : kind == CAtnDat::kKindMorphological ? theApp.m_pMorphGramTemplate
                                               : nullptr;
}

void AddFilter(std::string& filter, const CDocTemplate* tmpl) {
  if (!tmpl) return;
  const std::string f = tmpl->GetDocString(CDocTemplate::filterName);
  if (f.empty()) return;
  if (!filter.empty()) filter += "\n";
  filter += f;
}

// The instruction trees of a grammar: those of its networks where a phrase
// has one, else those of its station tables and procedure data.
int CountInstructionTrees(CAtnDoc& doc) {
  int n = 0;
  for (int32_t p = 0; p < doc.GetProcCount(); ++p) {
    if (CProcDoc* proc = doc.GetProcDoc(p); proc && proc->m_pScene) {
      proc->ForEachTree([&](XuTreePtr& tree) { n += tree ? 1 : 0; });
      continue;
    }
    const AtnPhrase& phrase = doc.GetProc(p);
    for (const AtnStation& station : phrase.m_stations)
      for (const AtnTransition& t : station.m_transitions) n += t.m_pTree ? 1 : 0;
    if (phrase.m_pProcDat) n += (phrase.m_pProcDat->m_pInitTree ? 1 : 0) + (phrase.m_pProcDat->m_pExitTree ? 1 : 0);
  }
  return n;
}

// Before a textual grammar replaces `doc`: what the text cannot carry and
// would go (instructions, quick features) is named; true to go on.
bool ConfirmTextualReplacement(CAtnDoc& doc, const std::string& path) {
  const int trees = CountInstructionTrees(doc);
  const CQuickFeatureSet& features = doc.m_quickFeatures;
  std::string names;
  for (int32_t f = 0; f < features.GetFeatureCount(); ++f)
    names += (names.empty() ? "" : ", ") + features.GetFeature(f).m_strName;
  if (trees == 0 && names.empty()) return true;
  std::string lost;
  if (trees > 0) lost = FormatMessageTextF("%d instruction%s", trees, trees == 1 ? "" : "s");
  if (!names.empty()) {
    if (!lost.empty()) lost += " and ";
    lost += (features.GetFeatureCount() == 1 ? "the quick feature " : "the quick features ") + names;
  }
  return PrMessageBox("Warning", MB_YESNO | MB_ICONWARNING,
                      "%s is a textual grammar, which holds no instructions and no quick features. Importing it "
                      "removes %s from this grammar. Import it all the same?",
                      GetFileNamePart(path).c_str(), lost.c_str()) == IDYES;
}

}  // namespace

bool CAtnDoc::WriteTextGrammar(const std::string& path) { return WriteTextGrammarFile(Dat(), path); }

bool CAtnDoc::OnExportFile() {
  CheckAllPhrases();
  FileDialogRequest request;
  request.open = false;
  request.title = "Export File";
  request.initialName = "*.ogm";
  request.defaultExt = "ogm";
  request.overwritePrompt = true;
  AddFilter(request.filter, theApp.m_pTextGramTemplate);
  std::string path;
  if (!RunFileDialog(request, path) || path.empty()) return false;
  return WriteTextGrammar(path);
}

bool CAtnDoc::OpenTextGrammar(const std::string& path) {
  CloseAllProcDocs();
  Free();
  ResizePhraseTables();
  m_nFlags = 0;
  if (!ReadTextGrammar(path)) return false;
  // Its content lives in no archive yet.
  SetModifiedFlag(true);
  return true;
}

void CAtnDoc::SetPathName(const std::string& path, bool addToMRU) {
  CHieraDocument::SetPathName(path, addToMRU);
  if (m_bTextual && IsTextGrammarPath(path)) {
    ClearPathName();
    UpdateTitle();
  }
}

bool CAtnDoc::OnSaveDocument(const std::string& path) {
  if (IsTextGrammarPath(path)) {
    PrMessageBox("Question", MB_OK,
                 "%s is a textual grammar: a grammar is saved as an archive under another name, or exported as text.",
                 path.c_str());
    return false;
  }
  return CHieraDocument::OnSaveDocument(path);
}

void CAtnDoc::TakeContentFrom(CAtnDoc& other) {
  CloseAllProcDocs();
  Free();
  CAtnDat& to = Dat();
  CAtnDat& from = other.Dat();
  to.m_phrases = std::move(from.m_phrases);
  to.m_classes = std::move(from.m_classes);
  to.m_pseudoPhrases = std::move(from.m_pseudoPhrases);
  to.m_quickFeatures = std::move(from.m_quickFeatures);
  to.m_procVarConstants = std::move(from.m_procVarConstants);
  to.m_textFeatures = std::move(from.m_textFeatures);
  to.m_featureCombinations = std::move(from.m_featureCombinations);
  to.m_agreements = std::move(from.m_agreements);
  to.m_semanticFeatures = std::move(from.m_semanticFeatures);
  to.m_transIdPhrases = std::move(from.m_transIdPhrases);
  to.m_parseParams = from.m_parseParams;
  to.m_bTextual = from.m_bTextual;
  to.m_changeTime = from.m_changeTime;
  to.m_nFlags = from.m_nFlags;
  to.m_strContext = from.m_strContext;
  to.m_strBiSwingDir = from.m_strBiSwingDir;
  to.m_strLookupFile = from.m_strLookupFile;
  to.m_bLoaded = from.m_bLoaded;
  from.Free();

  m_ppProcDocs = std::move(other.m_ppProcDocs);
  other.m_ppProcDocs.clear();
  for (auto& doc : other.m_ownedProcDocs) m_ownedProcDocs.push_back(std::move(doc));
  other.m_ownedProcDocs.clear();
  for (CProcDoc* doc : m_ppProcDocs)
    if (doc) doc->m_pParentDoc = this;
  for (auto& doc : m_ownedProcDocs) doc->m_pParentDoc = this;
  ResizePhraseTables();
  m_pPhraseWindowOpen.assign(m_pPhraseWindowOpen.size(), 0);
  ResetParseTreeShown(0);
  m_nCurrentPhrase = other.m_nCurrentPhrase;
  m_bContentValid = other.m_bContentValid;
  other.ResizePhraseTables();
  // The scene still shows the old grammar.
  m_bSceneBuilt = 0;
}

bool CAtnDoc::OnImportFile() {
  if (PrMessageBox("Warning", MB_YESNOCANCEL, "%s", "Are you sure you want to replace the present content and lose it?") !=
      IDYES)
    return false;
  if (m_nKind != kKindSyntactic && m_nKind != kKindMorphological) return false;
  CDocTemplate* tmpl = GrammarTemplateOfKind(m_nKind);
  if (GetViews().empty() && tmpl) {
    if (CFrameWnd* frame = tmpl->CreateNewFrame(this, nullptr)) tmpl->InitialUpdateFrame(frame, this, true);
    for (CView* view : GetViews()) view->ShowWindow(true);
  }
  UpdateAllViews(nullptr);
  // The modified flag stays as it is: a cancelled or failed import must not
  // hide changes that were not saved.

  FileDialogRequest request;
  request.open = true;
  request.fileMustExist = true;
  request.title = "Import File";
  AddFilter(request.filter, tmpl);
  AddFilter(request.filter, theApp.m_pTextGramTemplate);
  if (!request.filter.empty()) request.filter += "\nAll Files (*.*)";
  std::string path;
  if (!RunFileDialog(request, path) || path.empty()) return false;

  // The file is read into a document of its own; only a complete grammar
  // replaces this one's content.
  CSynGramDoc* const lastSyn = theApp.LastLoadedSynGramDoc;
  CMorphGramDoc* const lastMorph = theApp.LastLoadedMorphGramDoc;
  std::unique_ptr<CAtnDoc> fresh;
  if (m_nKind == kKindSyntactic)
    fresh = std::make_unique<CSynGramDoc>();
  else
    fresh = std::make_unique<CMorphGramDoc>();
  const bool read = fresh->OnOpenDocument(path);
  theApp.LastLoadedSynGramDoc = lastSyn;
  theApp.LastLoadedMorphGramDoc = lastMorph;
  if (!read || (fresh->m_bTextual && !ConfirmTextualReplacement(*this, path))) {
    fresh->OnCloseDocument();
    return false;
  }
  {
    CD3DEditLock lock(GetScene() ? GetScene()->m_pContext : nullptr);
    TakeContentFrom(*fresh);
  }
  // A language's grammar keeps compiling under the language's name.
  SyncContextName();
  if (!m_bTextual) {
    if (m_nKind == kKindSyntactic) theApp.LastLoadedSynGramDoc = dynamic_cast<CSynGramDoc*>(this);
    else theApp.LastLoadedMorphGramDoc = dynamic_cast<CMorphGramDoc*>(this);
  }
  fresh.reset();
  SetModifiedFlag(true);
  // The view registers again in its initial update, which builds its scene
  // from the new grammar.
  if (CView* view = GetFirstView()) {
    theApp.m_AtnViews.Remove(view);
    view->OnInitialUpdate();
    view->RedrawWindow();
  }
  // Every view shows the new grammar, in whichever face it is.
  UpdateAllViews(nullptr);
  return true;
}
