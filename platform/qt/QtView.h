// The view base of every window that shows a document: a QWidget that is
// also a framework view.  Its frame reports moves, menu hovering, the end of
// a menu, activation and closing to it through the hooks below.
//
// Ownership: the view's widget belongs to its frame (a child widget); when
// the framework ends the view it is hidden and deleted by Qt.
#pragma once

#include <QWidget>

#include "platform/docview/View.h"

class QMenu;

class CQtView : public QWidget, public CView {
  Q_OBJECT
 public:
  explicit CQtView(QWidget* parent = nullptr);

  // Frame hooks.
  // The frame moved to (x, y) in the main window's client coordinates.
  virtual void OnFrameMoved(int x, int y) { (void)x; (void)y; }
  // The pointer rests on menu item `id` (0 for a submenu or separator).
  virtual void OnMenuSelect(unsigned id, QMenu* menu) { (void)id; (void)menu; }
  // A menu of the main window closed.
  virtual void OnMenuClosed() {}
  // The frame became the active one (before the framework's activation).
  virtual void OnFrameActivated() {}
  // The frame is about to close (after the close was allowed).
  virtual void OnFrameClosing() {}

  // Window hooks of the framework.
  void ShowWindow(bool show) override;
  void Invalidate() override { update(); }
  void UpdateWindow() override { repaint(); }
  void SetFocus() override { setFocus(Qt::OtherFocusReason); }
  void PostNcDestroy() override;
};
