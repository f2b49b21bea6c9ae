// Sorts the rows of a list by the text or the integer value of one column,
// without knowing what the rows hold: the caller hands the row count and a
// way to read a row's text; the result is the new order of the rows.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CListSortHelper {
 public:
  // `numeric`: the key is the text's leading decimal integer (0 when none);
  // otherwise the text, ASCII case folded.
  CListSortHelper(int32_t rows, std::function<std::string(int32_t)> text, bool numeric);
  // Stable; 1 ascending, any other value descending.  Row indexes in their
  // new order.
  std::vector<int32_t> Sort(int direction) const;

 private:
  std::vector<std::string> m_texts;
  std::vector<long long> m_numbers;
  bool m_bNumeric;
};
