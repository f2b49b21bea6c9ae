#include "platform/docview/View.h"

#include "platform/docview/Document.h"
#include "platform/docview/FrameWnd.h"

SX_IMPLEMENT_DYNAMIC(CView, CCmdTarget, 0xFFFF)

CView::~CView() {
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
