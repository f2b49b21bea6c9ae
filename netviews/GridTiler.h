// The grid the network views (grammar, procedure and parse-tree views) tile
// their frames in: c = trunc(sqrt(n) + 0.5) columns, r = n / c rows, one
// more column while c x r < n; view d sits in column d / r, row d mod r.
#pragma once

#include <vector>

#include "shell/app/WindowArrangement.h"

struct NetworkGrid {
  int columns = 0;
  int rows = 0;
};
// The grid of `count` views (0 x 0 for none).
NetworkGrid NetworkGridOf(int count);
// The cells of views 0 to count - 1 in `band`, in view order.
std::vector<LayoutRect> TileNetworkViews(int count, const LayoutRect& band);
