/*
 * Changes the entry list of a lexicon document and keeps view rows pointing at the same entries.
 * Inserting and deleting build a map with one slot for each entry held before the change, giving
 * its new index or -1, and CLexRowMap::RemapEntries carries filter states and rows over through
 * it. Taking back an edited text returns no map, only flags and the entry's new place. The
 * remaining functions search rows, convert column filters to and from one line of text, and
 * renumber task states.
 */
#include "lexviews/LexEdit.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <numeric>

#include "lexicon/LexiconDoc.h"
#include "lexviews/LexRows.h"

namespace {

constexpr size_t kMaxTaskFilterBytes = 127;

unsigned char Fold(char ch) {
  const auto c = static_cast<unsigned char>(ch);
  return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Fold(a[i]) != Fold(b[i])) return false;
  return true;
}

bool StartsWith(std::string_view text, std::string_view prefix, bool caseSensitive) {
  if (text.size() < prefix.size()) return false;
  if (caseSensitive) return std::memcmp(text.data(), prefix.data(), prefix.size()) == 0;
  return EqualNoCase(text.substr(0, prefix.size()), prefix);
}

// Sorts an unsorted lexicon stably and returns the old-to-new map
// (identity when it was sorted).
std::vector<int32_t> SortWithMap(CLexiconDoc& doc) {
  const int32_t n = doc.GetEntryCount();
  std::vector<int32_t> oldToNew(static_cast<size_t>(n));
  std::iota(oldToNew.begin(), oldToNew.end(), 0);
  // Both the flag and the real order must hold; otherwise the entries are sorted again.
  if (doc.m_bSorted && doc.CheckSorted()) return oldToNew;
  std::vector<int32_t> order = oldToNew;
  // Sorts indexes, not entries, while the document still owns the entries the comparison reads;
  // TakeEntries must come after this.
  std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
    return CompareLexEntries(doc.GetEntry(a), doc.GetEntry(b)) < 0;
  });
  std::vector<std::unique_ptr<CLexEntry>> entries = doc.TakeEntries();
  std::vector<std::unique_ptr<CLexEntry>> sorted;
  sorted.reserve(entries.size());
  for (size_t i = 0; i < order.size(); ++i) {
    // Inverts the order: with order {2, 0, 1} the old entry 2 gets new index 0, and oldToNew
    // becomes {1, 2, 0}.
    oldToNew[static_cast<size_t>(order[i])] = static_cast<int32_t>(i);
    sorted.push_back(std::move(entries[static_cast<size_t>(order[i])]));
  }
  doc.InstallEntries(std::move(sorted), true);
  return oldToNew;
}

}  // namespace

int32_t FindEntryNoCase(const CLexiconDat& lex, std::string_view text) {
  const int32_t exact = lex.FindEntryIndexAnyOrder(text);
  if (exact >= 0) return exact;
  for (int32_t i = 0; i < lex.GetEntryCount(); ++i)
    if (EqualNoCase(lex.GetEntry(i).m_strText, text)) return i;
  return -1;
}

LexInsertResult InsertLexEntry(CLexiconDoc& doc, const CLexEntry& entry) {
  LexInsertResult result;
  if (entry.m_strText.empty()) {
    result.m_kind = LexInsertResult::kEmptyText;
    return result;
  }
  // The refusals come before SortWithMap, so a refused insert leaves the entries in their order.
  const int32_t existing = FindEntryNoCase(doc, entry.m_strText);
  if (existing >= 0) {
    result.m_kind = LexInsertResult::kExists;
    result.m_nEntry = existing;
    return result;
  }
  if (doc.GetEntryCount() >= kMaxLexiconEntries) {
    result.m_kind = LexInsertResult::kFull;
    return result;
  }
  result.m_oldToNew = SortWithMap(doc);
  CLexEntry copy;
  copy.Copy(entry);
  copy.m_nVersion = entry.m_nVersion;
  const int32_t at = doc.InsertEntrySorted(std::move(copy));
  // Entries at or after the new place moved up by one: inserting at 2 turns {0, 1, 2, 3} into {0,
  // 1, 3, 4}. No old entry leads to index 2 then, which is how RemapEntries recognises the new
  // entry.
  for (int32_t& to : result.m_oldToNew)
    if (to >= at) ++to;
  result.m_nEntry = at;
  doc.SetModifiedFlag(true);
  return result;
}

std::vector<int32_t> DeleteLexEntries(CLexiconDoc& doc, const std::vector<int32_t>& entries) {
  const int32_t n = doc.GetEntryCount();
  std::vector<bool> gone(static_cast<size_t>(n), false);
  bool any = false;
  for (int32_t e : entries)
    if (doc.IsEntryIndex(e)) any = gone[static_cast<size_t>(e)] = true;
  std::vector<int32_t> oldToNew(static_cast<size_t>(n));
  std::iota(oldToNew.begin(), oldToNew.end(), 0);
  if (!any) return oldToNew;
  const bool sorted = doc.m_bSorted != 0;
  std::vector<std::unique_ptr<CLexEntry>> all = doc.TakeEntries();
  std::vector<std::unique_ptr<CLexEntry>> kept;
  for (int32_t i = 0; i < n; ++i) {
    if (gone[static_cast<size_t>(i)]) {
      oldToNew[static_cast<size_t>(i)] = -1;
      continue;
    }
    // An entry's new index is the number of entries kept before it: deleting entry 1 of four gives
    // {0, -1, 1, 2}.
    oldToNew[static_cast<size_t>(i)] = static_cast<int32_t>(kept.size());
    kept.push_back(std::move(all[static_cast<size_t>(i)]));
  }
  if (kept.empty())
    doc.CLexiconDat::RemoveAllEntries();
  else
    doc.InstallEntries(std::move(kept), sorted);
  doc.SetModifiedFlag(true);
  return oldToNew;
}

int32_t FindEditDuplicate(const CLexiconDat& lex, int32_t entry, std::string_view text) {
  for (int32_t i = 0; i < lex.GetEntryCount(); ++i)
    if (i != entry && lex.GetEntry(i).m_strText == text) return i;
  return -1;
}

LexEditResult ApplyEntryEdit(CLexiconDoc& doc, int32_t entry, const CLexEntry& edited, bool textChanged) {
  LexEditResult result;
  if (!doc.IsEntryIndex(entry)) return result;
  doc.GetEntry(entry).Copy(edited);
  result.m_nEntry = entry;
  if (textChanged) {
    // Sorting and unifying can both move entries, so the old index means nothing afterwards and
    // the entry is looked up by its text. A false return from UnifyDuplicates is taken to mean
    // that duplicates were merged.
    doc.SortEntries();
    result.m_bUnified = !doc.UnifyDuplicates();
    result.m_bResorted = true;
    result.m_nEntry = doc.FindEntryIndexFromFirst(edited.m_strText);
  }
  doc.SetModifiedFlag(true);
  return result;
}

int32_t SearchEntryRows(const CLexiconDat& lex, const std::vector<int32_t>& rows, std::string_view text,
                        bool wholeWord, bool caseSensitive) {
  if (text.empty()) return -1;
  for (size_t r = rows.size(); r-- > 0;) {
    if (!lex.IsEntryIndex(rows[r])) continue;
    const std::string& t = lex.GetEntry(rows[r]).m_strText;
    // With equal lengths the prefix test below becomes a test for equality.
    if (wholeWord && t.size() != text.size()) continue;
    if (StartsWith(t, text, caseSensitive)) return static_cast<int32_t>(r);
  }
  return -1;
}

TaskFilterSpec ParseTaskFilterText(std::string_view text) {
  TaskFilterSpec spec;
  size_t at = 0;
  auto skipBlanks = [&] {
    while (at < text.size() && text[at] == ' ') ++at;
  };
  skipBlanks();
  // For "2:ab 5:x >3 " the loop stores column 1 with "ab" and column 4 with "x", then stops at the
  // '>' because the item there is empty; the task column becomes 2. The end of the text stops the
  // loop in the same way.
  for (;;) {
    const size_t end = std::min(text.find_first_of(" >", at), text.size());
    if (end == at) break;
    std::string_view item = text.substr(at, end - at);
    at = end;
    size_t p = 0;
    int64_t number = 0;
    bool digits = false;
    while (p < item.size() && item[p] >= '0' && item[p] <= '9') {
      // Further digits are read but ignored once the number reaches a million, so it stays below
      // ten million and fits int32_t.
      if (number < 1000000) number = number * 10 + (item[p] - '0');
      digits = true;
      ++p;
    }
    while (p < item.size() && item[p] == ':') ++p;
    // An item without a leading number, or with column 0, is dropped; "5" alone gives column 4 an
    // empty filter.
    if (digits && number >= 1) {
      TaskFilterItem it;
      it.m_nColumn = static_cast<int32_t>(number - 1);
      it.m_strFilter = std::string(item.substr(p, std::min(item.size() - p, kMaxTaskFilterBytes)));
      spec.m_items.push_back(std::move(it));
    }
    skipBlanks();
  }
  while (at < text.size() && text[at] == '>') ++at;
  int64_t number = 0;
  bool digits = false;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
    if (number < 1000000) number = number * 10 + (text[at] - '0');
    digits = true;
    ++at;
  }
  // ComposeTaskFilterText writes a task column of -1 as " >0 ", which comes back as -1 here.
  spec.m_nTaskColumn = digits && number >= 1 ? static_cast<int32_t>(number - 1) : -1;
  return spec;
}

std::string ComposeTaskFilterText(const CLexColumnModel& columns, int32_t taskColumn, bool* lossy) {
  std::string out;
  bool bad = false;
  for (int32_t c = 0; c < columns.GetColumnCount(); ++c) {
    const std::string& f = columns.GetColumn(c).m_strFilter;
    if (f.empty()) continue;
    if (f.find_first_of(" >") != std::string::npos) bad = true;
    if (!out.empty()) out += ' ';
    out += std::to_string(c + 1) + ":" + f;
  }
  out += " >" + std::to_string(taskColumn + 1) + " ";
  if (lossy) *lossy = bad;
  return out;
}

void RemoveTaskStates(CLexiconDoc& doc, int32_t task, int32_t taskCount) {
  CIntList map;
  // With four tasks and task 1 deleted the map is {0, -1, 1, 2}.
  for (int32_t t = 0; t < taskCount; ++t) map.Add(t < task ? t : t == task ? -1 : t - 1, false);
  doc.RemapEntryTaskStates(map);
}

// ------------------------------------------------------------ row upkeep

void CLexRowMap::RemapEntries(const std::vector<int32_t>& oldToNew) {
  const int32_t n = m_doc.GetEntryCount();
  // m_states has one slot per entry from before the change; a map of another size does not fit it,
  // so the filters are applied anew.
  if (oldToNew.size() != m_states.size()) {
    ReapplyFilters();
    return;
  }
  std::vector<CEntryFilterState> states(static_cast<size_t>(n));
  std::vector<bool> carried(static_cast<size_t>(n), false);
  for (size_t e = 0; e < oldToNew.size(); ++e) {
    const int32_t to = oldToNew[e];
    if (to < 0 || to >= n) continue;
    states[static_cast<size_t>(to)] = m_states[e];
    carried[static_cast<size_t>(to)] = true;
  }
  m_states = std::move(states);
  std::vector<int32_t> rows;
  rows.reserve(m_rowEntries.size() + 1);
  for (int32_t e : m_rowEntries) {
    const int32_t to = e >= 0 && static_cast<size_t>(e) < oldToNew.size() ? oldToNew[static_cast<size_t>(e)] : -1;
    if (to >= 0 && to < n) rows.push_back(to);
  }
  // New entries: each shown after the row of the nearest shown entry
  // before it, at the top when there is none.
  std::vector<int32_t> rowOf;
  auto indexRows = [&] {
    rowOf.assign(static_cast<size_t>(n), -1);
    for (size_t r = 0; r < rows.size(); ++r) rowOf[static_cast<size_t>(rows[r])] = static_cast<int32_t>(r);
  };
  bool indexed = false;
  for (int32_t e = 0; e < n; ++e) {
    // Only entries that no old index leads to can gain a row here; carried ones keep the
    // visibility they had.
    if (carried[static_cast<size_t>(e)] || !PassesOthers(e, -1)) continue;
    if (!indexed) indexRows();
    int32_t at = 0;
    // With rows {4, 0, 2} and new entry 1, entry 0 stands in row 1, so the new row goes in at 2:
    // {4, 0, 1, 2}.
    for (int32_t before = e - 1; before >= 0; --before)
      if (rowOf[static_cast<size_t>(before)] >= 0) {
        at = rowOf[static_cast<size_t>(before)] + 1;
        break;
      }
    rows.insert(rows.begin() + at, e);
    // Rows after the insertion have shifted, and the next new entry may have to follow this one.
    indexRows();
    indexed = true;
  }
  m_rowEntries = std::move(rows);
}
