// The filter texts of a lexicon view's filter dialog (entry, absolute
// frequency, the first eight class columns) and how the view's header
// filter boxes take them.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CLexColumn;
class CLexColumnModel;

struct CLexFilterTexts {
  static constexpr int kClassBoxes = 8;

  std::string m_strEntryFilter;
  std::string m_strFrequencyFilter;
  std::array<std::string, kClassBoxes> m_astrClassFilters;

  bool operator==(const CLexFilterTexts& other) const = default;
};

// The dialog text a column takes: "Entry" the entry text, "AbsFreq" the
// frequency text, a class column the text of the class box numbered by the
// last element of its path (0 to 7).  Null for every other column.
const std::string* DialogFilterText(const CLexFilterTexts& texts, const CLexColumn& column);

// One filter box to set: an empty text means the box is emptied and its
// filter cleared.
struct CFilterBoxChange {
  int32_t m_nColumn = -1;
  std::string m_strText;
  bool operator==(const CFilterBoxChange& other) const = default;
};

// The boxes the texts change, in column order: a non-empty text that
// differs from the box's, or an empty text for a box that is not empty.
// `boxText` gives the current text of a column's box.
std::vector<CFilterBoxChange> FilterBoxChanges(const CLexFilterTexts& texts, const CLexColumnModel& columns,
                                               const std::function<std::string(int32_t column)>& boxText);

// What the filter dialog needs of its lexicon view.
class CLexFilterView {
 public:
  virtual ~CLexFilterView() = default;
  // The dialog's "Apply", delivered as a queued call: the header's filter
  // boxes take the texts (FilterBoxChanges) and filter as if typed.
  virtual void OnFilterStrings(const CLexFilterTexts& texts) = 0;
  // "Done": the texts are taken at once, then the view forgets its dialog.
  virtual void OnFilterDialogDone(const CLexFilterTexts& texts) = 0;
  // "Clear Filters".
  virtual void ClearAllFilters() = 0;
};
