// The window arrangement's frame operations on the main frame's MDI
// subwindows.  Sizes are those of the MDI client's viewport.
#pragma once

#include <QPointer>
#include <QRect>
#include <QSize>
#include <vector>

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

  // How the shown frames the arrangement placed stand now: none placed,
  // one moved or sized since (by hand), all where they were placed at the
  // client's present size, or all where they were placed at another size.
  enum class Placed { none, byHand, atThisSize, atAnotherSize };
  Placed PlacedFrames() const;

 private:
  struct Placement {
    QPointer<QMdiSubWindow> frame;
    QRect rect;
    QSize client;
  };
  QPointer<QMainWindow> m_pMain;
  QPointer<QMdiArea> m_pClient;
  std::vector<Placement> m_placed;
};

// Window > Cascade on the client's shown frames: piled as CascadeFrames
// places them, a title bar's height apart, the active frame on top and
// still active.
void CascadeSubWindows(QMdiArea* client);
