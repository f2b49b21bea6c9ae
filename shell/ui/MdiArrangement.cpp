/*
 * Moves, raises and repaints the MDI subwindows that show views, and piles the shown ones in a
 * cascade. Each frame operation first resolves its view to a subwindow and does nothing when there
 * is none. MoveFrame also records the geometry the frame took and the viewport size at that
 * moment; PlacedFrames later compares those records with the present state to tell a resized
 * client from a frame moved since. CascadeSubWindows stands apart and leaves these records
 * untouched.
 */
#include "shell/ui/MdiArrangement.h"

#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStyle>
#include <algorithm>

#include "platform/docview/FrameWnd.h"
#include "platform/docview/View.h"

// Neither widget is owned: both sit in guarded pointers that turn null when the widget is
// destroyed, which the null checks below rely on.
CMdiArrangementWindows::CMdiArrangementWindows(QMainWindow* main, QMdiArea* client) : m_pMain(main), m_pClient(client) {}

QMdiSubWindow* CMdiArrangementWindows::FrameOf(CView* view) {
  if (!view) return nullptr;
  if (auto* frame = dynamic_cast<QMdiSubWindow*>(view->GetParentFrame())) return frame;
  // A view that is a widget inside a subwindow without being its frame's.
  for (auto* widget = dynamic_cast<QWidget*>(view); widget; widget = widget->parentWidget())
    if (auto* frame = qobject_cast<QMdiSubWindow*>(widget)) return frame;
  return nullptr;
}

// An early false leaves both outputs untouched, while an empty viewport fills them in and still
// returns false, so they are usable only after true.
bool CMdiArrangementWindows::GetClientSize(int32_t& width, int32_t& height) {
  if (!m_pMain || !m_pClient || m_pMain->isMinimized()) return false;
  const QSize size = m_pClient->viewport()->size();
  width = size.width();
  height = size.height();
  return width > 0 && height > 0;
}

void CMdiArrangementWindows::MoveFrame(CView* view, int32_t x, int32_t y, int32_t width, int32_t height) {
  QMdiSubWindow* frame = FrameOf(view);
  if (!frame) return;
  // Placed frames are never maximised or minimised.
  if (frame->isMaximized() || frame->isMinimized()) frame->showNormal();
  // Never smaller than a frame can show, never outside the client.
  LayoutRect r{x, y, x + width, y + height};
  if (m_pClient) r = FloorToClient(r, m_pClient->viewport()->width(), m_pClient->viewport()->height());
  frame->setGeometry(r.left, r.top, std::max(0, r.right - r.left), std::max(0, r.bottom - r.top));
  // Where it was placed, and at which client size.
  std::erase_if(m_placed, [frame](const Placement& p) { return !p.frame || p.frame == frame; });
  // The geometry is read back from the frame, not taken from r, because a subwindow's size limits
  // can alter the request and PlacedFrames would then see a move that nobody made.
  m_placed.push_back({frame, frame->geometry(), m_pClient ? m_pClient->viewport()->size() : QSize()});
  // What the frame uncovered is painted again at once.
  if (m_pClient) m_pClient->viewport()->update();
}

CMdiArrangementWindows::Placed CMdiArrangementWindows::PlacedFrames() const {
  if (!m_pClient) return Placed::none;
  const QSize client = m_pClient->viewport()->size();
  Placed placed = Placed::none;
  for (const Placement& p : m_placed) {
    if (!p.frame || !p.frame->isVisible()) continue;
    if (p.frame->geometry() != p.rect) return Placed::byHand;
    // A frame placed at another size outweighs those placed at the present one, in whatever order
    // they come: with records at 800x600 and 1024x700 and a client of 1024x700, the result is
    // atAnotherSize.
    if (p.client != client) placed = Placed::atAnotherSize;
    else if (placed == Placed::none) placed = Placed::atThisSize;
  }
  return placed;
}

void CMdiArrangementWindows::RaiseFrame(CView* view) {
  if (QMdiSubWindow* frame = FrameOf(view)) frame->raise();
}

void CMdiArrangementWindows::RepaintFrame(CView* view) {
  QMdiSubWindow* frame = FrameOf(view);
  if (!frame) return;
  frame->update();
  if (QWidget* inner = frame->widget()) inner->update();
  frame->repaint();
}

void CMdiArrangementWindows::RepaintMainWindow() {
  if (!m_pClient) return;
  m_pClient->viewport()->update();
  m_pClient->viewport()->repaint();
}

void CascadeSubWindows(QMdiArea* client) {
  if (!client) return;
  QMdiSubWindow* active = client->activeSubWindow();
  std::vector<QMdiSubWindow*> frames;
  for (QMdiSubWindow* frame : client->subWindowList(QMdiArea::CreationOrder))
    if (frame->isVisible() && frame != active) frames.push_back(frame);
  // The active frame goes last, so it gets the last place and the last raise() and ends on top of
  // the pile.
  if (active && active->isVisible()) frames.push_back(active);
  if (frames.empty()) return;
  for (QMdiSubWindow* frame : frames)
    if (frame->isMaximized() || frame->isMinimized()) frame->showNormal();
  // A title bar's height: where the frame's content begins.
  QMdiSubWindow* first = frames.front();
  int32_t step = first->widget() ? first->widget()->geometry().top() : 0;
  if (step <= 0) step = first->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, first);
  const QSize size = client->viewport()->size();
  const std::vector<LayoutRect> places =
      CascadeFrames(static_cast<int>(frames.size()), {0, 0, size.width(), size.height()}, step);
  for (size_t i = 0; i < frames.size() && i < places.size(); ++i) {
    const LayoutRect& r = places[i];
    frames[i]->setGeometry(r.left, r.top, r.right - r.left, r.bottom - r.top);
    frames[i]->raise();
  }
  client->viewport()->update();
}
