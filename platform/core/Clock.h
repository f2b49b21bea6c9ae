// The one clock of the system: seconds since 1970 (UTC).  Tests install a
// fixed or stepping clock.
#pragma once

#include <cstdint>
#include <functional>

int64_t NowSeconds();

// Installs a clock (an empty function restores the system clock).
void SetClock(std::function<int64_t()> clock);

