/*
 * Keeps a view and its stacked host widget ending together, whichever goes first. The host's
 * destroyed signal deletes the view, the view's destructor deletes the host, and PostNcDestroy
 * ends both, leaving the host to the event loop. m_bEnding and the cut connection keep one path
 * from setting off another. In between, calls go to the current face, after a test of m_host,
 * which turns null with the host.
 */
#include "platform/qt/QtFaceView.h"

#include <QAbstractScrollArea>
#include <QApplication>

CQtFaceView::CQtFaceView() : m_host(new QStackedWidget) {
  m_host->setFocusPolicy(Qt::StrongFocus);
  // Qt deleting the host (its window went without the framework) ends the
  // view too.
  m_hostGone = QObject::connect(m_host, &QObject::destroyed, m_host, [this] {
    if (m_bEnding) return;
    m_bEnding = true;
    delete this;
  });
}

CQtFaceView::~CQtFaceView() {
  QObject::disconnect(m_hostGone);
  // While the host is being destroyed it is no QStackedWidget any more: the
  // guard is not read then.
  if (!m_bEnding && m_host) {
    m_bEnding = true;
    delete m_host.data();
  }
}

int CQtFaceView::AddFace(QWidget* face) {
  if (!m_host || !face) return -1;
  return m_host->addWidget(face);
}

int CQtFaceView::FaceCount() const { return m_host ? m_host->count() : 0; }

QWidget* CQtFaceView::Face(int index) const { return m_host ? m_host->widget(index) : nullptr; }

bool CQtFaceView::ShowFace(int index) {
  if (!m_host || index < 0 || index >= m_host->count()) return false;
  // The first face added becomes current by itself, so showing it ends here without OnFaceShown.
  if (m_host->currentIndex() == index) return true;
  // Read before the switch: hiding the old face makes Qt take the focus from it.
  const bool hadFocus = m_host->isAncestorOf(QApplication::focusWidget()) || m_host->hasFocus();
  m_host->setCurrentIndex(index);
  if (hadFocus) m_host->currentWidget()->setFocus(Qt::OtherFocusReason);
  OnFaceShown(index);
  return true;
}

int CQtFaceView::CurrentFace() const { return m_host ? m_host->currentIndex() : -1; }

void CQtFaceView::ShowWindow(bool show) {
  CView::ShowWindow(show);
  if (m_host) m_host->setVisible(show);
}

void CQtFaceView::Invalidate() {
  if (!m_host) return;
  if (QWidget* face = m_host->currentWidget()) {
    face->update();
    // A scroll area paints its content on its viewport, which an update of the area itself does
    // not cover.
    if (auto* area = qobject_cast<QAbstractScrollArea*>(face)) area->viewport()->update();
  }
}

void CQtFaceView::UpdateWindow() {
  if (!m_host) return;
  if (QWidget* face = m_host->currentWidget()) {
    face->repaint();
    if (auto* area = qobject_cast<QAbstractScrollArea*>(face)) area->viewport()->repaint();
  }
}

void CQtFaceView::SetFocus() {
  if (!m_host) return;
  if (QWidget* face = m_host->currentWidget()) face->setFocus(Qt::OtherFocusReason);
  else m_host->setFocus(Qt::OtherFocusReason);
}

void CQtFaceView::PostNcDestroy() {
  m_bEnding = true;
  QObject::disconnect(m_hostGone);
  if (m_host) {
    m_host->hide();
    m_host->deleteLater();
    m_host = nullptr;
  }
  delete this;
}
