// What the workspace tree does, without the tree: the items' data and
// texts, the context menu of each kind of item, the commands of those
// menus, opening a language on expanding and unloading it on collapsing,
// and the rescue timer.  The tree view (shell/ui/LingWorkSpaceView) shows
// the items and hands its events here; tests drive it through a fake tree.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/docview/ContextMenu.h"
#include "shell/RescueSave.h"

class CCmdUI;
class CDocument;
class CDocTemplate;
class CHieraDocument;
class CView;
class CLanguageDoc;
class CLingWorkSpaceDoc;

// Shared by the views: the document of a view, the update handler that
// enables every command of its range, and a notification handler that
// does nothing.
CDocument* GetDocument(const CView& view);
void EnableCommandUI(CCmdUI& ui);
inline void EmptyNotifyHandler() {}

// Item data: slot * 256 + kind; the root's data is kRootItemData.
enum WorkspaceItemKind : uint32_t {
  kMorphLexItem = 1,
  kWordLexItem = 2,
  kMultiwordLexItem = 3,
  kMorphGramItem = 5,
  kSynGramItem = 6,
  kLanguageItem = 0xFF,
};
inline constexpr uint32_t kRootItemData = 0xFFFF;
inline constexpr uint32_t WorkspaceItemData(int slot, uint32_t kind) { return static_cast<uint32_t>(slot) * 256 + kind; }

// The text and the images of an item kind.
struct WorkspaceItemLook {
  uint32_t kind;  // kRootItemData for the root
  const char* text;
  int image;
  int selectedImage;
};
// Root, language ("Lang: %s"), then the five components in tree order.
extern const WorkspaceItemLook kWorkspaceItemLooks[7];
const WorkspaceItemLook& WorkspaceItemLookOf(uint32_t kind);
// The five component kinds in the order of their items.
inline constexpr uint32_t kComponentItemKinds[5] = {kMorphLexItem, kWordLexItem, kMultiwordLexItem, kMorphGramItem,
                                                    kSynGramItem};
// "Lang: " and the name; the root's "Workspace".  A document opened
// read-only has its item say so.
std::string LanguageItemText(const std::string& name, bool readOnly = false);
std::string WorkspaceItemText(bool readOnly);

// Command ids of the context menus.
enum : unsigned {
  ID_WS_ADD_NEW_LANGUAGE = 107,
  ID_WS_REMOVE_LANGUAGE = 114,
  ID_WS_SAVE = 127,
  ID_WS_SAVE_AS = 128,
  ID_WS_CANCEL = 131,
  ID_WS_NEW = 132,
  ID_WS_OPEN_OR_IMPORT = 133,
  ID_WS_SORT = 134,
  ID_WS_UNIFY_DUPLICATES = 135,
  ID_WS_ADD_EXISTING_LANGUAGE = 141,
  ID_WS_CLEAR = 160,
  ID_WS_LANGUAGE_PROPERTIES = 184,  // handled by the tree view (the dialog)
  ID_WS_ADD_RESCUED_LANGUAGE = 205,
  ID_WS_ATTACH_TEST_TEXT = 207,
  ID_LEXICON_IMPORT = 2026,  // the lexicon view's import command
};

// The tree as the commands change it.
class IWorkspaceTree {
 public:
  virtual ~IWorkspaceTree() = default;
  // Appends the language item of `slot` and its five component items.
  virtual void InsertLanguageItems(int slot) = 0;
  // Deletes the language item of `slot`; the items of later slots move
  // down one place.
  virtual void DeleteLanguageItems(int slot) = 0;
  virtual void ExpandRoot() = 0;
  // The main window is repainted.
  virtual void RepaintMainWindow() {}
};

class CWorkspaceCommands {
 public:
  CWorkspaceCommands(CLingWorkSpaceDoc& doc, IWorkspaceTree& tree);

  CLingWorkSpaceDoc& Document() const { return m_doc; }
  CWorkspaceRescue& Rescue() { return m_rescue; }

  // The right click on the item with data `itemData`: sets the menu
  // target and builds its menu.  A component that does not exist is first
  // offered for creation ("Create an empty one?", OK or Cancel); OK makes
  // an empty one and gives the short menu.  False when no menu shows.
  bool PrepareContextMenu(uint32_t itemData, CContextMenu& menu);

  // The commands of the menus (1 to 32000); the target is cleared after
  // every command.
  void OnWorkspaceCommand(unsigned id);
  CHieraDocument* m_pMenuTarget = nullptr;

  // Loads slot `slot`'s language and opens its component windows (or,
  // already loaded, the windows it lacks).  True when the language is open.
  bool OpenLanguage(int slot);
  // The tree's expanding and collapsing of a language item: expanding
  // opens the language, collapsing unloads it; false refuses the change.
  bool OnItemExpanding(int slot, bool expand);

 private:
  // The kind of the target: kRootItemData, kLanguageItem, a component
  // kind, or 0 for none; `slot` gets the slot (-1 when not found).
  uint32_t TargetKind(int& slot) const;
  static CHieraDocument* ComponentOf(CLanguageDoc* lang, uint32_t kind);
  static CDocTemplate* TemplateOf(uint32_t kind);

  void AddNewLanguage();
  void AddExistingLanguage();
  void SaveWorkspace();
  void SaveLanguage();
  void SaveComponent(uint32_t kind, int slot);
  void SaveComponentAs(uint32_t kind, int slot);
  void OpenComponentFromFile(uint32_t kind, int slot);
  void NewComponent(uint32_t kind);
  void RemoveLanguage();
  void AttachTestText();
  // Checks a typed or chosen language name; refusals are reported.
  bool CheckLanguageName(const std::string& name);
  void InsertAndExpand(int slot);

  CLingWorkSpaceDoc& m_doc;
  IWorkspaceTree& m_tree;
  CWorkspaceRescue m_rescue;
};

// Implemented by the workspace tree view: expanding a language's item as
// the user would (which opens the language).
class IWorkspaceTreeView {
 public:
  virtual ~IWorkspaceTreeView() = default;
  virtual bool ExpandLanguageItem(int slot) = 0;
};

// Start-up: with the option set and an existing file, opens the workspace
// `path` with its window and, with the language option too, expands the
// slot named "LastOpenedLanguage" (last slot first).  True when the
// workspace opened.
bool OpenLastWorkspace(const std::string& path);
