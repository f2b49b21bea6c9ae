// Where a transition label goes when the place it belongs to is taken.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "platform/gfx/RenderDevice.h"

namespace label_placement {

inline int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
inline int64_t CeilDiv(int64_t a, int64_t b) { return -FloorDiv(-a, b); }

}  // namespace label_placement

// The free place nearest to `at`, moved by whole steps of (sx, sy) pixels
// (both above 0): ring n holds the moves of n steps along the larger axis,
// and of the first ring (up to `rings`) that has a free place the nearest
// one is taken, of equal ones the first by rows from the top, each left to
// right.  Only places wholly inside the W x H window are looked at;
// `isFree(rect)` says whether such a place is free.  False, with the shift
// untouched, when there is none.
template <class IsFree>
bool NearestFreeShift(const GfxRect& at, int32_t sx, int32_t sy, int32_t W, int32_t H, int32_t rings,
                      const IsFree& isFree, int32_t& shiftX, int32_t& shiftY) {
  using label_placement::CeilDiv;
  using label_placement::FloorDiv;
  // The steps that keep the label inside the window.
  const int64_t iLow = std::max<int64_t>(-rings, CeilDiv(-int64_t{at.left}, sx));
  const int64_t iHigh = std::min<int64_t>(rings, FloorDiv(int64_t{W} - at.right, sx));
  const int64_t jLow = std::max<int64_t>(-rings, CeilDiv(-int64_t{at.top}, sy));
  const int64_t jHigh = std::min<int64_t>(rings, FloorDiv(int64_t{H} - at.bottom, sy));
  if (iLow > iHigh || jLow > jHigh) return false;
  const int64_t last = std::max({std::abs(iLow), std::abs(iHigh), std::abs(jLow), std::abs(jHigh)});
  bool found = false;
  int64_t best = 0;
  const auto consider = [&](int64_t i, int64_t j) {
    const int64_t dx = i * sx, dy = j * sy;
    const int64_t d = dx * dx + dy * dy;
    if (found && d >= best) return;
    const GfxRect c{at.left + int32_t(dx), at.top + int32_t(dy), at.right + int32_t(dx), at.bottom + int32_t(dy)};
    if (!isFree(c)) return;
    found = true;
    best = d;
    shiftX = int32_t(dx);
    shiftY = int32_t(dy);
  };
  for (int64_t n = 1; n <= last && !found; ++n)
    for (int64_t j = std::max(-n, jLow); j <= std::min(n, jHigh); ++j) {
      if (j == -n || j == n) {
        for (int64_t i = std::max(-n, iLow); i <= std::min(n, iHigh); ++i) consider(i, j);
      } else {
        // Only the ring's two sides in the rows between its top and bottom.
        if (-n >= iLow) consider(-n, j);
        if (n <= iHigh) consider(n, j);
      }
    }
  return found;
}
