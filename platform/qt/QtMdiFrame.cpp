#include "platform/qt/QtMdiFrame.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMouseEvent>
#include <QMdiArea>
#include <QMenu>
#include <QMoveEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionTitleBar>
#include <QTimer>

#include "platform/docview/DocManager.h"
#include "platform/qt/FrameTitle.h"
#include "platform/qt/QtCommands.h"
#include "platform/qt/QtServices.h"
#include "platform/qt/QtView.h"
#include "platform/qt/QtText.h"

// --- Main frame ---

CQtMdiFrame::CQtMdiFrame(QMdiArea* client, QWidget* parent)
    : QMainWindow(parent),
      m_pServices(std::make_unique<CQtServices>()),
      m_pMdiClient(client),
      m_pCommands(new CQtCommandActions(m_router, this)),
      m_pIdleUpdate(new QTimer(this)) {
  m_router.SetMainFrame(this);
  CCommandRouter::SetCurrent(&m_router);
  setCentralWidget(m_pMdiClient);
  connect(m_pMdiClient, &QMdiArea::subWindowActivated, this, &CQtMdiFrame::OnSubWindowActivated);
  // Toolbar buttons follow the command states while the program idles.
  connect(m_pIdleUpdate, &QTimer::timeout, this, [this] { m_pCommands->UpdateAll(); });
  m_pIdleUpdate->start(250);
}

CQtMdiFrame::~CQtMdiFrame() {
  // Child frames still open go with the Qt base, after this part of the
  // frame: they must not reach it through the activation signal.
  disconnect(m_pMdiClient, nullptr, this, nullptr);
  for (CQtMdiChildFrame* frame : ChildFrames()) disconnect(frame, nullptr, this, nullptr);
  m_pIdleUpdate->stop();
  m_router.SetMainFrame(nullptr);
  if (CCommandRouter::Current() == &m_router) CCommandRouter::SetCurrent(nullptr);
}

QPoint FrameContentOffset(const QWidget* view) {
  for (const QWidget* w = view ? view->parentWidget() : nullptr; w; w = w->parentWidget())
    if (const auto* frame = qobject_cast<const QMdiSubWindow*>(w)) {
      const QPoint offset = view->mapTo(frame, QPoint(0, 0));
      if (offset.y() > 0) return offset;
      break;
    }
  return {4, 30};
}

void CQtMdiFrame::AddChildFrame(CQtMdiChildFrame* frame) {
  m_pMdiClient->addSubWindow(frame);
  // The main title follows the active frame's title whenever it changes
  // (a save or an edit gives or takes its mark).
  connect(frame, &QWidget::windowTitleChanged, this, [this, frame] {
    if (ActiveChildFrame() == frame) OnUpdateFrameTitle();
  });
}

CQtMdiChildFrame* CQtMdiFrame::ActiveChildFrame() const {
  return dynamic_cast<CQtMdiChildFrame*>(m_pMdiClient->currentSubWindow());
}

std::vector<CQtMdiChildFrame*> CQtMdiFrame::ChildFrames() const {
  std::vector<CQtMdiChildFrame*> frames;
  for (QMdiSubWindow* w : m_pMdiClient->subWindowList())
    if (auto* f = dynamic_cast<CQtMdiChildFrame*>(w)) frames.push_back(f);
  return frames;
}

CQtView* CQtMdiFrame::ActiveQtView() const {
  CQtMdiChildFrame* frame = ActiveChildFrame();
  return frame ? frame->ActiveQtView() : nullptr;
}

void CQtMdiFrame::WatchMenu(QMenu* menu) {
  connect(menu, &QMenu::aboutToShow, this, [this, menu] { m_pCommands->UpdateMenu(menu); });
  connect(menu, &QMenu::hovered, this, [this, menu](QAction* action) {
    CQtMdiChildFrame* frame = ActiveChildFrame();
    if (!frame) return;
    const unsigned id = CQtCommandActions::CommandId(action);
    if (CQtView* view = frame->ActiveQtView()) view->OnMenuSelect(id, menu);
    else frame->NotifyMenuSelect(id);
  });
  connect(menu, &QMenu::aboutToHide, this, [this] {
    if (CQtMdiChildFrame* frame = ActiveChildFrame()) frame->NotifyMenuClosed();
  });
}

CFrameWnd* CQtMdiFrame::GetActiveFrame() {
  CQtMdiChildFrame* frame = ActiveChildFrame();
  return frame ? static_cast<CFrameWnd*>(frame) : this;
}

void CQtMdiFrame::OnUpdateFrameTitle() {
  std::string title = GetAppTitle();
  if (CQtMdiChildFrame* frame = ActiveChildFrame())
    if (const std::string& text = frame->GetWindowText(); !text.empty())
      title += text.rfind(" - ", 0) == 0 ? text : " - " + text;  // a document title starts with its separator
  SetWindowText(title);
}

void CQtMdiFrame::SetWindowText(const std::string& text) {
  CFrameWnd::SetWindowText(text);
  setWindowTitle(TextFromBytes(text));
}

void CQtMdiFrame::ShowWindow(bool show) {
  CFrameWnd::ShowWindow(show);
  setVisible(show);
}

void CQtMdiFrame::ActivateFrame() {
  CFrameWnd::ActivateFrame();
  show();
  raise();
  activateWindow();
}

void CQtMdiFrame::closeEvent(QCloseEvent* event) {
  if (CDocManager* manager = CDocManager::Current()) {
    if (!manager->SaveAllModified()) {
      event->ignore();
      return;
    }
    manager->CloseAllDocuments(false);
  }
  for (CQtMdiChildFrame* frame : ChildFrames()) frame->DestroyWindow();
  event->accept();
}

void CQtMdiFrame::OnSubWindowActivated(QMdiSubWindow* window) {
  if (window && window != m_pLastActive)
    if (auto* frame = dynamic_cast<CQtMdiChildFrame*>(window)) frame->OnActivated();
  m_pLastActive = window;
  OnUpdateFrameTitle();
}

// --- Child frame ---

CQtMdiChildFrame::CQtMdiChildFrame(QWidget* parent) : QMdiSubWindow(parent) {
  // The framework decides when a frame ends.
  setAttribute(Qt::WA_DeleteOnClose, false);
}

CQtView* CQtMdiChildFrame::ActiveQtView() const { return dynamic_cast<CQtView*>(GetActiveView()); }

void CQtMdiChildFrame::AdoptViews() {
  QWidget* widget = QtViewWidget(GetActiveView());
  if (widget && this->widget() != widget) setWidget(widget);
}

void CQtMdiChildFrame::OnActivated() {
  NotifyActivated();
  // A click into a control of the frame (a filter box, an edit) activates
  // the frame with the focus already on that control: it keeps it.
  QWidget* focus = QApplication::focusWidget();
  if (focus && widget() && widget()->isAncestorOf(focus)) return;
  if (CView* view = GetActiveView()) view->OnActivateView(true, view, nullptr);
}

void CQtMdiChildFrame::OnUpdateFrameTitle() {
  AdoptViews();
  CFrameWnd::OnUpdateFrameTitle();
}

void CQtMdiChildFrame::SetWindowText(const std::string& text) {
  CFrameWnd::SetWindowText(text);
  setWindowTitle(TextFromBytes(text));
}

void CQtMdiChildFrame::ShowWindow(bool show) {
  AdoptViews();
  CFrameWnd::ShowWindow(show);
  setVisible(show);
}

void CQtMdiChildFrame::ActivateFrame() {
  AdoptViews();
  CFrameWnd::ActivateFrame();
  show();
  raise();
  if (QMdiArea* area = mdiArea()) area->setActiveSubWindow(this);
}

void CQtMdiChildFrame::RedrawWindow() {
  update();
  if (QWidget* w = widget()) w->update();
}

void CQtMdiChildFrame::FlashWindow(int count, int ms) { QApplication::alert(this, count * ms); }

void CQtMdiChildFrame::closeEvent(QCloseEvent* event) {
  event->ignore();
  if (m_bClosing || IsDestroying()) return;
  if (!AllowClose()) return;
  m_bClosing = true;
  NotifyClosing();
  CFrameWnd::OnClose();  // the document's save question, then the end
  m_bClosing = false;
}

void CQtMdiChildFrame::mousePressEvent(QMouseEvent* event) {
  // The title bar's buttons answer to the part the pointer was last seen
  // over; a press with no move before it (the pointer rested on the close
  // box while a dialog was up) first tells where the pointer is.
  QMouseEvent move(QEvent::MouseMove, event->position(), event->scenePosition(), event->globalPosition(),
                   Qt::NoButton, Qt::NoButton, event->modifiers());
  QMdiSubWindow::mouseMoveEvent(&move);
  QMdiSubWindow::mousePressEvent(event);
}

void CQtMdiChildFrame::paintEvent(QPaintEvent* event) {
  QMdiSubWindow::paintEvent(event);
  m_strShownTitle.clear();
  const QString title = windowTitle();
  if (title.isEmpty() || !parent() || isMaximized() || isMinimized() || (windowFlags() & Qt::FramelessWindowHint))
    return;
  // The title bar as the frame draws it, its label cut our way where the
  // frame would cut it at its end.
  QStyleOptionTitleBar bar;
  bar.initFrom(this);
  bar.subControls = QStyle::SC_TitleBarLabel;
  bar.activeSubControls = QStyle::SC_None;
  bar.titleBarFlags = windowFlags();
  bar.titleBarState = windowState();
  bar.icon = windowIcon();
  const bool active = mdiArea() && mdiArea()->activeSubWindow() == this;
  bar.state.setFlag(QStyle::State_Active, active);
  bar.state &= ~QStyle::State_MouseOver;
  if (active) bar.titleBarState |= QStyle::State_Active;
  bar.palette.setCurrentColorGroup(active ? QPalette::Active : QPalette::Inactive);
  const int border = style()->styleHint(QStyle::SH_TitleBar_NoBorder, &bar, this) ? 0 : 4;
  const int height = style()->pixelMetric(QStyle::PM_TitleBarHeight, &bar, this);
  bar.rect = QRect(border, border, width() - 2 * border, height - border);
  const QFont font = QApplication::font("QMdiSubWindowTitleBar");
  bar.fontMetrics = QFontMetrics(font);
  bar.text = title;
  const QRect label = style()->subControlRect(QStyle::CC_TitleBar, &bar, QStyle::SC_TitleBarLabel, this);
  // Styles draw the label bold, a few pixels in from the label's edges.
  QFont bold = font;
  bold.setBold(true);
  const QFontMetrics metrics(bold);
  const int room = label.width() - 14;
  if (room <= 0 || metrics.horizontalAdvance(title) <= room) return;
  bar.text = ElideFrameTitle(title, room, [&metrics](const QString& t) { return metrics.horizontalAdvance(t); });
  m_strShownTitle = bar.text;
  QPainter painter(this);
  painter.setFont(font);
  painter.setClipRect(label);
  // A phrase's name wider than the room: the style would cut it, so the
  // label is drawn from its start here, clipped at its edge.
  const bool over = metrics.horizontalAdvance(bar.text) > room;
  if (over) bar.text.clear();
  style()->drawComplexControl(QStyle::CC_TitleBar, &bar, &painter, this);
  if (!over) return;
  painter.setFont(bold);
  painter.setPen(bar.palette.color(QPalette::Text));
  painter.drawText(label.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, m_strShownTitle);
}

void CQtMdiChildFrame::moveEvent(QMoveEvent* event) {
  QMdiSubWindow::moveEvent(event);
  NotifyMoved(event->pos().x(), event->pos().y());
}

void CQtMdiChildFrame::PostNcDestroy() {
  hide();
  deleteLater();
}
