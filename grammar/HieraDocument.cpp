/*
 * Implements the document tree's shared behaviour: modified marks pass between child and parent,
 * titles are rebuilt from the current state, and closing or saving depends on the document's place
 * in the tree. Title text follows from the short name, the kind's extension, the read-only state
 * and the modified flag, so the setters of the name and the flag end in UpdateTitle. IsTopLevel
 * decides who asks the save question and who closes with the last view.
 */
#include "grammar/HieraDocument.h"

#include <array>
#include <utility>

#include "platform/core/Archive.h"
#include "platform/docview/DocTemplate.h"
#include "platform/docview/FileDialog.h"
#include "platform/docview/FrameWnd.h"
#include "platform/docview/View.h"
#include "util/Messages.h"

SX_IMPLEMENT_SERIAL(CHieraDocument, CDocument, 0xFFFF)

namespace {

struct KindExtension {
  const char* className;
  const char* extension;
};

// First match wins: the concrete kinds come before the kinds they derive
// from.
constexpr std::array<KindExtension, 15> kKinds = {{
    {"CLingWorkSpaceDoc", "lws"},
    {"CLanguageDoc", "lng"},
    {"CSynLexDoc", "slx"},
    {"CMorphLexDoc", "mlx"},
    {"CMultiwordLexDoc", "mwl"},
    {"CLexiconDoc", "lex"},
    {"CSynGramDoc", "sgm"},
    {"CMorphGramDoc", "mgm"},
    {"CAtnDoc", "atn"},
    {"CProcDoc", "prc"},
    {"CParseTreeDoc", "ptr"},
    {"CFsmDoc", "fsm"},
    {"CParseForestDoc", "pfr"},
    {"CToParseDocument", "txt"},
    {"CCorpStatDoc", "cst"},
}};

void DropSuffix(std::string& text, std::string_view suffix) {
  if (text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0)
    text.resize(text.size() - suffix.size());
}

// Cuts after the last slash of either kind: "a/b\c.sgm" gives "c.sgm", and a path without one
// comes back whole.
std::string FileNamePart(const std::string& path) {
  const size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

}  // namespace

CHieraDocument::CHieraDocument() = default;

CHieraDocument::~CHieraDocument() { m_bContentValid = 0; }

bool CHieraDocument::IsKindOfName(const CObject* object, std::string_view className) {
  if (!object) return false;
  // Walking up the bases lets a derived class match under its base's name, which is why the order
  // of kKinds matters.
  for (const CRuntimeClass* c = object->GetRuntimeClass(); c; c = c->m_pBaseClass)
    if (className == c->m_lpszClassName) return true;
  return false;
}

void CHieraDocument::SetModifiedFlag(bool modified) {
  if (modified && m_pParentDoc) m_pParentDoc->OnChildModified();
  CDocument::SetModifiedFlag(modified);
  UpdateTitle();
  // The parent is told last, when this document's own flag is already clear and can be read as
  // such.
  if (!modified && m_pParentDoc) m_pParentDoc->OnChildSaved();
}

void CHieraDocument::SetOwnModifiedFlag(bool modified) {
  CDocument::SetModifiedFlag(modified);
  UpdateTitle();
}

bool CHieraDocument::WriteCopy(const std::string& path) { return OnSaveDocument(path); }

void CHieraDocument::SetShortName(const std::string& name) {
  m_strShortName = name;
  UpdateTitle();
}

std::string CHieraDocument::KindExtension() const {
  for (const auto& kind : kKinds)
    if (IsKindOfName(this, kind.className)) return kind.extension;
  return {};
}

void CHieraDocument::UpdateTitle() {
  const std::string ext = KindExtension();
  // A CFsmDat, for example, matches no entry in kKinds and so leaves here with its title
  // untouched.
  if (ext.empty()) return;
  std::string title;
  if (m_strShortName.empty()) {
    // Not named yet: the framework's untitled name stands.
    title = GetTitle();
    // The marks come off in the reverse of the order they are appended below: "X [read-only] *"
    // loses " *" first, then the read-only mark. Otherwise each rebuild would add them again.
    DropSuffix(title, " *");
    DropSuffix(title, kReadOnlyMark);
    // A leading " - " means the title was built from an earlier short name, so it is not reused.
    if (title.empty() || title.rfind(" - ", 0) == 0) title = "Untitled";
  } else {
    title = " - " + m_strShortName + "." + ext;
  }
  const bool readOnly = IsReadOnlyCopy();
  if (readOnly) title += kReadOnlyMark;
  if (IsModified()) title += " *";
  SetTitle(title);
  // The exchange stores the new state and yields the old one, so the children rebuild their titles
  // only when it flips.
  if (readOnly != std::exchange(m_bTitledReadOnly, readOnly)) UpdateChildTitles();
}

std::string CHieraDocument::SaveQuestionName() const {
  if (!GetPathName().empty()) return CDocument::SaveQuestionName();
  std::string name = GetTitle();
  DropSuffix(name, " *");
  DropSuffix(name, kReadOnlyMark);
  if (name.rfind(" - ", 0) == 0) name.erase(0, 3);
  return name.empty() ? "Untitled" : name;
}

bool CHieraDocument::IsTopLevel() const {
  return !m_pParentDoc || IsKindOfName(m_pParentDoc, "CLingWorkSpaceDoc");
}

bool CHieraDocument::CanClose() {
  if (!IsModified() || !IsTopLevel()) return true;
  return CDocument::SaveModified();
}

bool CHieraDocument::SaveModified() {
  if (!IsTopLevel()) return true;
  return CDocument::SaveModified();
}

void CHieraDocument::OnChangedViewList() {
  // RemoveAllViews clears m_bAutoDelete to make this test fail while it takes the views away.
  if (GetViews().empty() && m_bAutoDelete && !IsClosing() && IsTopLevel() && !KeptWithoutViews()) {
    OnCloseDocument();
    return;
  }
  UpdateFrameCounts();
}

bool CHieraDocument::OnOpenDocument(const std::string& path) {
  MessageBudget budget(FileNamePart(path));
  return CDocument::OnOpenDocument(path);
}

bool CHieraDocument::OnNewDocument() {
  if (!CDocument::OnNewDocument()) return false;
  // Set directly on the field, so no title is rebuilt and no parent is notified.
  m_bModified = false;
  return true;
}

bool CHieraDocument::RemoveAllViews() {
  // The document must outlive its views here, whatever its kind.
  const bool autoDelete = m_bAutoDelete;
  // Both loops below read the list afresh on each pass and end only once it is empty.
  m_bAutoDelete = false;
  while (!GetFrames().empty()) GetFrames().back()->DestroyWindow();
  while (!GetViews().empty()) RemoveView(GetViews().back());
  m_bAutoDelete = autoDelete;
  UpdateFrameCounts();
  return true;
}

bool CHieraDocument::SaveCopyAs() {
  const std::string pathName = GetPathName();
  const std::string shortName = m_strShortName;
  const bool modified = IsModified();

  FileDialogRequest request;
  request.open = false;
  request.title = "Save a Copy As";
  request.initialName = pathName;
  request.overwritePrompt = true;
  if (CDocTemplate* tmpl = GetDocTemplate()) {
    std::string ext = tmpl->GetDocString(CDocTemplate::filterExt);
    // The dialog gets the extension without its dot: ".sgm" becomes "sgm".
    if (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
    request.defaultExt = ext;
    request.filter = tmpl->GetDocString(CDocTemplate::filterName);
  }

  bool saved = false;
  std::string chosen;
  if (RunFileDialog(request, chosen)) {
    FlashMessage(500, "Saving %s", FileNamePart(chosen).c_str());
    saved = WriteCopy(chosen);
  } else {
    FlashMessage(1000, "Saving failed or cancelled");
  }

  // Only a copy was written: the document keeps its own file and state.
  if (!pathName.empty()) SetPathName(pathName);
  // The base call bypasses the override, so restoring the flag neither marks the parent nor
  // reports a save to it. SetShortName then rebuilds the title from the restored flag.
  CDocument::SetModifiedFlag(modified);
  SetShortName(shortName);
  return saved;
}

void CHieraDocument::Serialize(CArchive& ar) {
  // A document loaded through here counts as top-level until its owner sets the parent again.
  if (ar.IsLoading()) m_pParentDoc = nullptr;
}

void CHieraDocument::OnFileClose() {
  if (IsTopLevel()) {
    if (!SaveModified()) return;
    OnCloseDocument();
    return;
  }
  if (KeepsDocumentOnFileClose()) {
    RemoveAllViews();
    return;
  }
  OnCloseDocument();
}

void CHieraDocument::OnFileSave() {
  // The parent runs the same test, so the request climbs until it reaches a document that is not
  // saved with a parent.
  if (m_pParentDoc && SavesWithParent()) {
    m_pParentDoc->OnFileSave();
    return;
  }
  CDocument::OnFileSave();
}
