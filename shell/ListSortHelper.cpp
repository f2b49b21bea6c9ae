/*
 * Reads each row's key once, when the object is built, and keeps either the numbers or the
 * strings. Sort then orders an index vector over those keys and leaves them alone, so one object
 * can serve both directions. Rows changed after construction are not seen.
 */
#include "shell/ListSortHelper.h"

#include <algorithm>
#include <cstdlib>
#include <numeric>

namespace {

int CompareFolded(const std::string& a, const std::string& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

}  // namespace

CListSortHelper::CListSortHelper(int32_t rows, std::function<std::string(int32_t)> text, bool numeric)
    : m_bNumeric(numeric) {
  for (int32_t r = 0; r < rows; ++r) {
    std::string t = text(r);
    if (numeric)
      m_numbers.push_back(std::strtoll(t.c_str(), nullptr, 10));
    else
      m_texts.push_back(std::move(t));
  }
}

std::vector<int32_t> CListSortHelper::Sort(int direction) const {
  const size_t n = m_bNumeric ? m_numbers.size() : m_texts.size();
  std::vector<int32_t> order(n);
  std::iota(order.begin(), order.end(), 0);
  const bool up = direction == 1;
  std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
    // Descending swaps the operands instead of reversing the result, so equal rows keep their
    // original order both ways: keys 5, 7, 5 give 1, 0, 2.
    const size_t i = static_cast<size_t>(up ? a : b);
    const size_t j = static_cast<size_t>(up ? b : a);
    if (m_bNumeric) return m_numbers[i] < m_numbers[j];
    return CompareFolded(m_texts[i], m_texts[j]) < 0;
  });
  return order;
}
