// Command routing: a command goes to the active view, its document, its
// frame, the main frame, the application and last the document manager; the
// first target that handles it wins.  A command that no target handles is
// shown disabled.
#pragma once

#include <vector>

#include "platform/docview/CmdTarget.h"

class CFrameWnd;
class CView;

class CCommandRouter {
 public:
  void SetMainFrame(CFrameWnd* frame) { m_pMainFrame = frame; }
  void SetApplication(CCmdTarget* app) { m_pApp = app; }
  // Without one, the current document manager.
  void SetDocManager(CCmdTarget* manager) { m_pDocManager = manager; }

  CFrameWnd* GetMainFrame() const { return m_pMainFrame; }
  // The main frame's active frame's active view (null when none).
  CView* GetActiveView() const;

  // The targets in routing order (null links skipped, no target twice).
  std::vector<CCmdTarget*> Route() const;
  // The same starting at `view` (a context menu's view) instead of the
  // active view: the view, its document, its frame, then as above.
  std::vector<CCmdTarget*> RouteFrom(CView* view) const;

  // Runs command `id`; false when no target handled it.
  bool Execute(unsigned id) const;
  bool ExecuteFrom(CView* view, unsigned id) const;
  // The state of `id` for menus and toolbars.
  CCmdUI QueryState(unsigned id) const;
  CCmdUI QueryStateFrom(CView* view, unsigned id) const;
  // Fills in `ui` (returns ui.m_bHandled).
  bool Update(CCmdUI& ui) const;

  // The router of the running main window (null when none); context menus
  // route through it.  The main frame sets itself; tests may too.
  static CCommandRouter* Current();
  static void SetCurrent(CCommandRouter* router);

 private:
  CFrameWnd* m_pMainFrame = nullptr;
  CCmdTarget* m_pApp = nullptr;
  CCmdTarget* m_pDocManager = nullptr;

  std::vector<CCmdTarget*> RouteOf(CView* view, CFrameWnd* frame) const;
  static bool ExecuteOn(const std::vector<CCmdTarget*>& route, unsigned id);
  static bool UpdateOn(const std::vector<CCmdTarget*>& route, CCmdUI& ui);
};
