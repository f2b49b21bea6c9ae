#include "util/ViewGrid.h"

#include <cmath>

namespace {

// The square root of n rounded half up (n >= 1, so at least 1).
int GridColumns(int count) { return static_cast<int>(std::floor(std::sqrt(static_cast<double>(count)) + 0.5)); }

}  // namespace

GridShape ViewGridShape(int count) {
  if (count <= 0) return {};
  GridShape shape{GridColumns(count), 0};
  shape.rows = count / shape.columns;
  if (shape.columns * shape.rows < count) ++shape.columns;
  return shape;
}

GridShape ArrangementGridShape(int count) {
  if (count <= 0) return {};
  const int columns = GridColumns(count);
  return {columns, (count + columns - 1) / columns};
}

std::vector<LayoutRect> PlaceViewGrid(int count, const LayoutRect& region) {
  std::vector<LayoutRect> cells;
  const GridShape shape = ViewGridShape(count);
  if (shape.columns <= 0 || shape.rows <= 0) return cells;
  const int32_t width = region.right - region.left, height = region.bottom - region.top;
  const int32_t cellWidth = width / shape.columns, cellHeight = height / shape.rows;
  cells.reserve(static_cast<size_t>(count));
  for (int k = 0; k < count; ++k) {
    LayoutRect cell;
    cell.left = region.left + (k / shape.rows) * width / shape.columns;
    cell.top = region.top + (k % shape.rows) * height / shape.rows;
    cell.right = cell.left + cellWidth;
    cell.bottom = cell.top + cellHeight;
    cells.push_back(cell);
  }
  return cells;
}
