/*
 * Maps the visible rows of a lexicon view to entries by filtering and sorting m_rowEntries, a list
 * of entry indexes. m_states records for each entry columns that rejected it, and an entry is
 * visible while its state is empty. A new filter text goes through ReadColumnFilter, which keeps
 * the previous text, and then FilterEntries, which compares the two to test as few entries as it
 * can. Sorting only permutes m_rowEntries, so a pass that rebuilds the rows from all entries puts
 * them back in entry order.
 */
#include "lexviews/LexRows.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <numeric>

#include "lexicon/LexiconDoc.h"
#include "lexviews/LexCells.h"
#include "shell/RegExp.h"

namespace {

constexpr size_t kMaxFilterBytes = 127;

bool HasWildcards(const std::string& f) { return f.find_first_of("*?") != std::string::npos; }

// A plain prefix filter (no expression, no wildcards).
bool IsPlainPrefix(const std::string& f) { return !f.empty() && f[0] != '#' && !HasWildcards(f); }

// Folds only A to Z; other bytes, including those of accented letters, must match exactly.
unsigned char FoldAscii(unsigned char ch) { return ch >= 'A' && ch <= 'Z' ? static_cast<unsigned char>(ch + 32) : ch; }

bool StartsWith(const std::string& text, const std::string& prefix, bool caseSensitive) {
  if (text.size() < prefix.size()) return false;
  if (caseSensitive) return std::memcmp(text.data(), prefix.data(), prefix.size()) == 0;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (FoldAscii(static_cast<unsigned char>(text[i])) != FoldAscii(static_cast<unsigned char>(prefix[i])))
      return false;
  return true;
}

}  // namespace

// Matches the whole text, byte for byte and with regard to case: `*` stands for any run of bytes,
// also an empty one, and `?` for exactly one. Only the latest star is ever retried, which avoids
// recursion.
bool MatchWildcards(const char* pattern, const char* text) {
  const char* p = pattern;
  const char* t = text;
  while (*t && *p != '*') {
    if (*p != '?' && *p != *t) return false;
    ++p;
    ++t;
  }
  const char* starP = nullptr;
  const char* starT = nullptr;
  while (*t) {
    if (*p == '*') {
      // A star at the end of the pattern accepts whatever text is left.
      if (!*++p) return true;
      starP = p;
      starT = t + 1;
    } else if (*p == '?' || *p == *t) {
      ++p;
      ++t;
    } else {
      if (!starP) return false;
      // Lets the last star swallow one more byte and tries again. For "*ab" on "aab", the b fails
      // at the second a, so matching restarts there and succeeds.
      p = starP;
      t = starT++;
    }
  }
  while (*p == '*') ++p;
  // The text is used up, so only trailing stars may remain in the pattern.
  return !*p;
}

// One column's filter, prepared for testing many entries.
struct CLexRowMap::Matcher {
  enum Kind { kPrefix, kWildcards, kClassWildcards, kExpression };
  std::string filter;
  bool caseSensitive = false;
  Kind kind = kPrefix;
  std::unique_ptr<CRegExp> regExp;
  bool compiled = false;
  std::vector<int32_t> classPossibilities;  // first path element of every class column
};

// Makes every entry visible in entry order, dropping both the rejection marks and any sorting. The
// filter texts of the columns stay.
void CLexRowMap::Reset() {
  const int32_t n = m_doc.GetEntryCount();
  m_states.assign(static_cast<size_t>(n), CEntryFilterState());
  m_rowEntries.resize(static_cast<size_t>(n));
  std::iota(m_rowEntries.begin(), m_rowEntries.end(), 0);
}

void CLexRowMap::ReapplyFilters() {
  Reset();
  std::vector<int32_t> filtered = m_columns.m_filteredColumns;
  if (filtered.empty()) return;
  std::vector<int32_t> rows;
  // The skip value -1 equals no column index, so every active filter is tested.
  for (int32_t e = 0; e < m_doc.GetEntryCount(); ++e)
    if (PassesOthers(e, -1)) rows.push_back(e);
  m_rowEntries = std::move(rows);
}

bool CLexRowMap::ReadColumnFilter(int32_t c, const std::string& text) {
  if (!m_columns.IsColumnIndex(c)) return false;
  CLexColumn& col = m_columns.GetColumn(c);
  // FilterEntries needs this earlier text to tell a narrowing from a change, so each new text
  // should be followed by its own filtering pass before the next one is read.
  col.m_strPreviousFilter = col.m_strFilter;
  col.m_strFilter = text.substr(0, std::min(text.size(), kMaxFilterBytes));
  // Compared after cutting, so a text that differs only beyond byte 127 counts as unchanged.
  col.m_bChanged = col.m_strFilter != col.m_strPreviousFilter;
  auto& list = m_columns.m_filteredColumns;
  const auto at = std::find(list.begin(), list.end(), c);
  if (!col.m_strFilter.empty()) {
    // The latest filtered column goes to the front and is therefore tested first. A column is
    // listed at most once.
    if (at == list.end()) list.insert(list.begin(), c);
  } else if (at != list.end()) {
    list.erase(at);
  }
  return col.m_bChanged != 0;
}

// A one-off test that prepares the filter afresh and leaves the rejection marks alone.
bool CLexRowMap::PassesFilter(int32_t e, int32_t c, const std::string& filter) {
  Matcher m;
  m.filter = filter;
  m.caseSensitive = m_bCaseSensitive;
  return Passes(e, c, m);
}

bool CLexRowMap::Passes(int32_t e, int32_t c, Matcher& m) {
  const CLexColumn& col = m_columns.GetColumn(c);
  if (m.filter.empty()) return true;
  if (!m.compiled) {
    m.compiled = true;
    if (m.filter[0] == '#') {
      m.kind = Matcher::kExpression;
      // The text after `#` is the expression; case is ignored unless the view is case-sensitive.
      m.regExp = std::make_unique<CRegExp>(m.filter.c_str() + 1, !m.caseSensitive);
    } else if (col.m_nType == kColClass) {
      m.kind = Matcher::kClassWildcards;
      // A filter on one class column searches the possibilities of all class columns, so an entry
      // passes whichever of its shown classes matches. The pattern must cover the whole name: "NO"
      // does not find "NOUN", but "NO*" does.
      for (const CLexColumn& other : m_columns.m_columns)
        if (other.m_nType == kColClass && !other.m_path.empty()) m.classPossibilities.push_back(other.m_path[0]);
    } else {
      m.kind = HasWildcards(m.filter) ? Matcher::kWildcards : Matcher::kPrefix;
    }
  }
  switch (m.kind) {
    case Matcher::kExpression:
      // An expression that does not compile lets no entry through.
      if (m.regExp->ErrorCode() != kRegOk) return false;
      GetCellText(m_doc, col, e, m_cell);
      return m.regExp->Match(m_cell);
    case Matcher::kClassWildcards: {
      const CLexEntry& entry = m_doc.GetEntry(e);
      for (int32_t i : m.classPossibilities)
        if (MatchWildcards(m.filter.c_str(), GetAlternativeClassName(m_doc, entry, i).c_str())) return true;
      return false;
    }
    case Matcher::kWildcards:
      GetCellText(m_doc, col, e, m_cell);
      return MatchWildcards(m.filter.c_str(), m_cell.c_str());
    case Matcher::kPrefix:
      GetCellText(m_doc, col, e, m_cell);
      return StartsWith(m_cell, m.filter, m.caseSensitive);
  }
  return false;
}

bool CLexRowMap::PassesOthers(int32_t e, int32_t skip) {
  for (int32_t c : m_columns.m_filteredColumns) {
    if (c == skip) continue;
    Matcher m;
    m.filter = m_columns.GetColumn(c).m_strFilter;
    m.caseSensitive = m_bCaseSensitive;
    if (!Passes(e, c, m)) {
      // Only the first rejecting column is recorded. The absence of a mark therefore does not
      // prove that an entry passes that column, which is why entries coming back are tested again.
      m_states[static_cast<size_t>(e)].Put(c);
      return false;
    }
  }
  return true;
}

int32_t CLexRowMap::FilterEntries(int32_t c) {
  if (!m_columns.IsColumnIndex(c)) return GetRowCount();
  // A different entry count means the marks no longer fit the lexicon, so they are rebuilt before
  // the incremental pass.
  if (m_states.size() != static_cast<size_t>(m_doc.GetEntryCount())) ReapplyFilters();
  const CLexColumn& col = m_columns.GetColumn(c);
  const std::string& f = col.m_strFilter;
  const std::string& p = col.m_strPreviousFilter;
  Matcher m;
  m.filter = f;
  m.caseSensitive = m_bCaseSensitive;
  std::vector<int32_t> rows;
  const int32_t n = m_doc.GetEntryCount();

  // Others' matchers for entries coming back, compiled once per pass.
  std::vector<std::pair<int32_t, Matcher>> others;
  auto passesOthers = [&](int32_t e) {
    if (others.empty())
      for (int32_t o : m_columns.m_filteredColumns)
        if (o != c) {
          Matcher om;
          om.filter = m_columns.GetColumn(o).m_strFilter;
          om.caseSensitive = m_bCaseSensitive;
          others.emplace_back(o, std::move(om));
        }
    for (auto& [o, om] : others)
      if (!Passes(e, o, om)) {
        m_states[static_cast<size_t>(e)].Put(o);
        return false;
      }
    return true;
  };

  // Going from "ab" to "abc" can only remove rows, so the visible ones suffice. The prefixes are
  // compared with case, so "ab" to "Abc" takes the full pass. Class columns are excluded because
  // their filters match whole names, where a longer text can find new entries.
  const bool lengthened = IsPlainPrefix(p) && IsPlainPrefix(f) && col.m_nType != kColClass && f.size() > p.size() &&
                          StartsWith(f, p, true);
  if (f.empty()) {
    for (int32_t e = 0; e < n; ++e) {
      CEntryFilterState& s = m_states[static_cast<size_t>(e)];
      if (s.Has(c)) {
        s.Take(c);
        // With this column's mark gone, the entry may still fail a filter it was never tested
        // against. If column 2 had hidden it before column 5 got its filter, column 5 is first
        // tested here.
        if (s.IsEmpty() && !passesOthers(e)) continue;
      }
      if (s.IsEmpty()) rows.push_back(e);
    }
  } else if (p.empty() || lengthened) {
    // Entries already rejected elsewhere or by the shorter prefix stay out.
    for (int32_t e : m_rowEntries) {
      if (Passes(e, c, m))
        rows.push_back(e);
      else
        m_states[static_cast<size_t>(e)].Put(c);
    }
  } else {
    for (int32_t e = 0; e < n; ++e) {
      CEntryFilterState& s = m_states[static_cast<size_t>(e)];
      if (s.HasOtherThan(c)) {
        // The entry stays hidden by the other column. Should that one let go later, this column's
        // filter is tested then.
        s.Take(c);  // not known to hold for the new text
        continue;
      }
      const bool wasRejected = s.Has(c);
      if (!Passes(e, c, m)) {
        s.Put(c);
        continue;
      }
      s.Take(c);
      // An entry that was visible already passed the other filters; only one that was hidden by
      // this column needs testing against them.
      if (wasRejected && !passesOthers(e)) continue;
      rows.push_back(e);
    }
  }
  m_rowEntries = std::move(rows);
  return GetRowCount();
}

void CLexRowMap::ClearAllFilters() {
  for (CLexColumn& col : m_columns.m_columns) {
    // Columns that had a text are left marked as changed.
    col.m_strPreviousFilter = col.m_strFilter;
    col.m_strFilter.clear();
    col.m_bChanged = !col.m_strPreviousFilter.empty();
  }
  m_columns.m_filteredColumns.clear();
  Reset();
}

double CLexRowMap::NumericKey(int32_t e, int32_t c) const {
  const CLexColumn& col = m_columns.GetColumn(c);
  const CLexEntry& entry = m_doc.GetEntry(e);
  switch (col.m_nType) {
    case kColIndex:
      return e;
    case kColAbsFreq:
      return entry.m_nAbsFreq;
    case kColRelFreq:
      return entry.m_fRelFreq;
    case kColClassProb: {
      const int32_t i = col.m_path.empty() ? 0 : col.m_path[0];
      if (i >= 0 && i < entry.GetAlternativeCount()) return entry.GetAlternative(i).m_fProbability;
      // Entries without this class possibility come first in ascending order and last in
      // descending order.
      return -std::numeric_limits<double>::infinity();
    }
    default:
      return 0.0;
  }
}

// Class columns sort by the byte-order rank of the class name, which saves
// making a text per row.  False when some row names a class outside the list.
bool CLexRowMap::SortByClassRank(int32_t lo, int32_t hi, const CLexColumn& col, bool descending) {
  const CClassNameList* classes = m_doc.GetClassList();
  if (!classes) return false;
  std::vector<std::string> names = classes->m_names;
  // The two texts that stand in for a class get ranks as well: the empty one for a missing
  // possibility, "No Entry" for a negative class. With classes NOUN and VERB the sorted list is
  // "", NOUN, No Entry, VERB, giving ranks 0 to 3.
  names.emplace_back();
  names.emplace_back("No Entry");
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) { return CompareLexTexts(a, b) < 0; });
  auto rankOf = [&](const std::string& name) {
    // The first equal position is taken, so classes of the same name share a rank and tie.
    return static_cast<int32_t>(std::lower_bound(names.begin(), names.end(), name, [](const std::string& a, const std::string& b) {
                                  return CompareLexTexts(a, b) < 0;
                                }) - names.begin());
  };
  std::vector<int32_t> classRank(static_cast<size_t>(classes->GetCount()));
  for (int32_t x = 0; x < classes->GetCount(); ++x) classRank[static_cast<size_t>(x)] = rankOf(classes->NameAt(x));
  const int32_t emptyRank = rankOf(std::string());
  const int32_t noEntryRank = rankOf("No Entry");
  const int32_t i = col.m_path.empty() ? 0 : col.m_path[0];
  std::vector<std::pair<int32_t, int32_t>> keys;
  keys.reserve(static_cast<size_t>(hi - lo + 1));
  for (int32_t r = lo; r <= hi; ++r) {
    const int32_t e = GetRowEntry(r);
    const CLexEntry& entry = m_doc.GetEntry(e);
    int32_t rank = emptyRank;
    if (i >= 0 && i < entry.GetAlternativeCount()) {
      const int32_t x = entry.GetAlternative(i).m_nClass;
      // Nothing has been written to m_rowEntries yet, so SortRows can still sort the untouched
      // rows by text.
      if (x >= classes->GetCount()) return false;
      rank = x < 0 ? noEntryRank : classRank[static_cast<size_t>(x)];
    }
    keys.emplace_back(rank, e);
  }
  if (descending)
    std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  else
    std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (size_t k = 0; k < keys.size(); ++k) m_rowEntries[static_cast<size_t>(lo) + k] = keys[k].second;
  return true;
}

// Sorts rows `lo` to `hi`, both included, and leaves the rest in place. Ranges of fewer than two
// rows or outside the list are ignored.
void CLexRowMap::SortRows(int32_t lo, int32_t hi, int32_t c, bool descending) {
  if (!m_columns.IsColumnIndex(c) || lo < 0 || hi >= GetRowCount() || hi - lo < 1) return;
  const auto first = m_rowEntries.begin() + lo;
  const auto last = m_rowEntries.begin() + hi + 1;
  const int32_t type = m_columns.GetColumn(c).m_nType;
  if (IsNumericColumnType(type)) {
    std::vector<std::pair<double, int32_t>> keys;
    keys.reserve(static_cast<size_t>(hi - lo + 1));
    for (auto it = first; it != last; ++it) keys.emplace_back(NumericKey(*it, c), *it);
    if (descending)
      std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    else
      std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t i = 0; i < keys.size(); ++i) first[static_cast<ptrdiff_t>(i)] = keys[i].second;
    return;
  }
  const CLexColumn& col = m_columns.GetColumn(c);
  if (type == kColClass && SortByClassRank(lo, hi, col, descending)) return;
  std::vector<std::pair<std::string, int32_t>> keys;
  keys.reserve(static_cast<size_t>(hi - lo + 1));
  // The texts are made once per row, not once per comparison.
  for (auto it = first; it != last; ++it) keys.emplace_back(GetCellText(m_doc, col, *it), *it);
  auto less = [](const auto& a, const auto& b) { return CompareLexTexts(a.first, b.first) < 0; };
  if (descending)
    std::stable_sort(keys.begin(), keys.end(), [&](const auto& a, const auto& b) { return less(b, a); });
  else
    std::stable_sort(keys.begin(), keys.end(), less);
  for (size_t i = 0; i < keys.size(); ++i) first[static_cast<ptrdiff_t>(i)] = keys[i].second;
}

// Gives the rows at which the column's value changes, ascending and without row 0. Frequencies 7,
// 7, 3, 3, 1 give 2 and 4. Equal values are found only where they are adjacent, so the rows must
// already be sorted.
std::vector<int32_t> CLexRowMap::FindSortRuns(int32_t c) const {
  std::vector<int32_t> runs;
  if (!m_columns.IsColumnIndex(c)) return runs;
  const CLexColumn& col = m_columns.GetColumn(c);
  if (col.m_nType == kColAbsFreq) {
    for (int32_t r = 1; r < GetRowCount(); ++r)
      if (m_doc.GetEntry(GetRowEntry(r)).m_nAbsFreq != m_doc.GetEntry(GetRowEntry(r - 1)).m_nAbsFreq)
        runs.push_back(r);
    return runs;
  }
  std::string prev;
  std::string cur;
  for (int32_t r = 0; r < GetRowCount(); ++r) {
    GetCellText(m_doc, col, GetRowEntry(r), cur);
    if (r > 0 && cur != prev) runs.push_back(r);
    prev.swap(cur);
  }
  return runs;
}

// `descending` runs parallel to `keys` and needs a value for each of them.
void CLexRowMap::SortByKeys(const std::vector<int32_t>& keys, const std::vector<bool>& descending) {
  if (keys.empty() || GetRowCount() < 2) return;
  SortRows(0, GetRowCount() - 1, keys[0], descending[0]);
  // A later key sorts within the runs over which every earlier key is equal.
  std::vector<int32_t> bounds;
  for (size_t k = 1; k < keys.size(); ++k) {
    std::vector<int32_t> runs = FindSortRuns(keys[k - 1]);
    std::vector<int32_t> merged;
    // Earlier bounds must be kept, because equal values of the last key can meet across them. With
    // first keys A, A, B, B and second keys 1, 2, 2, 3, the second gives bounds 1 and 3; bound 2
    // from the first still parts the two rows with 2.
    std::set_union(bounds.begin(), bounds.end(), runs.begin(), runs.end(), std::back_inserter(merged));
    bounds = std::move(merged);
    int32_t lo = 0;
    for (int32_t b : bounds) {
      SortRows(lo, b - 1, keys[k], descending[k]);
      lo = b;
    }
    // Sorts the run after the last bound, or all rows when there are no bounds.
    SortRows(lo, GetRowCount() - 1, keys[k], descending[k]);
  }
}
