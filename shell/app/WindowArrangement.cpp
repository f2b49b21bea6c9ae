#include "shell/app/WindowArrangement.h"

#include <algorithm>
#include <array>
#include <utility>

#include "platform/docview/View.h"
#include "shell/app/WorkbenchApp.h"

std::vector<LayoutCell> TileFrames(int count, const LayoutRect& band, LayoutSize floor) {
  std::vector<LayoutCell> cells;
  const GridShape shape =
      FitGridShape(ArrangementGridShape(count), count, band.right - band.left, band.bottom - band.top, floor);
  if (shape.columns <= 0 || shape.rows <= 0) return cells;
  const int rows = shape.rows;
  const int32_t width = (band.right - band.left) / shape.columns;
  const int32_t height = (band.bottom - band.top) / rows;
  for (int i = count - 1; i >= 0; --i) {
    const int32_t x = band.left + (i / rows) * width;
    const int32_t y = band.top + (i % rows) * height;
    cells.push_back({i, {x, y, x + width, y + height}});
  }
  return cells;
}

int32_t TreeCellScore(int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return 0;
  return static_cast<int32_t>(std::min<int64_t>(height, int64_t{width} * 10 / kTreeAspectTenths));
}

namespace {

// The rows `count` trees take in a `width` x `height` band and the score
// of their cells (TreeCellScore; negative below kUsableTreeFrame): the fewest rows among those whose cells show a tree
// largest.
std::pair<int, int32_t> TreeRows(int count, int32_t width, int32_t height) {
  int bestRows = 1;
  int32_t best = INT32_MIN;
  for (int rows = 1; rows <= count; ++rows) {
    const int columns = (count + rows - 1) / rows;
    // No row left empty.
    if ((rows - 1) * columns >= count) continue;
    const int32_t cellWidth = width / columns, cellHeight = height / rows;
    // Below the usable frame, frames of the smallest size first, then the
    // largest tree.
    const int32_t fit = TreeCellScore(cellWidth, cellHeight);
    const int32_t score = cellWidth >= kUsableTreeFrame.width && cellHeight >= kUsableTreeFrame.height ? fit
                          : cellWidth >= kMinFrameWidth && cellHeight >= kMinFrameHeight ? fit - 100000
                                                                                          : fit - 200000;
    if (score > best) {
      best = score;
      bestRows = rows;
    }
  }
  return {bestRows, best};
}

}  // namespace

std::vector<LayoutRect> TileTrees(int count, const LayoutRect& band) {
  std::vector<LayoutRect> cells;
  const int32_t width = band.right - band.left, height = band.bottom - band.top;
  if (count <= 0 || width <= 0 || height <= 0) return cells;
  const int rows = TreeRows(count, width, height).first;
  const int columns = (count + rows - 1) / rows;
  cells.reserve(static_cast<size_t>(count));
  for (int k = 0; k < count; ++k) {
    const int row = k / columns;
    // The last row's trees share its width.
    const int inRow = row == rows - 1 ? count - row * columns : columns;
    const int column = k % columns;
    // Left and right edges on even pixels, so that a screen scaled by one
    // and a half puts the tree's picture on whole pixels of the display.
    const auto up = [](int32_t v) { return v + (v & 1); };
    const auto down = [](int32_t v) { return v - (v & 1); };
    const int32_t top = band.top + row * height / rows, bottom = band.top + (row + 1) * height / rows;
    const int32_t left = band.left + column * width / inRow, right = band.left + (column + 1) * width / inRow;
    cells.push_back({up(left), top, std::max(up(left), down(right)), bottom});
  }
  return cells;
}

namespace {

ArrangeKind KindOf(CView* view) {
  if (auto* arranged = dynamic_cast<CArrangedView*>(view)) return arranged->GetArrangeKind();
  return ArrangeKind::other;
}

void FitSpan(int32_t& lo, int32_t& hi, int32_t minimum, int32_t limit) {
  limit = std::max<int32_t>(0, limit);
  if (hi - lo < std::min(minimum, limit)) hi = lo + std::min(minimum, limit);
  if (hi > limit) {
    lo -= hi - limit;
    hi = limit;
  }
  if (lo < 0) {
    hi = std::min(limit, hi - lo);
    lo = 0;
  }
}

// The open views of each kind.
struct KindCounts {
  int nAtn = 0, nProc = 0, nSyn = 0, nMorph = 0, nMw = 0, nTP = 0, nCS = 0, nPT = 0, nPF = 0;
  int& Of(ArrangeKind kind) {
    switch (kind) {
      case ArrangeKind::grammar: return nAtn;
      case ArrangeKind::toParse: return nTP;
      case ArrangeKind::corpusStat: return nCS;
      case ArrangeKind::procedure: return nProc;
      case ArrangeKind::parseTree: return nPT;
      case ArrangeKind::morphemeLexicon: return nMorph;
      case ArrangeKind::wordLexicon: return nSyn;
      case ArrangeKind::multiwordLexicon: return nMw;
      default: return nPF;
    }
  }
};

// The kinds in the order in which a view's kind is looked up.
constexpr ArrangeKind kTestOrder[] = {
    ArrangeKind::grammar,         ArrangeKind::toParse,     ArrangeKind::corpusStat,
    ArrangeKind::procedure,       ArrangeKind::parseTree,   ArrangeKind::morphemeLexicon,
    ArrangeKind::wordLexicon,     ArrangeKind::multiwordLexicon, ArrangeKind::parseForest,
};

// The grid by the names of the regions' picture: the sizes and the left
// column's width as they are, the edges to change.
struct GridEdges {
  explicit GridEdges(CWindowLayout& g)
      : W(g.m_nLayoutWidth), H(g.m_nLayoutHeight), L(g.m_nLeftColumn), Y1(g.m_nLexiconBottom),
        Y2(g.m_nTopBandBottom), Y4(g.m_nParseTreeBottom), X1(g.m_nGrammarRight), X2(g.m_nLexiconLeft),
        X3(g.m_nWordLexiconLeft), X4(g.m_nMultiwordLeft), X5(g.m_nParseTreeLeft), X6(g.m_nParseTreeRight) {}
  const int32_t W, H, L;
  int32_t &Y1, &Y2, &Y4, &X1, &X2, &X3, &X4, &X5, &X6;
};

// The grid values a view of `kind` computes when it opens, with `n` the
// views open before it (Y1, Y2, X1 to X6 of `g`).
void ComputeKindValues(CWindowLayout& g, ArrangeKind kind, const KindCounts& n) {
  GridEdges edges(g);
  auto& [W, H, L, Y1, Y2, Y4, X1, X2, X3, X4, X5, X6] = edges;
  const int nAtn = n.nAtn, nProc = n.nProc, nSyn = n.nSyn, nMorph = n.nMorph, nMw = n.nMw, nTP = n.nTP, nCS = n.nCS,
            nPT = n.nPT, nPF = n.nPF;
  const bool forest = nPF > 0 || kind == ArrangeKind::parseForest;
  // The top band over a lower area: a fifth of the height, and with a
  // parse forest room for its strip under the lexicons.
  const auto topBand = [&] {
    int32_t y = H / 5;
    if (forest) y = std::max(y, std::min(kForestStripHeight + kMinFrameHeight, H / 2));
    return y;
  };
  // The top of the parse-forest strip: two thirds down the band, higher
  // when the strip would be too low to show the forest.
  const auto forestTop = [&] { return std::min(2 * Y2 / 3, std::max(Y2 - kForestStripHeight, kMinFrameHeight)); };
  const auto lexiconBandY1 = [&] { Y1 = forest ? forestTop() : Y2; };
  const auto lexiconX2 = [&] { X2 = nTP > 0 ? L + 3 * (W - L) / 4 : L; };
  // Open lexicons share the band right of X2 again when X2 moves (in the
  // order morpheme, word, multiword), so that none is left under the text.
  const auto splitLexicons = [&] {
    const int open = (nMorph > 0) + (nSyn > 0) + (nMw > 0);
    if (open == 0) return;
    const int32_t step = (W - X2) / open;
    X3 = nSyn + nMw == 0 ? W : X2 + (nMorph > 0 ? step : 0);
    if (nSyn + nMw > 0) X4 = nMw == 0 ? W : X3 + (nSyn > 0 ? step : 0);
  };
  const auto toParseValues = [&] {
    Y2 = topBand();
    Y1 = forest ? forestTop() : 2 * Y2 / 3;
    X2 = (nPF + 2 * nSyn + nMw == 0 && nPT == 0) ? W : X1 + 3 * (W - X1) / 4;
    splitLexicons();
    Y4 = Y2 + 3 * std::max(X3 - X2, X4 - X3) / 4;
  };
  switch (kind) {
    case ArrangeKind::grammar:
      if (nAtn == 0) {
        Y2 = nTP + nSyn + nPF == 0 ? 0 : topBand();
        lexiconBandY1();
        X1 = L + (W - L) / 4;
      }
      break;
    case ArrangeKind::toParse:
      if (nTP == 0) toParseValues();
      break;
    case ArrangeKind::corpusStat:
      if (nCS == 0) toParseValues();
      break;
    case ArrangeKind::procedure:
      if (nProc == 0) {
        Y2 = topBand();
        lexiconBandY1();
      }
      if (nProc == 0 && nPT > 0 && X5 <= X1) {
        // The first procedure view beside parse trees: the trees give it
        // the columns left of them.
        X5 = X1 + 3 * (W - X1) / 8;
      } else if (nProc > 0 && nPT > 0) {
        X5 = X1 + 3 * (W - X1) / 4;
        Y4 = Y2 + std::max(X3 - X5, X4 - X3) * (nPT + 1);
        if (Y4 > H) {
          Y4 = H;
          X5 = X3 + (H - Y2) / (nPT + 1);
        }
      }
      break;
    case ArrangeKind::parseTree:
      Y2 = topBand();
      // The right edge follows the main window's width since the reset.
      X6 = W - 50;
      if (nProc > 0) {
        X5 = X1 + 3 * (W - X1) / 8;
        Y4 = (X5 - X1) * (nPT + 1) + Y2;
      } else {
        Y4 = H;
        X5 = X1;
      }
      if (Y4 > H) Y4 = H;
      break;
    case ArrangeKind::morphemeLexicon:
      X1 = L + (W - L) / 4;
      if (nMorph == 0) {
        lexiconX2();
        X3 = nMw + nSyn == 0 ? W : nMw == 0 ? (W + X2) / 2 : (W + 2 * X2) / 3;
        Y2 = nAtn == 0 && nPT + nProc == 0 ? H : topBand();
        lexiconBandY1();
      }
      break;
    case ArrangeKind::wordLexicon:
      if (nSyn == 0) {
        lexiconX2();
        X3 = nMorph == 0 ? X2 : nMw == 0 ? (W + X2) / 2 : (W + 2 * X2) / 3;
        if (nMw > 0) X4 = (W + X3) / 2;
        Y2 = nAtn == 0 && nProc == 0 ? H : topBand();
        lexiconBandY1();
      }
      break;
    case ArrangeKind::multiwordLexicon:
      if (nMw == 0) {
        lexiconX2();
        X3 = nMorph == 0 ? X2 : nSyn == 0 ? (W + X2) / 2 : (W + 2 * X2) / 3;
        X4 = nMorph + nSyn == 0 ? X2 : nSyn == 0 ? (W + X2) / 2 : (X2 + 2 * W) / 3;
        Y2 = nAtn == 0 && nProc == 0 ? H : topBand();
        lexiconBandY1();
      }
      break;
    case ArrangeKind::parseForest:
      if (nPF == 0) {
        lexiconX2();
        Y2 = nAtn == 0 && nPT + nProc == 0 ? H : topBand();
        // The strip takes the band's whole height only without lexicons
        // above it.
        Y1 = nSyn + nMorph + nMw == 0 ? 0 : forestTop();
      }
      break;
    default:
      break;
  }
}

// `edge` moved into [lo, hi]; lo wins when the two cross.
void KeepBetween(int32_t& edge, int32_t lo, int32_t hi) { edge = std::max(lo, std::min(edge, hi)); }

// The smallest frame of each kind.
using KindFloors = std::array<LayoutSize, kArrangeKindCount>;

LayoutSize FloorOf(const KindFloors& floors, ArrangeKind kind) { return floors[static_cast<size_t>(kind)]; }

// The left edge of the texts' region: the left column's top is theirs too
// while neither corpus statistics nor a workspace that fills the left
// column (its band reaching the bottom) stand there.
int32_t TextsLeft(bool statistics, bool workspaceView, int32_t topBandBottom, int32_t height, int32_t leftColumn) {
  return statistics || (workspaceView && topBandBottom >= height) ? leftColumn : 0;
}

// Moves the edges between the regions so that every kind with views (`n`,
// the view being arranged counted) has room for them at its floor size: a
// band too small for its frames side by side takes room from its neighbour
// while the neighbour keeps room for its own.  The tiling then puts frames
// in rows or columns as the room allows.
// `wanted` holds the sizes the views ask for, `floors` what they get now
// (no more): a kind below what it wants leaves its neighbours in the band
// no more than they need.  `textsDue` is the texts' right edge by the
// regions' rules.
void FitRegions(CWindowLayout& g, const KindCounts& n, bool workspaceView, const KindFloors& floors,
                const KindFloors& wanted, int32_t textsDue) {
  GridEdges edges(g);
  auto& [W, H, L, Y1, Y2, Y4, X1, X2, X3, X4, X5, X6] = edges;
  // A band below the floor counts as one row (it is made that high).
  // The width `count` frames of `kind` take at `height` with the sizes of
  // `table`.
  const auto widthFor = [&](const KindFloors& table, ArrangeKind kind, int count, int32_t height) {
    const LayoutSize f = FloorOf(table, kind);
    return count > 0 ? std::min(FloorWidthFor(count, std::max(height, f.height), f), W) : 0;
  };
  const auto needW = [&](ArrangeKind kind, int count, int32_t height) { return widthFor(floors, kind, count, height); };
  const auto needH = [&](ArrangeKind kind, int count, int32_t width) {
    const LayoutSize f = FloorOf(floors, kind);
    return count > 0 ? std::min(FloorHeightFor(count, std::max(width, f.width), f), H) : 0;
  };
  const bool lexicons = n.nMorph + n.nSyn + n.nMw > 0;
  const bool top = n.nTP + n.nCS + n.nPF > 0 || lexicons;
  // The workspace stands below the corpus statistics.
  const bool low = n.nAtn + n.nProc + n.nPT > 0 || (workspaceView && n.nCS > 0);
  // The grammars take the lower area's width while no procedure or parse
  // tree stands beside them.
  const bool grammarsAlone = n.nProc + n.nPT == 0;
  // The texts take the left column's top while nothing stands there.
  const auto textLeft = [&] { return TextsLeft(n.nCS > 0, workspaceView, Y2, H, L); };
  // Heights from the widths, then widths from the heights: a few rounds
  // settle them.
  const auto fitHeights = [&] {
    int32_t lexiconHeight = 0;
    if (n.nMorph) lexiconHeight = std::max(lexiconHeight, needH(ArrangeKind::morphemeLexicon, n.nMorph, X3 - X2));
    if (n.nSyn) lexiconHeight = std::max(lexiconHeight, needH(ArrangeKind::wordLexicon, n.nSyn, X4 - X3));
    if (n.nMw) lexiconHeight = std::max(lexiconHeight, needH(ArrangeKind::multiwordLexicon, n.nMw, W - X4));
    const int32_t forestHeight = needH(ArrangeKind::parseForest, n.nPF, W - X2);
    const int32_t topNeed = std::max({needH(ArrangeKind::toParse, n.nTP, X2 - textLeft()),
                                      needH(ArrangeKind::corpusStat, n.nCS, L), lexiconHeight + forestHeight});
    const int32_t procRight = n.nPT ? X5 : W;
    const int32_t lowNeed =
        std::max({needH(ArrangeKind::grammar, n.nAtn, (grammarsAlone ? W : X1) - L),
                  needH(ArrangeKind::procedure, n.nProc, procRight - X1),
                  needH(ArrangeKind::parseTree, n.nPT, X6 - X5), workspaceView && top ? kMinFrameHeight : 0});
    if (top && low) {
      KeepBetween(Y2, topNeed, H - lowNeed);
      // Procedures keep at least half the height below the band, parse
      // trees a third, the band's views showing less of themselves.
      if (n.nProc + n.nPT > 0) {
        // ... and as much more as their frames, the grammars' beside them
        // and trees of a readable size need side by side.
        const auto fits = [&](int32_t h) {
          int64_t width = 0;
          if (n.nAtn) width += FloorWidthFor(n.nAtn, h);
          if (n.nProc) width += FloorWidthFor(n.nProc, h);
          if (n.nPT) width += FloorWidthFor(n.nPT, h, kUsableTreeFrame);
          return width <= W - L;
        };
        int32_t low = n.nProc > 0 ? H - H / 2 : H - 2 * H / 3;
        while (!fits(low) && low + 4 <= H - kMinFrameHeight) low += 4;
        // The lexicons' rows and the forests' strip keep their smallest
        // height.
        const int32_t least = std::min(Y2, std::max(lexiconHeight + (n.nPF ? kMinFrameHeight : 0), kMinFrameHeight));
        Y2 = std::max(least, std::min(Y2, H - low));
      }
    }
    else if (top) KeepBetween(Y2, std::min(topNeed, H), H);
    else if (low) KeepBetween(Y2, 0, H - lowNeed);
    if (lexicons) KeepBetween(Y1, lexiconHeight, Y2 - forestHeight);
    else if (n.nPF) KeepBetween(Y1, 0, Y2 - forestHeight);
    if (n.nPT > 0) KeepBetween(Y4, Y2 + needH(ArrangeKind::parseTree, n.nPT, X6 - X5), H);
  };
  const auto fitWidths = [&] {
    // The top band: the texts, then the lexicons' columns over the forest.
    const int32_t morphNeed = needW(ArrangeKind::morphemeLexicon, n.nMorph, Y1),
                  wordNeed = needW(ArrangeKind::wordLexicon, n.nSyn, Y1),
                  mwNeed = needW(ArrangeKind::multiwordLexicon, n.nMw, Y1);
    const int32_t lexiconNeed = morphNeed + wordNeed + mwNeed;
    const int32_t forestNeed = needW(ArrangeKind::parseForest, n.nPF, Y2 - Y1);
    const int32_t blockNeed = std::max(lexiconNeed, forestNeed);
    const auto wantW = [&](ArrangeKind kind, int count, int32_t height) {
      return widthFor(wanted, kind, count, height);
    };
    const int32_t morphWant = wantW(ArrangeKind::morphemeLexicon, n.nMorph, Y1),
                  wordWant = wantW(ArrangeKind::wordLexicon, n.nSyn, Y1),
                  mwWant = wantW(ArrangeKind::multiwordLexicon, n.nMw, Y1);
    const int32_t blockWant =
        std::max({blockNeed, morphWant + wordWant + mwWant, wantW(ArrangeKind::parseForest, n.nPF, Y2 - Y1)});
    if (n.nTP > 0) {
      // Texts narrower than they wish take what the block beside them does
      // not want.
      const int32_t textWant = textLeft() + wantW(ArrangeKind::toParse, n.nTP, Y2);
      if (X2 < textWant) X2 = std::max(X2, std::min(textWant, W - blockWant));
      // The texts reach the right edge the rules give them as far as the
      // block beside them does not want the room.
      const int32_t due = std::min(textsDue, W - blockWant);
      KeepBetween(X2, std::max(textLeft() + needW(ArrangeKind::toParse, n.nTP, Y2), due), W - blockWant);
    }
    else if (blockNeed > 0) KeepBetween(X2, L, W - blockNeed);
    if (lexicons) {
      // The open kinds' columns: morpheme [X2, X3), word [X3, X4),
      // multiword [X4, W), each wide enough, none left of X2.
      const bool fits = (!n.nMorph || X3 - X2 >= morphNeed) && (!n.nSyn || (X3 >= X2 && X4 - X3 >= wordNeed)) &&
                        (!n.nMw || (X4 >= X2 && X4 >= (n.nMorph ? X3 : X2) && W - X4 >= mwNeed));
      // Lexicons narrower than they want share the band evenly.
      const bool wanting = (n.nMorph && X3 - X2 < morphWant) || (n.nSyn && X4 - X3 < wordWant) ||
                           (n.nMw && W - X4 < mwWant);
      if (!fits || wanting) {
        // Each open lexicon kind its room and of the rest a share as large
        // as what it lacks of its wished width (equal shares when none
        // lacks).
        const int open = (n.nMorph > 0) + (n.nSyn > 0) + (n.nMw > 0);
        const int32_t spare = std::max(0, W - X2 - lexiconNeed);
        const int32_t morphLack = std::max(0, morphWant - morphNeed), wordLack = std::max(0, wordWant - wordNeed),
                      mwLack = std::max(0, mwWant - mwNeed);
        const int64_t lacks = int64_t{morphLack} + wordLack + mwLack;
        const auto share = [&](int32_t lack) {
          return static_cast<int32_t>(lacks > 0 ? std::min<int64_t>(lack, int64_t{spare} * lack / lacks)
                                                : spare / open);
        };
        X3 = n.nMorph ? X2 + morphNeed + share(morphLack) : X2;
        X4 = n.nSyn ? X3 + wordNeed + share(wordLack) : X3;
        if (!n.nMw) {
          if (n.nSyn) X4 = W;
          else X3 = W;
        }
      }
    }
    // The lower area: grammars, then procedures left of the parse trees.
    const int32_t lowHeight = H - Y2;
    const int32_t procNeed = needW(ArrangeKind::procedure, n.nProc, lowHeight);
    const int32_t treeNeed = needW(ArrangeKind::parseTree, n.nPT, Y4 - Y2);
    if (n.nAtn > 0 && !grammarsAlone)
      KeepBetween(X1, L + needW(ArrangeKind::grammar, n.nAtn, lowHeight), W - procNeed - treeNeed);
    if (n.nPT > 0) {
      KeepBetween(X5, X1 + procNeed, W - treeNeed);
      KeepBetween(X6, X5 + treeNeed, W);
    }
  };
  for (int round = 0; round < 3; ++round) {
    fitHeights();
    fitWidths();
  }
  fitHeights();
}

}  // namespace

LayoutRect FloorToClient(const LayoutRect& rect, int32_t width, int32_t height) {
  LayoutRect r = rect;
  FitSpan(r.left, r.right, kMinFrameWidth, width);
  FitSpan(r.top, r.bottom, kMinFrameHeight, height);
  return r;
}

ViewList* CWorkbenchApp::ViewsOfKind(ArrangeKind kind) {
  switch (kind) {
    case ArrangeKind::grammar: return &m_AtnViews;
    case ArrangeKind::toParse: return &m_ToParseViews;
    case ArrangeKind::corpusStat: return &m_CorpStatViews;
    case ArrangeKind::procedure: return &m_ProcViews;
    case ArrangeKind::parseTree: return &m_ParseTreeViews;
    case ArrangeKind::morphemeLexicon: return &m_MorphLexViews;
    case ArrangeKind::wordLexicon: return &m_SynLexViews;
    case ArrangeKind::multiwordLexicon: return &m_MultiwordLexViews;
    case ArrangeKind::parseForest: return &m_ParseForestViews;
    default: return nullptr;
  }
}

int CWorkbenchApp::OpenCount(ArrangeKind kind) const {
  const ViewList* list = const_cast<CWorkbenchApp*>(this)->ViewsOfKind(kind);
  return (list ? list->m_nCount : 0) + (kind == m_openingKind ? 1 : 0);
}

LayoutSize CWorkbenchApp::FrameFloor(ArrangeKind kind) const {
  const auto k = static_cast<size_t>(kind);
  return k < m_frameFloors.size() ? m_frameFloors[k] : LayoutSize{};
}

LayoutRect CWorkbenchApp::RegionOf(ArrangeKind kind) const {
  return FloorToClient(GridRegionOf(kind), m_layout.m_nLayoutWidth, m_layout.m_nLayoutHeight);
}

LayoutRect CWorkbenchApp::GridRegionOf(ArrangeKind kind) const {
  const CWindowLayout& g = m_layout;
  const int32_t W = g.m_nLayoutWidth, H = g.m_nLayoutHeight;
  LayoutRect r;
  switch (kind) {
    case ArrangeKind::workspace:
      // Without a lower area the workspace has the whole left column, unless
      // corpus statistics stand at its top.
      r = {0, g.m_nTopBandBottom >= H && OpenCount(ArrangeKind::corpusStat) == 0 ? 0 : g.m_nTopBandBottom,
           g.m_nLeftColumn, H};
      break;
    case ArrangeKind::grammar:
      // The lower area's width while no procedure or parse tree is open.
      r = {g.m_nLeftColumn, g.m_nTopBandBottom,
           OpenCount(ArrangeKind::procedure) + OpenCount(ArrangeKind::parseTree) > 0 ? g.m_nGrammarRight : W, H};
      break;
    case ArrangeKind::toParse:
      r = {TextsLeft(OpenCount(ArrangeKind::corpusStat) > 0, m_pWorkspaceView != nullptr, g.m_nTopBandBottom, H,
                     g.m_nLeftColumn),
           0, g.m_nLexiconLeft, g.m_nTopBandBottom};
      break;
    case ArrangeKind::corpusStat: r = {0, 0, g.m_nLeftColumn, g.m_nTopBandBottom}; break;
    case ArrangeKind::procedure:
      // Left of the parse trees while there are any; the grammars' part of
      // the lower area too while no grammar is open.
      r = {ProcedureRegionLeft(), g.m_nTopBandBottom,
           OpenCount(ArrangeKind::parseTree) > 0 ? g.m_nParseTreeLeft : W, H};
      break;
    case ArrangeKind::parseTree:
      // Everything right of the procedures (or of the grammars, or of the
      // left column) down to the bottom: no other kind stands there.
      r = {TreeRegionLeft(), g.m_nTopBandBottom, W, H};
      break;
    case ArrangeKind::morphemeLexicon: r = {g.m_nLexiconLeft, 0, g.m_nWordLexiconLeft, g.m_nLexiconBottom}; break;
    case ArrangeKind::wordLexicon: r = {g.m_nWordLexiconLeft, 0, g.m_nMultiwordLeft, g.m_nLexiconBottom}; break;
    case ArrangeKind::multiwordLexicon: r = {g.m_nMultiwordLeft, 0, W, g.m_nLexiconBottom}; break;
    case ArrangeKind::parseForest:
      // Under the lexicons, to the right edge.
      r = {ForestStripLeft(), g.m_nLexiconBottom, W, g.m_nTopBandBottom};
      break;
    default: return {};
  }
  // A lexicon column left of the forests reaches down past their strip.
  if ((kind == ArrangeKind::morphemeLexicon || kind == ArrangeKind::wordLexicon ||
       kind == ArrangeKind::multiwordLexicon) &&
      OpenCount(ArrangeKind::parseForest) > 0 && r.right <= ForestStripLeft())
    r.bottom = g.m_nTopBandBottom;
  return r;
}

int32_t CWorkbenchApp::TreeRegionLeft() const {
  const CWindowLayout& g = m_layout;
  if (OpenCount(ArrangeKind::procedure) > 0) return g.m_nParseTreeLeft;
  return ProcedureRegionLeft();
}

int32_t CWorkbenchApp::ProcedureRegionLeft() const {
  return OpenCount(ArrangeKind::grammar) > 0 ? m_layout.m_nGrammarRight : m_layout.m_nLeftColumn;
}

int32_t CWorkbenchApp::BalancedTreeLeft(ArrangeKind besides, int32_t left, int32_t fallback) const {
  const CWindowLayout& g = m_layout;
  const int32_t W = g.m_nLayoutWidth, H = g.m_nLayoutHeight, top = g.m_nTopBandBottom;
  const int others = OpenCount(besides), trees = OpenCount(ArrangeKind::parseTree);
  const int32_t height = H - top;
  if (others == 0 || trees == 0 || height <= 0 || W - left < 2 * kMinFrameWidth) return fallback;
  const LayoutSize given = FrameFloor(besides);
  // A network shows largest in a cell a third wider than high; its cells
  // keep the size the arrangement gave the kind's frames, or else the
  // smallest frame's.
  const auto othersScore = [&](int32_t width, LayoutSize least) {
    // The grid the kind's frames are placed in.
    const GridShape shape = FitGridShape(ArrangementGridShape(others), others, width, height, given);
    if (shape.columns <= 0 || shape.rows <= 0) return int32_t{-1};
    const int32_t cellWidth = width / shape.columns, cellHeight = height / shape.rows;
    if (cellWidth < least.width || cellHeight < least.height) return int32_t{-1};
    return std::min<int32_t>(cellHeight, cellWidth * 3 / 4);
  };
  const LayoutSize floors[] = {{std::max(kMinFrameWidth, given.width), std::max(kMinFrameHeight, given.height)},
                               {kMinFrameWidth, kMinFrameHeight}};
  int32_t best = fallback;
  for (const LayoutSize& least : floors) {
    int32_t bestScore = -1;
    for (int32_t x = left + kMinFrameWidth; x <= W - kMinFrameWidth; x += 4) {
      const int32_t score = std::min(othersScore(x - left, least), TreeRows(trees, W - x, height).second);
      if (score >= 0 && score > bestScore) {
        bestScore = score;
        best = x;
      }
    }
    if (bestScore >= 0) break;
  }
  return best;
}

std::vector<LayoutRect> CWorkbenchApp::TileKind(ArrangeKind kind, int count, const LayoutRect& region) const {
  if (kind == ArrangeKind::parseTree) return TileTrees(count, region);
  return PlaceViewGrid(count, region, FrameFloor(kind));
}

std::vector<int32_t> CWorkbenchApp::ForestWidths() const {
  std::vector<int32_t> widths;
  const int32_t floor = std::max(kMinFrameWidth, FrameFloor(ArrangeKind::parseForest).width);
  const auto add = [&](const CView* view) {
    const auto* arranged = dynamic_cast<const CArrangedView*>(view);
    widths.push_back(std::max(floor, arranged ? arranged->WholeFrameWidth() : 0));
  };
  const ViewList& list = m_ParseForestViews;
  for (int i = 0; i < list.m_nCount; ++i) add(list.GetAt(i));
  if (m_openingKind == ArrangeKind::parseForest && m_pOpeningView) add(m_pOpeningView);
  return widths;
}

int32_t CWorkbenchApp::ForestStripLeft() const {
  const CWindowLayout& g = m_layout;
  const int32_t W = g.m_nLayoutWidth;
  int32_t left = g.m_nLexiconLeft;
  int64_t need = 0;
  for (const int32_t width : ForestWidths()) need += width;
  if (need == 0) return left;
  // The open lexicons' left edges, left to right.
  const std::pair<ArrangeKind, int32_t> columns[] = {{ArrangeKind::morphemeLexicon, g.m_nLexiconLeft},
                                                    {ArrangeKind::wordLexicon, g.m_nWordLexiconLeft},
                                                    {ArrangeKind::multiwordLexicon, g.m_nMultiwordLeft}};
  for (const auto& [kind, edge] : columns)
    if (OpenCount(kind) > 0 && edge > left && edge < W && W - edge >= need) left = edge;
  return left;
}

bool CWorkbenchApp::ArrangeWindows(CView* view, LayoutRect* rect) {
  const ArrangeKind kind = view ? KindOf(view) : ArrangeKind::other;
  if (view && (kind == ArrangeKind::other || kind == ArrangeKind::workspace)) return false;

  CWindowLayout& g = m_layout;
  if (!view && m_pArrangementWindows) {
    int32_t width = 0, height = 0;
    // A minimised main window leaves the grid alone.
    if (!m_pArrangementWindows->GetClientSize(width, height) || width <= 0 || height <= 0) return false;
    g.m_nLayoutWidth = width;
    g.m_nLayoutHeight = height;
  }
  const CWindowLayout old = g;
  const int32_t W = g.m_nLayoutWidth, H = g.m_nLayoutHeight;
  const int32_t& Y1 = g.m_nLexiconBottom;
  const int32_t& Y2 = g.m_nTopBandBottom;
  const int32_t& L = g.m_nLeftColumn;
  const int32_t& X1 = g.m_nGrammarRight;
  const int32_t& X2 = g.m_nLexiconLeft;
  const int32_t& X3 = g.m_nWordLexiconLeft;
  const int32_t& X4 = g.m_nMultiwordLeft;
  const int32_t& X5 = g.m_nParseTreeLeft;
  const int32_t& X6 = g.m_nParseTreeRight;
  g.m_nLeftColumn = m_pWorkspaceDoc ? 180 : 4;

  KindCounts counts;
  for (ArrangeKind k : kTestOrder) counts.Of(k) = ViewsOfKind(k)->m_nCount;

  // The rules' own grid follows the same steps beside the fitted one.
  CWindowLayout& rules = m_ruleLayout;
  rules.m_nLayoutWidth = W;
  rules.m_nLayoutHeight = H;
  rules.m_nLeftColumn = g.m_nLeftColumn;
  if (!view) {
    for (CWindowLayout* grid : {&g, &rules}) {
      grid->m_nLexiconBottom = grid->m_nTopBandBottom = grid->m_nParseTreeBottom = H;
      grid->m_nGrammarRight = L;
      grid->m_nLexiconLeft = grid->m_nWordLexiconLeft = grid->m_nMultiwordLeft = W - L;
      grid->m_nParseTreeLeft = W - L + 50;
      grid->m_nParseTreeRight = W - 50;
    }
    // Every kind with views takes its region again as if its views had
    // just opened, in the order of the kind lookup: its own first view
    // opening beside the views open of the other kinds (a parse-tree view
    // as the last of its views).
    for (ArrangeKind k : kTestOrder) {
      if (counts.Of(k) == 0) continue;
      KindCounts opening = counts;
      opening.Of(k) = k == ArrangeKind::parseTree ? counts.Of(k) - 1 : 0;
      ComputeKindValues(g, k, opening);
      ComputeKindValues(rules, k, opening);
    }
  } else {
    const int32_t bandBefore = g.m_nTopBandBottom;
    ComputeKindValues(g, kind, counts);
    ComputeKindValues(rules, kind, counts);
    // Open parse trees keep the height their rule gave them below the top
    // band when another kind moves the band's bottom (a first forest does).
    if (kind != ArrangeKind::parseTree && counts.nPT > 0 && g.m_nParseTreeBottom < H)
      g.m_nParseTreeBottom = std::clamp(g.m_nParseTreeBottom + g.m_nTopBandBottom - bandBefore, g.m_nTopBandBottom, H);
  }
  KindCounts open = counts;
  if (view) ++open.Of(kind);
  // The regions count the calling view among its kind's.
  m_openingKind = view ? kind : ArrangeKind::other;
  m_pOpeningView = view;
  // Each kind's frames at the size its views show their content in; where
  // the main window has no room for that, every kind gives up the same
  // part of what it asks beyond the smallest frame.
  KindFloors useful{};
  for (ArrangeKind k : kTestOrder) {
    LayoutSize& f = useful[static_cast<size_t>(k)];
    const auto widen = [&f](const CView* v) {
      if (const auto* arranged = dynamic_cast<const CArrangedView*>(v)) {
        const LayoutSize s = arranged->UsefulFrameSize();
        f.width = std::max(f.width, s.width);
        f.height = std::max(f.height, s.height);
      }
    };
    const ViewList* list = ViewsOfKind(k);
    for (int i = 0; i < list->m_nCount; ++i) widen(list->GetAt(i));
    if (view && k == kind) widen(view);
  }
  // Each kind gives up quarters of what it asks beyond the smallest frame,
  // along the extent it lacks, until every region holds its frames: a
  // kind that has nothing left to give makes the kinds beside it (the same
  // band across, everything up and down) give.
  const CWindowLayout computed = g;
  std::array<int, kArrangeKindCount> widthPart{}, heightPart{};
  widthPart.fill(4);
  heightPart.fill(4);
  const auto inTopBand = [](ArrangeKind k) {
    return k == ArrangeKind::toParse || k == ArrangeKind::corpusStat || k == ArrangeKind::morphemeLexicon ||
           k == ArrangeKind::wordLexicon || k == ArrangeKind::multiwordLexicon || k == ArrangeKind::parseForest;
  };
  for (int round = 0; round < 8 * kArrangeKindCount; ++round) {
    KindFloors floors{};
    for (size_t k = 0; k < floors.size(); ++k) {
      floors[k].width = kMinFrameWidth + (useful[k].width - kMinFrameWidth) * widthPart[k] / 4;
      floors[k].height = kMinFrameHeight + (useful[k].height - kMinFrameHeight) * heightPart[k] / 4;
    }
    g = computed;
    FitRegions(g, open, m_pWorkspaceView != nullptr, floors, useful, rules.m_nLexiconLeft);
    m_frameFloors = floors;
    bool gave = false, lacking = false;
    for (ArrangeKind k : kTestOrder) {
      const int count = open.Of(k);
      if (count == 0) continue;
      const LayoutRect r = GridRegionOf(k);
      // Texts lack room until they have their wished width, which the
      // kinds beside them give first.
      const bool text = k == ArrangeKind::toParse;
      const LayoutSize f = text ? FloorOf(useful, k) : FloorOf(floors, k);
      const int32_t width = r.right - r.left, height = r.bottom - r.top;
      const bool inside = r.left >= 0 && r.top >= 0 && r.right <= m_layout.m_nLayoutWidth &&
                          r.bottom <= m_layout.m_nLayoutHeight;
      if (inside && width > 0 && height > 0 && FloorWidthFor(count, height, f) <= width) continue;
      lacking = true;
      // Too low: every kind gives height; too narrow: the kinds across the
      // same band give width.
      const bool low = height < f.height;
      auto& parts = low ? heightPart : widthPart;
      for (ArrangeKind other : kTestOrder) {
        const auto j = static_cast<size_t>(other);
        // For a text the others give a quarter of what they ask beyond the
        // smallest frame at most.
        if (parts[j] == 0 || open.Of(other) == 0 || (text && (other == k || parts[j] <= 3))) continue;
        if (!low && inTopBand(other) != inTopBand(k)) continue;
        --parts[j];
        gave = true;
      }
      // One kind's lack at a time: the regions move with every change.
      if (gave) break;
    }
    if (!lacking || !gave) break;
  }
  // The trees share the lower area with the procedures (right of the
  // grammars), or else with the grammars, so that the windows of each show
  // about as large.
  if (OpenCount(ArrangeKind::procedure) > 0)
    g.m_nParseTreeLeft = BalancedTreeLeft(ArrangeKind::procedure, ProcedureRegionLeft(), g.m_nParseTreeLeft);
  else if (OpenCount(ArrangeKind::grammar) > 0)
    g.m_nGrammarRight = BalancedTreeLeft(ArrangeKind::grammar, g.m_nLeftColumn, g.m_nGrammarRight);
  if (view && rect) *rect = RegionOf(kind);

  // Which kinds the changes move.
  const bool y1 = Y1 != old.m_nLexiconBottom, y2 = Y2 != old.m_nTopBandBottom, x1 = X1 != old.m_nGrammarRight;
  const bool x234 = X2 != old.m_nLexiconLeft || X3 != old.m_nWordLexiconLeft || X4 != old.m_nMultiwordLeft;
  const bool x56 = X5 != old.m_nParseTreeLeft || X6 != old.m_nParseTreeRight;
  const bool all = !view || y2;
  const bool workspace = L != old.m_nLeftColumn || all;
  // A first multiword lexicon narrows the forest strip, a first parse tree
  // the procedures' region; a forest moves the lexicon columns that reach
  // down beside it.
  const bool lexicons = all || y1 || x234 || (kind == ArrangeKind::multiwordLexicon && counts.nMw == 0) ||
                        kind == ArrangeKind::parseForest;
  const bool procedures = all || x1 || x56 || (kind == ArrangeKind::parseTree && counts.nPT == 0);
  struct Mark {
    ArrangeKind kind;
    bool marked;
  };
  // The first procedure or parse tree takes the grammars' room beside them.
  const bool besideGrammars = (kind == ArrangeKind::procedure || kind == ArrangeKind::parseTree) &&
                              counts.nProc + counts.nPT == 0;
  const Mark order[] = {
      {ArrangeKind::workspace, workspace},
      {ArrangeKind::grammar, all || x1 || besideGrammars},
      {ArrangeKind::corpusStat, workspace},
      {ArrangeKind::toParse, all || x234 || (kind == ArrangeKind::corpusStat && counts.nCS == 0)},
      {ArrangeKind::procedure, procedures},
      {ArrangeKind::parseTree, all || x1 || x56 || L != old.m_nLeftColumn},
      {ArrangeKind::wordLexicon, lexicons},
      {ArrangeKind::morphemeLexicon, lexicons},
      {ArrangeKind::multiwordLexicon, lexicons},
      {ArrangeKind::parseForest, lexicons},
  };
  for (const Mark& m : order) {
    // Corpus statistics move with the left column's edge and the top band's
    // bottom, with or without text-to-parse views, so that the workspace
    // below them never covers them.
    if (!m.marked || m.kind == kind) continue;
    PlaceFrames(m.kind);
  }
  m_openingKind = ArrangeKind::other;
  m_pOpeningView = nullptr;
  BringFramesToFront();
  return !view || y1 || y2 || x1 || x234 || x56;
}

bool CWorkbenchApp::PlaceFrames(ArrangeKind kind) {
  CArrangementWindows* windows = m_pArrangementWindows;
  if (kind == ArrangeKind::workspace) {
    if (!m_pWorkspaceView) return false;
    const LayoutRect band = RegionOf(kind);
    if (auto* arranged = dynamic_cast<CArrangedView*>(m_pWorkspaceView))
      arranged->SetCellSize(band.right - band.left, band.bottom - band.top);
    if (windows) {
      windows->MoveFrame(m_pWorkspaceView, band.left, band.top, band.right - band.left, band.bottom - band.top);
      windows->RepaintMainWindow();
      windows->RepaintFrame(m_pWorkspaceView);
    }
    return true;
  }
  ViewList* list = ViewsOfKind(kind);
  if (!list || list->m_nCount == 0) return false;
  const LayoutRect band = RegionOf(kind);
  const LayoutSize floor = FrameFloor(kind);
  std::vector<LayoutCell> cells;
  const std::vector<int32_t> whole = kind == ArrangeKind::parseForest ? ForestWidths() : std::vector<int32_t>{};
  int64_t wholeSum = 0;
  for (const int32_t width : whole) wholeSum += width;
  const int32_t bandWidth = band.right - band.left;
  if (kind == ArrangeKind::parseForest && whole.size() == static_cast<size_t>(list->m_nCount) &&
      wholeSum <= bandWidth) {
    // Forests side by side, each as wide as its panels and a share of what
    // the strip has over.
    const int count = list->m_nCount;
    const int32_t extra = static_cast<int32_t>((bandWidth - wholeSum) / count);
    int32_t x = band.left;
    std::vector<LayoutCell> ahead;
    for (int i = 0; i < count; ++i) {
      const int32_t right = i == count - 1 ? band.right : x + whole[static_cast<size_t>(i)] + extra;
      ahead.push_back({i, {x, band.top, right, band.bottom}});
      x = right;
    }
    cells.assign(ahead.rbegin(), ahead.rend());
  } else if (kind == ArrangeKind::parseForest && list->m_nCount * floor.width <= bandWidth) {
    // Forests side by side along their strip while it holds them.
    const int count = list->m_nCount;
    const int32_t width = bandWidth / count;
    for (int i = count - 1; i >= 0; --i)
      cells.push_back({i, {band.left + i * width, band.top, band.left + (i + 1) * width, band.bottom}});
  } else if (kind == ArrangeKind::parseTree) {
    const std::vector<LayoutRect> trees = TileTrees(list->m_nCount, band);
    for (int i = list->m_nCount - 1; i >= 0; --i) cells.push_back({i, trees[static_cast<size_t>(i)]});
  } else {
    cells = TileFrames(list->m_nCount, band, floor);
  }
  for (const LayoutCell& cell : cells) {
    CView* view = list->GetAt(cell.index);
    // Many frames in a small region overlap rather than shrink below a
    // frame's smallest size.
    const LayoutRect r = FloorToClient(cell.rect, m_layout.m_nLayoutWidth, m_layout.m_nLayoutHeight);
    const int32_t width = r.right - r.left, height = r.bottom - r.top;
    if (auto* arranged = dynamic_cast<CArrangedView*>(view)) arranged->SetCellSize(width, height);
    if (windows) windows->MoveFrame(view, r.left, r.top, width, height);
  }
  if (windows) {
    windows->RepaintMainWindow();
    for (const LayoutCell& cell : cells) windows->RepaintFrame(list->GetAt(cell.index));
  }
  return true;
}

bool CWorkbenchApp::PlaceWorkspaceFrame() { return PlaceFrames(ArrangeKind::workspace); }
bool CWorkbenchApp::PlaceGrammarFrames() { return PlaceFrames(ArrangeKind::grammar); }
bool CWorkbenchApp::PlaceProcedureFrames() { return PlaceFrames(ArrangeKind::procedure); }
bool CWorkbenchApp::PlaceParseTreeFrames() { return PlaceFrames(ArrangeKind::parseTree); }
bool CWorkbenchApp::PlaceToParseFrames() { return PlaceFrames(ArrangeKind::toParse); }
bool CWorkbenchApp::PlaceCorpusStatFrames() { return PlaceFrames(ArrangeKind::corpusStat); }
bool CWorkbenchApp::PlaceMorphemeLexiconFrames() { return PlaceFrames(ArrangeKind::morphemeLexicon); }
bool CWorkbenchApp::PlaceWordLexiconFrames() { return PlaceFrames(ArrangeKind::wordLexicon); }
bool CWorkbenchApp::PlaceMultiwordLexiconFrames() { return PlaceFrames(ArrangeKind::multiwordLexicon); }
bool CWorkbenchApp::PlaceParseForestFrames() { return PlaceFrames(ArrangeKind::parseForest); }

bool CWorkbenchApp::BringFramesToFront() {
  if (m_pArrangementWindows) {
    for (ArrangeKind kind : {ArrangeKind::grammar, ArrangeKind::toParse, ArrangeKind::corpusStat,
                             ArrangeKind::procedure, ArrangeKind::parseTree, ArrangeKind::parseForest,
                             ArrangeKind::wordLexicon, ArrangeKind::morphemeLexicon, ArrangeKind::multiwordLexicon}) {
      const ViewList* list = ViewsOfKind(kind);
      for (int i = 0; i < list->m_nCount; ++i) m_pArrangementWindows->RaiseFrame(list->GetAt(i));
    }
  }
  if (!m_pWorkspaceView) return false;
  if (m_pArrangementWindows) {
    // Raised and repainted, never hidden and shown again.
    m_pArrangementWindows->RaiseFrame(m_pWorkspaceView);
    m_pArrangementWindows->RepaintFrame(m_pWorkspaceView);
  }
  return true;
}

void CWorkbenchApp::OnNormalArrangement() { ArrangeWindows(nullptr, nullptr); }

void CWorkbenchApp::OnViewClosed(ArrangeKind kind) {
  if (!m_pArrangementWindows) return;
  if (kind == ArrangeKind::parseForest) {
    // The forests left take the strip again, so that the next parse's
    // forest gets the place this one had, and the lexicons beside them
    // follow (after the last one they stand as they are until the next).
    if (PlaceParseForestFrames()) {
      PlaceWordLexiconFrames();
      PlaceMorphemeLexiconFrames();
      PlaceMultiwordLexiconFrames();
    }
  } else if (kind == ArrangeKind::corpusStat && m_CorpStatViews.m_nCount == 0) {
    // The texts take the left column's top.
    PlaceToParseFrames();
  } else if (kind == ArrangeKind::parseTree && m_ParseTreeViews.m_nCount == 0) {
    PlaceGrammarFrames();
    PlaceProcedureFrames();
  }
}

std::vector<LayoutRect> CascadeFrames(int count, const LayoutRect& area, int32_t step) {
  std::vector<LayoutRect> frames;
  const int32_t W = area.right - area.left, H = area.bottom - area.top;
  if (count <= 0 || W <= 0 || H <= 0) return frames;
  step = std::max<int32_t>(1, step);
  const int32_t widest = std::min(W, std::max(kMinFrameWidth, W * 3 / 5));
  int32_t frameHeight = std::min(H, std::max(kMinFrameHeight, H * 3 / 5));
  // One pile while its frames keep a third of the height.
  const int32_t onePile = H - (count - 1) * step;
  if (onePile < frameHeight && onePile >= std::max(kMinFrameHeight, H / 3)) frameHeight = onePile;
  const int perPile = std::min(count, static_cast<int>((H - frameHeight) / step) + 1);
  const int piles = (count + perPile - 1) / perPile;
  int32_t dx = 0, shift = 0, frameWidth = widest;
  if (piles == 1) {
    dx = perPile > 1 ? std::min(step, (W - widest) / (perPile - 1)) : 0;
  } else {
    // A pile leaves the titles of the pile before uncovered over their
    // left half (where a centred title begins) and some more; less slant,
    // then narrower frames, until the piles fit side by side.
    const auto shiftFor = [&](int32_t width, int32_t slant) {
      return (perPile - 1) * slant + width / 2 + std::min(width / 2, 6 * step);
    };
    const auto fits = [&](int32_t width, int32_t slant) {
      return (piles - 1) * shiftFor(width, slant) + (perPile - 1) * slant + width <= W;
    };
    const int32_t narrowest = std::min(W, std::max(kMinFrameWidth, W / 3));
    bool found = false;
    frameWidth = narrowest;
    for (int32_t width = widest; !found && width >= narrowest; width -= std::max(1, W / 20))
      for (const int32_t slant : {step, step / 2, int32_t{0}})
        if (fits(width, slant)) {
          frameWidth = width;
          dx = slant;
          found = true;
          break;
        }
    shift = shiftFor(frameWidth, dx);
    // The room left spreads the piles.
    if (found) shift = std::max(shift, (W - frameWidth - (perPile - 1) * dx) / (piles - 1));
  }
  // Piles that do not fit side by side start over at the left.
  const int32_t room = W - frameWidth - (perPile - 1) * dx;
  const int across = shift > 0 ? std::max(1, static_cast<int>(room / shift) + 1) : 1;
  frames.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    const int pile = i / perPile, k = i % perPile;
    const int32_t x = area.left + (pile % across) * shift + k * dx;
    const int32_t y = area.top + k * step;
    frames.push_back({x, y, x + frameWidth, y + frameHeight});
  }
  return frames;
}
