/*
 * Serves one stamped time to its readers until the next stamp, falling back to the running clock
 * before the first; the first call of Start fixes the clock's zero.
 */
#include "render3d/MessageTime.h"

#include <chrono>

namespace {

bool g_bStamped = false;
double g_dStamp = 0.0;

std::chrono::steady_clock::time_point Start() {
  static const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  return start;
}

}  // namespace

double SteadyClockMs() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Start()).count();
}

double MessageTimeMs() { return g_bStamped ? g_dStamp : SteadyClockMs(); }

void StampMessageTime() { SetMessageTime(SteadyClockMs()); }

void SetMessageTime(double ms) {
  g_dStamp = ms;
  g_bStamped = true;
}
