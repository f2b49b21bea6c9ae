// The text-to-parse view's geometry: the shared view grid, row heights and
// positions, paging keys, token columns and the hit tests.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/ToParseLayout.h"

namespace {

// Every byte 6 pixels wide at 12 points and 4 at 8 points; lines 16 high.
struct FakeMetrics : ToParseMetrics {
  int TextWidth(std::string_view text, int points) const override {
    return static_cast<int>(text.size()) * (points == 12 ? 6 : 4);
  }
  int TextHeight(int points) const override { return points == 12 ? 16 : 11; }
};

}  // namespace

TEST(ToParseLayout, GridForOneToSixViews) {
  struct Case {
    int n;
    GridShape shape;
  } cases[] = {{1, {1, 1}}, {2, {1, 2}}, {3, {3, 1}}, {4, {2, 2}}, {5, {3, 2}}, {6, {2, 3}}};
  const LayoutRect region{100, 0, 700, 300};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    EXPECT_EQ(ViewGridShape(c.n), c.shape);
    const std::vector<LayoutRect> rects = PlaceViewGrid(c.n, region);
    ASSERT_EQ(rects.size(), static_cast<size_t>(c.n));
    const int w = 600 / c.shape.columns, h = 300 / c.shape.rows;
    for (int k = 0; k < c.n; ++k) {
      EXPECT_EQ(rects[k].left, 100 + (k / c.shape.rows) * 600 / c.shape.columns) << k;
      EXPECT_EQ(rects[k].top, 300 * (k % c.shape.rows) / c.shape.rows) << k;
      EXPECT_EQ(rects[k].right - rects[k].left, w);
      EXPECT_EQ(rects[k].bottom - rects[k].top, h);
    }
  }
  EXPECT_EQ(ViewGridShape(0), GridShape{});
  EXPECT_TRUE(PlaceViewGrid(0, region).empty());
  // Five views: the fifth opens the third column at the top.
  EXPECT_EQ(PlaceViewGrid(5, region)[4], (LayoutRect{500, 0, 700, 150}));
  EXPECT_EQ(DocumentCellSize(200, 150, 4, 26), (CellSize{192, 120}));
}

TEST(ToParseLayout, RowsAndTheCurrentRow) {
  EXPECT_EQ(MeasureRowHeight(true, {1, 0, 1}), 31);
  EXPECT_EQ(MeasureRowHeight(true, {3, 1}), 49);
  EXPECT_EQ(MeasureRowHeight(true, {}), 25);
  EXPECT_EQ(MeasureRowHeight(false, {3}), 25);

  RowLayout rows{10, 2, 49, true};
  EXPECT_EQ(rows.TopOf(0), 4);
  EXPECT_EQ(rows.TopOf(2), 54);
  EXPECT_EQ(rows.TopOf(3), 103);
  EXPECT_EQ(rows.RowAt(3), -1);
  EXPECT_EQ(rows.RowAt(4), 0);
  EXPECT_EQ(rows.RowAt(53), 1);
  EXPECT_EQ(rows.RowAt(102), 2);
  EXPECT_EQ(rows.RowAt(103), 3);
  EXPECT_EQ(rows.RowAt(rows.TopOf(9) + 24), 9);
  EXPECT_EQ(rows.RowAt(rows.TopOf(9) + 25), -1);
  // Every sentence can be scrolled to, the current row's height counted.
  EXPECT_EQ(rows.ScrollHeight(), 25 * 12 + 24);
  EXPECT_GE(rows.ScrollHeight(), rows.TopOf(9) + 25);
  rows.analysed = false;
  EXPECT_EQ(rows.TopOf(3), 79);
  EXPECT_EQ(rows.ScrollHeight(), 300);
  EXPECT_EQ(RowLayout{}.RowAt(10), -1);
}

TEST(ToParseLayout, PagingKeysAtBothEnds) {
  // Client 125 high with a 25 row: pages of 5 rows.
  struct Case {
    ToParseKey key;
    int current, repeat, expected;
  } cases[] = {
      {ToParseKey::pageDown, 0, 1, 5},  {ToParseKey::pageDown, 17, 1, 19}, {ToParseKey::pageUp, 12, 1, 7},
      {ToParseKey::pageUp, 3, 1, 0},    {ToParseKey::home, 9, 1, 0},       {ToParseKey::end, 2, 1, 19},
      {ToParseKey::up, 5, 2, 3},        {ToParseKey::up, 1, 2, -1},        {ToParseKey::down, 18, 1, 19},
      {ToParseKey::down, 19, 1, -1},    {ToParseKey::other, 4, 1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.key));
    EXPECT_EQ(SentenceForKey(c.key, c.current, 20, 125, 25, c.repeat), c.expected);
  }
  // A short client still pages by one; no sentences select nothing.
  EXPECT_EQ(SentenceForKey(ToParseKey::pageDown, 0, 20, 10, 49, 1), 1);
  EXPECT_EQ(SentenceForKey(ToParseKey::home, -1, 0, 125, 25, 1), -1);
}

TEST(ToParseLayout, TokenColumnsAndHitTests) {
  FakeMetrics m;
  // "the" 18 wide, its name "Det" 12 + 2; "walks" 30 wide, names "Verb" and
  // "LongName" (32 + 2).
  const std::vector<TokenColumn> cols = LayoutTokens(100, {"the", "walks", "?"}, {{"Det"}, {"Verb", "LongName"}, {}}, m);
  ASSERT_EQ(cols.size(), 3u);
  EXPECT_EQ(cols[0].left, 40);
  EXPECT_EQ(cols[0].width, 18);
  EXPECT_EQ(cols[1].left, 61);
  EXPECT_EQ(cols[1].width, 34);
  EXPECT_EQ(cols[1].tokenLeft, 63);
  EXPECT_EQ(cols[2].left, 98);
  ASSERT_EQ(cols[1].readings.size(), 2u);
  EXPECT_EQ(cols[1].readings[0].bar, (LayoutRect{69, 119, 87, 128}));
  EXPECT_EQ(cols[1].readings[1].bar, (LayoutRect{61, 128, 95, 137}));
  EXPECT_EQ(cols[1].readings[1].nameTop, 125);
  EXPECT_EQ(cols[0].box, (LayoutRect{38, 101, 60, 118}));

  EXPECT_EQ(TokenAt(cols, 39, 110), 0);
  EXPECT_EQ(TokenAt(cols, 38, 110), -1);  // on the outline
  EXPECT_EQ(TokenAt(cols, 70, 110), 1);
  EXPECT_EQ(TokenAt(cols, 70, 120), -1);  // under the box, on a bar
  EXPECT_EQ(TokenAt(cols, 99, 105), 2);

  // Words of a plain row, each the word and a blank wide; the last word too.
  const std::string s = "Hello, big world.";
  EXPECT_EQ(SentenceWordAt(s, 29, 40, 30, m), "Hello");
  EXPECT_EQ(SentenceWordAt(s, 29, 75, 30, m), "Hello");
  EXPECT_EQ(SentenceWordAt(s, 29, 76, 30, m), "big");
  EXPECT_EQ(SentenceWordAt(s, 29, 100, 44, m), "world");
  EXPECT_EQ(SentenceWordAt(s, 29, 136, 30, m), "");
  EXPECT_EQ(SentenceWordAt(s, 29, 50, 45, m), "");  // below the text
  EXPECT_EQ(SentenceWordAt(s, 29, 39, 30, m), "");
}
