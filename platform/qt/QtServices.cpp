/*
 * Carries the framework's timers, wait cursor, modal check and context menus over to Qt.
 * CQtServices installs the three backends when made and keeps what each replaced, to restore it at
 * its end. The timer map is keyed by the address of the CTimer, with one QTimer each until Disarm,
 * so a CTimer must not go away while armed. A context menu runs blocking and calls its hooks
 * during that run.
 */
#include "platform/qt/QtServices.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QPointer>
#include <QTimer>

#include "platform/qt/QtView.h"
#include "platform/qt/QtText.h"

// --- Timers ---

CQtTimerBackend::~CQtTimerBackend() {
  // Stop what is still armed so that no CTimer refers to us afterwards.
  std::vector<CTimer*> armed;
  // Listed first, since a Stop that leads to Disarm erases from m_timers and would break a loop
  // over the map.
  for (auto& [timer, qtimer] : m_timers) armed.push_back(timer);
  for (CTimer* timer : armed) timer->Stop();
}

void CQtTimerBackend::Arm(CTimer& timer, int ms, bool singleShot) {
  // Arming again finds the same QTimer and restarts it, so the timeout is connected only once.
  std::unique_ptr<QTimer>& qtimer = m_timers[&timer];
  if (!qtimer) {
    qtimer = std::make_unique<QTimer>();
    CTimer* target = &timer;
    QObject::connect(qtimer.get(), &QTimer::timeout, [target] { target->Fire(); });
  }
  // 99 ms still gets a precise timer; from 100 ms on Qt may shift the timeout by up to 5%, which
  // is 50 ms for 1000.
  qtimer->setTimerType(ms < 100 ? Qt::PreciseTimer : Qt::CoarseTimer);
  qtimer->setSingleShot(singleShot);
  qtimer->start(ms);
}

void CQtTimerBackend::Disarm(CTimer& timer) {
  auto it = m_timers.find(&timer);
  if (it == m_timers.end()) return;
  // The QTimer may be the one whose timeout runs right now: let Qt delete
  // it once that has returned.
  QTimer* qtimer = it->second.release();
  m_timers.erase(it);
  qtimer->stop();
  QObject::disconnect(qtimer, nullptr, nullptr, nullptr);
  qtimer->deleteLater();
}

size_t CQtTimerBackend::ArmedCount() const { return m_timers.size(); }

// --- Wait cursor and modal state ---

CQtUiStateBackend::~CQtUiStateBackend() {
  if (m_bShown) QApplication::restoreOverrideCursor();
}

void CQtUiStateBackend::ShowWaitCursor(bool on) {
  if (on && !m_bShown) {
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    m_bShown = true;
  } else if (on) {
    // Qt stacks override cursors, so a second push would need a second restore; the top one is
    // changed instead.
    QApplication::changeOverrideCursor(QCursor(Qt::WaitCursor));
  } else if (m_bShown) {
    QApplication::restoreOverrideCursor();
    m_bShown = false;
  }
}

bool CQtUiStateBackend::IsModalActive() const {
  return QApplication::activeModalWidget() != nullptr || QApplication::activePopupWidget() != nullptr;
}

// --- Context menus ---

unsigned CQtMenuRunner::Run(CView& view, const CContextMenu& menu, const std::vector<bool>& states,
                            const std::vector<bool>& checks, int x, int y, const Hooks& hooks) {
  QWidget* owner = QtViewWidget(&view);
  QMenu qmenu(owner);
  qmenu.setObjectName(QStringLiteral("Menu%1").arg(menu.MenuId()));
  const auto& items = menu.Items();
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i].IsSeparator()) {
      qmenu.addSeparator();
      continue;
    }
    QAction* action = qmenu.addAction(TextFromBytes(items[i].text));
    action->setData(items[i].id);
    // Both lists are indexed like the items, separators included. An item past the end of states
    // is disabled, one past the end of checks unmarked.
    action->setEnabled(i < states.size() && states[i]);
    if (i < checks.size() && checks[i]) {
      action->setCheckable(true);
      action->setChecked(true);
    }
  }
  QObject::connect(&qmenu, &QMenu::hovered, [&hooks](QAction* action) {
    if (hooks.hover) hooks.hover(action->data().toUInt());
  });
  QObject::connect(&qmenu, &QMenu::aboutToHide, [&hooks] {
    if (hooks.closed) hooks.closed();
  });
  QPoint at(x, y);
  // The size hint counts only once the items are in: a 120 by 80 menu for (500, 300) opens at
  // (440, 260).
  if (menu.IsCentred()) at -= QPoint(qmenu.sizeHint().width() / 2, qmenu.sizeHint().height() / 2);
  QAction* chosen = qmenu.exec(at);
  // Null means the menu closed without a choice, which is returned as 0.
  return chosen ? chosen->data().toUInt() : 0;
}

void CQtMenuRunner::PointerPosition(int& x, int& y) const {
  const QPoint p = QCursor::pos();
  x = p.x();
  y = p.y();
}

// --- All of them ---

CQtServices::CQtServices()
    : m_pPreviousTimers(SetTimerBackend(&m_timers)),
      m_pPreviousUiState(SetUiStateBackend(&m_uiState)),
      m_pPreviousMenus(SetMenuRunner(&m_menus)) {}

CQtServices::~CQtServices() {
  // Put back what was there unless a later installation replaced us.
  if (GetMenuRunner() == &m_menus) SetMenuRunner(m_pPreviousMenus);
  if (GetUiStateBackend() == &m_uiState) SetUiStateBackend(m_pPreviousUiState);
  if (&TimerBackend() == &m_timers) SetTimerBackend(m_pPreviousTimers);
}
