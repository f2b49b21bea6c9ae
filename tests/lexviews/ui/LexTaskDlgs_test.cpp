// The lexical task commands offscreen: "Edit Tasks" needs a whole column,
// a task added "From Current" is continued with the same filters and
// column, the current-task dialog walks and approves, a deleted task's
// states go, and a view closed with its task dialog open ends cleanly.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <functional>
#include <memory>

#include "lexviews/ui/LexTaskDlgs.h"
#include "lexviews/ui/LexiconView.h"
#include "lexviews/ui/LexiconViewCommands.h"
#include "platform/docview/ProfileStore.h"
#include "tests/lexviews/LexFixture.h"
#include "tests/support/DialogScript.h"
#include "tests/support/QtTestEnvironment.h"
#include "tests/support/ScriptedUi.h"

namespace {

// Drives the lexical task commands on a shown view over a document of six words, with scripted
// dialogs, and checks rows, tasks, entries and flashed messages afterwards. A test sets filters
// and a highlighted column, queues what the next dialog is to do, and then runs the command that
// opens it, so the queueing has to come first. Filters and column travel from the view into a
// task's filter string and back into the view. The helpers share the fixture's view, document and
// profile, which are built anew for each test.
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new QtTestEnvironment);

enum { kNoun = 3, kVerb = 4 };
using S = std::vector<std::string>;

class LexTaskDlgsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetTestClasses(doc_);
    const std::pair<const char*, int> words[] = {{"apple", kNoun}, {"bark", kVerb}, {"bread", kNoun},
                                                 {"chair", kNoun}, {"dance", kVerb}, {"drum", kNoun}};
    for (const auto& [w, c] : words) AddTestEntry(doc_, w, {c}, 1);
    // The entries are put in order before the view is made, so without filters row n shows entry
    // n: apple is 0, bread 2, drum 5.
    doc_.SortEntries();
    view_ = std::make_unique<CSynLexView>(doc_);
    view_->SetProfile(&profile_);
    view_->resize(760, 300);
    doc_.AddView(view_.get());
    InstallLexiconEditCommands(*view_);
    view_->OnInitialUpdate();
    view_->SetUpColumns(true);
    view_->show();
    Settle();
  }
  void TearDown() override {
    // The view works on doc_ and profile_, so it goes first; Settle then lets posted work run
    // while both still exist.
    view_.reset();
    Settle();
  }
  S Shown() const {
    S out;
    for (int32_t e : view_->Rows().Rows()) out.push_back(doc_.GetEntry(e).m_strText);
    return out;
  }
  // Setting the box text and reporting the change by hand applies the filter at once, with no
  // typing delay to wait for.
  void Filter(int column, const std::string& text) {
    view_->SetFilterBoxText(column, text);
    view_->OnFilterChange(column);
  }
  // "Edit Tasks" adding a task by name from the view's filters and column.
  void AddTask(const char* name) {
    OnNextDialog<COngoingWorkDlg>([name](COngoingWorkDlg& dlg) {
      dlg.findChild<QLineEdit*>(QStringLiteral("1121"))->setText(QString::fromUtf8(name));
      dlg.findChild<QPushButton*>(QStringLiteral("3"))->click();
      SaveShot(dlg, "OngoingWork");
      dlg.accept();
    });
    view_->RunLexiconCommand(ID_LEX_EDIT_TASKS);
  }
  void ChooseTask(int row) {
    OnNextDialog<CChooseTaskToResumeDlg>([row](CChooseTaskToResumeDlg& dlg) {
      SaveShot(dlg, "ChooseTask");
      auto* list = dlg.findChild<QListWidget*>(QStringLiteral("1091"));
      // The list's signal is emitted directly with the item of the wanted row, so no mouse
      // position matters.
      emit list->itemClicked(list->item(row));
    });
  }

  ScriptedUi ui_;
  CMemoryProfile profile_;
  CSynLexDoc doc_;
  std::unique_ptr<CSynLexView> view_;
};

}  // namespace

TEST_F(LexTaskDlgsTest, EditTasksNeedsAWholeColumn) {
  // Row 2 with column 3 is a single cell, not a whole column, so the command ends with a flash. No
  // dialog script is queued because none should open.
  view_->HighlightCell(2, 3);
  view_->RunLexiconCommand(ID_LEX_EDIT_TASKS);
  EXPECT_EQ(ui_.Flashes(), (S{"No Column selected"}));
  view_->HighlightCell(-1, -1);
  ui_.Clear();
  view_->RunLexiconCommand(ID_LEX_EDIT_TASKS);
  EXPECT_EQ(ui_.Flashes(), (S{"No Column selected"}));
  EXPECT_EQ(doc_.m_tasks.GetCount(), 0);
}

TEST_F(LexTaskDlgsTest, FromCurrentReadBackGivesTheSameFiltersAndColumnAndTheWalkApproves) {
  Filter(0, "b*");
  Filter(3, "Noun");
  ASSERT_EQ(Shown(), (S{"bread"}));
  // The leading # makes the text a regular expression. It matches apple, bark, bread and chair,
  // and the Noun filter still set in column 3 drops bark.
  Filter(0, "#^[a-c]");
  ASSERT_EQ(Shown(), (S{"apple", "bread", "chair"}));
  view_->SelectColumn(2);  // AbsFreq
  AddTask("frequencies");
  ASSERT_EQ(doc_.m_tasks.GetCount(), 1);
  // The string counts columns from one: box 0 is written as 1:, box 3 as 4:, and the highlighted
  // column 2 as >3.
  EXPECT_EQ(doc_.m_tasks.GetAt(0).m_strFilter, "1:#^[a-c] 4:Noun >3 ");
  EXPECT_TRUE(doc_.IsModified());

  // Another filter in the view; continuing restores the task's.
  view_->ClearAllFilters();
  Filter(0, "d");
  ASSERT_EQ(Shown(), (S{"dance", "drum"}));
  // The return value is the task's column counted from zero again, so >3 comes back as 2.
  EXPECT_EQ(RestoreTaskFilters(*view_, doc_.m_tasks.GetAt(0).m_strFilter), 2);
  EXPECT_EQ(Shown(), (S{"apple", "bread", "chair"}));
  EXPECT_EQ(view_->GetFilterBoxText(0), "#^[a-c]");
  EXPECT_EQ(view_->GetFilterBoxText(3), "Noun");
  view_->ClearAllFilters();

  ChooseTask(0);
  // Earlier flashes are dropped so that the exact comparison below sees just those of the
  // continued task.
  ui_.Clear();
  view_->RunLexiconCommand(ID_LEX_CONTINUE_TASK);
  EXPECT_EQ(Shown(), (S{"apple", "bread", "chair"}));
  CCurrentTaskDlg* dlg = TaskDialogOf(*view_);
  ASSERT_NE(dlg, nullptr);
  EXPECT_TRUE(dlg->isVisible());
  const QLineEdit* hidden = dlg->findChild<QLineEdit*>(QStringLiteral("1129"));
  ASSERT_NE(hidden, nullptr);  // ends with the dialog
  EXPECT_FALSE(hidden->isVisible());
  EXPECT_EQ(ui_.Flashes(), (S{"First: Set Target Readiness!!!"}));
  Settle();  // the posted Set && Next: to the first row
  EXPECT_EQ(dlg->Walk().m_nRow, 0);
  EXPECT_EQ(view_->m_nHighlightRow, 0);
  EXPECT_EQ(view_->m_nHighlightColumn, 2);
  SaveShot(*dlg, "CurrentTask");
  // Row 0 is entry 0, apple. The typed 9 must land in its frequency, and the walk then moves on to
  // row 1.
  dlg->findChild<QLineEdit*>(QStringLiteral("1128"))->setText(QStringLiteral("9"));
  dlg->findChild<QPushButton*>(QStringLiteral("1013"))->click();
  EXPECT_EQ(doc_.GetEntry(0).m_nAbsFreq, 9);
  EXPECT_EQ(dlg->Walk().m_nRow, 1);
  EXPECT_EQ(dlg->findChild<QLineEdit*>(QStringLiteral("1003"))->text(), QStringLiteral("1"));

  // A second Continue closes the older dialog.
  ChooseTask(0);
  view_->RunLexiconCommand(ID_LEX_CONTINUE_TASK);
  Settle();
  EXPECT_NE(std::find(ui_.Flashes().begin(), ui_.Flashes().end(), "A Task is still busy"), ui_.Flashes().end());
  int open = 0;
  // A closed dialog can still be listed among the top-level widgets, so just the visible ones
  // count.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (qobject_cast<CCurrentTaskDlg*>(w) && w->isVisible()) ++open;
  EXPECT_EQ(open, 1);
  // The view closes with its task dialog open.
  view_.reset();
  Settle();
}

TEST_F(LexTaskDlgsTest, DeletingATaskKeepsTheOthersStatesRight) {
  view_->SelectColumn(2);
  AddTask("one");
  AddTask("two");
  AddTask("three");
  ASSERT_EQ(doc_.m_tasks.GetCount(), 3);
  // Tasks 0, 1 and 2 get readiness 0, 1 and 2 in each entry, so a state that ends up under the
  // wrong task is recognised by its value.
  for (int32_t e = 0; e < doc_.GetEntryCount(); ++e)
    for (int32_t t = 0; t < 3; ++t) doc_.GetEntry(e).m_taskStates.Set(t, t, 0);
  OnNextDialog<COngoingWorkDlg>([](COngoingWorkDlg& dlg) {
    // Row 1 is the task "two". Once it is gone, "three" moves from index 2 to 1, and its readiness
    // 2 has to move with it.
    dlg.findChild<QTableWidget*>(QStringLiteral("1091"))->setCurrentCell(1, 0);
    dlg.OnDelete();
    dlg.accept();
  });
  view_->RunLexiconCommand(ID_LEX_EDIT_TASKS);
  ASSERT_EQ(doc_.m_tasks.GetCount(), 2);
  EXPECT_EQ(doc_.m_tasks.GetAt(1).m_strName, "three");
  for (int32_t e = 0; e < doc_.GetEntryCount(); ++e) {
    const EntryTaskStates& s = doc_.GetEntry(e).m_taskStates;
    ASSERT_EQ(s.GetCount(), 2);
    EXPECT_EQ(s.GetReadiness(s.Find(0)).m_nReadiness, 0);
    EXPECT_EQ(s.GetReadiness(s.Find(1)).m_nReadiness, 2);  // the former third task
  }
  // Cancel keeps everything.
  OnNextDialog<COngoingWorkDlg>([](COngoingWorkDlg& dlg) {
    dlg.findChild<QTableWidget*>(QStringLiteral("1091"))->setCurrentCell(0, 0);
    dlg.OnDelete();
    // OnDelete has already run in the dialog at this point, so the count of 2 below shows that
    // rejecting leaves the document's tasks alone.
    dlg.reject();
  });
  view_->RunLexiconCommand(ID_LEX_EDIT_TASKS);
  EXPECT_EQ(doc_.m_tasks.GetCount(), 2);
}
