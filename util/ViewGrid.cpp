/*
 * Picks a grid from the rounded square root of the view count, replaces it when its cells would be
 * smaller than the floor, and turns it into rectangles. PlaceViewGrid runs these steps in that
 * order; FloorWidthFor and FloorHeightFor answer the reverse question, how large a region must be.
 * Nothing is kept between calls.
 */
#include "util/ViewGrid.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// The square root of n rounded half up (n >= 1, so at least 1).
int GridColumns(int count) { return static_cast<int>(std::floor(std::sqrt(static_cast<double>(count)) + 0.5)); }

}  // namespace

GridShape ViewGridShape(int count) {
  if (count <= 0) return {};
  GridShape shape{GridColumns(count), 0};
  shape.rows = count / shape.columns;
  // Five views give 2 columns and 2 rows, one cell short, so the grid becomes 3 x 2.
  // ArrangementGridShape adds rows instead and gives 2 x 3.
  if (shape.columns * shape.rows < count) ++shape.columns;
  return shape;
}

GridShape ArrangementGridShape(int count) {
  if (count <= 0) return {};
  const int columns = GridColumns(count);
  return {columns, (count + columns - 1) / columns};
}

namespace {

// The smaller of a cell's width and height against the floor, in 1/1000.
int64_t FloorRatio(GridShape shape, int32_t width, int32_t height, LayoutSize floor) {
  // The cell is cut to whole pixels first, so 1000 or more means that it really reaches the floor:
  // 500 wide in 3 columns is 166, against 160 gives 1037. The 64-bit type keeps the factor 1000
  // from overflowing.
  const int64_t w = int64_t{width} / shape.columns * 1000 / std::max<int32_t>(1, floor.width);
  const int64_t h = int64_t{height} / shape.rows * 1000 / std::max<int32_t>(1, floor.height);
  return std::min(w, h);
}

// Views side by side (or one above the other) that the other extent holds.
int32_t LinesFor(int count, int32_t extent, int32_t floor) {
  if (count <= 0) return 0;
  const int32_t across = extent / std::max<int32_t>(1, floor);
  if (across < 1) return INT32_MAX;
  // Rounded up: 7 views with 3 across take 3 lines.
  return (count + std::min(across, count) - 1) / std::min(across, count);
}

}  // namespace

GridShape FitGridShape(GridShape preferred, int count, int32_t width, int32_t height, LayoutSize floor) {
  if (count <= 0 || preferred.columns <= 0 || preferred.rows <= 0) return preferred;
  if (FloorRatio(preferred, width, height, floor) >= 1000) return preferred;
  GridShape best = preferred;
  // Starting at 999 admits just grids that reach the floor, and the strict comparison below keeps
  // the fewer columns on a tie. Four views in 200 x 800 at the default floor leave 2 x 2 (625) for
  // 1 x 4 (1250).
  int64_t bestRatio = 999;
  for (int columns = 1; columns <= count; ++columns) {
    const GridShape shape{columns, (count + columns - 1) / columns};
    const int64_t ratio = FloorRatio(shape, width, height, floor);
    if (ratio > bestRatio) {
      best = shape;
      bestRatio = ratio;
    }
  }
  return best;
}

int32_t FloorWidthFor(int count, int32_t height, LayoutSize floor) {
  const int32_t columns = LinesFor(count, height, floor.height);
  // INT32_MAX is passed on unmultiplied, since the product would overflow.
  return columns == INT32_MAX ? INT32_MAX : columns * floor.width;
}

int32_t FloorHeightFor(int count, int32_t width, LayoutSize floor) {
  const int32_t rows = LinesFor(count, width, floor.width);
  return rows == INT32_MAX ? INT32_MAX : rows * floor.height;
}

std::vector<LayoutRect> PlaceViewGrid(int count, const LayoutRect& region, LayoutSize floor) {
  std::vector<LayoutRect> cells;
  const int32_t width = region.right - region.left, height = region.bottom - region.top;
  const GridShape shape = FitGridShape(ViewGridShape(count), count, width, height, floor);
  if (shape.columns <= 0 || shape.rows <= 0) return cells;
  const int32_t cellWidth = width / shape.columns, cellHeight = height / shape.rows;
  cells.reserve(static_cast<size_t>(count));
  for (int k = 0; k < count; ++k) {
    LayoutRect cell;
    // Multiplying before dividing spreads the remainder: 101 pixels in 3 columns start at 0, 33
    // and 67, each 33 wide.
    cell.left = region.left + (k / shape.rows) * width / shape.columns;
    cell.top = region.top + (k % shape.rows) * height / shape.rows;
    cell.right = cell.left + cellWidth;
    cell.bottom = cell.top + cellHeight;
    cells.push_back(cell);
  }
  return cells;
}
