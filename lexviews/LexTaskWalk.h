// The walk of the current-task dialog through a view's rows, without Qt:
// the target readiness, the counters, approving a row for the task's column
// (absolute frequency, origin, classes, quick-feature values) and moving on.
// The rows are the view's live row map; entries are changed directly and
// the document is marked modified (no undo).  Messages go to FlashMessage.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lexviews/LexColumns.h"

class CLexiconDoc;
class CLexRowMap;

class CLexTaskWalk {
 public:
  // `column` is the task column's record (null when the task names none:
  // rows are then walked without approving anything).
  CLexTaskWalk(CLexiconDoc& doc, int32_t task, const CLexRowMap& rows, const CLexColumn* column);

  // Counts the rows' readiness (rows without a state for the task get
  // "Not done") and chooses the target.  True when a "Set && Next" is to be
  // posted; false when the task is completely finished.
  bool Begin();

  int32_t RowCount() const;
  int32_t RowEntry(int32_t row) const;
  int32_t Readiness(int32_t row) const;

  // The commands; each returns whether the current row changed.
  bool SetAndNext();
  bool SkipNext();
  bool SetAndPrev();
  bool SkipPrev();
  // "Set && Next" until past the last row or the first refusal; "Done"
  // when it got through.  True when it got through.
  bool SetForAllNexts();
  // Every row back to "Not done"; true (post a "Set && Next").
  bool SetAllNotDone();
  // A new target; true when a "Set && Next" is to be posted.
  bool SetTarget(int32_t target);

  // The row's value before the change ("Was:"), and the "New:" controls
  // loaded from it.
  std::string WasText() const;
  void LoadNewValues();
  // The features relevant to the class possibility the column names.
  std::vector<int32_t> ColumnFeatures() const;

  int32_t m_nType = -1;
  std::vector<int32_t> m_path;
  int32_t m_nRow = -1;
  int32_t m_nTarget = 3;
  int32_t m_nDone = 0;
  int32_t m_nTodo = 0;
  bool m_bFinished = false;

  // "New:": the number or coword text, the origin, the classes, the
  // feature (index in the set) and its values' selection.
  std::string m_strNumber;
  int32_t m_nNewOrigin = -1;
  std::vector<int32_t> m_newClasses;
  int32_t m_nFeature = -1;
  std::vector<bool> m_newValues;

 private:
  // Approves the current row; false when refused (the reason flashed).
  bool Approve();
  void Recount();

  CLexiconDoc& m_doc;
  int32_t m_nTask;
  const CLexRowMap& m_rows;
};
