// The rows of a lexicon view: which entries pass the column filters and in
// which order they are shown.
//
// Each entry keeps the set of columns known to reject it.  The sets are
// exact where it matters: an entry is shown exactly when it passes every
// non-empty filter.  A hidden entry is not tested on a filter added to
// another column; when it loses its last rejection it is tested on every
// other filter before it is shown again.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "lexviews/LexColumns.h"

class CLexiconDoc;
class CRegExp;

// The columns rejecting one entry: a flag per possible column.
class CEntryFilterState {
 public:
  bool Has(int32_t c) const { return (m_bits[Word(c)] >> Bit(c)) & 1u; }
  void Put(int32_t c) { m_bits[Word(c)] |= uint64_t{1} << Bit(c); }
  void Take(int32_t c) { m_bits[Word(c)] &= ~(uint64_t{1} << Bit(c)); }
  bool IsEmpty() const { return (m_bits[0] | m_bits[1]) == 0; }
  // Whether a column other than c is in the set.
  bool HasOtherThan(int32_t c) const {
    CEntryFilterState s = *this;
    s.Take(c);
    return !s.IsEmpty();
  }
  void Clear() { m_bits[0] = m_bits[1] = 0; }

 private:
  static size_t Word(int32_t c) { return static_cast<size_t>(c) >> 6; }
  static unsigned Bit(int32_t c) { return static_cast<unsigned>(c) & 63u; }
  uint64_t m_bits[2] = {0, 0};
};
static_assert(kMaxLexColumns <= 128);

// Byte by byte with case: '?' one character, '*' any run; the whole text.
bool MatchWildcards(const char* pattern, const char* text);

class CLexRowMap {
 public:
  CLexRowMap(CLexiconDoc& doc, CLexColumnModel& columns) : m_doc(doc), m_columns(columns) {}

  // Every entry shown in index order, no rejections (entries or columns
  // changed).  Column filters are kept in the model; ReapplyFilters runs
  // them again.
  void Reset();
  void ReapplyFilters();

  // Takes a column's filter text (cut to 127 bytes): previous filter,
  // changed flag, filtered-column list.  True when it changed.
  bool ReadColumnFilter(int32_t c, const std::string& text);
  // Recomputes the rows for column c's changed filter; the row count.
  int32_t FilterEntries(int32_t c);
  // Every filter empty, every entry shown in index order.
  void ClearAllFilters();
  // The entries changed under the rows (LexEdit.cpp): `oldToNew` gives
  // every former entry's new index (-1 removed).  Rows and rejection sets
  // follow their entries; an entry no former one became is tested on the
  // filters and, when it passes, shown after the row of the entry before
  // it.  A map that does not fit the rows rebuilds them.
  void RemapEntries(const std::vector<int32_t>& oldToNew);

  // Whether entry e passes the filter text in column c.
  bool PassesFilter(int32_t e, int32_t c, const std::string& filter);

  // Stable sort of rows lo..hi (inclusive) by column c; descending when
  // `descending`.  Numeric columns sort as numbers, others by cell text
  // in byte order.
  void SortRows(int32_t lo, int32_t hi, int32_t c, bool descending);
  // Rows (after the first) where column c's value differs from the row
  // before.
  std::vector<int32_t> FindSortRuns(int32_t c) const;
  // Sorts by the keys in order, each further key within the runs of the
  // key before it.
  void SortByKeys(const std::vector<int32_t>& keys, const std::vector<bool>& descending);

  int32_t GetRowCount() const { return static_cast<int32_t>(m_rowEntries.size()); }
  int32_t GetRowEntry(int32_t row) const { return m_rowEntries[static_cast<size_t>(row)]; }
  const std::vector<int32_t>& Rows() const { return m_rowEntries; }
  const CEntryFilterState& GetState(int32_t e) const { return m_states[static_cast<size_t>(e)]; }

  bool m_bCaseSensitive = false;

 private:
  struct Matcher;
  bool Passes(int32_t e, int32_t c, Matcher& m);
  // Tests an entry without rejections on every filtered column but `skip`.
  bool PassesOthers(int32_t e, int32_t skip);
  double NumericKey(int32_t e, int32_t c) const;
  bool SortByClassRank(int32_t lo, int32_t hi, const CLexColumn& col, bool descending);

  CLexiconDoc& m_doc;
  CLexColumnModel& m_columns;
  std::vector<CEntryFilterState> m_states;
  std::vector<int32_t> m_rowEntries;
  std::string m_cell;  // reused cell buffer
};
