// The time of the event being handled, in milliseconds (double) from one
// process-relative steady clock.  A view stamps it once at the start of
// every event it handles (timer tick, mouse, wheel), so that the frame,
// picking and both coordinate mappings of that event see one scene angle.
#pragma once

#include <functional>

// The stamped time; before the first stamp, the clock's time now.
double MessageTimeMs();
// Stamps the clock's time now.
void StampMessageTime();
// Stamps a given time (tests).
void SetMessageTime(double ms);
// Milliseconds since the clock's start.
double SteadyClockMs();
