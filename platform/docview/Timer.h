// Timers of views and of the application: start, re-arm, stop, one-shot.
// A timer runs its callback on the UI thread when its period has passed;
// what drives it is the timer backend in force: the Qt event loop in the
// workbench (platform/qt/QtTimers.h), a manual clock in tests, which fires
// due timers only when the test steps it.
//
// Ownership: whoever holds a CTimer owns it; destroying it stops it, also
// from inside its own callback.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

class CTimerBackend;

class CTimer {
 public:
  explicit CTimer(std::function<void()> onTick = {});
  ~CTimer();
  CTimer(const CTimer&) = delete;
  CTimer& operator=(const CTimer&) = delete;

  void SetCallback(std::function<void()> onTick) { m_onTick = std::move(onTick); }

  // Starts the timer, or re-arms it when it runs: the next tick comes `ms`
  // milliseconds from now (at least 1 ms on the manual clock).  A repeating
  // timer then ticks every `ms` until stopped; a one-shot timer stops
  // before its one tick.
  void Start(int ms, bool singleShot = false);
  void Stop();
  bool IsActive() const { return m_bActive; }
  int Interval() const { return m_nInterval; }
  bool IsSingleShot() const { return m_bSingleShot; }

  // Called by the backend when the timer is due.
  void Fire();

 private:
  std::function<void()> m_onTick;
  CTimerBackend* m_pBackend = nullptr;  // the backend that armed it
  int m_nInterval = 0;
  bool m_bSingleShot = false;
  bool m_bActive = false;
};

// What drives the timers.
class CTimerBackend {
 public:
  virtual ~CTimerBackend() = default;
  // (Re)arms `timer` to fire after `ms`; for a repeating timer every `ms`.
  virtual void Arm(CTimer& timer, int ms, bool singleShot) = 0;
  virtual void Disarm(CTimer& timer) = 0;
};

// The backend in force (never null: without one installed, a manual clock
// that nobody steps, so timers never fire).
CTimerBackend& TimerBackend();
// Installs a backend (null restores the default); returns the previous one.
// Timers armed before keep their old backend until they are started again.
CTimerBackend* SetTimerBackend(CTimerBackend* backend);

// A clock that a test steps: Advance fires every timer that falls due, in
// the order of their due times (ties in the order they were armed).
// Constructing one installs it; destroying it restores the previous one.
class CManualTimerClock : public CTimerBackend {
 public:
  CManualTimerClock();
  ~CManualTimerClock() override;

  void Arm(CTimer& timer, int ms, bool singleShot) override;
  void Disarm(CTimer& timer) override;

  // Moves the clock on by `ms`, firing what falls due meanwhile; returns
  // the number of ticks fired.
  int Advance(int64_t ms);
  int64_t Now() const { return m_now; }
  // Armed timers.
  size_t ArmedCount() const { return m_armed.size(); }

 private:
  struct Entry {
    CTimer* timer;
    int64_t due;
    int interval;
    bool singleShot;
    uint64_t order;
  };
  std::vector<Entry> m_armed;
  int64_t m_now = 0;
  uint64_t m_nextOrder = 0;
  CTimerBackend* m_pPrevious = nullptr;
  bool m_bInstalled = false;
};
