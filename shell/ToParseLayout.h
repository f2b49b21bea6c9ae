// The geometry of the text-to-parse view, without a window: rows of
// sentences, the analysed current row with its token columns and class
// bars, the hit test, the paging keys and the grid the text-to-parse and
// corpus-statistics views share.  The view paints and hit-tests with these;
// text widths come from a metrics interface so that tests can fake them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "util/ViewGrid.h"

// --- grid (the shared view grid, util/ViewGrid.h) ---

// The document's cell size inside a frame of `cellWidth` by `cellHeight`
// whose client area sits at (x, y) in the frame.
struct CellSize {
  int width = 0;
  int height = 0;
  bool operator==(const CellSize&) const = default;
};
CellSize DocumentCellSize(int cellWidth, int cellHeight, int clientX, int clientY);

// --- rows ---

constexpr int kToParseRowHeight = 25;
constexpr int kToParseFirstRowTop = 4;
constexpr int kToParseTextLeft = 40;
constexpr int kToParseNumberLeft = 4;
constexpr int kToParseCountLeft = 10;
constexpr int kToParseScrollWidth = 2048;
constexpr int kToParseLineWidth = 16;

// The rows of a text: `count` sentences, the current one `current` (-1
// for none) `currentHeight` high when analysed (else every row is 25).
struct RowLayout {
  int count = 0;
  int current = -1;
  int currentHeight = kToParseRowHeight;
  bool analysed = false;

  int HeightOf(int row) const { return analysed && row == current ? currentHeight : kToParseRowHeight; }
  int TopOf(int row) const;
  // The row whose span holds y (document coordinates), -1 for none.
  int RowAt(int y) const;
  // The first row whose bottom lies below y (for painting from there).
  int FirstRowBelow(int y) const;
  // 25 x (sentences + 2) plus what the current row adds.
  int ScrollHeight() const;
};

// The current row's height: 9 x the most readings of a token + 22 when
// analysed with tokens, else 25.
int MeasureRowHeight(bool analysed, const std::vector<int>& readingCounts);

// --- keys ---

enum class ToParseKey { pageUp, pageDown, home, end, up, down, other };
// The sentence a key selects, -1 for none.  A page is
// max(1, (client height - current row height) / 25 + 1) rows.
int SentenceForKey(ToParseKey key, int current, int count, int clientHeight, int currentRowHeight, int repeat);

// --- the analysed row and the hit test ---

// Text widths in the view's fonts.
class ToParseMetrics {
 public:
  virtual ~ToParseMetrics() = default;
  // Width of `text` in the document font at `points`.
  virtual int TextWidth(std::string_view text, int points) const = 0;
  // Height of a line of the document font at `points`.
  virtual int TextHeight(int points) const = 0;
};

// One token column of the analysed row, in document coordinates.
struct TokenColumn {
  int left = 0;    // column start
  int width = 0;   // the widest of the token and its class names
  int tokenLeft = 0;
  int tokenWidth = 0;
  LayoutRect box;  // around the token
  struct Reading {
    int nameLeft = 0;  // text x
    int nameTop = 0;   // text y
    LayoutRect bar;
  };
  std::vector<Reading> readings;
};
// Lays the tokens out from x 40 on the row whose top is `top`: per token
// its class names (`classNames[i]`, one per reading) under it.
std::vector<TokenColumn> LayoutTokens(int top, const std::vector<std::string>& tokens,
                                      const std::vector<std::vector<std::string>>& classNames,
                                      const ToParseMetrics& metrics, int textLeft = kToParseTextLeft);
// Where the sentences start: right of the line number margin, which fits a
// number `numberWidth` pixels wide; never left of kToParseTextLeft.
int ToParseTextLeft(int numberWidth);
// The token whose box holds (x, y) strictly inside, -1 for none.
int TokenAt(const std::vector<TokenColumn>& columns, int x, int y);
// The word of `sentence` (runs of the tokeniser's word characters, each
// laid out as the word and one blank from x 40) under (x, y) on a row
// whose top is `top`; empty for none.
std::string SentenceWordAt(std::string_view sentence, int top, int x, int y, const ToParseMetrics& metrics,
                           int textLeft = kToParseTextLeft);
