// The lexical task dialogs: "Ongoing Work on the Lexicon" (the task list
// with its counts, on a working copy of the lexicon), "Choose the Task to
// Resume" and the modeless "Current Task", which walks the view's rows
// (lexviews/LexTaskWalk.h) and highlights the cell it works on.
#pragma once

#include <memory>
#include <string>

#include <QPointer>

#include "lexicon/LexiconDoc.h"
#include "lexviews/LexColumns.h"
#include "lexviews/LexTaskWalk.h"
#include "util/ui/DataExchange.h"

class CLexiconView;
class QButtonGroup;
class QCheckBox;
class QLineEdit;
class QListWidget;
class QTableWidget;

class COngoingWorkDlg : public CQtDialog {
  Q_OBJECT
 public:
  explicit COngoingWorkDlg(QWidget* parent = nullptr);

  CSynLexDoc m_lexDocCopy;          // the working copy
  CLexColumnModel m_columnModel;    // a copy of the view's
  int32_t m_nColumn = -1;
  int32_t m_nCurrentTask = -1;
  bool m_bAddingTask = false;

  void Reload();
  void OnChooseTask(int row);
  void OnAddTask();
  void OnModify();
  void OnFromCurrent();
  void OnDelete();
  void OnOverride(int32_t readiness);
  void accept() override;

 protected:
  void DoDataExchange(CDataExchange& dx) override;

 private:
  QTableWidget* m_pTable;
  QLineEdit* m_pTotal;
  QLineEdit* m_pName;
  QLineEdit* m_pFilter;
};

class CChooseTaskToResumeDlg : public CQtDialog {
  Q_OBJECT
 public:
  CChooseTaskToResumeDlg(const CLexiconTaskList& tasks, QWidget* parent = nullptr);
  int32_t m_nChosenTask = -1;

 protected:
  void DoDataExchange(CDataExchange&) override {}
};

class CCurrentTaskDlg : public QDialog {
  Q_OBJECT
 public:
  // A child of the view: it goes with the view at the latest.
  CCurrentTaskDlg(CLexiconView& view, int32_t task, int32_t column);

  CLexTaskWalk& Walk() { return *m_pWalk; }
  // Shows the current row: "Was:", the "New:" controls, the counters, the
  // entry painted, the view's cell highlighted.
  void ShowRow();
  // The commands (tests reach them too).
  Q_INVOKABLE void OnSetNext();
  void OnSetPrev();
  void OnSkipNext();
  void OnSkipPrev();
  void OnSetAllNexts();
  void OnSetAllNotDone();
  void OnTarget(int32_t target);
  void OnStop();
  // "Set && Next" as a queued call.
  void PostSetNext();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void TakeNewValues();
  void UpdateCounters();

  QPointer<CLexiconView> m_pView;
  CLexiconDoc& m_doc;
  int32_t m_nColumn;
  std::unique_ptr<CLexTaskWalk> m_pWalk;
  std::string m_strShownEntry;
  QButtonGroup* m_pTargets;
  QLineEdit* m_pDone;
  QLineEdit* m_pTodo;
  QLineEdit* m_pWas;
  QListWidget* m_pNew;     // 1014: origins or features
  QLineEdit* m_pNumber;    // 1128
  QListWidget* m_pClasses; // 1091
  QListWidget* m_pValues;  // 1092
  QCheckBox* m_pCombinable;
  QCheckBox* m_pAutoNext;
  bool m_bFilling = false;
};

// The view's task commands.
void EditTasks(CLexiconView& view);
void ContinueTask(CLexiconView& view);
// Sets the view's filters from a task filter text as if typed; the task
// column (-1 when the text names none).
int32_t RestoreTaskFilters(CLexiconView& view, const std::string& text);
// The view's open task dialog, null when none.
CCurrentTaskDlg* TaskDialogOf(CLexiconView& view);
