/*
 * Walks the rows of a view for one task, changing the entry under the current row and setting its
 * readiness to the target. Begin counts the rows and puts m_nRow at -1, before the first row; the
 * commands then move m_nRow, which may also rest at RowCount(), past the last. Each move ends in
 * LoadNewValues, which fills the "New:" members from the row's entry, and Approve writes those
 * members back when a "set" command leaves the row.
 */
#include "lexviews/LexTaskWalk.h"

#include <algorithm>
#include <charconv>

#include "lexicon/LexiconDoc.h"
#include "lexviews/LexRows.h"
#include "lexviews/QuickFeatureValues.h"
#include "util/Messages.h"

// Type and path are copied, so the column record may go away, but the document and the row map are
// held by reference and must outlive the walk. Without a column the type stays -1, which Approve
// accepts without writing.
CLexTaskWalk::CLexTaskWalk(CLexiconDoc& doc, int32_t task, const CLexRowMap& rows, const CLexColumn* column)
    : m_doc(doc), m_nTask(task), m_rows(rows) {
  if (column) {
    m_nType = column->m_nType;
    m_path = column->m_path;
  }
}

int32_t CLexTaskWalk::RowCount() const { return m_rows.GetRowCount(); }

// Gives -1 at both resting places of m_nRow, so callers test the result with IsEntryIndex instead
// of checking the row first.
int32_t CLexTaskWalk::RowEntry(int32_t row) const {
  return row >= 0 && row < RowCount() ? m_rows.GetRowEntry(row) : -1;
}

int32_t CLexTaskWalk::Readiness(int32_t row) const {
  const int32_t e = RowEntry(row);
  if (!m_doc.IsEntryIndex(e)) return kNotDone;
  const EntryTaskStates& s = m_doc.GetEntry(e).m_taskStates;
  const int32_t i = s.Find(m_nTask);
  return i < 0 ? kNotDone : s.GetReadiness(i).m_nReadiness;
}

bool CLexTaskWalk::Begin() {
  std::array<int32_t, 4> counts{0, 0, 0, 0};
  const int32_t rows = RowCount();
  for (int32_t r = 0; r < rows; ++r) {
    const int32_t e = RowEntry(r);
    if (!m_doc.IsEntryIndex(e)) continue;
    EntryTaskStates& s = m_doc.GetEntry(e).m_taskStates;
    // Storing the missing state alters the entry, so the document counts as modified even if no
    // row is approved afterwards.
    if (s.Find(m_nTask) < 0) {
      s.Set(m_nTask, kNotDone, 0);
      m_doc.SetModifiedFlag(true);
    }
    const int32_t readiness = Readiness(r);
    if (readiness >= 0 && readiness <= 3) ++counts[static_cast<size_t>(readiness)];
  }
  if (m_doc.m_tasks.IsIndex(m_nTask)) m_doc.m_tasks.GetAt(m_nTask).m_readinessCounts = counts;
  m_nTodo = counts[0] + counts[1] + counts[2];
  m_nDone = counts[3];
  m_nRow = -1;
  m_bFinished = false;
  if (counts[0] < rows)
    m_nTarget = kPartial;
  else if (counts[1] < rows)
    m_nTarget = kUnchecked;
  else if (counts[2] < rows)
    m_nTarget = kReady;
  else {
    FlashMessage(2500, "This Task is completely finished");
    m_nTarget = kReady;
    m_bFinished = true;
    return false;
  }
  FlashMessage(1000, "First: Set Target Readiness!!!");
  return true;
}

// Whether a row counts as done depends on m_nTarget, so this has to run again after the target
// changes.
void CLexTaskWalk::Recount() {
  m_nTodo = m_nDone = 0;
  for (int32_t r = 0; r < RowCount(); ++r) (Readiness(r) < m_nTarget ? m_nTodo : m_nDone)++;
}

// m_path[0] picks the entry's alternative and its class decides the features, so the list can
// differ from row to row. With features 1, 4 and 6 relevant, position 2 in the list means feature
// 6 of the set.
std::vector<int32_t> CLexTaskWalk::ColumnFeatures() const {
  std::vector<int32_t> out;
  const CQuickFeatureSet* set = m_doc.GetQuickFeatureSet();
  const int32_t e = RowEntry(m_nRow);
  if (!set || m_path.empty() || !m_doc.IsEntryIndex(e)) return out;
  const CLexEntry& entry = m_doc.GetEntry(e);
  if (m_path[0] < 0 || m_path[0] >= entry.GetAlternativeCount()) return out;
  const int32_t cls = entry.GetAlternative(m_path[0]).m_nClass;
  for (int f = 0; f < set->GetFeatureCount(); ++f)
    if (set->IsRelevantToClass(f, cls)) out.push_back(f);
  return out;
}

std::string CLexTaskWalk::WasText() const {
  const int32_t e = RowEntry(m_nRow);
  if (!m_doc.IsEntryIndex(e)) return {};
  const CLexEntry& entry = m_doc.GetEntry(e);
  switch (m_nType) {
    case kColAbsFreq: return std::to_string(entry.m_nAbsFreq);
    case kColOrigin:
      return m_doc.m_origins.IsIndex(entry.m_origin.m_nIndex) ? m_doc.m_origins.GetAt(entry.m_origin.m_nIndex).m_strText
                                                              : std::string("Unknown Origin");
    default: return {};
  }
}

// Without an entry, as past the last row, the members keep what the previous row loaded.
void CLexTaskWalk::LoadNewValues() {
  const int32_t e = RowEntry(m_nRow);
  if (!m_doc.IsEntryIndex(e)) return;
  const CLexEntry& entry = m_doc.GetEntry(e);
  switch (m_nType) {
    case kColAbsFreq: m_strNumber = std::to_string(entry.m_nAbsFreq); break;
    case kColOrigin: m_nNewOrigin = entry.m_origin.m_nIndex; break;
    case kColClass:
      m_newClasses.clear();
      for (const CLexAlternative& a : entry.m_alternatives) m_newClasses.push_back(a.m_nClass);
      break;
    case kColCowordclass: m_newClasses.clear(); break;
    case kColQuickFeature:
    case kColValue: {
      const std::vector<int32_t> features = ColumnFeatures();
      const int32_t at = m_path.size() > 1 ? m_path[1] : -1;
      // m_path[1] is a position in this row's list and is turned into an index in the set. A short
      // path or a position beyond the list gives -1, which Approve refuses.
      m_nFeature = at >= 0 && at < static_cast<int32_t>(features.size()) ? features[static_cast<size_t>(at)] : -1;
      m_newValues.clear();
      const CQuickFeatureSet* set = m_doc.GetQuickFeatureSet();
      if (m_nFeature < 0 || !set) break;
      const CQuickFeature& f = set->GetFeature(m_nFeature);
      const uint32_t bits = static_cast<uint32_t>(entry.GetAlternative(m_path[0]).m_nQFeatBits);
      // One flag per value in value order, because Approve uses the position of a flag as the
      // value's index.
      for (int v = 0; v < f.GetValueCount(); ++v) m_newValues.push_back(HoldsQuickFeatureValue(f, v, bits));
      break;
    }
    default: break;
  }
}

// A row without an entry is accepted unchanged so that the walk can pass it. Every refusal comes
// before the first write to the entry, so false leaves the entry as it was.
bool CLexTaskWalk::Approve() {
  const int32_t e = RowEntry(m_nRow);
  if (!m_doc.IsEntryIndex(e)) return true;
  CLexEntry& entry = m_doc.GetEntry(e);
  switch (m_nType) {
    case kColAbsFreq: {
      int32_t value = 0;
      const char* begin = m_strNumber.data();
      const char* end = begin + m_strNumber.size();
      const auto [ptr, ec] = std::from_chars(begin, end, value);
      // The whole text has to be one number: "12a" stops early, while an empty or overflowing text
      // sets the error. -1 is the lowest value taken.
      if (ec != std::errc() || ptr != end || value < -1) return false;
      entry.m_nAbsFreq = value;
      break;
    }
    case kColOrigin:
      if (!m_doc.m_origins.IsIndex(m_nNewOrigin)) return false;
      entry.m_origin.m_nIndex = m_nNewOrigin;
      break;
    case kColClass: {
      if (m_newClasses.empty()) return false;
      // Additions come before removals, so replacing all classes does not empty the entry in
      // between. Going from 2, 5 to 5, 7 adds 7 and then drops 2.
      for (int32_t c : m_newClasses)
        if (entry.FindAlternative(c) < 0) entry.AddAlternative(c);
      // Collected first, since removing an alternative inside the loop would change the list being
      // walked.
      std::vector<int32_t> drop;
      for (const CLexAlternative& a : entry.m_alternatives)
        if (std::find(m_newClasses.begin(), m_newClasses.end(), a.m_nClass) == m_newClasses.end())
          drop.push_back(a.m_nClass);
      for (int32_t c : drop) entry.RemoveAlternative(c);
      break;
    }
    case kColQuickFeature:
    case kColValue: {
      const CQuickFeatureSet* set = m_doc.GetQuickFeatureSet();
      if (!set || m_nFeature < 0 || m_nFeature >= set->GetFeatureCount()) {
        FlashMessage(800, "No Feature selected");
        return false;
      }
      // An entry lacking this alternative has no bits to set, yet its readiness still goes to the
      // target.
      if (m_path.empty() || m_path[0] < 0 || m_path[0] >= entry.GetAlternativeCount()) break;
      const CQuickFeature& f = set->GetFeature(m_nFeature);
      CLexAlternative& alt = entry.GetAlternative(m_path[0]);
      uint32_t bits = static_cast<uint32_t>(alt.m_nQFeatBits);
      if (bits == kUnsetQuickFeatureBits) bits = 0;  // a reading's first values start from none
      m_newValues.resize(static_cast<size_t>(f.GetValueCount()), false);
      if (f.m_bCombinable) {
        for (int v = 0; v < f.GetValueCount(); ++v)
          bits = m_newValues[static_cast<size_t>(v)] ? bits | f.GetValue(v).m_nPattern : bits & ~f.GetValue(v).m_nPattern;
      } else {
        // Exclusive values share the bits under the mask, and the first selected one replaces
        // them: bits 0x05, mask 0x0C and pattern 0x08 give 0x01 and then 0x09. With none selected
        // those bits stay.
        const auto it = std::find(m_newValues.begin(), m_newValues.end(), true);
        if (it != m_newValues.end())
          bits = (bits & ~f.m_nMask) | f.GetValue(static_cast<int>(it - m_newValues.begin())).m_nPattern;
      }
      alt.m_nQFeatBits = static_cast<int32_t>(bits);
      break;
    }
    default:
      return true;  // nothing to set; the readiness stays
  }
  EntryTaskStates& s = entry.m_taskStates;
  int32_t i = s.Find(m_nTask);
  if (i < 0) {
    s.Set(m_nTask, kNotDone, 0);
    i = s.Find(m_nTask);
  }
  TaskReadiness& r = s.GetReadiness(i);
  // Only a row that was below the target moves the counters, so approving it again does not count
  // it twice.
  if (r.m_nReadiness < m_nTarget) {
    --m_nTodo;
    ++m_nDone;
  }
  r.m_nReadiness = m_nTarget;
  m_doc.SetModifiedFlag(true);
  return true;
}

// From -1 nothing is approved; the call only looks for the first row below the target. With
// readiness 1, 0, 1, 0 and target 1, successful calls stop at rows 1, 3 and then 4, the end, which
// still returns true.
bool CLexTaskWalk::SetAndNext() {
  const int32_t rows = RowCount();
  if (m_nRow >= rows) return false;
  if (m_nRow >= 0 && !Approve()) {
    FlashMessage(400, "Choose!");
    return false;
  }
  int32_t r = m_nRow + 1;
  while (r < rows && Readiness(r) >= m_nTarget) ++r;
  m_nRow = r;
  LoadNewValues();
  return true;
}

// Stops at the last row and, unlike SetAndNext, neither looks at readiness nor moves past the end.
bool CLexTaskWalk::SkipNext() {
  if (m_nRow >= RowCount() - 1) return false;
  ++m_nRow;
  LoadNewValues();
  return true;
}

bool CLexTaskWalk::SetAndPrev() {
  if (m_nRow <= 0) return false;
  // Past the last row there is nothing to approve, so the step back goes straight to the last row.
  if (m_nRow < RowCount() && !Approve()) {
    FlashMessage(400, "Choose!");
    return false;
  }
  --m_nRow;
  LoadNewValues();
  return true;
}

bool CLexTaskWalk::SkipPrev() {
  if (m_nRow <= 0) return false;
  // The row map is live and may have shrunk: from row 10 with 6 rows left this goes to row 5.
  m_nRow = std::min(m_nRow, RowCount()) - 1;
  LoadNewValues();
  return true;
}

// Each successful step raises m_nRow, so the loop ends. Values are loaded afresh at every stop, so
// what was entered for the current row is not carried on; later rows are approved with their own
// present values.
bool CLexTaskWalk::SetForAllNexts() {
  while (m_nRow < RowCount())
    if (!SetAndNext()) return false;
  FlashMessage(500, "Done");
  return true;
}

bool CLexTaskWalk::SetAllNotDone() {
  const int32_t rows = RowCount();
  for (int32_t r = 0; r < rows; ++r) {
    const int32_t e = RowEntry(r);
    if (!m_doc.IsEntryIndex(e)) continue;
    EntryTaskStates& s = m_doc.GetEntry(e).m_taskStates;
    const int32_t i = s.Find(m_nTask);
    if (i < 0)
      s.Set(m_nTask, kNotDone, 0);
    else
      s.GetReadiness(i).m_nReadiness = kNotDone;  // the change time stays
  }
  if (m_doc.m_tasks.IsIndex(m_nTask)) m_doc.m_tasks.GetAt(m_nTask).m_readinessCounts = {rows, 0, 0, 0};
  m_nTodo = rows;
  m_nDone = 0;
  m_nRow = -1;
  m_bFinished = false;
  m_doc.SetModifiedFlag(true);
  return true;
}

bool CLexTaskWalk::SetTarget(int32_t target) {
  target = std::clamp(target, static_cast<int32_t>(kPartial), static_cast<int32_t>(kReady));
  if (target == m_nTarget) return false;
  m_nTarget = target;
  // Must precede the test of m_nTodo, which still holds the split for the former target.
  Recount();
  bool post = false;
  if (m_nTodo > 0) {
    m_nRow = -1;
    post = true;
  }
  if (RowCount() > 0) {
    m_nRow = 0;
    LoadNewValues();
  }
  m_bFinished = false;
  return post;
}
