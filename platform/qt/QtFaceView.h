// A view shown through widgets of its own rather than being one: its frame
// holds the view's host widget, a stack of faces (any widgets: a plain
// widget, a QOpenGLWidget, a list or other scroll area), one of which shows
// at a time.  Switching faces (a network's list and its 3D scene) keeps the
// frame, the view and the document as they are.  The frame reaches the
// view through CView's frame hooks whatever its faces are.
//
// Ownership: the view belongs to its frame (FrameWnd.h); the host widget
// and the faces added to it belong to the host, which the frame's window
// holds.  When the framework ends the view the host is hidden and deleted
// by Qt; when Qt deletes the host first (its window went), the view is
// deleted with it.
#pragma once

#include <QPointer>
#include <QStackedWidget>

#include "platform/docview/View.h"

class CQtFaceView : public CView {
 public:
  CQtFaceView();
  ~CQtFaceView() override;

  // The widget the frame shows (never null while the view lives).
  QStackedWidget* Widget() const { return m_host; }

  // Adds a face (the host takes it) and returns its index; the first face
  // added shows first.
  int AddFace(QWidget* face);
  int FaceCount() const;
  QWidget* Face(int index) const;
  // Shows face `index`; false when there is none.  OnFaceShown follows
  // when the face changed.
  bool ShowFace(int index);
  int CurrentFace() const;

  // Window hooks of the framework (on the host and the current face).
  void ShowWindow(bool show) override;
  void Invalidate() override;
  void UpdateWindow() override;
  void SetFocus() override;
  void PostNcDestroy() override;

 protected:
  virtual void OnFaceShown(int index) { (void)index; }

 private:
  QPointer<QStackedWidget> m_host;
  QMetaObject::Connection m_hostGone;
  bool m_bEnding = false;
};
