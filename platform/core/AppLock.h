// The application lock: re-entrant, and it can tell whether it is held, so
// that a timer on the one UI thread can skip its tick instead of blocking.
#pragma once

#include <atomic>
#include <mutex>
#include <thread>

class AppLock {
 public:
  void Lock() {
    m_mutex.lock();
    ++m_depth;
  }
  void Unlock() {
    --m_depth;
    m_mutex.unlock();
  }
  // True while any holder (this thread included) has it.
  bool IsHeld() const { return m_depth.load() > 0; }

 private:
  std::recursive_mutex m_mutex;
  std::atomic<int> m_depth{0};
};

class AppLockGuard {
 public:
  explicit AppLockGuard(AppLock& lock) : m_lock(lock) { m_lock.Lock(); }
  ~AppLockGuard() { m_lock.Unlock(); }
  AppLockGuard(const AppLockGuard&) = delete;
  AppLockGuard& operator=(const AppLockGuard&) = delete;

 private:
  AppLock& m_lock;
};
