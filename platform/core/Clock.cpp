/*
 * Gives the time from the installed clock, or from the system clock when none is installed.
 */
#include "platform/core/Clock.h"

#include <chrono>

namespace {
std::function<int64_t()>& Installed() {
  // Built on first use, so it is ready even during static initialisation.
  static std::function<int64_t()> clock;
  return clock;
}
}  // namespace

int64_t NowSeconds() {
  if (Installed()) return Installed()();
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

void SetClock(std::function<int64_t()> clock) { Installed() = std::move(clock); }
