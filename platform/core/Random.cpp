#include "platform/core/Random.h"

#include <cstdint>

namespace {

// Linear congruential generator with the classic rand() constants; its
// upper bits give 15-bit values.  Plain and portable, so sequences are the
// same on every build.
uint32_t g_state = 1;

}  // namespace

int SxRandom() {
  g_state = g_state * 1103515245u + 12345u;
  return static_cast<int>((g_state >> 16) & 0x7fffu);
}

void SxSeedRandom(unsigned seed) { g_state = seed; }
