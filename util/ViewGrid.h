// The grids views of one kind tile themselves in, for every view kind:
// how many columns and rows n frames take, and where each frame goes.
// Plain arithmetic, shared by the documents' first cells, the views'
// own tiling and the window arrangement.
#pragma once

#include <cstdint>
#include <vector>

// A rectangle in client coordinates (right and bottom exclusive).
struct LayoutRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const LayoutRect&) const = default;
};

struct GridShape {
  int columns = 0;
  int rows = 0;
  bool operator==(const GridShape&) const = default;
};

// The grid a view tiles itself and its siblings in: columns = the square
// root of n rounded half up, rows = n / columns, and one column more when
// the cells are too few (one is always enough).  {0, 0} for no views.
GridShape ViewGridShape(int count);

// The grid of the window arrangement and of a new document's first cell:
// columns = the square root of n rounded half up, rows = n / columns
// rounded up.  {0, 0} for no views.
GridShape ArrangementGridShape(int count);

// The smallest frame the views are tiled at: a title bar and some content.
constexpr int32_t kMinFrameWidth = 160;
constexpr int32_t kMinFrameHeight = 100;

// A frame's width and height.
struct LayoutSize {
  int32_t width = kMinFrameWidth;
  int32_t height = kMinFrameHeight;
  bool operator==(const LayoutSize&) const = default;
};

// `preferred` when its cells in a `width` x `height` region are at least
// `floor` (kMinFrameWidth x kMinFrameHeight unless given); otherwise the grid for `count` views
// whose smallest cell is largest against that floor among those that reach
// it (more rows for a narrow region, more columns for a low one), and
// `preferred` again when none reaches it.
GridShape FitGridShape(GridShape preferred, int count, int32_t width, int32_t height, LayoutSize floor = {});

// The narrowest region of `height` and the lowest region of `width` in
// which `count` views fit at the floor size; 0 for no views, INT32_MAX when
// the other extent is below the floor.
int32_t FloorWidthFor(int count, int32_t height, LayoutSize floor = {});
int32_t FloorHeightFor(int count, int32_t width, LayoutSize floor = {});

// The frame rectangles of `count` views in `region` on the view grid
// (fitted to the region and `floor` as FitGridShape does), in view order: view k in column k / rows and row k % rows, at
// (left + (k / rows) x width / columns, top + (k % rows) x height / rows)
// with the cell's size (width / columns by height / rows).
std::vector<LayoutRect> PlaceViewGrid(int count, const LayoutRect& region, LayoutSize floor = {});
