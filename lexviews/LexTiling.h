// The grid the views of one lexicon kind tile themselves in: with `count`
// views, a = the integer nearest to the square root of count columns,
// b = count / a rows, and one more column when a x b < count; the views fill
// it column by column.
#pragma once

#include <vector>

#include "shell/app/WindowArrangement.h"

struct LexiconGrid {
  int columns = 0;
  int rows = 0;
};
LexiconGrid GetLexiconGrid(int count);

// The frame rectangle of each of `count` views in `band`, first view first:
// view i at column i / b and row i mod b, (left + (i / b) x width / a,
// top + (i mod b) x height / b) with the cell's width and height.
std::vector<LayoutRect> TileLexiconViews(int count, const LayoutRect& band);
