#include "netviews/ui/FsmView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QWindow>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QPainter>
#include <QPointer>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTimer>
#include <QWheelEvent>

#include "grammar/FsmDoc.h"
#include "grammar/HieraDocument.h"
#include "platform/docview/CommandIds.h"
#include "platform/qt/QtView.h"
#include "render3d/D3DFsm.h"
#include "render3d/ui/GLAppContext.h"
#include "util/Messages.h"
#include "util/ViewGrid.h"

// ---------------------------------------------------------------- 3D face

CFsmGLFace::CFsmGLFace(CFsmView& view, QWidget* parent) : CGLViewWidget(parent), m_view(view) {
  setObjectName(QStringLiteral("Direct3D Window"));
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  SetLostFrameHook([this] { m_view.OnSceneLost(); });
}

void CFsmGLFace::resizeEvent(QResizeEvent* event) {
  CGLViewWidget::resizeEvent(event);
  m_view.OnSceneResized(width(), height());
}

bool CFsmGLFace::event(QEvent* event) {
  // The pointer works on the scene as this window shows it.
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove: m_view.ShowScene(); break;
    default: break;
  }
  return CGLViewWidget::event(event);
}

void CFsmGLFace::mousePressEvent(QMouseEvent* event) { m_view.OnSceneMousePress(event); }
void CFsmGLFace::mouseMoveEvent(QMouseEvent* event) { m_view.OnSceneMouseMove(event); }
void CFsmGLFace::mouseReleaseEvent(QMouseEvent* event) { m_view.OnSceneMouseRelease(event); }
void CFsmGLFace::mouseDoubleClickEvent(QMouseEvent* event) { m_view.OnSceneDoubleClick(event); }
void CFsmGLFace::wheelEvent(QWheelEvent* event) { m_view.OnSceneWheel(event); }

void CFsmGLFace::enterEvent(QEnterEvent* event) {
  CGLViewWidget::enterEvent(event);
  // A tool tip that stood under the pointer took its moves; when it goes,
  // what the pointer is on is told again, so that the status names what a
  // click there picks.
  if (QGuiApplication::mouseButtons() != Qt::NoButton) return;
  QMouseEvent move(QEvent::MouseMove, event->position(), event->globalPosition(), Qt::NoButton, Qt::NoButton,
                   event->modifiers());
  m_view.ShowScene();
  m_view.OnSceneMouseMove(&move);
}

void CFsmGLFace::showEvent(QShowEvent* event) {
  CGLViewWidget::showEvent(event);
  // After the show has settled (the frame's layout, the framebuffer).
  QTimer::singleShot(0, this, [this] { m_view.OnSceneShown(); });
}

void CFsmGLFace::paintGL() {
  CGLViewWidget::paintGL();
  // The view paints from its timer; a paint only asks for full clears.
  if (CD3DAppContext* context = m_view.OwnContext()) {
    context->m_bClearsOn = true;
    context->m_bFullUpdate = true;
  }
}

// ---------------------------------------------------------------- view

CFsmView::CFsmView(QWidget* parent) : QStackedWidget(parent) {
  setObjectName(QStringLiteral("FsmView"));
  setWindowTitle(QStringLiteral("Direct3D Window"));
  if (OpenGLAvailable()) {
    m_pGLFace = new CFsmGLFace(*this, this);
    addWidget(m_pGLFace);
  } else {
    // Without OpenGL (an offscreen display) a GL widget in the window breaks
    // its painting: the face stays outside the window, a blank one stands in.
    m_pDetachedGLFace.reset(new CFsmGLFace(*this, nullptr));
    m_pGLFace = m_pDetachedGLFace.get();
    m_pBlankFace = new QWidget(this);
    addWidget(m_pBlankFace);
  }
  AddCommand(ID_FILE_PRINT, [this] { OnFilePrint(false); });
  AddCommand(kPrintDirect, [this] { OnFilePrint(true); });
  AddCommand(kPrintPreview, [this] { OnFilePrintPreview(); });
}

CFsmView::~CFsmView() {
  m_bEnding = true;
  KillTimer(kAnimationTimer);
  // The frame may have taken the view from its document already: the
  // context itself names the scene that refers to it.
  if (m_pContext && m_pContext->m_pAttachedScene) m_pContext->m_pAttachedScene->ForgetContext(m_pContext.get());
  m_pContext.reset();
  m_pDetachedGLFace.reset();
}

int CFsmView::AddListFace(QWidget* list) { return addWidget(list); }

void CFsmView::ShowListFace(bool list) {
  QWidget* face = nullptr;
  if (list)
    for (int i = 0; i < count() && !face; ++i)
      if (widget(i) != m_pGLFace && widget(i) != m_pBlankFace) face = widget(i);
  if (list && !face) return;
  m_bListMode = list ? 1 : 0;
  setCurrentWidget(list ? face : m_pBlankFace ? m_pBlankFace : m_pGLFace);
}

bool CFsmView::OpenGLAvailable() {
  static const bool available = [] {
    QOpenGLContext probe;
    return probe.create();
  }();
  return available;
}

bool CFsmView::Create3D() {
  CD3DFsm* scene = GetScene();
  if (!scene || !OpenGLAvailable()) return false;
  if (!m_pContext) {
    // The face must be shown (its frame too, which the framework shows only
    // after the first update) for its GL context to exist.
    setCurrentWidget(m_pGLFace);
    std::vector<QWidget*> hidden;
    for (QWidget* w = m_pGLFace; w; w = w->parentWidget())
      if (w->isHidden()) hidden.push_back(w);
    for (auto it = hidden.rbegin(); it != hidden.rend(); ++it) (*it)->show();
    QElapsedTimer waited;
    waited.start();
    while (!m_pGLFace->isValid() && m_pGLFace->isVisible() && waited.elapsed() < 3000)
      QApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
    if (!m_pGLFace->isValid()) return false;
    m_pContext = D3DAppCreateFromHWND(*m_pGLFace);
    if (!m_pContext) return false;
  }
  if (!scene->ShowIn(m_pContext.get())) return false;
  scene->InitView();
  // The picture fills the window (the back buffer may be larger).
  if (IRenderDevice* device = m_pContext->Device(); device && m_pContext->m_nWindowWidth > 0)
    device->SetViewport(m_pContext->m_nWindowWidth, m_pContext->m_nWindowHeight);
  return true;
}

bool CFsmView::DrawScene() {
  CD3DFsm* scene = GetScene();
  if (!scene || !scene->m_pContext || scene->m_pContext != m_pContext.get()) return false;
  if (!m_pGLFace->isVisible()) {
    // Drawn when the face shows again; until then its picture is stale.
    m_bFrameOwed = true;
    return false;
  }
  m_bFrameOwed = false;
  NoteFrameMotion(*m_pContext);
  const bool ok = scene->RenderAt(SceneClock());
  m_pGLFace->MarkDrawn();
  return ok;
}

void CFsmView::ShowSceneHere(CD3DFsm& scene) {
  if (m_pContext && !m_bEnding) scene.ShowIn(m_pContext.get());
}

bool CFsmView::PictureSeen() const {
  if (!m_pGLFace->isVisible()) return false;
  const QWidget* top = m_pGLFace->window();
  if (top->isMinimized()) return false;
  if (const QWindow* window = top->windowHandle(); window && !window->isExposed()) return false;
  // A frame of the MDI area whose windows above it (a maximised one
  // among them) cover it whole.
  for (const QWidget* w = m_pGLFace; w; w = w->parentWidget()) {
    const auto* sub = qobject_cast<const QMdiSubWindow*>(w);
    if (!sub || !sub->mdiArea()) continue;
    if (sub->isMinimized()) return false;
    const QList<QMdiSubWindow*> order = sub->mdiArea()->subWindowList(QMdiArea::StackingOrder);
    const QRect mine = m_pGLFace->rect().translated(m_pGLFace->mapTo(sub->mdiArea()->viewport(), QPoint(0, 0)));
    for (qsizetype i = order.indexOf(const_cast<QMdiSubWindow*>(sub)) + 1; i > 0 && i < order.size(); ++i)
      if (order[i]->isVisible() && !order[i]->isMinimized() && order[i]->geometry().contains(mine)) return false;
  }
  return true;
}

void CFsmView::RedrawWindowNow() {
  Redraw();
  PaintNow();
}

void CFsmView::PaintNow() {
  // While the frame is moved or resized the windows around it are still
  // being placed: a paint now would reach the screen half-placed (the old
  // picture kept, what the frame gave up never repainted).  The paint then
  // follows from the event loop.
  if (m_nPlacing > 0) update();
  else repaint();
}

void CFsmView::PostCommand(unsigned id) {
  QPointer<QStackedWidget> self(this);
  QTimer::singleShot(0, this, [self, this, id] {
    if (self && !m_bEnding) OnCmdMsg(id, nullptr);
  });
}

void CFsmView::OnSceneWheel(QWheelEvent* event) {
  const int delta = event->angleDelta().y();
  OnWheel(delta, event->modifiers() & Qt::ShiftModifier, event->buttons() & Qt::MiddleButton);
  event->accept();
}

void CFsmView::OnSceneResized(int width, int height) {
  if (m_bEnding || !m_pContext || width <= 0 || height <= 0) return;
  ++m_nPlacing;
  ResizeDevice(0, width, height);
  --m_nPlacing;
}

void CFsmView::OnSceneLost() {
  if (m_bEnding || m_bListMode) return;
  if (m_pContext) m_pContext->m_bFullUpdate = true;
  Redraw();
}

void CFsmView::OnSceneShown() {
  if (!m_bFrameOwed || m_bEnding || m_bListMode || !m_pGLFace->isVisible()) return;
  OnSceneLost();
}

void CFsmView::OnFrameMoved(int, int) {
  const QPoint origin = m_pGLFace->mapToGlobal(QPoint(0, 0));
  ++m_nPlacing;
  OnViewMoved(origin.x(), origin.y());
  --m_nPlacing;
}

bool CFsmView::PrintPicture(QPrinter& printer) {
  const QImage picture = m_pGLFace->grabFramebuffer();
  if (picture.isNull()) return false;
  QPainter painter;
  if (!painter.begin(&printer)) return false;
  const QRect page = painter.viewport();
  const QSize size = picture.size().scaled(page.size(), Qt::KeepAspectRatio);
  painter.drawImage(QRect(QPoint(page.x() + (page.width() - size.width()) / 2, page.y()), size), picture);
  return painter.end();
}

void CFsmView::OnFilePrint(bool direct) {
  QPrinter printer;
  if (!direct) {
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() != QDialog::Accepted) return;
  }
  if (!PrintPicture(printer)) PrMessageBox("Print", MB_OK | MB_ICONWARNING, "The picture could not be printed.");
}

void CFsmView::OnFilePrintPreview() {
  QPrinter printer;
  QPrintPreviewDialog preview(&printer, this);
  connect(&preview, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* p) { PrintPicture(*p); });
  preview.exec();
}

void CFsmView::ShowWindow(bool show) {
  CView::ShowWindow(show);
  setVisible(show);
}

void CFsmView::Invalidate() { update(); }

void CFsmView::UpdateWindow() {
  // The 3D face's paint is a frame of the scene as it stands now.
  if (!m_bListMode && m_pContext) Redraw();
  PaintNow();
}

void CFsmView::SetFocus() { (m_bListMode ? currentWidget() : static_cast<QWidget*>(m_pGLFace))->setFocus(); }

void CFsmView::PostNcDestroy() {
  m_bEnding = true;
  hide();
  deleteLater();
}

namespace {

// The frame border around a view's widget: its offset in its MDI window.
QPoint FrameOffset(CView* view) {
  if (QWidget* widget = QtViewWidget(view))
    for (QWidget* w = widget->parentWidget(); w; w = w->parentWidget())
      if (auto* sub = qobject_cast<QMdiSubWindow*>(w)) return widget->mapTo(sub, QPoint(0, 0));
  return {};
}

}  // namespace

void CFsmView::TileNetworkViewList(const ViewList& list, bool lastFirst) {
  LayoutRect region;
  theApp.ArrangeWindows(this, &region);
  if (region.right <= region.left || region.bottom <= region.top) return;
  const int n = list.m_nCount + 1;
  const auto* arranged = dynamic_cast<const CArrangedView*>(this);
  const std::vector<LayoutRect> cells =
      arranged ? theApp.TileKind(arranged->GetArrangeKind(), n, region) : PlaceViewGrid(n, region);
  CArrangementWindows* windows = theApp.m_pArrangementWindows;
  for (int k = 0; k < n; ++k) {
    const int d = lastFirst ? n - 1 - k : k;
    CView* view = d < list.m_nCount ? list.GetAt(d) : this;
    const LayoutRect& cell = cells[static_cast<size_t>(d)];
    const QPoint border = FrameOffset(view);
    if (auto* doc = dynamic_cast<CHieraDocument*>(view->GetDocument()))
      doc->SetCellSize(cell.right - cell.left - 2 * border.x(), cell.bottom - cell.top - border.y() - border.x());
    if (windows) windows->MoveFrame(view, cell.left, cell.top, cell.right - cell.left, cell.bottom - cell.top);
  }
}
