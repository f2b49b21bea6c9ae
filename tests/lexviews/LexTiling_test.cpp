// The grid the views of one lexicon kind tile in.
#include <gtest/gtest.h>

#include "lexviews/LexTiling.h"

TEST(LexTiling, GridsForOneToFiveViewsFilledColumnByColumn) {
  struct Case {
    int count, columns, rows;
  };
  for (const Case c : {Case{1, 1, 1}, Case{2, 1, 2}, Case{3, 3, 1}, Case{4, 2, 2}, Case{5, 3, 2}, Case{7, 4, 2}}) {
    const LexiconGrid grid = GetLexiconGrid(c.count);
    EXPECT_EQ(grid.columns, c.columns) << c.count;
    EXPECT_EQ(grid.rows, c.rows) << c.count;
  }
  EXPECT_EQ(GetLexiconGrid(0).columns, 0);
  EXPECT_TRUE(TileLexiconViews(0, {0, 0, 100, 100}).empty());

  // Five views in 301 x 101 from (10, 20): 3 columns of 100, 2 rows of 50.
  const std::vector<LayoutRect> cells = TileLexiconViews(5, {10, 20, 311, 121});
  ASSERT_EQ(cells.size(), 5u);
  EXPECT_EQ(cells[0], (LayoutRect{10, 20, 110, 70}));
  EXPECT_EQ(cells[1], (LayoutRect{10, 70, 110, 120}));   // below the first
  EXPECT_EQ(cells[2], (LayoutRect{110, 20, 210, 70}));   // then the next column
  EXPECT_EQ(cells[4], (LayoutRect{210, 20, 310, 70}));
}
