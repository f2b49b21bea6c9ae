/*
 * Separates what a timer does from what drives it: CTimer holds the callback and state, and the
 * current backend decides when to call Fire. Each timer remembers the backend that armed it, so
 * Stop reaches that one even after another was installed. CManualTimerClock is a backend whose
 * time moves only in Advance.
 */
#include "platform/docview/Timer.h"

#include <algorithm>

namespace {

// The default: timers are kept but never fire.
class CIdleBackend : public CTimerBackend {
 public:
  void Arm(CTimer&, int, bool) override {}
  void Disarm(CTimer&) override {}
};

CIdleBackend g_idle;
// Null stands for the idle backend, so SetTimerBackend may both take and return null.
CTimerBackend* g_backend = nullptr;

}  // namespace

CTimerBackend& TimerBackend() { return g_backend ? *g_backend : g_idle; }

CTimerBackend* SetTimerBackend(CTimerBackend* backend) {
  CTimerBackend* previous = g_backend;
  g_backend = backend;
  return previous;
}

// --- CTimer ---

CTimer::CTimer(std::function<void()> onTick) : m_onTick(std::move(onTick)) {}

CTimer::~CTimer() { Stop(); }

void CTimer::Start(int ms, bool singleShot) {
  if (ms < 0) ms = 0;
  CTimerBackend& backend = TimerBackend();
  // Without this, a timer restarted under a new backend would stay armed in the old one too.
  if (m_pBackend && m_pBackend != &backend) m_pBackend->Disarm(*this);
  m_pBackend = &backend;
  m_nInterval = ms;
  m_bSingleShot = singleShot;
  m_bActive = true;
  backend.Arm(*this, ms, singleShot);
}

void CTimer::Stop() {
  if (m_pBackend) m_pBackend->Disarm(*this);
  m_pBackend = nullptr;
  m_bActive = false;
}

void CTimer::Fire() {
  if (m_bSingleShot) {
    // The single shot is ended before the callback runs, so a Start inside the callback stays in
    // force.
    m_bActive = false;
    if (m_pBackend) m_pBackend->Disarm(*this);
    m_pBackend = nullptr;
  }
  if (!m_onTick) return;
  auto onTick = m_onTick;  // the callback may replace or destroy this timer
  onTick();
}

// --- CManualTimerClock ---

CManualTimerClock::CManualTimerClock() {
  m_pPrevious = SetTimerBackend(this);
  m_bInstalled = true;
}

CManualTimerClock::~CManualTimerClock() {
  // Timers still armed here would call back into a dead clock.
  std::vector<Entry> armed;
  // Stop calls Disarm, which erases from m_armed; the swap keeps this loop's vector unchanged.
  armed.swap(m_armed);
  for (const Entry& e : armed) e.timer->Stop();
  if (m_bInstalled && &TimerBackend() == this) SetTimerBackend(m_pPrevious);
}

void CManualTimerClock::Arm(CTimer& timer, int ms, bool singleShot) {
  // At least 1, since a repeating timer with interval 0 would stay due and Advance would never
  // finish.
  const int interval = std::max(ms, 1);
  for (Entry& e : m_armed)
    if (e.timer == &timer) {
      e = {&timer, m_now + interval, interval, singleShot, m_nextOrder++};
      return;
    }
  m_armed.push_back({&timer, m_now + interval, interval, singleShot, m_nextOrder++});
}

void CManualTimerClock::Disarm(CTimer& timer) {
  std::erase_if(m_armed, [&timer](const Entry& e) { return e.timer == &timer; });
}

int CManualTimerClock::Advance(int64_t ms) {
  const int64_t target = m_now + std::max<int64_t>(ms, 0);
  int fired = 0;
  for (;;) {
    // Searched afresh each round because callbacks may arm or disarm timers. From time 0, a
    // repeating 10 ms timer under Advance(25) fires at 10 and 20, and is next due at 30.
    auto next = std::min_element(m_armed.begin(), m_armed.end(), [](const Entry& a, const Entry& b) {
      return a.due != b.due ? a.due < b.due : a.order < b.order;
    });
    if (next == m_armed.end() || next->due > target) break;
    // Time stands at the due moment during the callback, so a Start there counts from it and not
    // from the target.
    m_now = next->due;
    CTimer* timer = next->timer;
    if (next->singleShot) {
      m_armed.erase(next);
    } else {
      next->due += next->interval;  // a re-arm inside the callback replaces this
      next->order = m_nextOrder++;
    }
    ++fired;
    timer->Fire();
  }
  m_now = target;
  return fired;
}
