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

std::vector<CCmdTarget*> CCommandRouter::Route() const {
  std::vector<CCmdTarget*> route;
  auto add = [&route](CCmdTarget* t) {
    if (t && std::find(route.begin(), route.end(), t) == route.end()) route.push_back(t);
  };
  CFrameWnd* activeFrame = m_pMainFrame ? m_pMainFrame->GetActiveFrame() : nullptr;
  CView* view = activeFrame ? activeFrame->GetActiveView() : nullptr;
  add(view);
  add(view ? view->GetDocument() : activeFrame ? activeFrame->GetActiveDocument() : nullptr);
  add(view && view->GetParentFrame() ? view->GetParentFrame() : activeFrame);
  add(m_pMainFrame);
  add(m_pApp);
  add(m_pDocManager ? m_pDocManager : CDocManager::Current());
  return route;
}

bool CCommandRouter::Execute(unsigned id) const {
  for (CCmdTarget* target : Route())
    if (target->OnCmdMsg(id, nullptr)) return true;  // the handler may have ended later targets: stop here
  return false;
}

bool CCommandRouter::Update(CCmdUI& ui) const {
  for (CCmdTarget* target : Route()) {
    if (target->OnCmdMsg(ui.m_nID, &ui)) {
      ui.m_bHandled = true;
      return true;
    }
  }
  ui.m_bHandled = false;
  ui.Enable(false);
  return false;
}

CCmdUI CCommandRouter::QueryState(unsigned id) const {
  CCmdUI ui(id);
  Update(ui);
  return ui;
}
