/*
 * Pairs columns with the dialog texts meant for them and collects just the boxes whose text
 * differs, so that applying an unchanged dialog yields an empty list.
 */
#include "lexviews/LexFilterTexts.h"

#include "lexviews/LexColumns.h"

// The result points into `texts`, so it must not outlive that object.
const std::string* DialogFilterText(const CLexFilterTexts& texts, const CLexColumn& column) {
  switch (column.m_nType) {
    case kColEntry:
      return &texts.m_strEntryFilter;
    case kColAbsFreq:
      return &texts.m_strFrequencyFilter;
    case kColClass: {
      if (column.m_path.empty()) return nullptr;
      const int32_t box = column.m_path.back();
      if (box < 0 || box >= CLexFilterTexts::kClassBoxes) return nullptr;
      return &texts.m_astrClassFilters[static_cast<size_t>(box)];
    }
    default:
      return nullptr;
  }
}

std::vector<CFilterBoxChange> FilterBoxChanges(const CLexFilterTexts& texts, const CLexColumnModel& columns,
                                               const std::function<std::string(int32_t column)>& boxText) {
  std::vector<CFilterBoxChange> changes;
  for (int32_t c = 0; c < columns.GetColumnCount(); ++c) {
    const std::string* text = DialogFilterText(texts, columns.GetColumn(c));
    // Null means the dialog has no text for this column, unlike an empty text, which empties the
    // box.
    if (!text) continue;
    const std::string box = boxText(c);
    if (*text != box) changes.push_back({c, *text});
  }
  return changes;
}
