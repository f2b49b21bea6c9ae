// Where a label facing the viewer goes: beside what it names, clear of the
// stations, of the other labels and of the overlay texts.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <vector>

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
// The same among the moves of steps[0] to steps[1] across and steps[2] to
// steps[3] down alone (`isFree` says no to all the others).
template <class IsFree>
bool NearestFreeShift(const GfxRect& at, int32_t sx, int32_t sy, int32_t W, int32_t H, int32_t rings,
                      const IsFree& isFree, int32_t& shiftX, int32_t& shiftY, const int64_t* steps = nullptr) {
  using label_placement::CeilDiv;
  using label_placement::FloorDiv;
  // The steps that keep the label inside the window.
  int64_t iLow = std::max<int64_t>(-rings, CeilDiv(-int64_t{at.left}, sx));
  int64_t iHigh = std::min<int64_t>(rings, FloorDiv(int64_t{W} - at.right, sx));
  int64_t jLow = std::max<int64_t>(-rings, CeilDiv(-int64_t{at.top}, sy));
  int64_t jHigh = std::min<int64_t>(rings, FloorDiv(int64_t{H} - at.bottom, sy));
  if (steps) {
    iLow = std::max(iLow, steps[0]);
    iHigh = std::min(iHigh, steps[1]);
    jLow = std::max(jLow, steps[2]);
    jHigh = std::min(jHigh, steps[3]);
  }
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

// A sphere as the window shows it: centre and radius in pixels.
struct ScreenDisc {
  double x = 0, y = 0, r = 0;
  bool operator==(const ScreenDisc&) const = default;
};

// A point of the window, in pixels.
struct ScreenPoint {
  double x = 0, y = 0;
  bool operator==(const ScreenPoint&) const = default;
};

namespace label_placement {

inline bool Overlap(const GfxRect& a, const GfxRect& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// How far the point lies from the rectangle (0 inside it).
inline double Distance(const GfxRect& r, double x, double y) {
  const double dx = std::max({r.left - x, 0.0, x - r.right}), dy = std::max({r.top - y, 0.0, y - r.bottom});
  return std::hypot(dx, dy);
}

// Distance(r, x, y) < limit, as that decides it, mostly without its
// square root: only a distance within a hair of the limit is measured.
inline bool NearerThan(const GfxRect& r, double x, double y, double limit) {
  const double dx = std::max({r.left - x, 0.0, x - r.right}), dy = std::max({r.top - y, 0.0, y - r.bottom});
  if (!(dx < limit && dy < limit)) return false;  // the distance is not below either
  const double squared = dx * dx + dy * dy, bound = limit * limit;
  if (std::isfinite(bound)) {
    if (squared < bound * (1 - 1e-9)) return true;
    if (squared > bound * (1 + 1e-9)) return false;
  }
  return std::hypot(dx, dy) < limit;
}

// Distance(r, x, y) <= limit, the same way.
inline bool WithinDistance(const GfxRect& r, double x, double y, double limit) {
  const double dx = std::max({r.left - x, 0.0, x - r.right}), dy = std::max({r.top - y, 0.0, y - r.bottom});
  if (dx > limit || dy > limit) return false;  // the distance is not below either
  const double squared = dx * dx + dy * dy, bound = limit * limit;
  if (std::isfinite(bound)) {
    if (squared < bound * (1 - 1e-9)) return true;
    if (squared > bound * (1 + 1e-9)) return false;
  }
  return std::hypot(dx, dy) <= limit;
}

}  // namespace label_placement

// The labels of one frame, placed one after another in a W x H window.
// A label stands where it belongs (centred on a point of what it names)
// when that place is free, else at the nearest free place (NearestFreeShift
// in steps of a fraction of its height) that lies within `reach` pixels of
// one of the points of what it names.  A free place lies inside the window,
// overlaps no obstacle (the overlay texts) and no label placed before, and
// keeps a pixel clear of every disc (the stations).  The discs and the
// labels placed are kept in a grid of square cells, each listing those
// that reach into it, so that a place is tested only against its
// neighbours.
class CLabelLayout {
 public:
  // The side of a cell of the grid, in pixels.
  static constexpr int32_t kCellPixels = 32;

  void Begin(int32_t width, int32_t height) {
    m_nWidth = width;
    m_nHeight = height;
    m_obstacles.clear();
    m_placed.clear();
    m_discs.clear();
    m_unboundedDiscs.clear();
    ForgetLattices();
    // The cells cover the pixels 0 to W and 0 to H, edges included.
    m_nCellsX = width >= 0 ? width / kCellPixels + 1 : 0;
    m_nCellsY = height >= 0 ? height / kCellPixels + 1 : 0;
    const size_t cells = static_cast<size_t>(m_nCellsX) * static_cast<size_t>(m_nCellsY);
    for (auto& c : m_cellDiscs) c.clear();
    for (auto& c : m_cellPlaced) c.clear();
    m_cellDiscs.resize(cells);
    m_cellPlaced.resize(cells);
  }
  void AddObstacle(const GfxRect& r) {
    m_obstacles.push_back(r);
    ForgetLattices();
  }
  // The labels placed so far are taken away (obstacles and discs stay).
  void ForgetLabels() {
    m_placed.clear();
    for (auto& c : m_cellPlaced) c.clear();
  }
  void AddDisc(const ScreenDisc& d) {
    ForgetLattices();
    const uint32_t index = static_cast<uint32_t>(m_discs.size());
    m_discs.push_back(d);
    if (!std::isfinite(d.x) || !std::isfinite(d.y) || !std::isfinite(d.r)) {
      m_unboundedDiscs.push_back(index);
      return;
    }
    // A place nearer than r + 1 to the centre has a point within r + 1 of
    // it on each axis; a pixel more keeps rounding on the safe side.
    const double reach = d.r + 2;
    if (reach < 0) return;  // nothing is that near
    int32_t x0, y0, x1, y1;
    if (!CellSpan(d.x - reach, d.x + reach, m_nCellsX, x0, x1) ||
        !CellSpan(d.y - reach, d.y + reach, m_nCellsY, y0, y1))
      return;
    for (int32_t y = y0; y <= y1; ++y)
      for (int32_t x = x0; x <= x1; ++x) m_cellDiscs[Cell(x, y)].push_back(index);
  }
  // A label of w x h centred at `at` beside `near` (count points; none:
  // anywhere).  With
  // `apart` false, the labels placed before are not in its way (the last
  // resort of a crowded picture).  False, with nothing placed, when there
  // is no such place.
  bool Place(int32_t w, int32_t h, ScreenPoint at, const ScreenPoint* near, size_t count, double reach, bool apart,
             GfxRect& out) {
    using label_placement::Distance;
    using label_placement::Overlap;
    if (w <= 0 || h <= 0 || w > m_nWidth || h > m_nHeight) return false;
    const int32_t left = static_cast<int32_t>(std::lround(at.x - w / 2.0));
    const int32_t top = static_cast<int32_t>(std::lround(at.y - h / 2.0));
    const GfxRect start{left, top, left + w, top + h};
    // The points' bounds: a place farther than `reach` from them is far
    // from every point.
    double lowX = 0, lowY = 0, highX = 0, highY = 0;
    for (size_t i = 0; i < count; ++i) {
      lowX = i ? std::min(lowX, near[i].x) : near[i].x;
      lowY = i ? std::min(lowY, near[i].y) : near[i].y;
      highX = i ? std::max(highX, near[i].x) : near[i].x;
      highY = i ? std::max(highY, near[i].y) : near[i].y;
    }
    // The moves by whole steps, in rings far enough to reach every place
    // beside what it names.
    const int32_t sx = std::max<int32_t>(2, std::min(w / 4, h / 2)), sy = std::max<int32_t>(2, h / 3);
    double extent = 0;
    for (size_t i = 0; i < count; ++i)
      extent = std::max({extent, std::fabs(near[i].x - at.x) / sx, std::fabs(near[i].y - at.y) / sy});
    const double margin = (reach + w + h) / std::min(sx, sy);
    const int32_t rings = static_cast<int32_t>(std::min(1e6, std::ceil(extent + margin))) + 1;
    // Only the moves within reach of the points' bounds (a step more on
    // each side keeps rounding on the safe side).
    int64_t steps[4] = {-rings, rings, -rings, rings};
    const double across[2] = {std::ceil((lowX - reach - start.right) / sx) - 1,
                              std::floor((highX + reach - start.left) / sx) + 1};
    const double down[2] = {std::ceil((lowY - reach - start.bottom) / sy) - 1,
                            std::floor((highY + reach - start.top) / sy) + 1};
    if (count > 0 && std::isfinite(across[0] + across[1] + down[0] + down[1])) {
      steps[0] = static_cast<int64_t>(std::clamp<double>(across[0], -rings, rings));
      steps[1] = static_cast<int64_t>(std::clamp<double>(across[1], -rings, rings));
      steps[2] = static_cast<int64_t>(std::clamp<double>(down[0], -rings, rings));
      steps[3] = static_cast<int64_t>(std::clamp<double>(down[1], -rings, rings));
    }
    // What the window, the obstacles and the discs say of these places,
    // kept for the next label of the same size and start.
    using label_placement::CeilDiv;
    using label_placement::FloorDiv;
    const int64_t box[4] = {std::min<int64_t>(0, std::max(steps[0], CeilDiv(-int64_t{start.left}, sx))),
                            std::max<int64_t>(0, std::min(steps[1], FloorDiv(int64_t{m_nWidth} - start.right, sx))),
                            std::min<int64_t>(0, std::max(steps[2], CeilDiv(-int64_t{start.top}, sy))),
                            std::max<int64_t>(0, std::min(steps[3], FloorDiv(int64_t{m_nHeight} - start.bottom, sy)))};
    Lattice* lattice = LatticeOf(start, box);
    const auto clearOfDisc = [&](const GfxRect& c, uint32_t i) {
      const ScreenDisc& d = m_discs[i];
      return !label_placement::NearerThan(c, d.x, d.y, d.r + 1);
    };
    uint32_t lastPlaced = UINT32_MAX, lastDisc = UINT32_MAX;
    const auto clearOfStations = [&](const GfxRect& c) {
      if (c.left < 0 || c.top < 0 || c.right > m_nWidth || c.bottom > m_nHeight) return false;
      for (const GfxRect& o : m_obstacles)
        if (Overlap(c, o)) return false;
      // A disc too near a place reaches into the cell of its nearest point.
      // What was in the way of the place tested before is tested first:
      // the places next to it are often blocked by the same.
      if (lastDisc < m_discs.size() && !clearOfDisc(c, lastDisc)) return false;
      const int32_t x0 = c.left / kCellPixels, y0 = c.top / kCellPixels;
      const int32_t x1 = c.right / kCellPixels, y1 = c.bottom / kCellPixels;
      for (int32_t y = y0; y <= y1; ++y)
        for (int32_t x = x0; x <= x1; ++x)
          for (uint32_t i : m_cellDiscs[Cell(x, y)])
            if (!clearOfDisc(c, i)) {
              lastDisc = i;
              return false;
            }
      for (uint32_t i : m_unboundedDiscs)
        if (!clearOfDisc(c, i)) return false;
      return true;
    };
    // Within reach of what it names.
    const auto beside = [&](const GfxRect& c) {
      if (count > 0) {
        const double gapX = std::max({lowX - c.right, 0.0, c.left - highX});
        const double gapY = std::max({lowY - c.bottom, 0.0, c.top - highY});
        if (gapX * gapX + gapY * gapY > reach * reach) return false;
      }
      bool within = count == 0;
      for (size_t i = 0; i < count && !within; ++i)
        within = label_placement::WithinDistance(c, near[i].x, near[i].y, reach);
      return within;
    };
    // A label overlapping this place shares a pixel, hence a cell, with it.
    const auto apartFromLabels = [&](const GfxRect& c) {
      if (!apart) return true;
      if (lastPlaced < m_placed.size() && Overlap(c, m_placed[lastPlaced])) return false;
      const int32_t x0 = c.left / kCellPixels, y0 = c.top / kCellPixels;
      const int32_t x1 = (c.right - 1) / kCellPixels, y1 = (c.bottom - 1) / kCellPixels;
      for (int32_t y = y0; y <= y1; ++y)
        for (int32_t x = x0; x <= x1; ++x)
          for (uint32_t k : m_cellPlaced[Cell(x, y)])
            if (Overlap(c, m_placed[k])) {
              lastPlaced = k;
              return false;
            }
      return true;
    };
    int32_t shiftX = 0, shiftY = 0;
    const bool saidBefore = lattice && reach <= lattice->saidReach && box[0] >= lattice->i0 && box[1] <= lattice->i1 &&
                            box[2] >= lattice->j0 && box[3] <= lattice->j1 &&
                            std::equal(near, near + count, lattice->saidNear.begin(), lattice->saidNear.end());
    if (saidBefore) {
      // A search that found nothing said every place within the reach
      // (farther or as far): this one goes over the clear ones alone, for
      // the first of the nearest ring (its nearest, of equal ones the first
      // by rows, as NearestFreeShift finds it).
      ListClear(*lattice);
      bool found = false;
      int64_t bestRing = 0, best = 0;
      for (const auto& [i, j] : lattice->clear) {
        const int64_t ring = std::max(std::abs(i), std::abs(j));
        if (ring > rings) continue;
        const int64_t dx = i * sx, dy = j * sy, d = dx * dx + dy * dy;
        if (found && (ring > bestRing || (ring == bestRing && d >= best))) continue;
        const GfxRect c{start.left + int32_t(dx), start.top + int32_t(dy), start.right + int32_t(dx),
                        start.bottom + int32_t(dy)};
        if (!beside(c) || !apartFromLabels(c)) continue;
        found = true;
        bestRing = ring;
        best = d;
        shiftX = int32_t(dx);
        shiftY = int32_t(dy);
      }
      if (!found) return false;
    } else {
      // The cheap tests first.
      const auto isFree = [&](const GfxRect& c) {
        if (c.left < 0 || c.top < 0 || c.right > m_nWidth || c.bottom > m_nHeight) return false;
        if (!beside(c)) return false;
        const int64_t i = (c.left - start.left) / sx, j = (c.top - start.top) / sy;
        if (lattice && i >= lattice->i0 && i <= lattice->i1 && j >= lattice->j0 && j <= lattice->j1) {
          uint8_t& said =
              lattice
                  ->said[static_cast<size_t>((j - lattice->j0) * (lattice->i1 - lattice->i0 + 1) + (i - lattice->i0))];
          if (!said) {
            said = clearOfStations(c) ? 1 : 2;
            lattice->listed = false;
          }
          if (said == 2) return false;
        } else if (!clearOfStations(c)) {
          return false;
        }
        return apartFromLabels(c);
      };
      if (!isFree(start) &&
          !NearestFreeShift(start, sx, sy, m_nWidth, m_nHeight, rings, isFree, shiftX, shiftY, steps)) {
        // Every place within reach was looked at, and said.
        if (lattice && box[0] >= lattice->i0 && box[1] <= lattice->i1 && box[2] >= lattice->j0 &&
            box[3] <= lattice->j1 && !(reach <= lattice->saidReach)) {
          lattice->saidReach = reach;
          lattice->saidNear.assign(near, near + count);
        }
        return false;
      }
    }
    out = {start.left + shiftX, start.top + shiftY, start.right + shiftX, start.bottom + shiftY};
    const uint32_t index = static_cast<uint32_t>(m_placed.size());
    m_placed.push_back(out);
    // Inside the window (a free place is), hence inside the grid.
    for (int32_t y = out.top / kCellPixels; y <= (out.bottom - 1) / kCellPixels; ++y)
      for (int32_t x = out.left / kCellPixels; x <= (out.right - 1) / kCellPixels; ++x)
        m_cellPlaced[Cell(x, y)].push_back(index);
    return true;
  }

 private:
  // What clearOfStations said of the places start + (i sx, j sy) of one
  // label's size and start, i0 <= i <= i1 and j0 <= j <= j1, row by row:
  // 0 not asked yet, 1 clear, 2 in the way.
  struct Lattice {
    int64_t i0 = 0, i1 = -1, j0 = 0, j1 = -1;
    std::vector<uint8_t> said;
    // Every place within saidReach of saidNear said (-1: none known).
    double saidReach = -1;
    std::vector<ScreenPoint> saidNear;
    bool listed = false;                             // the clear ones listed
    std::vector<std::pair<int64_t, int64_t>> clear;  // (i, j) by rows, each left to right
  };
  static void ListClear(Lattice& l) {
    if (l.listed) return;
    l.clear.clear();
    size_t k = 0;
    for (int64_t j = l.j0; j <= l.j1; ++j)
      for (int64_t i = l.i0; i <= l.i1; ++i, ++k)
        if (l.said[k] == 1) l.clear.emplace_back(i, j);
    l.listed = true;
  }
  // The lattice of a start holding at least the moves of `box` (i0, i1,
  // j0, j1), made or widened; null where that would be too large to keep.
  Lattice* LatticeOf(const GfxRect& start, const int64_t box[4]) {
    constexpr int64_t kMostPlaces = int64_t{1} << 16;
    const auto [it, made] = m_latticeOf.try_emplace({start.left, start.top, start.right, start.bottom}, m_nLattices);
    if (made) {
      if (m_lattices.size() <= m_nLattices) m_lattices.emplace_back();
      Lattice& l = m_lattices[m_nLattices++];
      l.i0 = l.j0 = 0;
      l.i1 = l.j1 = -1;
      l.said.clear();
      l.saidReach = -1;
      l.saidNear.clear();
      l.listed = false;
    }
    Lattice& l = m_lattices[it->second];
    if (box[0] >= l.i0 && box[1] <= l.i1 && box[2] >= l.j0 && box[3] <= l.j1) return &l;
    const bool empty = l.i1 < l.i0;
    const int64_t i0 = empty ? box[0] : std::min(box[0], l.i0), i1 = empty ? box[1] : std::max(box[1], l.i1);
    const int64_t j0 = empty ? box[2] : std::min(box[2], l.j0), j1 = empty ? box[3] : std::max(box[3], l.j1);
    if ((i1 - i0 + 1) * (j1 - j0 + 1) > kMostPlaces) return empty ? nullptr : &l;
    std::vector<uint8_t> said(static_cast<size_t>((i1 - i0 + 1) * (j1 - j0 + 1)), 0);
    for (int64_t j = l.j0; j <= l.j1; ++j)
      for (int64_t i = l.i0; i <= l.i1; ++i)
        said[static_cast<size_t>((j - j0) * (i1 - i0 + 1) + (i - i0))] =
            l.said[static_cast<size_t>((j - l.j0) * (l.i1 - l.i0 + 1) + (i - l.i0))];
    l.i0 = i0;
    l.i1 = i1;
    l.j0 = j0;
    l.j1 = j1;
    l.said = std::move(said);
    l.listed = false;
    return &l;
  }
  // Obstacles and discs change what the lattices said.
  void ForgetLattices() {
    m_latticeOf.clear();
    m_nLattices = 0;
  }
  size_t Cell(int32_t x, int32_t y) const {
    return static_cast<size_t>(y) * static_cast<size_t>(m_nCellsX) + static_cast<size_t>(x);
  }
  // The cells from the one of `low` to the one of `high` that lie in the
  // grid's `cells`; false for none.
  static bool CellSpan(double low, double high, int32_t cells, int32_t& first, int32_t& last) {
    const double a = std::floor(low / kCellPixels), b = std::floor(high / kCellPixels);
    if (cells <= 0 || b < 0 || a > cells - 1) return false;
    first = a < 0 ? 0 : static_cast<int32_t>(a);
    last = b > cells - 1 ? cells - 1 : static_cast<int32_t>(b);
    return true;
  }

  int32_t m_nWidth = 0, m_nHeight = 0;
  std::vector<GfxRect> m_obstacles, m_placed;
  std::vector<ScreenDisc> m_discs;
  int32_t m_nCellsX = 0, m_nCellsY = 0;
  std::vector<std::vector<uint32_t>> m_cellDiscs,
      m_cellPlaced;                                      // indices, cell by cell in rows
  std::vector<uint32_t> m_unboundedDiscs;                // discs of no finite bounds, in the way of every place
  std::map<std::array<int32_t, 4>, size_t> m_latticeOf;  // a start's lattice in m_lattices
  std::vector<Lattice> m_lattices;                       // the first m_nLattices in use
  size_t m_nLattices = 0;
};
