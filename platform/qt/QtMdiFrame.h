// The frames over Qt's MDI widgets: the main window (QMainWindow around a
// QMdiArea) and the child frames (QMdiSubWindow), both framework frames.
//
// The main frame routes commands (active view, its document, its frame, the
// main frame, the application, the document manager), keeps its actions'
// states current, reports menu hovering and activation to the active view,
// and closes every document before it closes.  Child frames hold their
// view's widget (QtViewWidget) and report moves, activation and closing to
// their active view through CView's frame hooks; a veto and the view see a
// close first.
//
// The main frame also holds the Qt services (QtServices.h: timers, wait
// cursor, modal state, context menus) for its life, and its router is the
// current one that context menus route through.
//
// Ownership: the main frame belongs to whoever made it; child frames are
// made by the templates and deleted by Qt after the framework ended them.
#pragma once

#include <QMainWindow>
#include <QMdiSubWindow>
#include <QPointer>
#include <memory>

#include "platform/docview/CommandRouter.h"
#include "platform/docview/FrameWnd.h"

class QMdiArea;
class QMenu;
class QTimer;
class CQtCommandActions;
class CQtServices;
class CQtMdiChildFrame;
class CQtView;

class CQtMdiFrame : public QMainWindow, public CFrameWnd {
  Q_OBJECT
 public:
  // `client` becomes the central widget (owned by the frame).
  explicit CQtMdiFrame(QMdiArea* client, QWidget* parent = nullptr);
  ~CQtMdiFrame() override;

  QMdiArea* MdiClient() const { return m_pMdiClient; }
  CCommandRouter& Router() { return m_router; }
  CQtCommandActions& Commands() { return *m_pCommands; }
  CQtServices& Services() { return *m_pServices; }

  // Puts a child frame into the client area.
  void AddChildFrame(CQtMdiChildFrame* frame);
  // The active child frame, or null.
  CQtMdiChildFrame* ActiveChildFrame() const;
  std::vector<CQtMdiChildFrame*> ChildFrames() const;

  // Menus of this frame: states before they show, hovering and closing
  // reported to the active view.
  void WatchMenu(QMenu* menu);

  // CFrameWnd.
  CFrameWnd* GetActiveFrame() override;
  void OnUpdateFrameTitle() override;
  void SetWindowText(const std::string& text) override;
  void ShowWindow(bool show) override;
  void ActivateFrame() override;
  void RedrawWindow() override { update(); }

 protected:
  // Asks to save the modified documents, closes them all, then closes.
  void closeEvent(QCloseEvent* event) override;
  void PostNcDestroy() override {}

 private:
  void OnSubWindowActivated(QMdiSubWindow* window);
  CQtView* ActiveQtView() const;

  std::unique_ptr<CQtServices> m_pServices;
  QMdiArea* m_pMdiClient;
  CCommandRouter m_router;
  CQtCommandActions* m_pCommands;
  QTimer* m_pIdleUpdate;
  QPointer<QMdiSubWindow> m_pLastActive;
};

// Where the frame that shows `view` puts its content: the left border, and
// the title bar with the top border.  A frame's usual offset (4, 30) while
// the view is in no frame yet.
QPoint FrameContentOffset(const QWidget* view);

class CQtMdiChildFrame : public QMdiSubWindow, public CFrameWnd {
  Q_OBJECT
 public:
  explicit CQtMdiChildFrame(QWidget* parent = nullptr);

  // The active view when it is a Qt view.
  CQtView* ActiveQtView() const;

  // Whether the frame may close before the framework asks the document;
  // default yes.
  virtual bool AllowClose() { return true; }
  // Called by the main frame when this frame became active.
  void OnActivated();

  // CFrameWnd.
  void OnUpdateFrameTitle() override;
  void SetWindowText(const std::string& text) override;
  void ShowWindow(bool show) override;
  void ActivateFrame() override;
  void BringToTop() override { raise(); }
  void RedrawWindow() override;
  void FlashWindow(int count, int ms) override;
  // The title as the title bar last showed it cut; empty while it fits.
  const QString& ShownTitle() const { return m_strShownTitle; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  // The title bar's label cut so that what tells the window apart stays
  // (ElideFrameTitle).
  void paintEvent(QPaintEvent* event) override;
  void PostNcDestroy() override;

 private:
  // Makes the frame's views its widgets.
  void AdoptViews();
  bool m_bClosing = false;
  QString m_strShownTitle;
};
