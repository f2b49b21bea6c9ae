// The window arrangement's frame operations on the main frame's MDI
// subwindows.  Sizes are those of the MDI client's viewport.
#pragma once

#include <QPointer>

#include "shell/app/WindowArrangement.h"

class QMainWindow;
class QMdiArea;
class QMdiSubWindow;

class CMdiArrangementWindows : public CArrangementWindows {
 public:
  CMdiArrangementWindows(QMainWindow* main, QMdiArea* client);

  bool GetClientSize(int32_t& width, int32_t& height) override;
  void MoveFrame(CView* view, int32_t x, int32_t y, int32_t width, int32_t height) override;
  void RaiseFrame(CView* view) override;
  void RepaintFrame(CView* view) override;
  void RepaintMainWindow() override;

  // The subwindow that shows `view`, or null.
  static QMdiSubWindow* FrameOf(CView* view);

 private:
  QPointer<QMainWindow> m_pMain;
  QPointer<QMdiArea> m_pClient;
};

// Window > Cascade on the client's shown frames: piled as CascadeFrames
// places them, a title bar's height apart, the active frame on top and
// still active.
void CascadeSubWindows(QMdiArea* client);
