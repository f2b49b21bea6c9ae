// The filter, visible-columns and origins dialogs, offscreen.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <ctime>

#include "lexicon/LexiconDoc.h"
#include "lexviews/ui/ChooseVisibleColumnsDlg.h"
#include "lexviews/ui/EntryOriginsDlg.h"
#include "lexviews/ui/LexiconFilterDlg.h"
#include "platform/docview/ProfileStore.h"
#include "shell/ui/HistoryCombo.h"
#include "tests/lexviews/LexFixture.h"
#include "tests/support/DialogScript.h"
#include "tests/support/QtTestEnvironment.h"
#include "tests/support/ScriptedUi.h"

namespace {

// Registered before the tests start, since Qt widgets can't be created without an application
// object.
const auto* const kQtEnvironment = ::testing::AddGlobalTestEnvironment(new QtTestEnvironment);

// --- filter dialog ---

class FakeFilterView : public CLexFilterView {
 public:
  // Apply and Done are recorded in separate lists, so a test can tell which of the two ways the
  // texts came.
  void OnFilterStrings(const CLexFilterTexts& texts) override { applied.push_back(texts); }
  void OnFilterDialogDone(const CLexFilterTexts& texts) override { done.push_back(texts); }
  void ClearAllFilters() override { ++cleared; }
  std::vector<CLexFilterTexts> applied, done;
  int cleared = 0;
};

class FilterDlgTest : public ::testing::Test {
 protected:
  // The dialog is created with new and deletes itself when it is closed, so a test that leaves it
  // open has to delete it. The QPointer turns null when the dialog is gone, whichever way that
  // happens.
  CLexiconFilterDlg* Open() {
    auto* dlg = new CLexiconFilterDlg(&view, &viewWidget, &profile);
    pointer = dlg;
    return dlg;
  }
  // Values of the ten prefixes in the section.
  int StoredValues() const {
    int n = 0;
    // The profile is keyed by section and name. rfind with position 0 tests whether the name
    // starts with the prefix, so numbered names such as m_acomboAlternative_10 are counted too.
    for (const auto& [key, value] : profile.Values()) {
      if (key.first != CLexiconFilterDlg::kSection) continue;
      for (const char* prefix : {"m_comboEntryFilter", "m_comboFrequencyFilter", "m_acomboAlternative_"})
        if (key.second.rfind(prefix, 0) == 0) ++n;
    }
    return n;
  }
  CMemoryProfile profile;
  FakeFilterView view;
  QWidget viewWidget;
  QPointer<CLexiconFilterDlg> pointer;
};

TEST_F(FilterDlgTest, ApplyIsQueuedAndKeepsTheDialogOpen) {
  CLexiconFilterDlg* dlg = Open();
  EXPECT_EQ(dlg->objectName(), "163");
  EXPECT_EQ(dlg->windowTitle(), "Lexicon Filter Dialog");
  // Labels count from 1 and the boxes from 0: "Wordclass 2" belongs to m_acomboAlternative[1].
  EXPECT_EQ(Child<QWidget>(*dlg, 1030)->property("text").toString(), "Wordclass 2");
  dlg->m_acomboAlternative[1]->setEditText("  V*  ");
  dlg->m_comboEntryFilter->setEditText("ab");
  Click(*dlg, 1);
  EXPECT_TRUE(view.applied.empty());  // not yet: a queued call
  // Lets the queued call run. Before this the view has seen nothing.
  Settle();
  ASSERT_EQ(view.applied.size(), 1u);
  // The blanks around "V*" are trimmed before the text reaches the view, and the trimmed text is
  // also what the profile stores.
  EXPECT_EQ(view.applied[0].m_astrClassFilters[1], "V*");
  EXPECT_EQ(view.applied[0].m_strEntryFilter, "ab");
  EXPECT_EQ(view.applied[0].m_astrClassFilters[0], "");
  EXPECT_TRUE(pointer);
  EXPECT_EQ(profile.GetString(CLexiconFilterDlg::kSection, "m_acomboAlternative_10"), "V*");
  EXPECT_EQ(Child<CHistoryCombo>(*dlg, 1018), dlg->m_acomboAlternative[1]);
  // Apply left the dialog open, so it is still the test's to delete.
  delete dlg;
}

TEST_F(FilterDlgTest, DoneAppliesAtOnceAndReopeningShowsTheTexts) {
  CLexiconFilterDlg* dlg = Open();
  dlg->show();
  dlg->m_comboFrequencyFilter->setEditText("#>3");
  dlg->m_acomboAlternative[7]->setEditText("Adj");
  SaveShot(*dlg, "LexiconFilterDlg");
  // Done reaches the view within the click, without waiting for the event loop. Only the deletion
  // of the dialog needs the Settle below.
  Click(*dlg, 2);
  ASSERT_EQ(view.done.size(), 1u);
  EXPECT_EQ(view.done[0].m_strFrequencyFilter, "#>3");
  EXPECT_EQ(view.done[0].m_astrClassFilters[7], "Adj");
  Settle();
  EXPECT_FALSE(pointer);
  // Checked after the event loop has run, so it also rules out a queued Apply that arrives late.
  EXPECT_TRUE(view.applied.empty());

  // A new dialog on the same profile: the texts can only come from what the first one stored
  // there.
  dlg = Open();
  EXPECT_EQ(dlg->m_comboFrequencyFilter->currentText(), "#>3");
  EXPECT_EQ(dlg->m_acomboAlternative[7]->currentText(), "Adj");
  dlg->show();
  dlg->close();  // the close box is "Done" as well
  Settle();
  EXPECT_EQ(view.done.size(), 2u);
  EXPECT_FALSE(pointer);
}

TEST_F(FilterDlgTest, ClearFiltersAndClearHistory) {
  CLexiconFilterDlg* dlg = Open();
  dlg->m_comboEntryFilter->setEditText("x");
  for (CHistoryCombo* box : dlg->m_acomboAlternative) box->setEditText("N");
  // Apply is what puts the texts into the history and the profile, which the two clear buttons are
  // then tested on.
  Click(*dlg, 1);
  Settle();
  EXPECT_GT(StoredValues(), 10);
  // Clears the filters: the view is told and the box is emptied, but its list keeps "x".
  Click(*dlg, 1046);
  EXPECT_EQ(view.cleared, 1);
  EXPECT_EQ(dlg->m_comboEntryFilter->currentText(), "");
  EXPECT_EQ(dlg->m_comboEntryFilter->count(), 1);  // the history stays
  // Clears the history: the stored values and the list in the box both go.
  Click(*dlg, 1047);
  EXPECT_EQ(StoredValues(), 0);
  EXPECT_EQ(dlg->m_comboEntryFilter->count(), 0);
  delete dlg;
}

TEST_F(FilterDlgTest, SetFiltersOpensOneDialogPerView) {
  QPointer<CLexiconFilterDlg> slot;
  CLexiconFilterDlg* first = ShowLexiconFilterDlg(slot, &view, &viewWidget);
  // The slot belongs to the view and remembers the open dialog, so a second call returns that one
  // and creates no other.
  EXPECT_EQ(ShowLexiconFilterDlg(slot, &view, &viewWidget), first);
  EXPECT_TRUE(first->isVisible());
  EXPECT_EQ(first->parentWidget(), &viewWidget);
  delete first;
  // The slot is a QPointer and empties itself when the dialog is deleted, so the next call won't
  // use a dead one.
  EXPECT_FALSE(slot);
}

// --- visible columns ---

TEST(ChooseVisibleColumnsDlg, TreeClicksMenuAndDefault) {
  ScriptedUi ui;
  CChooseVisibleColumnsDlg dlg;
  EXPECT_EQ(dlg.windowTitle(), "Choose Visible Columns in the Lexicon");
  dlg.m_choice.SetDefault();
  dlg.UpdateData(false);
  QTreeWidget* tree = Child<QTreeWidget>(dlg, 1000);
  auto* count = Child<QLineEdit>(dlg, 1003);
  // Three single columns and nine for the classes, as "Classes(9)" shows.
  EXPECT_EQ(count->text(), "12");
  EXPECT_EQ(tree->topLevelItem(0)->text(0), "Lexicon candidate columns");
  EXPECT_EQ(dlg.ItemOf(kColClasses)->text(0), "Classes(9)");
  int items = 0;
  for (QTreeWidgetItemIterator it(tree); *it; ++it, ++items) EXPECT_TRUE((*it)->childCount() == 0 || (*it)->isExpanded());
  EXPECT_EQ(items, 32);
  for (int id : {1012, 1013, 1023}) EXPECT_FALSE(Child<QPushButton>(dlg, id)->isEnabled());

  // Tasks and Classes are headings that group columns, so a click on them is refused with a
  // message.
  dlg.OnLeftButtonDown(dlg.ItemOf(kColTasks));
  dlg.OnLeftButtonDown(dlg.ItemOf(kColClasses));
  EXPECT_EQ(ui.Flashes(), std::vector<std::string>(2, "This item can't be a column"));
  dlg.OnLeftButtonDown(dlg.ItemOf(kColClassProb));
  // A visible column under Classes counts once per repetition: 3 + 2 * 9 = 21.
  EXPECT_EQ(count->text(), "21");

  // The repetition menu: "0 or 1 such visible columns" drops the suffix.
  QStringList texts;
  // Stands in for the popup menu, which would wait for a user. It notes the texts, separators
  // included, and returns the command as if it had been picked.
  dlg.m_runMenu = [&texts](QMenu& menu, const QPoint&) {
    for (QAction* a : menu.actions()) texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return kRepetitionCommandFirst;
  };
  dlg.OnRightButtonDown(dlg.ItemOf(kColClasses), QPoint(100, 100));
  EXPECT_EQ(texts.size(), 15);
  EXPECT_EQ(texts.front(), "0 or 1 such visible columns");
  EXPECT_EQ(texts.back(), "Cancel");
  EXPECT_EQ(dlg.ItemOf(kColClasses)->text(0), "Classes");
  // With one repetition the two class columns count once each: 3 + 2 = 5.
  EXPECT_EQ(count->text(), "5");
  dlg.m_runMenu = [](QMenu&, const QPoint&) { return 2503; };
  // Only headings have a repetition menu. The command would have added a suffix, so the plain
  // "Entry" shows that it was never asked for.
  dlg.OnRightButtonDown(dlg.ItemOf(kColEntry), QPoint());  // no menu on a column
  EXPECT_EQ(dlg.ItemOf(kColEntry)->text(0), "Entry");
  dlg.OnRightButtonDown(dlg.ItemOf(kColQuickFeatures), QPoint());
  EXPECT_EQ(dlg.ItemOf(kColQuickFeatures)->text(0), "Quick Features(4)");

  dlg.show();
  SaveShot(dlg, "ChooseVisibleColumnsDlg");
  Click(dlg, 1008);
  // Default restores the visible columns and the repetitions, so the count is 12 again and the
  // suffix of Quick Features is gone.
  EXPECT_EQ(count->text(), "12");
  EXPECT_EQ(dlg.ItemOf(kColQuickFeatures)->text(0), "Quick Features");
  ui.Clear();
}

TEST(ChooseVisibleColumnsDlg, OkRefusesAHundredColumnsAndGivesTheViewTheExpansion) {
  ScriptedUi ui;
  CLexColumnModel model;
  model.SetDefaultColumns();
  model.m_candidates[kColClasses].m_nRepetition = 97;  // 100 columns
  int runs = 0;
  // ChooseVisibleColumns doesn't return while its dialog is open, so the clicks are queued
  // beforehand and run inside the dialog's own event loop.
  QTimer::singleShot(0, [&runs] {
    auto* dlg = qobject_cast<CChooseVisibleColumnsDlg*>(QApplication::activeModalWidget());
    // An ASSERT leaves only this lambda and not the test. The counter below it, checked after the
    // dialog, shows that the script got this far.
    ASSERT_NE(dlg, nullptr);
    ++runs;
    Click(*dlg, 1);  // refused
    EXPECT_TRUE(dlg->isVisible());
    // 3 + 95 class columns + Origin = 99, the highest number accepted, since 100 was refused
    // above.
    dlg->m_choice.Candidate(kColClasses).m_nRepetition = 95;
    dlg->m_choice.Candidate(kColOrigin).m_bVisible = true;  // 99 columns
    Click(*dlg, 1);
  });
  ASSERT_TRUE(ChooseVisibleColumns(nullptr, model));
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(ui.Flashes(), std::vector<std::string>{"Too many visible columns= 100. Maximum is 100"});
  ASSERT_EQ(model.GetColumnCount(), 100 - 1);
  // Origin stands before the classes, which fill columns 4 to 98, so the last one is "Class 95".
  EXPECT_EQ(model.GetColumn(3).m_nType, kColOrigin);
  EXPECT_EQ(model.GetColumn(98).m_strTitle, "Class 95");
  // The model gets the candidates back as well as the expanded columns.
  EXPECT_EQ(model.m_candidates[kColClasses].m_nRepetition, 95);
}

// --- origins ---

class OriginsDlgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    SetTestClasses(doc);
    for (const char* t : {"first", "second"}) {
      CEntryOrigin o;
      o.m_strText = t;
      // This is exactly midnight UTC. With the zone fixed above the list shows the same day on
      // each machine, while a zone behind UTC would show the day before.
      o.m_tFirstTap = 1765843200;
      o.m_tLastTap = 1765843200;
      doc.m_origins.Add(o);
    }
    for (int i = 0; i < 3; ++i) {
      AddTestEntry(doc, "w" + std::to_string(i), {3});
      // Entry 0 belongs to the first origin and the other two to the second, which gives the
      // counts 1 and 2 in the list.
      doc.GetEntry(i).m_origin.m_nIndex = i == 0 ? 0 : 1;
    }
  }
  // Runs `script` in the dialog the document opens.
  template <class F>
  void Script(F script) {
    // Must be called before the dialog is opened: the timer fires inside the modal loop. The
    // script is captured by value because this function has returned by then.
    QTimer::singleShot(0, [script] {
      auto* dlg = qobject_cast<CEntryOriginsDlg*>(QApplication::activeModalWidget());
      ASSERT_NE(dlg, nullptr);
      script(*dlg);
      // A script that forgets to close the dialog would leave the test waiting for ever, so the
      // failure is recorded and the dialog closed here.
      if (dlg->isVisible()) {
        ADD_FAILURE() << "the dialog is still open";
        dlg->reject();
      }
    });
  }
  CSynLexDoc doc;
  CEntryOriginsDialogRunner runner;
  // Installs the runner while the fixture is built and keeps the one it replaces. TearDown puts
  // that back before the runner is destroyed, so no pointer to a dead object remains.
  EntryOriginsDialog* previous = SetEntryOriginsDialog(&runner);
  void TearDown() override { SetEntryOriginsDialog(previous); }
};

TEST_F(OriginsDlgTest, ChooseModeWithAProposal) {
  ScriptedUi ui;
  Script([](CEntryOriginsDlg& dlg) {
    EXPECT_EQ(dlg.windowTitle(), "Choose an existing or new origin.");
    auto* edit = Child<QLineEdit>(dlg, 1003);
    EXPECT_EQ(edit->text(), "Imported from x");
    ASSERT_EQ(dlg.m_pList->count(), 2);
    EXPECT_EQ(dlg.m_pList->item(0)->text(), "    1  <16 Dec 2025>   <16 Dec 2025>:   first");
    Click(dlg, 1);  // no row: refused
    EXPECT_TRUE(dlg.isVisible());
    Click(dlg, 1114);  // "Add " selects the new row
    // Adding takes the proposed text, selects the new row and empties the edit field, so the next
    // OK has a row to return.
    EXPECT_EQ(dlg.m_pList->count(), 3);
    EXPECT_EQ(dlg.m_pList->currentRow(), 2);
    EXPECT_EQ(edit->text(), "");
    Click(dlg, 1114);  // empty: nothing
    edit->setText("first");
    Click(dlg, 1114);  // duplicate: nothing
    EXPECT_EQ(dlg.m_pList->count(), 3);
    dlg.show();
    SaveShot(dlg, "EntryOriginsDlg");
    Click(dlg, 1);
  });
  // Returns the index of the chosen origin: the two existing ones are 0 and 1, so the added one is
  // 2.
  EXPECT_EQ(doc.EditOrigins("Imported from x", false), 2);
  EXPECT_EQ(ui.Flashes(), std::vector<std::string>{"Choose an origin!"});
  ASSERT_EQ(doc.m_origins.GetCount(), 3);
  EXPECT_EQ(doc.m_origins.GetAt(2).m_strText, "Imported from x");
}

TEST_F(OriginsDlgTest, NoEditingAndDoubleClickAsOk) {
  Script([](CEntryOriginsDlg& dlg) {
    // The second argument of EditOrigins turns editing off: add, modify and delete are disabled,
    // while the recount stays available.
    for (int id : {1114, 1013, 1119}) EXPECT_FALSE(Child<QPushButton>(dlg, id)->isEnabled());
    EXPECT_TRUE(Child<QPushButton>(dlg, 1123)->isEnabled());
    EXPECT_EQ(Child<QLineEdit>(dlg, 1003)->text(), "");
    // A double click on a row selects it and closes the dialog as OK, so its index 1 is what
    // EditOrigins returns.
    dlg.OnDoubleClickRow(1);
  });
  EXPECT_EQ(doc.EditOrigins("", true), 1);
}

TEST_F(OriginsDlgTest, AddReadsAtMost255BytesAndNeverHalfACharacter) {
  Script([](CEntryOriginsDlg& dlg) {
    Child<QLineEdit>(dlg, 1003)->setText(QString(200, QChar(0xE9)));  // two bytes each in UTF-8
    Click(dlg, 1114);
    Click(dlg, 1);
  });
  ASSERT_EQ(doc.EditOrigins("", false), 2);
  // 200 characters make 400 bytes. 127 of them take 254 bytes, and the next would need bytes 255
  // and 256, so it is left out whole.
  EXPECT_EQ(doc.m_origins.GetAt(2).m_strText.size(), 254u);
  EXPECT_EQ(doc.m_origins.GetAt(2).m_strText.substr(0, 2), "\xC3\xA9");
}

TEST_F(OriginsDlgTest, ViewDeleteRecountAndModify) {
  doc.m_origins.GetAt(0).m_bCounted = 0;
  doc.m_origins.GetAt(1).m_bCounted = 0;
  Script([](CEntryOriginsDlg& dlg) {
    EXPECT_EQ(dlg.windowTitle(), "The origins of entries in the lexicon");
    dlg.m_pList->setCurrentRow(0);
    // Deletes "first", so the row of "second" moves up to index 0, and the steps below work on
    // that one.
    Click(dlg, 1119);
    ASSERT_EQ(dlg.m_pList->count(), 1);
    dlg.m_pList->setCurrentRow(0);
    Child<QLineEdit>(dlg, 1003)->setText("renamed");
    Click(dlg, 1013);
    // The recount finds the two entries that still use the renamed origin, hence the 2 in the row
    // text.
    Click(dlg, 1123);
    EXPECT_EQ(dlg.m_pList->item(0)->text(), "    2  <16 Dec 2025>   <16 Dec 2025>:   renamed");
    Click(dlg, 1);
  });
  EXPECT_TRUE(ViewLexiconOrigins(doc));
  ASSERT_EQ(doc.m_origins.GetCount(), 1);
  EXPECT_EQ(doc.m_origins.GetAt(0).m_strText, "renamed");
  // The entry whose origin was deleted is left with none, -1, and the other two follow their
  // origin from index 1 to 0.
  EXPECT_EQ(doc.GetEntry(0).m_origin.m_nIndex, -1);
  EXPECT_EQ(doc.GetEntry(1).m_origin.m_nIndex, 0);
  EXPECT_EQ(doc.GetEntry(2).m_origin.m_nIndex, 0);

  Script([](CEntryOriginsDlg& dlg) {
    dlg.m_pList->setCurrentRow(0);
    Click(dlg, 1119);
    // Cancel after a deletion: the document keeps its origin, so the changes made in the dialog
    // take effect only on OK.
    Click(dlg, 2);
  });
  EXPECT_FALSE(ViewLexiconOrigins(doc));
  EXPECT_EQ(doc.m_origins.GetCount(), 1);
}

}  // namespace
