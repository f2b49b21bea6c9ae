/*
 * Ties a view to its frame, its document and its timers. Each timer id maps to one owned CTimer
 * whose callback leads back to the virtual OnTimer.
 */
#include "platform/docview/View.h"

#include "platform/core/UiBackend.h"
#include "platform/docview/DocManager.h"
#include "platform/docview/Document.h"
#include "platform/docview/FrameWnd.h"
#include "platform/docview/Timer.h"

SX_IMPLEMENT_DYNAMIC(CView, CCmdTarget, 0xFFFF)

CView::~CView() {
  // Timers go before the links to frame and document, so no tick can reach a view that is being
  // taken apart.
  m_timers.clear();
  // Frame first: the document may close with its last view and destroy the
  // frame, which must no longer list this view.
  if (m_pFrame) m_pFrame->DetachView(this);
  if (m_pDocument) m_pDocument->RemoveView(this);
}

void CView::SetTitle(const std::string& title) {
  m_strTitle = title;
  if (m_pFrame && m_pFrame->GetActiveView() == this) m_pFrame->OnUpdateFrameTitle();
}

void CView::OnUpdate(CView*, intptr_t, CObject*) { Invalidate(); }

void CView::OnActivateView(bool activate, CView*, CView*) {
  if (activate) SetFocus();
}

void CView::SetTimer(unsigned id, int ms, bool singleShot) {
  std::unique_ptr<CTimer>& timer = m_timers[id];
  // Made once per id; KillTimer leaves the entry in the map, so a later call re-arms the same
  // object.
  if (!timer) timer = std::make_unique<CTimer>([this, id] { OnTimer(id); });
  timer->Start(ms, singleShot);
}

bool CView::KillTimer(unsigned id) {
  auto it = m_timers.find(id);
  // A one-shot timer that has ticked is still in the map but inactive, hence false as for an
  // unknown id.
  if (it == m_timers.end() || !it->second->IsActive()) return false;
  it->second->Stop();
  return true;
}

bool CView::IsTimerRunning(unsigned id) const {
  auto it = m_timers.find(id);
  return it != m_timers.end() && it->second->IsActive();
}

void CView::FailView(const std::string& message) {
  // With no frame to close, the view survives this path.
  if (m_pFrame) m_pFrame->CloseForFailedView(message);
  else Ui().MessageBox(GetAppTitle(), MB_OK | MB_ICONERROR, message);
}
