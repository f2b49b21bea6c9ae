/*
 * Builds context menus and runs them for a view. TrackContextMenu asks the router for the items'
 * states, stores the menu target in the view, lets the installed runner show the menu, then routes
 * the chosen command and clears the target. The view may be deleted while the menu is open or by
 * the command, so its lifetime token is checked after both.
 */
#include "platform/docview/ContextMenu.h"

#include <algorithm>
#include <memory>

#include "platform/docview/CommandRouter.h"
#include "platform/docview/FrameWnd.h"
#include "platform/docview/View.h"

namespace {
CMenuRunner* g_runner = nullptr;
}  // namespace

CContextMenu& CContextMenu::Append(unsigned id, std::string text, unsigned flags) {
  // Id 0 marks a separator, so text and flags given with it are dropped.
  if (id == 0) return AppendSeparator();
  m_items.push_back({id, std::move(text), flags});
  return *this;
}

CContextMenu& CContextMenu::AppendSeparator() {
  m_items.push_back({});
  return *this;
}

bool CContextMenu::HasCommand(unsigned id) const {
  return id != 0 && std::any_of(m_items.begin(), m_items.end(), [id](const Item& i) { return i.id == id; });
}

CMenuRunner* SetMenuRunner(CMenuRunner* runner) {
  CMenuRunner* previous = g_runner;
  g_runner = runner;
  return previous;
}

CMenuRunner* GetMenuRunner() { return g_runner; }

unsigned TrackContextMenu(CView& view, const CContextMenu& menu, CMenuTarget target, int x, int y) {
  if (!g_runner || menu.IsEmpty()) return 0;
  // Without a main window, route through the view, its document and frame.
  CCommandRouter local;
  const CCommandRouter& router = CCommandRouter::Current() ? *CCommandRouter::Current() : local;

  // Separators get entries too, so that index i means the same item in both lists and in the menu.
  std::vector<bool> states, checks;
  for (const CContextMenu::Item& item : menu.Items()) {
    if (item.IsSeparator()) {
      states.push_back(false);
      checks.push_back(false);
      continue;
    }
    const CCmdUI ui = router.QueryStateFrom(&view, item.id);
    // Routing and flags must both allow the item: MF_GRAYED disables one that a target enables,
    // but no flag enables an unhandled one. For the check mark either is enough.
    states.push_back(ui.m_bEnabled && !(item.flags & MF_GRAYED));
    checks.push_back((item.flags & MF_CHECKED) || ui.m_nCheck != 0);
  }

  target.x = x;
  target.y = y;
  target.valid = true;
  view.SetMenuTarget(target);

  // The view may go while its menu is open (its document closed by a timer
  // or another window).  The frame reports hovering and closing to its
  // active view as for the main menus.
  const std::weak_ptr<const void> alive = view.GetLifetimeToken();
  CMenuRunner::Hooks hooks;
  // The hook holds the view by reference, so the token must be tested before the view is used.
  hooks.hover = [&view, alive](unsigned id) {
    if (alive.expired()) return;
    CFrameWnd* frame = view.GetParentFrame();
    if (frame && frame->GetActiveView() == &view) frame->NotifyMenuSelect(id);
    else view.OnMenuSelect(id);
  };
  hooks.closed = [&view, alive] {
    if (alive.expired()) return;
    CFrameWnd* frame = view.GetParentFrame();
    if (frame && frame->GetActiveView() == &view) frame->NotifyMenuClosed();
    else view.OnMenuClosed();
  };
  const unsigned chosen = g_runner->Run(view, menu, states, checks, x, y, hooks);
  if (alive.expired()) return 0;

  // An id that is not in the menu, or whose first item is disabled, runs nothing and gives 0.
  bool enabled = false;
  for (size_t i = 0; i < menu.Items().size(); ++i)
    if (!menu.Items()[i].IsSeparator() && menu.Items()[i].id == chosen) {
      enabled = states[i];
      break;
    }
  const bool run = chosen != 0 && enabled;
  if (run) router.ExecuteFrom(&view, chosen);
  // The target lasts until the chosen command has ended.
  if (!alive.expired()) view.ClearMenuTarget();
  return run ? chosen : 0;
}

unsigned TrackContextMenu(CView& view, const CContextMenu& menu, CMenuTarget target) {
  int x = 0, y = 0;
  if (g_runner) g_runner->PointerPosition(x, y);
  return TrackContextMenu(view, menu, target, x, y);
}
