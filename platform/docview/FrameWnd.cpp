/*
 * Keeps the pointers between a frame, its views and its document in step on both sides.
 * SetDocument and AddView make the links, and InitialUpdateFrame then starts the views and settles
 * the title. A user's close goes through OnClose, where the document may veto it, to
 * DestroyWindow, which unlinks everything before it ends the views and lets the document react.
 */
#include "platform/docview/FrameWnd.h"

#include <algorithm>

#include "platform/core/UiBackend.h"
#include "platform/docview/DocManager.h"
#include "platform/docview/Document.h"
#include "platform/docview/View.h"

SX_IMPLEMENT_DYNAMIC(CFrameWnd, CCmdTarget, 0xFFFF)

CFrameWnd::~CFrameWnd() {
  // After DestroyWindow there is nothing left to do here: it has already emptied m_views and
  // cleared m_pDocument.
  for (CView* view : m_views) view->m_pFrame = nullptr;
  if (m_pDocument) m_pDocument->RemoveFrame(this);
}

void CFrameWnd::SetDocument(CDocument* doc) {
  if (m_pDocument == doc) return;
  if (m_pDocument) m_pDocument->RemoveFrame(this);
  m_pDocument = doc;
  if (doc) doc->AddFrame(this);
}

CView* CFrameWnd::AddView(std::unique_ptr<CView> owned) {
  CView* view = owned.release();
  if (!view) return nullptr;
  m_views.push_back(view);
  view->m_pFrame = this;
  if (!m_pActiveView) m_pActiveView = view;
  // SetDocument enters only the frame, not views added earlier, so the document has to be set
  // before this call for the view to be attached here.
  if (m_pDocument) m_pDocument->AddView(view);
  return view;
}

void CFrameWnd::DetachView(CView* view) {
  m_views.erase(std::remove(m_views.begin(), m_views.end(), view), m_views.end());
  // The first remaining view takes over silently: neither OnActivateView nor a title update
  // follows.
  if (m_pActiveView == view) m_pActiveView = m_views.empty() ? nullptr : m_views.front();
  view->m_pFrame = nullptr;
}

void CFrameWnd::SetActiveView(CView* view, bool notify) {
  if (view == m_pActiveView) return;
  CView* old = m_pActiveView;
  m_pActiveView = view;
  if (notify) {
    if (old) old->OnActivateView(false, view, old);
    if (view) view->OnActivateView(true, view, old);
  }
  OnUpdateFrameTitle();
}

CDocument* CFrameWnd::GetActiveDocument() const {
  if (m_pActiveView && m_pActiveView->GetDocument()) return m_pActiveView->GetDocument();
  return m_pDocument;
}

void CFrameWnd::InitialUpdateFrame(CDocument* doc, bool makeVisible) {
  if (doc && !m_pDocument) SetDocument(doc);
  // A copy, because OnInitialUpdate may add or remove views; the search below skips those that
  // have gone meanwhile.
  const std::vector<CView*> views = m_views;
  for (CView* view : views)
    if (std::find(m_views.begin(), m_views.end(), view) != m_views.end()) view->OnInitialUpdate();
  if (makeVisible) {
    ActivateFrame();
    // Called directly, since SetActiveView returns early for the view that is already active.
    if (m_pActiveView) m_pActiveView->OnActivateView(true, m_pActiveView, nullptr);
  }
  if (m_pDocument) m_pDocument->UpdateFrameCounts();
  else OnUpdateFrameTitle();
}

void CFrameWnd::OnUpdateFrameTitle() {
  CDocument* doc = GetActiveDocument();
  std::string title;
  if (m_pActiveView && !m_pActiveView->GetTitle().empty()) {
    title = m_pActiveView->GetTitle();
    if (doc) title += doc->FrameTitleMark();
  } else if (doc) {
    title = doc->GetTitle();
  } else {
    return;
  }
  // Window 2 of "a.txt" reads "a.txt:2"; 0 adds nothing.
  if (m_nWindow > 0) title += ":" + std::to_string(m_nWindow);
  SetWindowText(title);
}

bool CFrameWnd::OnClose() {
  if (m_bDestroying) return true;
  CDocument* doc = GetActiveDocument();
  if (doc && !doc->CanCloseFrame(this)) return false;
  DestroyWindow();
  return true;
}

void CFrameWnd::DestroyWindow() {
  if (m_bDestroying) return;
  // Set before any hook runs, so a nested DestroyWindow or OnClose returns at once.
  m_bDestroying = true;
  OnDestroy();
  CDocument* doc = m_pDocument;
  if (doc) {
    doc->RemoveFrame(this);
    m_pDocument = nullptr;
  }
  // Detach every view first, then end them, then tell the document once:
  // it may close itself (and other documents) when its last view went.
  std::vector<CView*> views;
  views.swap(m_views);
  m_pActiveView = nullptr;
  bool hadViewsOfDoc = false;
  for (CView* view : views) {
    view->m_pFrame = nullptr;
    if (CDocument* owner = view->m_pDocument) {
      hadViewsOfDoc |= owner == doc;
      // DetachView is silent where RemoveView notifies, which leaves the single notification to
      // the end.
      if (owner != doc) owner->RemoveView(view);  // should not happen: one document per frame
      else owner->DetachView(view);
    }
  }
  for (CView* view : views) view->PostNcDestroy();
  // This call may delete the document, so doc must not be used after it.
  if (doc && hadViewsOfDoc && !doc->IsClosing()) doc->OnChangedViewList();
  else if (doc && !doc->IsClosing()) doc->UpdateFrameCounts();
  // By default this deletes the frame, so it has to stay the last statement.
  PostNcDestroy();
}

void CFrameWnd::CloseForFailedView(const std::string& message) {
  if (m_bDestroying) return;
  Ui().MessageBox(GetAppTitle(), MB_OK | MB_ICONERROR, message);
  CDocument* doc = m_pDocument;
  if (!doc) {
    DestroyWindow();
    return;
  }
  // With m_bAutoDelete off, the default OnChangedViewList does not close the document when its
  // last view goes. The token guards the restore in case the document was deleted some other way.
  const auto alive = doc->GetLifetimeToken();
  const bool autoDelete = doc->m_bAutoDelete;
  doc->m_bAutoDelete = false;
  DestroyWindow();
  if (!alive.expired()) doc->m_bAutoDelete = autoDelete;
}

void CFrameWnd::NotifyMoved(int x, int y) {
  if (m_pActiveView) m_pActiveView->OnFrameMoved(x, y);
}

void CFrameWnd::NotifyMenuSelect(unsigned id) {
  if (m_pActiveView) m_pActiveView->OnMenuSelect(id);
}

void CFrameWnd::NotifyMenuClosed() {
  if (m_pActiveView) m_pActiveView->OnMenuClosed();
}

void CFrameWnd::NotifyActivated() {
  if (m_pActiveView) m_pActiveView->OnFrameActivated();
}

void CFrameWnd::NotifyClosing() {
  if (m_pActiveView) m_pActiveView->OnFrameClosing();
}
