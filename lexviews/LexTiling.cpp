/*
 * Works out a near-square grid for a number of views and cuts the band into equal cells, none when
 * the count is zero or less.
 */
#include "lexviews/LexTiling.h"

#include <cmath>

LexiconGrid GetLexiconGrid(int count) {
  LexiconGrid grid;
  if (count <= 0) return grid;
  grid.columns = static_cast<int>(std::lround(std::sqrt(static_cast<double>(count))));
  if (grid.columns < 1) grid.columns = 1;
  grid.rows = count / grid.columns;
  // Seven views give 3 columns and 2 rows, one cell short, hence a fourth column.
  if (grid.columns * grid.rows < count) ++grid.columns;
  return grid;
}

std::vector<LayoutRect> TileLexiconViews(int count, const LayoutRect& band) {
  std::vector<LayoutRect> cells;
  const LexiconGrid grid = GetLexiconGrid(count);
  if (grid.columns <= 0 || grid.rows <= 0) return cells;
  const int32_t width = band.right - band.left;
  const int32_t height = band.bottom - band.top;
  const int32_t w = width / grid.columns;
  const int32_t h = height / grid.rows;
  for (int i = 0; i < count; ++i) {
    // Multiplying before dividing spreads the remainder: 101 over 3 columns starts at 0, 33, 67.
    const int32_t x = band.left + (i / grid.rows) * width / grid.columns;
    const int32_t y = band.top + (i % grid.rows) * height / grid.rows;
    cells.push_back({x, y, x + w, y + h});
  }
  return cells;
}
