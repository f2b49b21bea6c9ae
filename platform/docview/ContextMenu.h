// Context menus: built at run time as a list of command items, run at a
// screen point (or at the pointer) on behalf of a view, and the chosen
// command routed like any menu command, starting at that view (view, its
// document, its frame, the main frame, the application).  The view
// remembers what the menu was opened on (its menu target) until the chosen
// command has ended.
//
//   CContextMenu menu(kWorkspaceMenu);
//   menu.Append(127, "&Save").AppendSeparator().Append(131, "Cancel");
//   TrackContextMenu(*this, menu, CMenuTarget::Of(languageDoc));
//
// While the menu is open, its frame reports hovering (OnMenuSelect) and its
// end (OnMenuClosed) to the view, as for the main window's menus.  Items
// take their enabled and check state from the routing, like the main
// menus: an item that no target handles, or that was appended disabled, is
// disabled.  What shows the menu is the menu runner in force: QMenu in the
// workbench (platform/qt/QtContextMenu.h), a scripted runner in tests.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CObject;
class CView;

// Item flags.
enum : unsigned {
  MF_ENABLED = 0x0,
  MF_GRAYED = 0x1,
  MF_CHECKED = 0x8,
};

class CContextMenu {
 public:
  struct Item {
    unsigned id = 0;  // 0 for a separator
    std::string text;
    unsigned flags = 0;
    bool IsSeparator() const { return id == 0; }
  };

  // `menuId` names the menu (the Qt menu's object name "Menu<id>").
  explicit CContextMenu(unsigned menuId = 0) : m_nMenuId(menuId) {}

  CContextMenu& Append(unsigned id, std::string text, unsigned flags = MF_ENABLED);
  CContextMenu& AppendSeparator();

  // A centred menu is shown with its middle at the point, not its corner.
  CContextMenu& SetCentred(bool centred) {
    m_bCentred = centred;
    return *this;
  }
  bool IsCentred() const { return m_bCentred; }

  unsigned MenuId() const { return m_nMenuId; }
  const std::vector<Item>& Items() const { return m_items; }
  bool IsEmpty() const { return m_items.empty(); }
  bool HasCommand(unsigned id) const;

 private:
  unsigned m_nMenuId;
  bool m_bCentred = false;
  std::vector<Item> m_items;
};

// What a context menu was opened on: an object (a document, a scene
// object), an index (a row, an entry, a hit) and the point (screen
// coordinates) where it opened.
struct CMenuTarget {
  CObject* object = nullptr;
  intptr_t index = -1;
  int x = 0;
  int y = 0;
  bool valid = false;

  static CMenuTarget Of(CObject* object, intptr_t index = -1) { return {object, index, 0, 0, true}; }
  static CMenuTarget At(intptr_t index) { return {nullptr, index, 0, 0, true}; }
};

// Shows a menu and returns the chosen command id (0 when the menu was
// dismissed or could not be shown).
class CMenuRunner {
 public:
  virtual ~CMenuRunner() = default;
  // `states` holds the enabled state of each item as routing decided
  // (separators: false), `checks` their check marks.  (x, y) is a screen
  // point.  While the menu is open the runner calls `hover(id)` for the item
  // under the pointer (0 for none) and `closed()` when it closes, before
  // returning.
  struct Hooks {
    std::function<void(unsigned)> hover;
    std::function<void()> closed;
  };
  virtual unsigned Run(CView& view, const CContextMenu& menu, const std::vector<bool>& states,
                       const std::vector<bool>& checks, int x, int y, const Hooks& hooks) = 0;
  // The pointer's screen position.
  virtual void PointerPosition(int& x, int& y) const { x = y = 0; }
};

// Installs a runner (null: none, menus are then not shown); returns the
// previous one.
CMenuRunner* SetMenuRunner(CMenuRunner* runner);
CMenuRunner* GetMenuRunner();

// Runs `menu` at screen point (x, y) for `view` with `target` remembered in
// the view; routes the chosen command from the view.  Returns the command
// id run (0 when none was chosen, the menu was empty or no runner exists).
// The view may be deleted by the command: do not touch it afterwards
// unless it is known to survive.
unsigned TrackContextMenu(CView& view, const CContextMenu& menu, CMenuTarget target, int x, int y);
// The same at the pointer.
unsigned TrackContextMenu(CView& view, const CContextMenu& menu, CMenuTarget target = {});
