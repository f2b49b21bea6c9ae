/*
 * Carries out the context commands of the workspace tree and opens or unloads a language when its
 * item is expanded or collapsed. PrepareContextMenu fills the menu and keeps the document it is
 * for in m_pMenuTarget. OnWorkspaceCommand then finds that document's kind and slot again through
 * TargetKind, runs the command and clears the target, so a command on an item needs a fresh
 * PrepareContextMenu before it. Languages and their components are saved under bare file names,
 * which resolve in the directory that EnterWorkDir makes current.
 */
#include "shell/WorkspaceCommands.h"

#include <filesystem>
#include <system_error>

#include "grammar/ComponentFile.h"
#include "grammar/MorphGramDoc.h"
#include "grammar/SynGramDoc.h"
#include "lexicon/LexiconDoc.h"
#include "platform/core/AppLock.h"
#include "platform/core/FileIO.h"
#include "platform/docview/DocTemplate.h"
#include "platform/docview/FileDialog.h"
#include "platform/docview/FrameWnd.h"
#include "platform/docview/ProfileStore.h"
#include "platform/docview/UiState.h"
#include "platform/docview/View.h"
#include "shell/CorpStatDoc.h"
#include "shell/LanguageDoc.h"
#include "shell/LingWorkSpaceDoc.h"
#include "shell/ToParseDocument.h"
#include "shell/app/WorkbenchApp.h"
#include "util/FileHandles.h"
#include "util/FileNameCheck.h"
#include "util/Messages.h"
#include "util/PathParts.h"

// The root has to stay the first row, because WorkspaceItemLookOf falls back to row 0 for a kind
// that it does not find.
const WorkspaceItemLook kWorkspaceItemLooks[7] = {
    {kRootItemData, "Workspace", 0, 10},
    {kLanguageItem, "Lang: %s", 1, 11},
    {kMorphLexItem, "Morphological Lexicon", 2, 12},
    {kWordLexItem, "Word Lexicon", 3, 13},
    {kMultiwordLexItem, "Multiword Lexicon", 3, 13},
    {kMorphGramItem, "Morphological Grammar", 4, 14},
    {kSynGramItem, "Syntactical Grammar", 5, 15},
};

const WorkspaceItemLook& WorkspaceItemLookOf(uint32_t kind) {
  for (const WorkspaceItemLook& look : kWorkspaceItemLooks)
    if (look.kind == kind) return look;
  return kWorkspaceItemLooks[0];
}

CDocument* GetDocument(const CView& view) { return view.GetDocument(); }

void EnableCommandUI(CCmdUI& ui) { ui.Enable(true); }

std::string LanguageItemText(const std::string& name, bool readOnly) {
  // The prefix repeats the "Lang: %s" of kWorkspaceItemLooks, so a change of wording has to be
  // made in both places.
  return "Lang: " + name + (readOnly ? CHieraDocument::kReadOnlyMark : "");
}

std::string WorkspaceItemText(bool readOnly) {
  return std::string(WorkspaceItemLookOf(kRootItemData).text) + (readOnly ? CHieraDocument::kReadOnlyMark : "");
}

namespace {

// What the commands say about each component kind.
struct ComponentInfo {
  uint32_t kind;
  const char* tag;      // "MorphLex": the flash texts' name
  const char* ext;      // its own file's extension
  const char* missing;  // the question when the language has none
};
// OnWorkspaceCommand takes a kind for a component exactly when it has a row here. A new kind also
// needs a case in SetComponent, ComponentOf and TemplateOf, and a place in kComponentItemKinds for
// TargetKind to find it.
constexpr ComponentInfo kComponents[] = {
    {kMorphLexItem, "MorphLex", "mlx", "No Morphological Lexicon, not even an empty one. Create an empty one?"},
    {kWordLexItem, "SynLex", "slx", "No Lexicon, not even an empty one. Create an empty one?"},
    {kMultiwordLexItem, "MultiwordLex", "mwl", "No Lexicon, not even an empty one. Create an empty one?"},
    {kMorphGramItem, "MorphGram", "mgm", "No Morphological Grammar, not even an empty one. Create an empty one?"},
    {kSynGramItem, "SynGram", "sgm", "No Syntactic Grammar, not even an empty one. Create an empty one?"},
};

const ComponentInfo* InfoOf(uint32_t kind) {
  for (const ComponentInfo& info : kComponents)
    if (info.kind == kind) return &info;
  return nullptr;
}

bool IsLexiconKind(uint32_t kind) { return kind == kMorphLexItem || kind == kWordLexItem || kind == kMultiwordLexItem; }
bool IsGrammarKind(uint32_t kind) { return kind == kMorphGramItem || kind == kSynGramItem; }

// Relative names (languages, components, "RescueDir") resolve in the
// working directory.
void EnterWorkDir() {
  if (theApp.m_szWorkDir.empty()) return;
  std::error_code ec;
  // The error code form does not throw: if the directory cannot be entered, the current one stays
  // in force.
  std::filesystem::current_path(theApp.m_szWorkDir, ec);
}

// The short menu is for a component that was just created empty, so it has no entries for saving
// or sorting. "Import" and "Open" carry the same command number; OnWorkspaceCommand chooses
// between the two actions by the kind of the target.
void BuildComponentMenu(uint32_t kind, bool shortMenu, CContextMenu& menu) {
  if (shortMenu) {
    menu.Append(ID_WS_NEW, "&New");
    if (kind == kWordLexItem || kind == kMultiwordLexItem) {
      menu.Append(ID_WS_OPEN_OR_IMPORT, "&Import").Append(ID_WS_CANCEL, "Cancel");
    } else {
      menu.Append(ID_WS_OPEN_OR_IMPORT, "&Open");
    }
    return;
  }
  if (IsGrammarKind(kind)) {
    menu.Append(ID_WS_NEW, "&New")
        .Append(ID_WS_OPEN_OR_IMPORT, "&Open")
        .Append(ID_WS_SAVE, "&Save")
        .Append(ID_WS_SAVE_AS, "Save &As")
        .AppendSeparator()
        .Append(ID_WS_CANCEL, "Cancel");
    return;
  }
  menu.Append(ID_WS_NEW, "&New")
      .Append(ID_WS_OPEN_OR_IMPORT, "&Import")
      .Append(ID_WS_CLEAR, "&Clear", MF_GRAYED)
      .Append(ID_WS_SAVE, "&Save")
      .Append(ID_WS_SAVE_AS, "Save &As")
      .AppendSeparator()
      .Append(ID_WS_SORT, "Sort")
      .Append(ID_WS_UNIFY_DUPLICATES, "Check&&Remove Duplicates");
  if (kind == kMorphLexItem) menu.AppendSeparator();
  menu.Append(ID_WS_CANCEL, "Cancel");
}

// Puts `doc` into the language as its component of `kind`; false when it
// is no document of that kind.
bool SetComponent(CLanguageDoc& lang, uint32_t kind, CDocument* doc) {
  // The member is assigned before it is tested. A document of the wrong class therefore leaves
  // null in the language, and the former pointer is lost unless the caller has read it beforehand,
  // as OpenComponentFromFile does.
  switch (kind) {
    case kMorphLexItem: return (lang.m_pMorphLexDoc = dynamic_cast<CMorphLexDoc*>(doc)) != nullptr;
    case kWordLexItem: return (lang.m_pSynLexDoc = dynamic_cast<CSynLexDoc*>(doc)) != nullptr;
    case kMultiwordLexItem: return (lang.m_pMultiwordLexDoc = dynamic_cast<CMultiwordLexDoc*>(doc)) != nullptr;
    case kMorphGramItem: return (lang.m_pMorphGramDoc = dynamic_cast<CMorphGramDoc*>(doc)) != nullptr;
    case kSynGramItem: return (lang.m_pSynGramDoc = dynamic_cast<CSynGramDoc*>(doc)) != nullptr;
    default: return false;
  }
}

// Closes a component that the language no longer keeps.
void DropComponent(CHieraDocument* doc) {
  // Null is accepted, so AttachTestText can pass in the result of std::exchange directly.
  if (!doc) return;
  // The link to the parent is cut first, so the clearing and closing that follow find no language
  // behind this document. The language's own pointer is for the caller to replace or clear
  // beforehand.
  doc->m_pParentDoc = nullptr;
  doc->DeleteContents();
  doc->OnCloseDocument();
}

// Couples a language's grammar with its paired lexicon again.
void Recouple(CLanguageDoc& lang, uint32_t kind) {
  // Lexicon kinds, and a pair with one half missing, pass through without effect, so callers may
  // hand in whatever component kind they have.
  if (kind == kMorphGramItem && lang.m_pMorphGramDoc && lang.m_pMorphLexDoc)
    lang.m_pMorphGramDoc->CoupleWithLexicon(*lang.m_pMorphLexDoc);
  if (kind == kSynGramItem && lang.m_pSynGramDoc && lang.m_pSynLexDoc)
    lang.m_pSynGramDoc->CoupleWithLexicon(*lang.m_pSynLexDoc);
}

// The file dialog of the component commands; true with the chosen path.
bool AskComponentFile(const char* ext, std::string& chosen) {
  FileDialogRequest request;
  request.open = true;
  request.defaultExt = ext;
  request.initialName = std::string("*.") + ext;
  request.overwritePrompt = true;
  // A confirmed dialog that yields an empty path is treated like a cancelled one.
  if (!RunFileDialog(request, chosen) || chosen.empty()) {
    FlashMessage(3000, "Domodal failed or cancelled");
    return false;
  }
  FlashMessage(3000, "%s", GetFileNamePart(chosen).c_str());
  return true;
}

}  // namespace

CWorkspaceCommands::CWorkspaceCommands(CLingWorkSpaceDoc& doc, IWorkspaceTree& tree)
    : m_doc(doc), m_tree(tree), m_rescue(doc) {}

// A null language, an unknown kind and an absent component all give null, so a caller that must
// tell them apart has to check the kind and the language itself.
CHieraDocument* CWorkspaceCommands::ComponentOf(CLanguageDoc* lang, uint32_t kind) {
  if (!lang) return nullptr;
  switch (kind) {
    case kMorphLexItem: return lang->m_pMorphLexDoc;
    case kWordLexItem: return lang->m_pSynLexDoc;
    case kMultiwordLexItem: return lang->m_pMultiwordLexDoc;
    case kMorphGramItem: return lang->m_pMorphGramDoc;
    case kSynGramItem: return lang->m_pSynGramDoc;
    default: return nullptr;
  }
}

CDocTemplate* CWorkspaceCommands::TemplateOf(uint32_t kind) {
  switch (kind) {
    case kMorphLexItem: return theApp.m_pMorphLexTemplate;
    case kWordLexItem: return theApp.m_pSynLexTemplate;
    case kMultiwordLexItem: return theApp.m_pMultiwordLexTemplate;
    case kMorphGramItem: return theApp.m_pMorphGramTemplate;
    case kSynGramItem: return theApp.m_pSynGramTemplate;
    default: return nullptr;
  }
}

// Finds the target by comparing its pointer with the workspace, the languages and their components
// as they are now, so no kind or slot has to be remembered while the menu is open. `slot` is -1
// for the workspace itself and when nothing matches.
uint32_t CWorkspaceCommands::TargetKind(int& slot) const {
  slot = -1;
  if (!m_pMenuTarget) return 0;
  if (m_pMenuTarget == &m_doc) return kRootItemData;
  for (int s = m_doc.m_nLanguages - 1; s >= 0; --s) {
    CLanguageDoc* lang = m_doc.m_pLanguageDocs[static_cast<size_t>(s)];
    if (!lang) continue;
    // Set before the comparisons so that both returns below hand it out; after a search without a
    // match it is put back to -1.
    slot = s;
    if (m_pMenuTarget == lang) return kLanguageItem;
    for (uint32_t kind : kComponentItemKinds)
      if (ComponentOf(lang, kind) == m_pMenuTarget) return kind;
  }
  slot = -1;
  return 0;
}

bool CWorkspaceCommands::PrepareContextMenu(uint32_t itemData, CContextMenu& menu) {
  // Cleared first: each path that returns false does so before a new target is set, and so leaves
  // no target from an earlier menu behind.
  m_pMenuTarget = nullptr;
  if (itemData == kRootItemData) {
    m_pMenuTarget = &m_doc;
    menu.Append(ID_WS_ADD_NEW_LANGUAGE, "&Add New Language")
        .Append(ID_WS_ADD_EXISTING_LANGUAGE, "Add &Existing Language")
        .Append(ID_WS_ADD_RESCUED_LANGUAGE, "Add Last Rescued Language")
        .Append(ID_WS_SAVE, "&Save (only Language Names)")
        .Append(ID_WS_SAVE_AS, "Save &As (only Language Names)")
        .Append(ID_WS_CANCEL, "Cancel");
    return true;
  }
  // The item data is slot x 256 + kind: 515 means slot 2 and kind 3.
  const int slot = static_cast<int>(itemData / 256);
  const uint32_t kind = itemData % 256;
  if (!m_doc.IsUsedSlot(slot)) return false;
  CLanguageDoc* lang = m_doc.m_pLanguageDocs[static_cast<size_t>(slot)];
  if (!lang) return false;
  if (kind == kLanguageItem) {
    m_pMenuTarget = lang;
    // Saving and attaching a text are offered only for a loaded language; properties and removal
    // are offered for an unloaded one too.
    if (m_doc.IsLoaded(slot))
      menu.Append(ID_WS_SAVE, "&Save")
          .Append(ID_WS_SAVE_AS, "Save &As")
          .AppendSeparator()
          .Append(ID_WS_ATTACH_TEST_TEXT, "&Attach a Test Text");
    menu.Append(ID_WS_LANGUAGE_PROPERTIES, "&Language Properties...")
        .Append(ID_WS_REMOVE_LANGUAGE, "&Remove From Workspace")
        .Append(ID_WS_CANCEL, "Cancel");
    return true;
  }
  const ComponentInfo* info = InfoOf(kind);
  if (!info) return false;
  if (CHieraDocument* comp = ComponentOf(lang, kind)) {
    m_pMenuTarget = comp;
    BuildComponentMenu(kind, false, menu);
    return true;
  }
  // Cancel shows no menu (it never ends the program).
  if (Ui().MessageBox("Sintarix warning", MB_OKCANCEL | MB_ICONWARNING, info->missing) != IDOK) return false;
  CDocTemplate* tmpl = TemplateOf(kind);
  CDocument* made = tmpl ? tmpl->CreateNewDocument() : nullptr;
  if (!made) return false;
  // A document of another class than the kind needs is taken off its template again, and no menu
  // is shown.
  if (!SetComponent(*lang, kind, made)) {
    tmpl->RemoveDocument(made);
    return false;
  }
  auto* comp = static_cast<CHieraDocument*>(ComponentOf(lang, kind));
  comp->m_pParentDoc = lang;
  Recouple(*lang, kind);
  // The empty component belongs to the language from here on, even if the user then cancels the
  // menu.
  m_pMenuTarget = comp;
  BuildComponentMenu(kind, true, menu);
  return true;
}

void CWorkspaceCommands::OnWorkspaceCommand(unsigned id) {
  int slot = -1;
  // The kind is found before the dispatch so that a case can turn down a target it does not fit. A
  // component kind also guarantees that m_pMenuTarget is set and `slot` is valid, which the cases
  // below rely on when they use the target unchecked.
  const uint32_t kind = TargetKind(slot);
  const bool isComponent = InfoOf(kind) != nullptr;
  // SaveComponent writes to a bare file name, so the working directory has to be current before
  // the save starts.
  if (id == ID_WS_SAVE || id == ID_WS_SAVE_AS) EnterWorkDir();
  switch (id) {
    case ID_WS_ADD_NEW_LANGUAGE:
      if (kind == kRootItemData) AddNewLanguage();
      else FlashMessage(1000, "nyet");
      break;
    case ID_WS_ADD_EXISTING_LANGUAGE:
      if (kind == kRootItemData) AddExistingLanguage();
      break;
    case ID_WS_ADD_RESCUED_LANGUAGE:
      EnterWorkDir();
      // m_rescue was built with the document alone, so it gets the update of the tree as a
      // callback that takes the slot of the restored language.
      m_rescue.RestoreLastRescued([this](int added) { InsertAndExpand(added); });
      break;
    case ID_WS_SAVE:
      if (kind == kRootItemData) SaveWorkspace();
      else if (kind == kLanguageItem) SaveLanguage();
      else if (isComponent) SaveComponent(kind, slot);
      else FlashMessage(1000, "Save nyet");
      break;
    case ID_WS_SAVE_AS:
      if (kind == kRootItemData) {
        FlashMessage(1500, "Save WorkSpace As...");
        m_doc.SaveCopyAs();
        FlashMessage(2500, "Caution: Languages in it not saved!...");
      } else if (kind == kLanguageItem) {
        if (m_doc.IsLoaded(slot)) {
          FlashMessage(1000, "Save Language As");
          // The guard holds the application's mutex to the end of this block, so the whole save
          // runs under it.
          AppLockGuard lock(theApp.m_hMutex);
          m_pMenuTarget->SaveCopyAs();
        } else {
          FlashMessage(1000, "Not Loaded yet");
        }
      } else if (kind == kMorphLexItem) {
        FlashMessage(1000, "Save MorphLex As");
        AppLockGuard lock(theApp.m_hMutex);
        m_pMenuTarget->SaveCopyAs();
      } else if (isComponent) {
        SaveComponentAs(kind, slot);
      } else {
        FlashMessage(1000, "nyet");
      }
      break;
    case ID_WS_CANCEL:
      break;
    case ID_WS_NEW:
      if (isComponent) NewComponent(kind);
      else FlashMessage(1000, "New: nyet");
      break;
    case ID_WS_OPEN_OR_IMPORT:
      if (IsLexiconKind(kind)) {
        // The import is the work of the lexicon's own view; for a lexicon without a view the
        // command does nothing.
        if (CView* view = m_pMenuTarget->GetFirstView()) view->OnCmdMsg(ID_LEXICON_IMPORT, nullptr);
      } else if (IsGrammarKind(kind)) {
        OpenComponentFromFile(kind, slot);
      } else if (m_pMenuTarget) {
        FlashMessage(1000, "Open: nyet");
      } else {
        FlashMessage(1000, "Open: nyet (no object given)");
      }
      break;
    case ID_WS_SORT:
      if (kind == kMorphLexItem || kind == kWordLexItem) {
        auto* lex = dynamic_cast<CLexiconDoc*>(m_pMenuTarget);
        if (lex) {
          {
            // The inner block ends the lock before the views are updated and the message is shown,
            // so the mutex is held for the sorting alone.
            AppLockGuard lock(theApp.m_hMutex);
            lex->SortEntries();
          }
          lex->UpdateAllViews(nullptr);
          FlashMessage(1000, "Done.");
        }
      }
      break;
    case ID_WS_UNIFY_DUPLICATES:
      if (kind == kMorphLexItem || kind == kWordLexItem) {
        auto* lex = dynamic_cast<CLexiconDoc*>(m_pMenuTarget);
        if (lex) {
          bool none = false;
          {
            AppLockGuard lock(theApp.m_hMutex);
            // The result is true when there was nothing to unify, hence the name `none`.
            none = lex->UnifyDuplicates();
          }
          if (none) FlashMessage(800, "Done. No duplicates found.");
          else if (kind == kMorphLexItem) FlashMessage(800, "MorphLexicon Duplicates found and unified");
          else FlashMessage(800, "Lexicon Duplicates found and unified");
          lex->UpdateAllViews(nullptr);
        }
      }
      break;
    case ID_WS_REMOVE_LANGUAGE:
      if (kind == kLanguageItem) RemoveLanguage();
      break;
    case ID_WS_ATTACH_TEST_TEXT:
      if (kind == kLanguageItem) AttachTestText();
      break;
    default:
      break;
  }
  // The target may have been closed or replaced by the command, so the pointer must not live on to
  // the next one.
  m_pMenuTarget = nullptr;
}

// Serves typed names as well as names taken from a chosen file, since either becomes the stem of a
// file in the working directory. The user is told the reason that the document gives for a
// refusal.
bool CWorkspaceCommands::CheckLanguageName(const std::string& name) {
  std::string why;
  if (m_doc.IsUsableLanguageName(name, -1, &why)) return true;
  Ui().MessageBox("Invalid file name", MB_OK | MB_ICONWARNING,
                  FormatMessageTextF("Language name \"%s\" cannot be used: %s.", name.c_str(), why.c_str()));
  return false;
}

// The slot has to exist in the document already, because the tree is given nothing but its number.
void CWorkspaceCommands::InsertAndExpand(int slot) {
  m_tree.InsertLanguageItems(slot);
  m_tree.ExpandRoot();
}

void CWorkspaceCommands::AddNewLanguage() {
  // The limit is tested before the first question, so the user does not type a name that could not
  // be used.
  if (m_doc.m_nLanguages >= CLingWorkSpaceDoc::kMaxLanguages) {
    PrMessageBox("Not fatal Error", MB_OK, "Maximally %d languages simultaneously open in the workspace",
                 CLingWorkSpaceDoc::kMaxLanguages);
    return;
  }
  // Anything but Yes (Cancel too) ends the command.
  if (Ui().MessageBox("Insertion in Workspace", MB_YESNOCANCEL | MB_ICONQUESTION, "Insert NEW Language model?") != IDYES)
    return;
  const std::string name = PrGetString("Language Name: (e.g. ItalianVersion1)");
  if (name.empty()) {
    FlashMessage(2000, "You should specify a name for the language");
    return;
  }
  if (!CheckLanguageName(name)) return;
  // `file` below is a relative name, so the directory has to be right before the test for an
  // existing file.
  EnterWorkDir();
  const std::string file = name + ".lng";
  // OpenLanguage loads the language's file when it finds one, so an old file under this name would
  // bring its content into the new language. Without the user's consent to delete it, the command
  // ends with nothing added.
  if (FileExists(file)) {
    if (Ui().MessageBox("Caution", MB_OKCANCEL | MB_ICONWARNING,
                        FormatMessageTextF("Language File <%s> exists already. Delete?", file.c_str())) != IDOK)
      return;
    std::error_code ec;
    std::filesystem::remove(file, ec);
  }
  const int slot = m_doc.AddLanguage(name);
  if (slot < 0) return;
  // This method writes no language file; when OpenLanguage finds none, it makes a fresh language.
  m_doc.m_pLanguageDocs[static_cast<size_t>(slot)]->SetPathName(file, false);
  InsertAndExpand(slot);
}

void CWorkspaceCommands::AddExistingLanguage() {
  FlashMessage(1000, "Add Existing Language to WorkSpace");
  if (m_doc.m_nLanguages >= CLingWorkSpaceDoc::kMaxLanguages) return;
  FileDialogRequest request;
  request.open = true;
  request.title = "Which Language to add to the Workspace";
  request.initialName = "unknown";
  request.defaultExt = "lng";
  request.filter = "Language (*.lng)";
  request.fileMustExist = true;
  std::string chosen;
  if (!RunFileDialog(request, chosen) || chosen.empty()) return;
  // The file's stem becomes the language name, and the name plus ".lng" has to lead back to the
  // file: "Latin.lng" gives "Latin".
  const std::string name = StripExtension(GetFileNamePart(chosen));
  if (!CheckLanguageName(name)) return;
  EnterWorkDir();
  // The language is loaded from the working directory: a file from
  // elsewhere is copied there first, never over a file.
  namespace fs = std::filesystem;
  const fs::path target = name + ".lng";
  std::error_code ec;
  // A file chosen in the working directory is the target itself and needs no copy. When the target
  // does not exist yet, equivalent reports an error through `ec` and returns false, which leads
  // into the copying branch as wanted.
  if (!fs::equivalent(fs::path(chosen), target, ec)) {
    // exists follows links, so a link that points nowhere would count as absent; is_symlink
    // catches that case and keeps the name from being taken over.
    if (fs::exists(target, ec) || fs::is_symlink(target, ec)) {
      PrMessageBox("Add Existing Language to WorkSpace", MB_OK | MB_ICONWARNING,
                   "A Language File <%s> is in the working directory already; it is not replaced. Rename or move "
                   "one of the two first.",
                   target.string().c_str());
      return;
    }
    // Never over a file; the copy is as private as the chosen file.
    bool copied = true;
    try {
      CopyFileAtomically(chosen, target, true);
    } catch (const CFileException&) {
      copied = false;
    }
    if (!copied) {
      PrMessageBox("Add Existing Language to WorkSpace", MB_OK | MB_ICONWARNING,
                   "Couldn't copy %s into the working directory.", chosen.c_str());
      return;
    }
  }
  const int slot = m_doc.AddLanguage(name);
  if (slot >= 0) InsertAndExpand(slot);
}

void CWorkspaceCommands::SaveWorkspace() {
  FlashMessage(1500, "Save WorkSpace.");
  const std::string own = m_doc.GetPathName();
  // A workspace without a path goes to the default file, and takes that path as its own only after
  // the save has succeeded.
  const std::string path = own.empty() ? CLingWorkSpaceDoc::kDefaultFileName : own;
  if (m_doc.OnSaveDocument(path) && own.empty()) m_doc.SetPathName(path, true);
}

void CWorkspaceCommands::SaveLanguage() {
  FlashMessage(1000, "Saving Language");
  auto* lang = dynamic_cast<CLanguageDoc*>(m_pMenuTarget);
  if (!lang) return;
  // Absent or invalid parts are announced one by one but do not stop the save. The multiword
  // lexicon is not in this list, so its absence passes without a message.
  const struct {
    const CHieraDocument* doc;
    const char* text;
  } parts[] = {{lang->m_pMorphGramDoc, "MorphGramDoc still absent"},
               {lang->m_pSynGramDoc, "SynGramDoc still absent"},
               {lang->m_pSynLexDoc, "SynLexDoc still absent"},
               {lang->m_pMorphLexDoc, "MorphLexDoc still absent"}};
  for (const auto& part : parts)
    if (!part.doc || !part.doc->m_bContentValid) FlashMessage(300, "%s", part.text);
  // SaveLanguageFile works by slot, so the document has to be found among the workspace's
  // languages first.
  const int slot = m_doc.FindLanguageSlot(lang);
  if (slot < 0) {
    PrMessageBox("Sintarix Error", MB_OK | MB_ICONERROR, "Pointer not found for any language.");
    return;
  }
  m_doc.SaveLanguageFile(slot);
}

void CWorkspaceCommands::SaveComponent(uint32_t kind, int slot) {
  const ComponentInfo* info = InfoOf(kind);
  FlashMessage(1000, "Saving %s", info->tag);
  if (slot < 0) {
    PrMessageBox("Sintarix Error", MB_OK | MB_ICONERROR, "Pointer not found in given component of any language.");
    return;
  }
  CHieraDocument* doc = m_pMenuTarget;
  // The name follows the language, not the file that the component came from: the syntactic
  // grammar of "Latin" goes to "Latin.sgm".
  const std::string file = m_doc.m_strLanguageNames[static_cast<size_t>(slot)] + "." + info->ext;
  bool saved = false;
  {
    AppLockGuard lock(theApp.m_hMutex);
    saved = doc->OnSaveDocument(file);
  }
  // A failed save keeps the old path and state.
  if (!saved) return;
  // This has to come before SetPathName, which overwrites the path compared here. The search
  // accepts a full path that contains the file name; with another path the document counts as
  // modified despite the save.
  if (doc->GetPathName().find(file) == std::string::npos) doc->SetModifiedFlag(true);
  doc->SetPathName(file, true);
  doc->SetShortName(StripExtension(file));
  doc->UpdateAllViews(nullptr);
}

void CWorkspaceCommands::SaveComponentAs(uint32_t kind, int slot) {
  const ComponentInfo* info = InfoOf(kind);
  FlashMessage(1000, "Save %s As", info->tag);
  if (slot < 0)
    PrMessageBox("Sintarix Error", MB_OK | MB_ICONERROR, "Pointer not found in given component of any language.");
  std::string chosen;
  if (!AskComponentFile(info->ext, chosen)) return;
  CHieraDocument* doc = m_pMenuTarget;
  bool saved = false;
  {
    // The lock is taken after the dialog has closed, so the mutex is not held while the user
    // chooses a file.
    AppLockGuard lock(theApp.m_hMutex);
    saved = doc->OnSaveDocument(chosen);
  }
  if (!saved) return;
  doc->SetPathName(chosen, true);
  doc->SetShortName(StripExtension(GetFileNamePart(chosen)));
  // Unlike SaveComponent, this marks the document as modified even if the chosen path is the one
  // it had.
  doc->SetModifiedFlag(true);
  doc->UpdateAllViews(nullptr);
}

void CWorkspaceCommands::OpenComponentFromFile(uint32_t kind, int slot) {
  const ComponentInfo* info = InfoOf(kind);
  FlashMessage(1000, "Open %s", info->tag);
  if (slot < 0)
    PrMessageBox("Sintarix Error", MB_OK | MB_ICONERROR, "Pointer not found in given component of any language.");
  std::string chosen;
  if (!AskComponentFile(info->ext, chosen)) return;
  if (slot < 0) return;
  CLanguageDoc* lang = m_doc.m_pLanguageDocs[static_cast<size_t>(slot)];
  CDocTemplate* tmpl = TemplateOf(kind);
  CDocument* made = tmpl ? tmpl->CreateNewDocument() : nullptr;
  auto* fresh = dynamic_cast<CHieraDocument*>(made);
  if (!fresh) {
    // `fresh` is null both when no document was made and when it is of the wrong class; `made`
    // tells the two apart, and only a document that exists has to be taken off the template.
    if (made) tmpl->RemoveDocument(made);
    return;
  }
  // The file goes into a fresh document: a file that fails to load leaves
  // the old one as it was.
  bool opened = false;
  {
    AppLockGuard lock(theApp.m_hMutex);
    opened = fresh->OnOpenDocument(chosen);
  }
  if (!opened) {
    fresh->OnCloseDocument();
    return;
  }
  // Read before SetComponent, which overwrites the language's pointer to the old component.
  CHieraDocument* old = ComponentOf(lang, kind);
  // The analysis (its forests and shown trees) refers to the old
  // component: it goes first.
  lang->DropSentenceAnalysis();
  SetComponent(*lang, kind, fresh);
  fresh->m_pParentDoc = lang;
  // The new component is in place, with its parent set, before it is coupled. The old one is
  // closed only after that, when the language no longer points to it.
  Recouple(*lang, kind);
  DropComponent(old);
  const std::string shortName = StripExtension(GetFileNamePart(chosen));
  // `tmpl` cannot be null here, since `fresh` was made by it.
  AttachComponentFile(*fresh, tmpl, chosen, shortName);
  fresh->SetModifiedFlag(true);
  fresh->UpdateAllViews(nullptr);
}

void CWorkspaceCommands::NewComponent(uint32_t kind) {
  // InfoOf is used without a test: OnWorkspaceCommand calls this method only for kinds that have a
  // row in kComponents.
  FlashMessage(1000, "New %s", InfoOf(kind)->tag);
  // The same document object is started anew, so the language's pointer to it stays right.
  m_pMenuTarget->OnNewDocument();
  m_pMenuTarget->UpdateAllViews(nullptr);
}

void CWorkspaceCommands::RemoveLanguage() {
  const int slot = m_doc.FindLanguageSlot(m_pMenuTarget);
  if (slot < 0) return;
  m_pMenuTarget = nullptr;  // the document goes
  // The tree loses its items only after the document has given the language up; if the removal is
  // refused, the tree stays as it is.
  if (m_doc.RemoveLanguage(slot)) m_tree.DeleteLanguageItems(slot);
}

void CWorkspaceCommands::AttachTestText() {
  auto* lang = dynamic_cast<CLanguageDoc*>(m_pMenuTarget);
  if (!lang) return;
  FileDialogRequest request;
  request.open = true;
  request.defaultExt = "txt";
  request.initialName = "*.txt";
  request.overwritePrompt = true;
  std::string chosen;
  if (!RunFileDialog(request, chosen) || chosen.empty()) return;
  // The chosen file as it was chosen, folder and all; a text that cannot
  // be read leaves the old test text in place.
  if (!FileExists(chosen)) return;
  CDocTemplate* textTmpl = theApp.m_pToParseTemplate;
  auto* text = dynamic_cast<CToParseDocument*>(textTmpl ? textTmpl->CreateNewDocument() : nullptr);
  if (!text) return;
  // This reads the file and also attaches path and frame. The language is still untouched at this
  // point, so on failure it is enough to close the new document.
  if (!text->OpenTextToParse(chosen)) {
    text->OnCloseDocument();
    return;
  }
  lang->m_strCorpusPath = chosen;
  lang->SetModifiedFlag(true);
  lang->DropSentenceAnalysis();
  // std::exchange empties the language's pointer before the document closes, so code that runs
  // during the closing does not find it through the language. The statistics go before the text
  // because CorpStatText reads its sentence count from that text.
  DropComponent(std::exchange(lang->m_pCorpStatDoc, nullptr));
  DropComponent(std::exchange(lang->m_pCorpusTextDoc, nullptr));
  // With its language set here, selecting a sentence uses this language instead of falling back to
  // the current one.
  text->m_pLanguage = lang;
  text->m_pParentDoc = lang;
  lang->m_pCorpusTextDoc = text;

  CDocTemplate* statTmpl = theApp.m_pCorpStatTemplate;
  auto* stat = dynamic_cast<CCorpStatDoc*>(statTmpl ? statTmpl->CreateNewDocument() : nullptr);
  // If the statistics cannot be made, the new text stays attached and m_pCorpStatDoc stays null
  // from the exchange above.
  if (!stat || !lang->OpenComponent(statTmpl, stat, "Corpus Statistics")) {
    FlashMessage(3000, "Failed making New CorpStatDoc");
    return;
  }
  stat->m_pParentDoc = lang;
  lang->m_pCorpStatDoc = stat;
}

// A language that is already loaded only gets windows for components without one; otherwise it is
// loaded from its file, or made fresh when there is no file. Each successful path then ends by
// making it the current language, so expanding an open language also switches to it.
bool CWorkspaceCommands::OpenLanguage(int slot) {
  if (!m_doc.IsUsedSlot(slot)) return false;
  CLanguageDoc* lang = m_doc.m_pLanguageDocs[static_cast<size_t>(slot)];
  if (!lang) return false;
  CWaitCursor wait;
  const std::string file = m_doc.LanguageFileName(slot);
  if (m_doc.IsLoaded(slot)) {
    // Windows for the components that have none.
    bool opened = false;
    for (uint32_t kind : {kWordLexItem, kMorphLexItem, kMultiwordLexItem, kMorphGramItem, kSynGramItem}) {
      CHieraDocument* doc = ComponentOf(lang, kind);
      CDocTemplate* tmpl = TemplateOf(kind);
      // A component with a view or a frame counts as shown and is left out, so it does not get a
      // second window.
      if (!doc || !tmpl || !tmpl->HasFrameFactory() || !doc->GetViews().empty() || !doc->GetFrames().empty()) continue;
      CFrameWnd* frame = tmpl->CreateNewFrame(doc, nullptr);
      if (!frame) continue;
      tmpl->InitialUpdateFrame(frame, doc, true);
      for (CView* view : doc->GetViews()) {
        view->ShowWindow(true);
        view->UpdateWindow();
      }
      opened = true;
    }
    // The message appears only when no component needed a window; the method still goes on and
    // makes the language current.
    if (!opened) FlashMessage(1000, "Already Open");
  } else {
    EnterWorkDir();
    // Another running copy may have the file open: the user chooses.
    if (!lang->m_fileLock.Acquire(file)) return false;
    // Taken after the file lock, which may put a question to the user, so the mutex is not held
    // during that question. It then covers the loading and the settings up to the end of this
    // branch.
    AppLockGuard lock(theApp.m_hMutex);
    if (!FileExists(file)) {
      FlashMessage(2000, "Language not present in standard directory! Creating fresh one.");
      // The short name is set first so that it is in place while OnNewDocument sets up the fresh
      // language.
      lang->SetShortName(m_doc.m_strLanguageNames[static_cast<size_t>(slot)]);
      if (!lang->OnNewDocument()) {
        lang->m_fileLock.Release();
        return false;
      }
    } else if (!lang->OnOpenDocument(file)) {
      // Each failure after Acquire has to give the file lock back; otherwise the file would stay
      // locked for a language that is not loaded.
      lang->m_fileLock.Release();
      return false;
    }
    lang->SetPathName(file, false);
    lang->m_strFileName = file;  // where a compile saves the language
    lang->m_bContentValid = 1;
    lang->m_pParentDoc = &m_doc;
  }
  // Texts without a language of their own are attached to the one this points to, so opening a
  // language here decides which one they get.
  theApp.m_pCurrentLanguage = lang;
  // The grammar view of the language becomes the current one.
  if (lang->m_pSynLexDoc && lang->m_pSynGramDoc)
    if (CView* view = lang->m_pSynGramDoc->GetFirstView()) view->OnActivateView(true, view, nullptr);
  lang->SetPathName(file, true);
  m_tree.RepaintMainWindow();
  theApp.BringFramesToFront();
  return true;
}

bool CWorkspaceCommands::OnItemExpanding(int slot, bool expand) {
  // An unused slot has nothing to load or unload, so it is answered with true. Otherwise the
  // answer tells whether the loading or unloading went through.
  if (!m_doc.IsUsedSlot(slot)) return true;
  if (expand) return OpenLanguage(slot);
  return m_doc.UnloadLanguage(slot);
}

bool OpenLastWorkspace(const std::string& path) {
  CDocTemplate* tmpl = theApp.m_pWorkspaceTemplate;
  if (!theApp.m_bAutoOpenLastWorkspace || path.empty() || !tmpl || !FileExists(path)) return false;
  auto* doc = dynamic_cast<CLingWorkSpaceDoc*>(tmpl->OpenDocumentFile(path, true));
  if (!doc) return false;
  for (CView* view : doc->GetViews()) {
    view->ShowWindow(true);
    view->UpdateWindow();
  }
  // From here on each exit returns true, because the workspace is open whatever becomes of the
  // last language.
  if (!theApp.m_bAutoOpenLastLanguage) return true;
  const std::string last = theApp.GetProfile().GetString(kProfileSection, "LastOpenedLanguage", "");
  const int slot = doc->FindLanguageSlot(last);
  if (slot < 0) return true;
  // The language is reached by expanding its tree item rather than by calling OpenLanguage here. A
  // workspace view that is missing or of another class skips the step.
  if (auto* tree = dynamic_cast<IWorkspaceTreeView*>(theApp.m_pWorkspaceView)) tree->ExpandLanguageItem(slot);
  return true;
}
