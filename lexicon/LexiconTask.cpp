/*
 * Stores, loads and copies the tasks of a lexicon level by level: the list serializes its tasks,
 * and each task its column set and periods. The storing and loading halves of each Serialize must
 * name the same fields in the same order, since the archive is read back by position. Loading
 * drops the old elements before it reads, so an archive exception leaves the object partly filled.
 */
#include "lexicon/LexiconTask.h"

namespace {

constexpr int32_t kTaskListVersion = 256;
constexpr size_t kMinPeriodBytes = 8;
// The oldest task record: version, empty name, four counts, period count.
constexpr size_t kMinTaskBytes = 4 + 1 + 16 + 4;

}  // namespace

void WorkPeriod::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar.WriteTime(m_tBegin);
    ar.WriteTime(m_tEnd);
  } else {
    m_tBegin = ar.ReadTime();
    m_tEnd = ar.ReadTime();
  }
}

void CLexiconTask::FreePeriods() {
  m_periods.clear();
  m_periods.shrink_to_fit();
}

void CLexiconTask::Copy(const CLexiconTask& other) {
  if (&other == this) return;
  m_strName = other.m_strName;
  m_strFilter = other.m_strFilter;
  m_visibleColumns.Copy(other.m_visibleColumns);
  m_readinessCounts = other.m_readinessCounts;
  m_periods = other.m_periods;
}

void CLexiconTask::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << kVersion << m_strName << m_strFilter;
    m_visibleColumns.Serialize(ar);
    for (int32_t n : m_readinessCounts) ar << n;
    ar << GetPeriodCount();
    // With three periods, index 2 is written first and index 0 last; loading fills the same
    // indexes, so the order in memory survives.
    for (int32_t i = GetPeriodCount() - 1; i >= 0; --i) m_periods[static_cast<size_t>(i)].Serialize(ar);
    return;
  }
  FreePeriods();
  const int32_t version = ar.ReadInt32();
  m_strName = ar.ReadString();
  // A 257 record carries the filter but no column set; a 256 record goes from the name straight to
  // the counts.
  if (version > 256) m_strFilter = ar.ReadString();
  if (version > 257) m_visibleColumns.Serialize(ar);
  for (int32_t& n : m_readinessCounts) n = ar.ReadInt32();
  m_periods.resize(ar.ReadInt32Count(kMinPeriodBytes));
  for (int32_t i = GetPeriodCount() - 1; i >= 0; --i) m_periods[static_cast<size_t>(i)].Serialize(ar);
}

void CLexiconTaskList::Free() {
  m_tasks.clear();
  m_tasks.shrink_to_fit();
}

void CLexiconTaskList::Copy(const CLexiconTaskList& other) {
  if (&other == this) return;
  m_tTime = other.m_tTime;
  m_nUnstored = other.m_nUnstored;
  m_tasks = other.m_tasks;
}

void CLexiconTaskList::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << kTaskListVersion;
    ar.WriteTime(m_tTime);
    ar << GetCount();
    for (int32_t i = GetCount() - 1; i >= 0; --i) GetAt(i).Serialize(ar);
    return;
  }
  Free();
  // Each task record has its own version, so the list's number selects nothing here.
  ar.ReadInt32();
  m_tTime = ar.ReadTime();
  // Free has emptied the vector, so these are new tasks: what an older record leaves out stays at
  // its default.
  m_tasks.resize(ar.ReadInt32Count(kMinTaskBytes));
  for (int32_t i = GetCount() - 1; i >= 0; --i) GetAt(i).Serialize(ar);
}
