// The grids views tile in: the view grid (lexicon, network, text-to-parse
// and statistics views) and the arrangement's grid.
#include <gtest/gtest.h>

#include <cmath>

#include "util/ViewGrid.h"

TEST(LexTiling, GridsForOneToFiveViewsFilledColumnByColumn) {
  struct Case {
    int count, columns, rows;
  };
  for (const Case c : {Case{1, 1, 1}, Case{2, 1, 2}, Case{3, 3, 1}, Case{4, 2, 2}, Case{5, 3, 2}, Case{7, 4, 2}}) {
    const GridShape grid = ViewGridShape(c.count);
    EXPECT_EQ(grid.columns, c.columns) << c.count;
    EXPECT_EQ(grid.rows, c.rows) << c.count;
  }
  EXPECT_EQ(ViewGridShape(0).columns, 0);
  EXPECT_TRUE(PlaceViewGrid(0, {0, 0, 100, 100}).empty());

  // Five views in 301 x 101 from (10, 20): 3 columns of 100, 2 rows of 50.
  const std::vector<LayoutRect> cells = PlaceViewGrid(5, {10, 20, 311, 121});
  ASSERT_EQ(cells.size(), 5u);
  EXPECT_EQ(cells[0], (LayoutRect{10, 20, 110, 70}));
  EXPECT_EQ(cells[1], (LayoutRect{10, 70, 110, 120}));   // below the first
  EXPECT_EQ(cells[2], (LayoutRect{110, 20, 210, 70}));   // then the next column
  EXPECT_EQ(cells[4], (LayoutRect{210, 20, 310, 70}));
}

TEST(ViewGrid, OneMoreColumnAlwaysHoldsEveryView) {
  // Columns round the square root, so fewer views are left over than there
  // are rows: a single added column holds them for any n.
  for (int n = 1; n <= 100000; ++n) {
    const int rounded = static_cast<int>(std::floor(std::sqrt(static_cast<double>(n)) + 0.5));
    const GridShape grid = ViewGridShape(n);
    ASSERT_EQ(grid.rows, n / rounded) << n;
    ASSERT_TRUE(grid.columns == rounded || grid.columns == rounded + 1) << n;
    ASSERT_GE(grid.columns * grid.rows, n) << n;
  }
}

TEST(ViewGrid, ArrangementGridRoundsRowsUp) {
  struct Case {
    int n, columns, rows;
  };
  for (const Case c : {Case{1, 1, 1}, Case{2, 1, 2}, Case{3, 2, 2}, Case{5, 2, 3}, Case{7, 3, 3}, Case{10, 3, 4}}) {
    EXPECT_EQ(ArrangementGridShape(c.n), (GridShape{c.columns, c.rows})) << c.n;
  }
  EXPECT_EQ(ArrangementGridShape(0), GridShape{});
  EXPECT_EQ(ArrangementGridShape(-3), GridShape{});
}
