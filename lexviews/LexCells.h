// The text of one cell of a lexicon view, by the column's candidate type.
#pragma once

#include <cstdint>
#include <string>

class CLexColumn;
class CLexEntry;
class CLexiconDoc;

// Class name of the entry's class possibility i: empty when the entry has
// i or fewer, "???" without a class list, "No Entry" for a negative class,
// the number for a class outside the list.
std::string GetAlternativeClassName(const CLexiconDoc& doc, const CLexEntry& entry, int32_t i);

// The cell text of entry `e` in `column`, written into `out`.
void GetCellText(const CLexiconDoc& doc, const CLexColumn& column, int32_t e, std::string& out);
inline std::string GetCellText(const CLexiconDoc& doc, const CLexColumn& column, int32_t e) {
  std::string s;
  GetCellText(doc, column, e, s);
  return s;
}

// "%A, %B %d, %Y" of a time in local time with the C locale's names.
std::string FormatLastChangeTime(int64_t t);
