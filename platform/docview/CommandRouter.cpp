/*
 * Builds the ordered list of targets for a command and offers the command to them until one
 * returns true. Execute and Update start at the active view, the From variants at a given view;
 * both go through RouteOf. The route is rebuilt for each call, so it follows changes of the active
 * frame and view.
 */
#include "platform/docview/CommandRouter.h"

#include <algorithm>

#include "platform/docview/DocManager.h"
#include "platform/docview/Document.h"
#include "platform/docview/FrameWnd.h"
#include "platform/docview/View.h"

CView* CCommandRouter::GetActiveView() const {
  if (!m_pMainFrame) return nullptr;
  CFrameWnd* active = m_pMainFrame->GetActiveFrame();
  return active ? active->GetActiveView() : nullptr;
}

namespace {
CCommandRouter* g_current = nullptr;
}  // namespace

CCommandRouter* CCommandRouter::Current() { return g_current; }
void CCommandRouter::SetCurrent(CCommandRouter* router) { g_current = router; }

std::vector<CCmdTarget*> CCommandRouter::RouteOf(CView* view, CFrameWnd* frame) const {
  std::vector<CCmdTarget*> route;
  auto add = [&route](CCmdTarget* t) {
    // One object can fill two places, such as a main frame that is also the active frame; it keeps
    // the first.
    if (t && std::find(route.begin(), route.end(), t) == route.end()) route.push_back(t);
  };
  add(view);
  // The frame's active document counts just when there is no view: a view without a document adds
  // none.
  add(view ? view->GetDocument() : frame ? frame->GetActiveDocument() : nullptr);
  add(view && view->GetParentFrame() ? view->GetParentFrame() : frame);
  add(m_pMainFrame);
  add(m_pApp);
  add(m_pDocManager ? m_pDocManager : CDocManager::Current());
  return route;
}

std::vector<CCmdTarget*> CCommandRouter::Route() const {
  CFrameWnd* activeFrame = m_pMainFrame ? m_pMainFrame->GetActiveFrame() : nullptr;
  return RouteOf(activeFrame ? activeFrame->GetActiveView() : nullptr, activeFrame);
}

// A null view leaves the main frame, the application and the document manager.
std::vector<CCmdTarget*> CCommandRouter::RouteFrom(CView* view) const {
  return RouteOf(view, view ? view->GetParentFrame() : nullptr);
}

bool CCommandRouter::ExecuteOn(const std::vector<CCmdTarget*>& route, unsigned id) {
  for (CCmdTarget* target : route)
    if (target->OnCmdMsg(id, nullptr)) return true;  // the handler may have ended later targets: stop here
  return false;
}

bool CCommandRouter::UpdateOn(const std::vector<CCmdTarget*>& route, CCmdUI& ui) {
  for (CCmdTarget* target : route) {
    if (target->OnCmdMsg(ui.m_nID, &ui)) {
      // Set here too, for an override of OnCmdMsg that returns true without marking it.
      ui.m_bHandled = true;
      return true;
    }
  }
  // Resets a `ui` that was used before or was changed by a target that then returned false.
  ui.m_bHandled = false;
  ui.Enable(false);
  return false;
}

bool CCommandRouter::Execute(unsigned id) const { return ExecuteOn(Route(), id); }

bool CCommandRouter::ExecuteFrom(CView* view, unsigned id) const { return ExecuteOn(RouteFrom(view), id); }

bool CCommandRouter::Update(CCmdUI& ui) const { return UpdateOn(Route(), ui); }

CCmdUI CCommandRouter::QueryState(unsigned id) const {
  CCmdUI ui(id);
  Update(ui);
  return ui;
}

CCmdUI CCommandRouter::QueryStateFrom(CView* view, unsigned id) const {
  CCmdUI ui(id);
  UpdateOn(RouteFrom(view), ui);
  return ui;
}
