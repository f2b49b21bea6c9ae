/*
 * Cuts a band into equal cells for a number of views, filling the grid column by column.
 */
#include "netviews/GridTiler.h"

#include <cmath>

NetworkGrid NetworkGridOf(int count) {
  NetworkGrid grid;
  if (count <= 0) return grid;
  grid.columns = static_cast<int>(std::trunc(std::sqrt(static_cast<double>(count)) + 0.5));
  if (grid.columns < 1) grid.columns = 1;
  // For 5 views, 2 columns and 2 rows are too few, so the grid grows to 3 x 2. The rows are at
  // least 1, so the loop ends.
  grid.rows = count / grid.columns;
  while (grid.columns * grid.rows < count) ++grid.columns;
  return grid;
}

std::vector<LayoutRect> TileNetworkViews(int count, const LayoutRect& band) {
  std::vector<LayoutRect> cells;
  const NetworkGrid grid = NetworkGridOf(count);
  if (grid.columns == 0 || grid.rows == 0) return cells;
  const int width = band.right - band.left, height = band.bottom - band.top;
  for (int d = 0; d < count; ++d) {
    LayoutRect cell;
    cell.left = band.left + (d / grid.rows) * width / grid.columns;
    cell.top = band.top + (d % grid.rows) * height / grid.rows;
    cell.right = cell.left + width / grid.columns;
    cell.bottom = cell.top + height / grid.rows;
    cells.push_back(cell);
  }
  return cells;
}
