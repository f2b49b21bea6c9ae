// The lexical tasks of a lexicon: named pieces of work, each with the
// lexicon-view filter and the visible columns under which it is done, the
// numbers of entries at each readiness (as the task dialogs last counted
// them) and the work periods recorded for it.  Entries keep their readiness
// per task position (EntryTaskStates).
//
// Ownership: a task owns its periods and column set, the list its tasks;
// every Copy is deep.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "lexicon/VisRepSet.h"
#include "platform/core/Archive.h"

// A pair of times the task dialogs record for a task.
struct WorkPeriod {
  int64_t m_tBegin = 0;
  int64_t m_tEnd = 0;

  // The first time, then the second.
  void Serialize(CArchive& ar);
  bool operator==(const WorkPeriod& other) const = default;
};

class CLexiconTask {
 public:
  static constexpr int32_t kVersion = 258;

  // Empty name and filter, the default column set, counts 0, no periods.
  CLexiconTask() = default;
  CLexiconTask(const CLexiconTask& other) { Copy(other); }
  CLexiconTask& operator=(const CLexiconTask& other) {
    Copy(other);
    return *this;
  }
  ~CLexiconTask() { FreePeriods(); }

  void FreePeriods();
  // Every member, periods and visible columns included.
  void Copy(const CLexiconTask& other);
  // int32 version (258), string name, [above 256] string filter, [above
  // 257] the column set, int32 x 4 readiness counts, int32 period count and
  // the periods from the last to the first.  A record of an older version
  // keeps the filter and column set this task had.
  void Serialize(CArchive& ar);

  int32_t GetPeriodCount() const { return static_cast<int32_t>(m_periods.size()); }
  bool operator==(const CLexiconTask& other) const = default;

  std::string m_strName;
  std::string m_strFilter;
  CVisRepSet m_visibleColumns;
  // Entries whose readiness is "Not done", "Partial", "Unchecked", "Ready".
  std::array<int32_t, 4> m_readinessCounts{0, 0, 0, 0};
  std::vector<WorkPeriod> m_periods;
};

class CLexiconTaskList {
 public:
  CLexiconTaskList() = default;
  CLexiconTaskList(const CLexiconTaskList& other) { Copy(other); }
  CLexiconTaskList& operator=(const CLexiconTaskList& other) {
    Copy(other);
    return *this;
  }
  ~CLexiconTaskList() { Free(); }

  int32_t GetCount() const { return static_cast<int32_t>(m_tasks.size()); }
  bool IsIndex(int32_t i) const { return i >= 0 && i < GetCount(); }
  CLexiconTask& GetAt(int32_t i) { return m_tasks[static_cast<size_t>(i)]; }
  const CLexiconTask& GetAt(int32_t i) const { return m_tasks[static_cast<size_t>(i)]; }

  // No tasks; the time and the unstored value stay.
  void Free();
  // The time, the unstored value and deep copies of the tasks.
  void Copy(const CLexiconTaskList& other);
  // int32 256 (skipped when read), time, int32 task count, then the tasks
  // from the last to the first; read back in the same order.  The unstored
  // value keeps its value.
  void Serialize(CArchive& ar);

  bool operator==(const CLexiconTaskList& other) const = default;

  int64_t m_tTime = 0;                // stored with the list
  std::vector<CLexiconTask> m_tasks;
  int32_t m_nUnstored = 3;            // kept and copied, never stored
};
