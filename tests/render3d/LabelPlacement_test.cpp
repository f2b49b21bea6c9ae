#include "render3d/LabelPlacement.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

// Every move of the square of each ring looked at, in rows from the top,
// each left to right: the search as it stood before it kept to the ring
// and to the window.
template <class IsFree>
bool SquareByRing(const GfxRect& at, int32_t sx, int32_t sy, int32_t rings, const IsFree& isFree, int32_t& shiftX,
                  int32_t& shiftY) {
  bool found = false;
  for (int32_t n = 1; n <= rings && !found; ++n) {
    int64_t best = 0;
    for (int32_t j = -n; j <= n; ++j)
      for (int32_t i = -n; i <= n; ++i) {
        if (std::max(std::abs(i), std::abs(j)) != n) continue;
        const int64_t d = int64_t(i * sx) * (i * sx) + int64_t(j * sy) * (j * sy);
        if (found && d >= best) continue;
        const GfxRect c{at.left + i * sx, at.top + j * sy, at.right + i * sx, at.bottom + j * sy};
        if (!isFree(c)) continue;
        found = true;
        best = d;
        shiftX = i * sx;
        shiftY = j * sy;
      }
  }
  return found;
}

bool Overlap(const GfxRect& a, const GfxRect& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// Random windows, labels (inside, across an edge, far outside, wider or
// taller than the window) and other labels in the way, from none to a
// window full: the search finds what the whole square found, the same
// place or none.
TEST(LabelPlacement, TheRingSearchFindsWhatTheWholeSquareFound) {
  std::mt19937 random(20261217);
  const auto in = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
  int found = 0, none = 0, outsideEverywhere = 0, tied = 0;
  for (int round = 0; round < 6000; ++round) {
    const int32_t W = in(20, 420), H = in(20, 320);
    const int32_t w = in(4, W + 40), h = in(4, 40);
    const int32_t left = in(-W, 2 * W), top = in(-H, 2 * H);
    const GfxRect at{left, top, left + w, top + h};
    std::vector<GfxRect> others;
    const int count = in(0, 3) == 0 ? in(40, 200) : in(0, 12);
    for (int k = 0; k < count; ++k) {
      const int32_t ow = in(4, 120), oh = in(4, 30), ox = in(-20, W), oy = in(-10, H);
      others.push_back({ox, oy, ox + ow, oy + oh});
    }
    const auto isFree = [&](const GfxRect& c) {
      if (c.left < 0 || c.top < 0 || c.right > W || c.bottom > H) return false;
      for (const GfxRect& o : others)
        if (Overlap(c, o)) return false;
      return true;
    };
    const int32_t sx = std::max<int32_t>(2, w / 4), sy = std::max<int32_t>(2, h / 3);
    const int32_t rings = std::max(W / sx, H / sy) + 1;
    int32_t wasX = -7, wasY = -7, nowX = -7, nowY = -7;
    const bool was = SquareByRing(at, sx, sy, rings, isFree, wasX, wasY);
    const bool now = NearestFreeShift(at, sx, sy, W, H, rings, isFree, nowX, nowY);
    ASSERT_EQ(now, was) << "round " << round;
    EXPECT_EQ(nowX, wasX) << "round " << round;
    EXPECT_EQ(nowY, wasY) << "round " << round;
    if (now) {
      ++found;
      // Another free place as near in the same ring: the order decided.
      const int64_t d = int64_t(nowX) * nowX + int64_t(nowY) * nowY;
      const int32_t n = std::max(std::abs(nowX / sx), std::abs(nowY / sy));
      for (int32_t j = -n; j <= n; ++j)
        for (int32_t i = -n; i <= n; ++i)
          if (std::max(std::abs(i), std::abs(j)) == n && (i * sx != nowX || j * sy != nowY) &&
              int64_t(i * sx) * (i * sx) + int64_t(j * sy) * (j * sy) == d &&
              isFree({at.left + i * sx, at.top + j * sy, at.right + i * sx, at.bottom + j * sy}))
            ++tied;
    } else if (w > W || at.left + int64_t(rings) * sx < 0 || at.right - int64_t(rings) * sx > W) {
      ++outsideEverywhere;
    } else {
      ++none;
    }
  }
  // Every way out was taken.
  EXPECT_GT(found, 0);
  EXPECT_GT(none, 0);
  EXPECT_GT(outsideEverywhere, 0);
  EXPECT_GT(tied, 0);
}

}  // namespace
