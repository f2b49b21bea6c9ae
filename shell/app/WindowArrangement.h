// The regions of the main window per view kind and the tiling of a kind's
// frames in its region (CWorkbenchApp::ArrangeWindows and the placement
// operations).  Headless: the windows are reached through
// CArrangementWindows, which the Qt shell realises on its MDI subwindows.
#pragma once

#include <cstdint>
#include <vector>

#include "util/ViewGrid.h"

class CView;

// The kinds that have a region.  `other` views (the language view among
// them) get none.
enum class ArrangeKind {
  other,
  workspace,
  grammar,
  toParse,
  corpusStat,
  procedure,
  parseTree,
  morphemeLexicon,
  wordLexicon,
  multiwordLexicon,
  parseForest,
};
constexpr int kArrangeKindCount = static_cast<int>(ArrangeKind::parseForest) + 1;

// Implemented by every view that the arrangement places (beside its view
// base), so that the arrangement knows its kind and can hand it its cell.
class CArrangedView {
 public:
  virtual ~CArrangedView() = default;
  virtual ArrangeKind GetArrangeKind() const = 0;
  // The cell the view's frame gets, before the frame moves; the view hands
  // it to its document (or keeps it, for text to parse).
  virtual void SetCellSize(int32_t width, int32_t height) { (void)width; (void)height; }
  // The smallest frame in which the view shows its content usefully (a
  // lexicon its header, several rows and its first columns; a forest its
  // whole tree); the arrangement gives the kind's frames this size where
  // the main window has room.
  virtual LayoutSize UsefulFrameSize() const { return {}; }
  // The frame width in which the view shows all it holds (a forest every
  // parse's panel): parse forests are given no more while the room beside
  // them can go to others.
  virtual int32_t WholeFrameWidth() const { return UsefulFrameSize().width; }
};

// The windows as the arrangement moves them.
class CArrangementWindows {
 public:
  virtual ~CArrangementWindows() = default;
  // The size the regions share (the MDI client's viewport); false while the
  // main window is minimised or has no size.
  virtual bool GetClientSize(int32_t& width, int32_t& height) = 0;
  // Moves and sizes the view's frame without activating it, raising it or
  // redrawing it.
  virtual void MoveFrame(CView* view, int32_t x, int32_t y, int32_t width, int32_t height) = 0;
  // Raises the view's frame above the others without activating it.
  virtual void RaiseFrame(CView* view) = 0;
  // Invalidates the frame and its view with erasing and repaints them.
  virtual void RepaintFrame(CView* view) = 0;
  // Invalidates the main window with erasing and repaints it.
  virtual void RepaintMainWindow() = 0;
};

// The smallest frame the arrangement makes is the view grid's floor
// (kMinFrameWidth x kMinFrameHeight).
// The height of the parse-forest strip, in which its panels can be seen.
constexpr int32_t kForestStripHeight = 200;

// `rect` grown to at least kMinFrameWidth x kMinFrameHeight (an inverted
// extent grows from its left or top edge) and moved inside a client of
// `width` x `height`; never larger than the client.
LayoutRect FloorToClient(const LayoutRect& rect, int32_t width, int32_t height);

// One cell of a tiling: where view `index` goes.
struct LayoutCell {
  int index = 0;
  LayoutRect rect;
};
// The cells of `count` frames tiled in `band` on the arrangement grid
// (ArrangementGridShape, fitted to the band and `floor` as FitGridShape
// does), filled column by column; listed from the last view to the first.
// Empty for no views.
std::vector<LayoutCell> TileFrames(int count, const LayoutRect& band, LayoutSize floor = {});

// A parse tree's picture is wider than high: the width a cell needs for
// each pixel of height, in tenths.
constexpr int32_t kTreeAspectTenths = 16;
// The smallest frame in which a parse tree's shape is readable.
constexpr LayoutSize kUsableTreeFrame{240, 150};
// How large a tree shows in a `width` x `height` cell: the height of the
// largest picture of the tree's shape that fits it.
int32_t TreeCellScore(int32_t width, int32_t height);
// The cells of `count` parse trees in `band`, in view order: the grid
// whose cells show a tree largest, filled row by row, the trees of the
// last row sharing its whole width, so that no part of the band stays
// empty.  Empty for no views or no band.
std::vector<LayoutRect> TileTrees(int count, const LayoutRect& band);

// Window > Cascade: `count` frames piled in `area`, each one `step` (a
// title bar's height) below and right of the one before, so that every
// title bar stays uncovered; the frames take about 60% of the area each
// way, less height so that one pile holds them all while they keep a third
// of it.  Beyond that a new pile starts at the top, far enough right that
// the (centred) titles of the pile before stay readable; piles that do not
// fit side by side start over at the left.  In frame order (the last one
// on top).
std::vector<LayoutRect> CascadeFrames(int count, const LayoutRect& area, int32_t step);
