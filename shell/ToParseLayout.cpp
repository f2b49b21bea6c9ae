/*
 * Computes where the rows, tokens and class bars of the text-to-parse view lie, and turns keys and
 * points back into rows, tokens and words. Only the current row of an analysed text may differ
 * from the standard height, so RowLayout finds a row by arithmetic instead of adding heights up.
 * MeasureRowHeight supplies that one height, and LayoutTokens builds the columns whose boxes
 * TokenAt searches. SentenceWordAt needs no columns and measures the words of the sentence itself.
 */
#include "shell/ToParseLayout.h"

#include <algorithm>

#include "shell/Tokeniser.h"

namespace {

constexpr int kReadingStep = 9;
constexpr int kBarTop = 19;
constexpr int kNameTop = 16;
constexpr int kColumnGap = 3;
constexpr int kTokenPoints = 12;
constexpr int kClassPoints = 8;
// The token's box spans the row above the first bar.
constexpr int kBoxTop = 1;
constexpr int kBoxBottom = 18;

}  // namespace

// The side border is taken off left, right and bottom, the y offset once at the top: a 200 by 100
// cell with its client area at (4, 23) leaves 192 by 73.
CellSize DocumentCellSize(int cellWidth, int cellHeight, int clientX, int clientY) {
  return {cellWidth - 2 * clientX, cellHeight - clientX - clientY};
}

int RowLayout::TopOf(int row) const {
  int top = kToParseFirstRowTop + kToParseRowHeight * row;
  // Only rows after the current one move, by its extra height: with row 1 current and 40 high, row
  // 2 starts at 4 + 50 + 15 = 69.
  if (analysed && current >= 0 && row > current) top += currentHeight - kToParseRowHeight;
  return top;
}

int RowLayout::RowAt(int y) const {
  if (y < kToParseFirstRowTop || count <= 0) return -1;
  int row = 0;
  // Rows before, at and after the current one are told apart. With row 1 current and 40 high, y =
  // 70 lies past 29 + 40 = 69 and gives 1 + 1 + 1 / 25 = row 2.
  if (analysed && current >= 0 && current < count) {
    const int top = TopOf(current);
    if (y < top) row = (y - kToParseFirstRowTop) / kToParseRowHeight;
    else if (y < top + currentHeight) row = current;
    else row = current + 1 + (y - top - currentHeight) / kToParseRowHeight;
  } else {
    row = (y - kToParseFirstRowTop) / kToParseRowHeight;
  }
  return row < count ? row : -1;
}

int RowLayout::FirstRowBelow(int y) const {
  if (count <= 0) return 0;
  // Raising y to the first row's top turns a point above the rows into row 0; a point past the
  // last row gives `count`, so a loop from there has nothing to do.
  const int row = RowAt(std::max(y, kToParseFirstRowTop));
  return row < 0 ? count : row;
}

int RowLayout::ScrollHeight() const {
  int height = kToParseRowHeight * (count + 2);
  if (analysed && current >= 0 && current < count) height += currentHeight - kToParseRowHeight;
  return height;
}

int MeasureRowHeight(bool analysed, const std::vector<int>& readingCounts) {
  if (!analysed || readingCounts.empty()) return kToParseRowHeight;
  const int most = *std::max_element(readingCounts.begin(), readingCounts.end());
  // The last bar ends at 19 + 9 x most, three pixels above the row's bottom: three readings give
  // bars down to 46 in a row of 49.
  return kReadingStep * most + 22;
}

int SentenceForKey(ToParseKey key, int current, int count, int clientHeight, int currentRowHeight, int repeat) {
  if (count <= 0) return -1;
  // A client height of 300 with a current row of 49 gives 251 / 25 + 1 = 11 rows. The lower limit
  // of 1 keeps paging moving when the row is higher than the window.
  const int page = std::max(1, (clientHeight - currentRowHeight) / kToParseRowHeight + 1);
  switch (key) {
    case ToParseKey::pageUp:
      return std::max(current - page, 0);
    case ToParseKey::pageDown:
      return std::min(current + page, count - 1);
    case ToParseKey::home:
      return 0;
    case ToParseKey::end:
      return count - 1;
    case ToParseKey::up:
      // The arrow keys do not stop at the ends as paging does: from row 2 a repeat of 5 selects
      // nothing.
      return current - repeat >= 0 ? current - repeat : -1;
    case ToParseKey::down:
      return current + repeat < count ? current + repeat : -1;
    case ToParseKey::other:
      break;
  }
  return -1;
}

std::vector<TokenColumn> LayoutTokens(int top, const std::vector<std::string>& tokens,
                                      const std::vector<std::vector<std::string>>& classNames,
                                      const ToParseMetrics& metrics, int textLeft) {
  std::vector<TokenColumn> columns;
  columns.reserve(tokens.size());
  int x = textLeft;
  for (size_t i = 0; i < tokens.size(); ++i) {
    static const std::vector<std::string> kNone;
    // `classNames` may be shorter than `tokens`; a token without an entry gets a column with no
    // readings.
    const std::vector<std::string>& names = i < classNames.size() ? classNames[i] : kNone;
    TokenColumn col;
    col.left = x;
    col.tokenWidth = metrics.TextWidth(tokens[i], kTokenPoints);
    std::vector<int> nameWidths;
    nameWidths.reserve(names.size());
    col.width = col.tokenWidth;
    for (const std::string& name : names) {
      nameWidths.push_back(metrics.TextWidth(name, kClassPoints));
      col.width = std::max(col.width, nameWidths.back() + 2);
    }
    // Token and bars are centred in the column: a token 20 wide over a name 28 wide makes a column
    // of 30, with the token 5 in and the bar at 0.
    col.tokenLeft = x + (col.width - col.tokenWidth) / 2;
    col.box = {col.tokenLeft - 2, top + kBoxTop, col.tokenLeft + col.tokenWidth + 2, top + kBoxBottom};
    for (size_t r = 0; r < names.size(); ++r) {
      TokenColumn::Reading reading;
      const int barWidth = nameWidths[r] + 2;
      reading.bar.left = x + (col.width - barWidth) / 2;
      reading.bar.right = reading.bar.left + barWidth;
      reading.bar.top = top + kBarTop + kReadingStep * static_cast<int>(r);
      reading.bar.bottom = reading.bar.top + kReadingStep;
      reading.nameLeft = reading.bar.left + 1;
      reading.nameTop = top + kNameTop + kReadingStep * static_cast<int>(r);
      col.readings.push_back(reading);
    }
    columns.push_back(std::move(col));
    x += columns.back().width + kColumnGap;
  }
  return columns;
}

int TokenAt(const std::vector<TokenColumn>& columns, int x, int y) {
  for (size_t i = 0; i < columns.size(); ++i) {
    const LayoutRect& b = columns[i].box;
    // The strict comparison matters: neighbouring boxes can overlap by one pixel, yet no point
    // lies strictly inside both.
    if (x > b.left && x < b.right && y > b.top && y < b.bottom) return static_cast<int>(i);
  }
  return -1;
}

// A number 40 pixels wide moves the text to 4 + 40 + 8 = 52; up to 28 pixels the fixed 40 holds.
int ToParseTextLeft(int numberWidth) { return std::max(kToParseTextLeft, kToParseNumberLeft + numberWidth + 8); }

std::string SentenceWordAt(std::string_view sentence, int top, int x, int y, const ToParseMetrics& metrics,
                           int textLeft) {
  if (y < top || y >= top + metrics.TextHeight(kTokenPoints)) return {};
  int left = textLeft;
  size_t i = 0;
  while (i < sentence.size()) {
    while (i < sentence.size() && !IsTokenWordChar(static_cast<unsigned char>(sentence[i]))) ++i;
    const size_t start = i;
    while (i < sentence.size() && IsTokenWordChar(static_cast<unsigned char>(sentence[i]))) ++i;
    // No word character was left, only blanks or punctuation.
    if (i == start) break;
    const std::string word(sentence.substr(start, i - start));
    // Whatever stands between two words counts as one blank, which belongs to the word before it.
    const int width = metrics.TextWidth(word + " ", kTokenPoints);
    if (x >= left && x < left + width) return word;
    left += width;
  }
  return {};
}
