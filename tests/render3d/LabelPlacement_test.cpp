#include "render3d/LabelPlacement.h"

#include <gtest/gtest.h>

#include <limits>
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

// Whether the label keeps to the rules: inside the window, a pixel clear of
// every disc, apart from the other labels, within reach of what it names.
void ExpectKeepsTheRules(const GfxRect& r, int32_t W, int32_t H, const std::vector<ScreenDisc>& discs,
                         const std::vector<GfxRect>& others, const std::vector<ScreenPoint>& near, double reach) {
  using label_placement::Distance;
  EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= W && r.bottom <= H)
      << r.left << "," << r.top << " " << r.right << "," << r.bottom;
  for (const ScreenDisc& d : discs) EXPECT_GE(Distance(r, d.x, d.y), d.r + 1) << "over the disc at " << d.x;
  for (const GfxRect& o : others) EXPECT_FALSE(Overlap(r, o)) << "over the label at " << o.left << "," << o.top;
  double nearest = 1e9;
  for (const ScreenPoint& p : near) nearest = std::min(nearest, Distance(r, p.x, p.y));
  EXPECT_LE(nearest, reach);
}

// A tube from (x0, y0) to (x1, y1) as points 4 pixels apart.
std::vector<ScreenPoint> Tube(double x0, double y0, double x1, double y1) {
  std::vector<ScreenPoint> points;
  const int steps = std::max(1, static_cast<int>(std::hypot(x1 - x0, y1 - y0) / 4));
  for (int k = 0; k <= steps; ++k) points.push_back({x0 + (x1 - x0) * k / steps, y0 + (y1 - y0) * k / steps});
  return points;
}

// The rules of one label at a time, case by case: where it belongs when
// free; off a station under it to the nearest place beside its own tube;
// a second label wanting the first one's place beside it; refused when
// wider than the window, and when stations take every place within reach
// of its tube (though far places are free).
TEST(LabelPlacement, ALabelStandsBesideWhatItNamesClearOfStationsAndLabels) {
  struct Case {
    const char* name;
    int32_t W, H;
    std::vector<ScreenDisc> discs;
    std::vector<GfxRect> before;  // labels placed before it
    int32_t w, h;
    ScreenPoint at;
    double x0, y0, x1, y1;  // its tube
    bool placed;
    GfxRect where;  // when placed and known
  };
  const Case cases[] = {
      {"free", 300, 200, {{40, 100, 10}, {260, 100, 10}}, {}, 40, 16, {150, 100}, 50, 100, 250, 100, true,
       {130, 92, 170, 108}},
      {"station under it", 300, 200, {{150, 100, 12}}, {}, 20, 14, {150, 100}, 150, 20, 150, 180, true, {}},
      {"a label in its place", 300, 200, {}, {{130, 92, 170, 108}}, 40, 16, {150, 100}, 50, 100, 250, 100, true, {}},
      {"wider than the window", 120, 200, {}, {}, 130, 16, {60, 100}, 10, 100, 110, 100, false, {}},
      {"stations all round its tube", 300, 200, {{150, 100, 60}}, {}, 30, 14, {150, 100}, 130, 100, 170, 100, false,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CLabelLayout layout;
    layout.Begin(c.W, c.H);
    for (const ScreenDisc& d : c.discs) layout.AddDisc(d);
    for (const GfxRect& r : c.before) layout.AddObstacle(r);
    const std::vector<ScreenPoint> tube = Tube(c.x0, c.y0, c.x1, c.y1);
    GfxRect r{};
    ASSERT_EQ(layout.Place(c.w, c.h, c.at, tube.data(), tube.size(), c.h, true, r), c.placed);
    if (!c.placed) continue;
    ExpectKeepsTheRules(r, c.W, c.H, c.discs, c.before, tube, c.h);
    if (c.where.right > 0) {
      EXPECT_EQ(r.left, c.where.left);
      EXPECT_EQ(r.top, c.where.top);
      EXPECT_EQ(r.right, c.where.right);
      EXPECT_EQ(r.bottom, c.where.bottom);
    }
    // As near as the rules allow: beside the obstacle, not beyond a step
    // further.
    const double moved = std::hypot((r.left + r.right) / 2.0 - c.at.x, (r.top + r.bottom) / 2.0 - c.at.y);
    EXPECT_LE(moved, c.discs.empty() ? c.h + 6.0 : c.discs[0].r + c.h + 6.0);
  }
}

// A crowded small cell: one short tube between two stations and more
// labels than there is room for beside it.  Those placed keep every rule
// (apart from each other too); the first that finds no room is refused,
// and placed over the others when being apart is given up, still clear of
// the stations and beside its tube.
TEST(LabelPlacement, ACrowdedCellRefusesWhatHasNoRoomAndNeverCoversAStation) {
  const int32_t W = 160, H = 90;
  const std::vector<ScreenDisc> discs = {{40, 45, 14}, {120, 45, 14}};
  const std::vector<ScreenPoint> tube = Tube(54, 45, 106, 45);
  CLabelLayout layout;
  layout.Begin(W, H);
  for (const ScreenDisc& d : discs) layout.AddDisc(d);
  layout.AddObstacle({0, 0, W, 12});  // an overlay line
  std::vector<GfxRect> placed;
  GfxRect r{};
  for (int k = 0; k < 40 && layout.Place(44, 16, {80, 45}, tube.data(), tube.size(), 16, true, r); ++k) {
    SCOPED_TRACE(k);
    ExpectKeepsTheRules(r, W, H, discs, placed, tube, 16);
    EXPECT_GE(r.top, 12) << "under the overlay line";
    placed.push_back(r);
  }
  ASSERT_GE(placed.size(), 2u);
  ASSERT_LT(placed.size(), 40u) << "room for every label";
  ASSERT_TRUE(layout.Place(44, 16, {80, 45}, tube.data(), tube.size(), 16, false, r));
  ExpectKeepsTheRules(r, W, H, discs, {}, tube, 16);
}

// The place as the layout found it before it tested the cheap things first
// and the bounds of the named points before the points: every rule tested
// in full for every place looked at.
bool PlaceInFull(int32_t W, int32_t H, const std::vector<GfxRect>& obstacles, const std::vector<GfxRect>& placed,
                 const std::vector<ScreenDisc>& discs, int32_t w, int32_t h, ScreenPoint at,
                 const std::vector<ScreenPoint>& near, double reach, bool apart, GfxRect& out) {
  using label_placement::Distance;
  if (w <= 0 || h <= 0 || w > W || h > H) return false;
  const int32_t left = static_cast<int32_t>(std::lround(at.x - w / 2.0));
  const int32_t top = static_cast<int32_t>(std::lround(at.y - h / 2.0));
  const GfxRect start{left, top, left + w, top + h};
  const auto isFree = [&](const GfxRect& c) {
    if (c.left < 0 || c.top < 0 || c.right > W || c.bottom > H) return false;
    bool beside = near.empty();
    for (const ScreenPoint& p : near) beside = beside || Distance(c, p.x, p.y) <= reach;
    if (!beside) return false;
    for (const ScreenDisc& d : discs)
      if (Distance(c, d.x, d.y) < d.r + 1) return false;
    for (const GfxRect& o : obstacles)
      if (Overlap(c, o)) return false;
    if (apart)
      for (const GfxRect& o : placed)
        if (Overlap(c, o)) return false;
    return true;
  };
  int32_t shiftX = 0, shiftY = 0;
  if (!isFree(start)) {
    const int32_t sx = std::max<int32_t>(2, std::min(w / 4, h / 2)), sy = std::max<int32_t>(2, h / 3);
    double extent = 0;
    for (const ScreenPoint& p : near) extent = std::max({extent, std::fabs(p.x - at.x) / sx, std::fabs(p.y - at.y) / sy});
    const double margin = (reach + w + h) / std::min(sx, sy);
    const int32_t rings = static_cast<int32_t>(std::min(1e6, std::ceil(extent + margin))) + 1;
    if (!NearestFreeShift(start, sx, sy, W, H, rings, isFree, shiftX, shiftY)) return false;
  }
  out = {start.left + shiftX, start.top + shiftY, start.right + shiftX, start.bottom + shiftY};
  return true;
}

// Random windows with stations, overlay lines and tubes, labels placed one
// after another (apart or not): the layout puts each where the full test
// of every rule puts it, or refuses it as that does.
TEST(LabelPlacement, TheLayoutPlacesAsTheFullTestOfEveryRule) {
  std::mt19937 random(20261218);
  const auto in = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
  int placedCount = 0, refused = 0;
  for (int round = 0; round < 400; ++round) {
    const int32_t W = in(60, 420), H = in(50, 320);
    std::vector<GfxRect> obstacles = {{0, 0, W, in(0, 16)}, {0, H - in(0, 16), W, H}};
    std::vector<ScreenDisc> discs;
    for (int k = in(0, 10); k > 0; --k) discs.push_back({double(in(-10, W + 10)), double(in(-10, H + 10)), double(in(1, 20))});
    CLabelLayout layout;
    layout.Begin(W, H);
    for (const GfxRect& o : obstacles) layout.AddObstacle(o);
    for (const ScreenDisc& d : discs) layout.AddDisc(d);
    std::vector<GfxRect> placed;
    for (int label = in(1, 12); label > 0; --label) {
      SCOPED_TRACE(testing::Message() << "round " << round << " label " << label);
      std::vector<ScreenPoint> tube;
      if (in(0, 5) > 0) tube = Tube(in(-20, W + 20), in(-20, H + 20), in(-20, W + 20), in(-20, H + 20));
      const int32_t w = in(4, W / 2 + 20), h = in(6, 20);
      const ScreenPoint at{in(-10, W + 10) + 0.5 * in(0, 1), in(-10, H + 10) + 0.5 * in(0, 1)};
      const double reach = h + in(0, 20);
      const bool apart = in(0, 4) > 0;
      GfxRect now{}, was{};
      const bool found = layout.Place(w, h, at, tube.data(), tube.size(), reach, apart, now);
      ASSERT_EQ(found, PlaceInFull(W, H, obstacles, placed, discs, w, h, at, tube, reach, apart, was));
      if (!found) {
        ++refused;
        continue;
      }
      ++placedCount;
      EXPECT_EQ(now.left, was.left);
      EXPECT_EQ(now.top, was.top);
      EXPECT_EQ(now.right, was.right);
      EXPECT_EQ(now.bottom, was.bottom);
      placed.push_back(now);
    }
  }
  EXPECT_GT(placedCount, 0);
  EXPECT_GT(refused, 0);
}

// Grammar-view crowds: up to a few hundred spheres, each named beside its
// rim, placed in passes (each pass forgetting the labels of the one
// before), with spheres, labels and their points on and about the borders
// of the layout's cells, discs without finite bounds, of no size and wider
// than the window: every label goes where the full test of every rule puts
// it, or is refused as that does.
TEST(LabelPlacement, ACrowdOfSpheresIsNamedAsTheFullTestOfEveryRule) {
  std::mt19937 random(20261219);
  const auto in = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
  constexpr int32_t cell = CLabelLayout::kCellPixels;
  // Half of the values moved onto a cell border, or a little off it.
  const double offsets[] = {-2, -1.5, -1, -0.5, -0.25, 0, 0.25, 0.5, 1, 1.5, 2};
  const auto nearBorder = [&](double v) {
    if (in(0, 1)) return v;
    return std::round(v / cell) * cell + offsets[in(0, static_cast<int>(std::size(offsets)) - 1)];
  };
  int placedCount = 0, refused = 0, moved = 0;
  for (int round = 0; round < 16; ++round) {
    const int32_t W = in(3, 40) * cell + in(-3, 3), H = in(3, 30) * cell + in(-3, 3);
    const std::vector<GfxRect> obstacles = {{0, 0, W, in(0, 16)}, {0, H - in(0, 16), W, H}};
    std::vector<ScreenDisc> discs;
    const int spheres = in(0, 3) == 0 ? in(0, 20) : in(40, 400);
    for (int k = 0; k < spheres; ++k) {
      const double r = in(0, 9) == 0 ? std::max(0.0, nearBorder(in(0, 60)) - 2) : in(1, 14) + 0.25 * in(0, 3);
      discs.push_back({nearBorder(in(-20, W + 20) + 0.125 * in(0, 7)), nearBorder(in(-20, H + 20) + 0.125 * in(0, 7)), r});
    }
    if (in(0, 5) == 0) discs.push_back({W / 2.0, H / 2.0, std::numeric_limits<double>::infinity()});
    if (in(0, 5) == 0) discs.push_back({std::numeric_limits<double>::quiet_NaN(), H / 2.0, 5});
    if (in(0, 5) == 0) discs.push_back({W / 3.0, H / 3.0, -1.5});
    if (in(0, 7) == 0) discs.push_back({W * 0.6, H * 0.4, 2.0 * (W + H)});
    CLabelLayout layout;
    layout.Begin(W, H);
    for (const GfxRect& o : obstacles) layout.AddObstacle(o);
    for (const ScreenDisc& d : discs) layout.AddDisc(d);
    // Each sphere's label at two sizes, where it belongs or a little off.
    struct Label {
      size_t disc;
      int32_t w[2], h[2];
      ScreenPoint at;
    };
    std::vector<Label> labels;
    for (size_t k = 0; k < discs.size(); ++k) {
      const ScreenDisc& d = discs[k];
      if (!std::isfinite(d.x + d.y + d.r) || d.r < 0 || d.r > W) continue;
      const int32_t w = in(0, 19) == 0 ? in(W / 2, W + 8) : in(12, 90), h = in(9, 18);
      labels.push_back({k, {w, w * 4 / 5}, {h, h - in(1, 3)}, {nearBorder(d.x + in(-3, 3)), nearBorder(d.y + in(-3, 3))}});
    }
    // Passes as a frame makes them: the same labels again, at either size,
    // farther off, apart from the others or over them.
    for (int pass = 0; pass < 5; ++pass) {
      layout.ForgetLabels();
      std::vector<GfxRect> placed;
      for (const Label& label : labels) {
        const ScreenDisc& d = discs[label.disc];
        SCOPED_TRACE(testing::Message() << "round " << round << " pass " << pass << " sphere " << label.disc);
        const int size = in(0, 2) == 0 ? 0 : 1;
        const int32_t w = label.w[size], h = label.h[size];
        const ScreenPoint at = label.at;
        const std::vector<ScreenPoint> centre = {{d.x, d.y}};
        const double reach = d.r + h * in(1, 3);
        const bool apart = in(0, 4) > 0;
        GfxRect now{}, was{};
        const bool found = layout.Place(w, h, at, centre.data(), 1, reach, apart, now);
        ASSERT_EQ(found, PlaceInFull(W, H, obstacles, placed, discs, w, h, at, centre, reach, apart, was));
        if (!found) {
          ++refused;
          continue;
        }
        ++placedCount;
        moved += now.left != static_cast<int32_t>(std::lround(at.x - w / 2.0));
        ASSERT_EQ(now, was);
        placed.push_back(now);
      }
    }
  }
  // Placed where they belong, moved aside and refused, all of them often.
  EXPECT_GT(placedCount, 1000);
  EXPECT_GT(moved, 500);
  EXPECT_GT(refused, 500);
}

}  // namespace

