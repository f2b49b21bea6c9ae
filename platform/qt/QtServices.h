// The Qt realisations of the framework's run-time services: timers on the
// event loop, the wait cursor and the modal-state query, and context menus
// as QMenu.  The main frame (QtMdiFrame.h) holds one CQtServices for its
// life; it installs them all on construction and restores the previous
// ones when it goes.
#pragma once

#include <QObject>
#include <memory>
#include <unordered_map>

#include "platform/docview/ContextMenu.h"
#include "platform/docview/Timer.h"
#include "platform/docview/UiState.h"

class QMenu;
class QTimer;

// Each armed CTimer gets a QTimer (a precise one below 100 ms, so that
// 20 ms animations keep their pace).
class CQtTimerBackend : public CTimerBackend {
 public:
  ~CQtTimerBackend() override;
  void Arm(CTimer& timer, int ms, bool singleShot) override;
  void Disarm(CTimer& timer) override;
  size_t ArmedCount() const;

 private:
  std::unordered_map<CTimer*, std::unique_ptr<QTimer>> m_timers;
};

// The wait cursor as the application's override cursor; modal while a
// modal window or a popup is active.
class CQtUiStateBackend : public CUiStateBackend {
 public:
  ~CQtUiStateBackend() override;
  void ShowWaitCursor(bool on) override;
  bool IsModalActive() const override;

 private:
  bool m_bShown = false;
};

// Context menus as a QMenu over the view's widget (object name
// "Menu<id>", each action carrying its command id as data), run with
// exec() at the point.
class CQtMenuRunner : public CMenuRunner {
 public:
  unsigned Run(CView& view, const CContextMenu& menu, const std::vector<bool>& states,
               const std::vector<bool>& checks, int x, int y, const Hooks& hooks) override;
  void PointerPosition(int& x, int& y) const override;
};

class CQtServices {
 public:
  CQtServices();
  ~CQtServices();
  CQtServices(const CQtServices&) = delete;
  CQtServices& operator=(const CQtServices&) = delete;

  CQtTimerBackend& Timers() { return m_timers; }

 private:
  CQtTimerBackend m_timers;
  CQtUiStateBackend m_uiState;
  CQtMenuRunner m_menus;
  CTimerBackend* m_pPreviousTimers;
  CUiStateBackend* m_pPreviousUiState;
  CMenuRunner* m_pPreviousMenus;
};
