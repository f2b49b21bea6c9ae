/*
 * Checks the row orders CListSortHelper returns for both directions, with numbers compared by
 * value or as text.
 */
#include "shell/ListSortHelper.h"

#include <gtest/gtest.h>

TEST(ListSortHelper, NumbersTextsAndStability) {
  const std::vector<std::string> rows = {"12", "9", "abc", "ABC", "b"};
  auto text = [&](int32_t r) { return rows[static_cast<size_t>(r)]; };
  // By value 9 comes before 12, and the non-number "abc" comes before both.
  EXPECT_EQ(CListSortHelper(3, text, true).Sort(1), (std::vector<int32_t>{2, 1, 0}));
  EXPECT_EQ(CListSortHelper(3, text, true).Sort(0), (std::vector<int32_t>{0, 1, 2}));
  // "abc" and "ABC" are equal and keep their order both ways.
  EXPECT_EQ(CListSortHelper(5, text, false).Sort(1), (std::vector<int32_t>{0, 1, 2, 3, 4}));
  EXPECT_EQ(CListSortHelper(5, text, false).Sort(0), (std::vector<int32_t>{4, 2, 3, 1, 0}));
}
