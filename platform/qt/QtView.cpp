/*
 * Ties a view's showing, hiding and deferred failure to Qt's widgets and event loop.
 */
#include "platform/qt/QtView.h"

#include <QCoreApplication>
#include <QTimer>

#include "platform/qt/QtFaceView.h"

CQtView::CQtView(QWidget* parent) : QWidget(parent) { setFocusPolicy(Qt::StrongFocus); }

void CQtView::ShowWindow(bool show) {
  CView::ShowWindow(show);
  setVisible(show);
}

void CQtView::PostNcDestroy() {
  // deleteLater keeps the object valid until control returns to the event loop, so callers up the
  // stack can finish.
  hide();
  deleteLater();
}

QWidget* QtViewWidget(CView* view) {
  if (!view) return nullptr;
  if (auto* widget = dynamic_cast<QWidget*>(view)) return widget;
  if (auto* faced = dynamic_cast<CQtFaceView*>(view)) return faced->Widget();
  return nullptr;
}

// The weak token is tested before the raw pointer is used.
void FailViewLater(CView& view, const std::string& message) {
  std::weak_ptr<const void> alive = view.GetLifetimeToken();
  CView* target = &view;
  QTimer::singleShot(0, QCoreApplication::instance(), [alive, target, message] {
    if (!alive.expired()) target->FailView(message);
  });
}
