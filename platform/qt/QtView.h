// The view base of every window that is itself its view's widget: a
// QWidget that is also a framework view.  Its frame reports moves, menu
// hovering, the end of a menu, activation and closing to it through the
// hooks of CView (View.h); views whose widget is something else (a GL
// widget, a list, several faces) derive from CQtFaceView (QtFaceView.h) or
// are any QWidget subclass that is also a CView.
//
// Ownership: the view's widget belongs to its frame (a child widget); when
// the framework ends the view it is hidden and deleted by Qt.
#pragma once

#include <QWidget>
#include <string>

#include "platform/docview/View.h"

class QMenu;

class CQtView : public QWidget, public CView {
  Q_OBJECT
 public:
  explicit CQtView(QWidget* parent = nullptr);

  // Menu hovering with the menu the item is in (null for a context menu).
  // Override this form; the frame calls it for the main window's menus,
  // the headless form (CView::OnMenuSelect) for context menus comes here
  // too.
  virtual void OnMenuSelect(unsigned id, QMenu* menu) { (void)id; (void)menu; }
  void OnMenuSelect(unsigned id) override { OnMenuSelect(id, nullptr); }

  // Window hooks of the framework.
  void ShowWindow(bool show) override;
  void Invalidate() override { update(); }
  void UpdateWindow() override { repaint(); }
  void SetFocus() override { setFocus(Qt::OtherFocusReason); }
  void PostNcDestroy() override;
};

// The widget that shows `view` in its frame: the view itself when it is a
// QWidget, the host of a CQtFaceView, else null.
QWidget* QtViewWidget(CView* view);

// CView::FailView from the event loop, once the current call (a GL
// widget's initialisation, a paint) has returned; nothing when the view is
// gone by then.
void FailViewLater(CView& view, const std::string& message);
