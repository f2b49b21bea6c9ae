// The lexicon view's editing commands offscreen, with their dialogs
// answered by scripts: insert (order, rows, duplicates, OK+Next Insert),
// edit with uniting, delete and search, across two views of one lexicon.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

#include "lexviews/ui/LexEntryDlgs.h"
#include "lexviews/ui/LexiconView.h"
#include "lexviews/ui/LexiconViewCommands.h"
#include "platform/docview/ProfileStore.h"
#include "platform/qt/QtVirtualList.h"
#include "tests/lexviews/LexFixture.h"
#include "tests/support/DialogScript.h"
#include "tests/support/QtTestEnvironment.h"
#include "tests/support/ScriptedUi.h"

namespace {

// The tests queue a script for the next dialog, run a lexicon command on a view, and compare the
// document's entries with the rows the view shows. A script has to be queued before the command,
// because the dialog opens and is answered while the command runs; expected message boxes are
// announced in advance in the same way. Views of one test share the document, the profile and the
// scripted UI, so a change made through one view can be checked in another. The Qt environment is
// registered during static initialisation, ahead of the first test, and gtest takes ownership of
// it.
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new QtTestEnvironment);

// These numbers are looked up as item data in the class combo and compared with m_nClass, so they
// have to agree with the class list SetTestClasses() installs.
enum { kNoun = 3, kVerb = 4, kAdj = 5 };
using S = std::vector<std::string>;

// Types the text, adds one class and closes with OK (or OK+Next Insert,
// scripting the next dialogs with the further texts).
void InsertTexts(S texts, const char* shot = nullptr) {
  // The texts are captured by value because the script runs later, when InsertTexts() has already
  // returned. The list must hold at least one text.
  OnNextDialog<CEditLexicalEntryDlg>([texts, shot](CEditLexicalEntryDlg& dlg) {
    dlg.findChild<QLineEdit*>(QStringLiteral("1003"))->setText(QString::fromStdString(texts[0]));
    // QLineEdit::setText() emits no textEdited signal, so the script sets the flag itself; the
    // test that types with key clicks leaves it alone.
    dlg.m_bEntryTextChanged = true;
    auto* combo = dlg.findChild<QComboBox*>(QStringLiteral("1016"));
    // findData() gives -1 for a class the combo lacks, which would leave nothing chosen, so the
    // document needs its class list first.
    combo->setCurrentIndex(combo->findData(kNoun));
    dlg.OnAddClass();
    if (shot) SaveShot(dlg, shot);
    if (texts.size() > 1) {
      // The script for the following dialog is queued before the click that leads to it. For three
      // texts the calls receive three, two and one of them, and the last takes the plain OK
      // branch. The shot name is not passed on, so just the first dialog is saved.
      InsertTexts(S(texts.begin() + 1, texts.end()));
      Click(dlg, 1219);
    } else {
      Click(dlg, 1);
    }
  });
}

// Starts each test with five sorted nouns, an unmodified document and one unfiltered view, so that
// entry indices and row numbers agree until a filter is set.
class LexEditCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetTestClasses(doc_);
    for (const char* w : {"apple", "bread", "chair", "dance", "eagle"}) AddTestEntry(doc_, w, {kNoun});
    // Index 2 is "chair", since the words were added in alphabetical order. It becomes the one
    // entry with two classes, which the uniting and filter tests rely on.
    doc_.GetEntry(2).AddAlternative(kVerb);
    doc_.SortEntries();
    // Building the word list is not to count as a change, so a later IsModified() tells what the
    // command under test did.
    doc_.SetModifiedFlag(false);
    view_ = MakeView();
  }
  void TearDown() override {
    // The views go first because they were built on doc_ and hold a pointer to profile_. Settle()
    // then runs while those members still exist.
    other_.reset();
    view_.reset();
    Settle();
  }
  std::unique_ptr<CSynLexView> MakeView() {
    auto view = std::make_unique<CSynLexView>(doc_);
    view->SetProfile(&profile_);
    view->resize(760, 300);
    // The document is given a raw pointer; the returned unique_ptr remains the owner.
    doc_.AddView(view.get());
    InstallLexiconEditCommands(*view);
    view->OnInitialUpdate();
    view->SetUpColumns(true);
    view->show();
    Settle();
    return view;
  }
  S Shown(const CLexiconView& v) const {
    S out;
    // Rows are entry indices, not texts, so an index left unadjusted after an insertion or
    // deletion shows up here as a wrong word.
    for (int32_t e : v.Rows().Rows()) out.push_back(doc_.GetEntry(e).m_strText);
    return out;
  }
  S All() const {
    S out;
    for (int32_t e = 0; e < doc_.GetEntryCount(); ++e) out.push_back(doc_.GetEntry(e).m_strText);
    return out;
  }
  std::string SelectedText(const CLexiconView& v) const {
    const int row = v.FirstSelectedRow();
    // A negative row means that nothing is selected and gives an empty string. Otherwise the row
    // is first mapped to its entry, as the two numbers differ under a filter.
    return row < 0 ? std::string() : doc_.GetEntry(v.GetRowEntry(row)).m_strText;
  }

  // Members are destroyed in reverse order, so this one, declared first, outlives the document and
  // the views that report to it.
  ScriptedUi ui_;
  CMemoryProfile profile_;
  CSynLexDoc doc_;
  std::unique_ptr<CSynLexView> view_;
  std::unique_ptr<CSynLexView> other_;
};

}  // namespace

TEST_F(LexEditCommandsTest, InsertAtStartMiddleAndEndKeepsOrderAndRows) {
  struct Case {
    const char* text;
    int row;
  };
  // Each expected row counts the words inserted before it: "Zebra" takes row 0 because capitals
  // sort ahead of small letters, "cat" then follows "Zebra", "apple" and "bread" at row 3, and
  // "zoo" comes after seven entries at row 7.
  for (const Case& c : {Case{"Zebra", 0}, Case{"cat", 3}, Case{"zoo", 7}}) {
    InsertTexts({c.text}, c.row == 0 ? "EditLexicalEntry" : nullptr);
    ASSERT_TRUE(view_->RunLexiconCommand(ID_LEX_INSERT_ENTRY));
    EXPECT_EQ(Shown(*view_), All());
    EXPECT_EQ(view_->FirstSelectedRow(), c.row) << c.text;
    EXPECT_EQ(SelectedText(*view_), c.text);
    // Without a filter, the current entry's index equals its row.
    EXPECT_EQ(view_->m_nCurrentEntry, c.row);
    EXPECT_EQ(view_->ListModel().rowCount(), doc_.GetEntryCount());
  }
  EXPECT_EQ(All(), (S{"Zebra", "apple", "bread", "cat", "chair", "dance", "eagle", "zoo"}));
  EXPECT_TRUE(doc_.CheckSorted());
  EXPECT_TRUE(doc_.IsModified());
}

TEST_F(LexEditCommandsTest, OkNextInsertThreeTimesAndAnEmptyLexicon) {
  // The qualified name calls CLexiconDat's own version, bypassing any override in the document
  // class.
  doc_.CLexiconDat::RemoveAllEntries();
  view_->SetUpColumns(false);
  // One command serves all three dialogs. "alpha" has to go in front of "mid" and "zulu" behind
  // it, and the selection ends on the word inserted last.
  InsertTexts({"mid", "alpha", "zulu"});
  ASSERT_TRUE(view_->RunLexiconCommand(ID_LEX_INSERT_ENTRY));
  EXPECT_EQ(All(), (S{"alpha", "mid", "zulu"}));
  EXPECT_EQ(Shown(*view_), All());
  EXPECT_EQ(SelectedText(*view_), "zulu");
}

TEST_F(LexEditCommandsTest, ACaseOnlyDuplicateIsRefusedAndSelected) {
  // "apple", "bread" and "dance" also contain an e, yet only "eagle" stays: the filter matches
  // from the start of the word. "bread" is therefore hidden when its duplicate is entered, and the
  // view has to drop the filter to select it.
  view_->SetFilterBoxText(0, "e");
  view_->OnFilterChange(0);
  ASSERT_EQ(Shown(*view_), (S{"eagle"}));
  InsertTexts({"Bread"});
  // The command returns true even though the insertion is refused.
  ASSERT_TRUE(view_->RunLexiconCommand(ID_LEX_INSERT_ENTRY));
  EXPECT_EQ(ui_.Flashes(), (S{"The entry already exists!"}));
  EXPECT_EQ(All(), (S{"apple", "bread", "chair", "dance", "eagle"}));
  EXPECT_EQ(Shown(*view_), All());  // the filters were cleared
  EXPECT_EQ(SelectedText(*view_), "bread");
  EXPECT_EQ(view_->m_nCurrentEntry, 1);
  EXPECT_FALSE(doc_.IsModified());
}

TEST_F(LexEditCommandsTest, EditToAnotherEntrysTextWithYesUnitesThem) {
  // The edit command works on m_nCurrentEntry, so the test needs no selection to pick "apple".
  view_->m_nCurrentEntry = 0;
  OnNextDialog<CEditLexicalEntryDlg>([](CEditLexicalEntryDlg& dlg) {
    EXPECT_EQ(dlg.findChild<QLineEdit*>(QStringLiteral("1003"))->text(), QStringLiteral("apple"));
    EXPECT_FALSE(dlg.findChild<QPushButton*>(QStringLiteral("1219"))->isVisible());
    dlg.findChild<QLineEdit*>(QStringLiteral("1003"))->setText(QStringLiteral("chair"));
    dlg.m_bEntryTextChanged = true;
    Click(dlg, 1);
  });
  ui_.ExpectBox("Unite both?", IDYES);
  ASSERT_TRUE(view_->RunLexiconCommand(ID_LEX_EDIT_ENTRY));
  EXPECT_EQ(All(), (S{"bread", "chair", "dance", "eagle"}));
  EXPECT_EQ(Shown(*view_), All());
  EXPECT_EQ(ui_.Flashes(), (S{"Lexicon Duplicates found and unified"}));
  // With "apple" gone, "chair" has moved from index 2 to 1. Noun from "apple" and Noun and Verb
  // from "chair" make two classes, as the shared one is kept once.
  EXPECT_EQ(doc_.GetEntry(1).GetAlternativeCount(), 2);

  // No keeps everything; Cancel too.
  view_->m_nCurrentEntry = 0;
  OnNextDialog<CEditLexicalEntryDlg>([](CEditLexicalEntryDlg& dlg) {
    dlg.findChild<QLineEdit*>(QStringLiteral("1003"))->setText(QStringLiteral("dance"));
    Click(dlg, 1);
  });
  ui_.ExpectBox("Unite both?", IDNO);
  view_->RunLexiconCommand(ID_LEX_EDIT_ENTRY);
  OnNextDialog<CEditLexicalEntryDlg>([](CEditLexicalEntryDlg& dlg) { Click(dlg, 2); });
  view_->RunLexiconCommand(ID_LEX_EDIT_ENTRY);
  EXPECT_EQ(All(), (S{"bread", "chair", "dance", "eagle"}));
}

TEST_F(LexEditCommandsTest, TwoViewsKeepTheirEntriesThroughInsertDeleteEditAndBlanc) {
  other_ = MakeView();
  other_->SetFilterBoxText(4, "Verb");  // the second class column
  other_->OnFilterChange(4);
  other_->SetFilterBoxText(0, "#^[a-d]");
  other_->OnFilterChange(0);
  // Filters on the first class: entries with Noun.
  other_->SetFilterBoxText(4, "");
  // Clearing column 4 leaves the text pattern as the sole filter. Had "Verb" stayed in force,
  // "chair" would be the only row.
  other_->OnFilterChange(4);
  const S filtered = Shown(*other_);
  ASSERT_EQ(filtered, (S{"apple", "bread", "chair", "dance"}));

  // "ant" lands at index 0 and moves every other entry up by one, so the second view has to shift
  // its stored indices as well as add a row. "eel" below fails the pattern and must leave that
  // view unchanged.
  InsertTexts({"ant"});
  view_->RunLexiconCommand(ID_LEX_INSERT_ENTRY);
  EXPECT_EQ(Shown(*other_), (S{"ant", "apple", "bread", "chair", "dance"}));
  InsertTexts({"eel"});
  view_->RunLexiconCommand(ID_LEX_INSERT_ENTRY);
  EXPECT_EQ(Shown(*other_), (S{"ant", "apple", "bread", "chair", "dance"}));
  EXPECT_EQ(Shown(*view_), All());

  // Delete "apple" and "chair" in the first view.
  view_->clearSelection();
  view_->SelectRow(1);
  // The second argument adds the row to the selection instead of replacing it.
  view_->SelectRow(3, true);
  ASSERT_EQ(view_->SelectedRows(), (std::vector<int>{1, 3}));
  // Removing entry 1 moves "chair" from 3 to 2, so the remaining words show whether the deletion
  // allowed for the shift.
  view_->RunLexiconCommand(ID_LEX_DELETE_ENTRY);
  EXPECT_EQ(All(), (S{"ant", "bread", "dance", "eagle", "eel"}));
  EXPECT_EQ(Shown(*view_), All());
  EXPECT_EQ(Shown(*other_), (S{"ant", "bread", "dance"}));
  EXPECT_EQ(view_->FirstSelectedRow(), 1);
  EXPECT_EQ(other_->ListModel().rowCount(), 3);

  // A text edit re-sorts: both views rebuild under their filters.
  view_->m_nCurrentEntry = 4;  // "eel"
  OnNextDialog<CEditLexicalEntryDlg>([](CEditLexicalEntryDlg& dlg) {
    dlg.findChild<QLineEdit*>(QStringLiteral("1003"))->setText(QStringLiteral("cod"));
    dlg.m_bEntryTextChanged = true;
    Click(dlg, 1);
  });
  view_->RunLexiconCommand(ID_LEX_EDIT_ENTRY);
  // The renamed entry moves from index 4 to 2. Unlike "eel", "cod" matches the pattern, so it also
  // appears in the second view.
  EXPECT_EQ(All(), (S{"ant", "bread", "cod", "dance", "eagle"}));
  EXPECT_EQ(Shown(*other_), (S{"ant", "bread", "cod", "dance"}));
  EXPECT_EQ(SelectedText(*view_), "cod");

  // Blanc: the question, then no rows anywhere.
  ui_.ExpectBox("clear the present content", IDYES);
  view_->RunLexiconCommand(ID_LEX_BLANC);
  EXPECT_EQ(doc_.GetEntryCount(), 0);
  EXPECT_EQ(view_->ListModel().rowCount(), 0);
  EXPECT_EQ(other_->ListModel().rowCount(), 0);
}

TEST_F(LexEditCommandsTest, SearchTheShownRows) {
  struct Case {
    const char* text;
    bool whole;
    const char* found;  // null: "Not found"
  };
  for (const Case& c : {Case{"cha", false, "chair"}, Case{"cha", true, nullptr}, Case{"eagle", true, "eagle"},
                        Case{"", false, nullptr}}) {
    ui_.Clear();
    // Messages and selection are cleared for each case, so a result cannot be left over from the
    // one before.
    view_->clearSelection();
    OnNextDialog<CSearchEntryDlg>([c](CSearchEntryDlg& dlg) {
      dlg.findChild<QLineEdit*>(QStringLiteral("1268"))->setText(QString::fromUtf8(c.text));
      dlg.findChild<QAbstractButton*>(QStringLiteral("1269"))->setChecked(c.whole);
      if (!c.whole) SaveShot(dlg, "SearchEntry");
      dlg.accept();
    });
    view_->RunLexiconCommand(ID_LEX_SEARCH_ENTRY);
    if (c.found) {
      EXPECT_EQ(SelectedText(*view_), c.found) << c.text;
      EXPECT_TRUE(ui_.Flashes().empty());
    } else if (*c.text) {
      EXPECT_EQ(ui_.Flashes(), (S{"Not found"})) << c.text;
    } else {
      // An empty search text is no failed search: it raises no message.
      EXPECT_TRUE(ui_.Flashes().empty());
    }
  }
}

TEST_F(LexEditCommandsTest, EditSelectionAndTheCancelledDialogs) {
  view_->clearSelection();
  view_->SelectRow(0);
  view_->SelectRow(2, true);
  OnNextDialog<CEditSelectionDlg>([](CEditSelectionDlg& dlg) {
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Edit a Selection of Entries together"));
    SaveShot(dlg, "EditSelection");
    // False is no sign of failure here: the same call in the second dialog also returns false, and
    // its class is added once that dialog is accepted.
    EXPECT_FALSE(dlg.m_model.DoAction(CEditSelectionModel::kAdd, -1, kAdj));
    dlg.reject();
  });
  view_->RunLexiconCommand(ID_LEX_EDIT_SELECTED);
  // FindAlternative() gives -1 for a class the entry lacks, so rejecting the dialog has left the
  // document untouched.
  EXPECT_EQ(doc_.GetEntry(0).FindAlternative(kAdj), -1);
  OnNextDialog<CEditSelectionDlg>([](CEditSelectionDlg& dlg) {
    EXPECT_FALSE(dlg.m_model.DoAction(CEditSelectionModel::kAdd, -1, kAdj));
    dlg.accept();
  });
  view_->RunLexiconCommand(ID_LEX_EDIT_SELECTED);
  EXPECT_GE(doc_.GetEntry(0).FindAlternative(kAdj), 0);
  EXPECT_GE(doc_.GetEntry(2).FindAlternative(kAdj), 0);
  // Entry 1 lies between the two selected rows and must not receive the class.
  EXPECT_EQ(doc_.GetEntry(1).FindAlternative(kAdj), -1);
  // "not yet" commands and the hidden ones.
  ui_.Clear();
  view_->RunLexiconCommand(ID_LEX_CHANGE_FREQUENCIES);
  EXPECT_EQ(ui_.Flashes(), (S{"not yet"}));
  const int columns = view_->ColumnModel().GetColumnCount();
  view_->RunLexiconCommand(2015);
  EXPECT_EQ(view_->ColumnModel().GetColumnCount(), columns - 1);
}

TEST_F(LexEditCommandsTest, AddEntryDialog) {
  CAddEntryDlg dlg;
  dlg.m_pClassList = doc_.GetClassList();
  dlg.m_entry.m_strText = "unknown";
  OnNextDialog<CAddEntryDlg>([](CAddEntryDlg& d) {
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Add Word Entry"));
    SaveShot(d, "AddEntry");
    d.accept();  // no class: refused
    auto* list = d.findChild<QListWidget*>(QStringLiteral("1091"));
    // A failing ASSERT returns from this lambda, not from the whole test.
    ASSERT_NE(list, nullptr);
    list->item(0)->setSelected(true);
    d.accept();
  });
  ASSERT_EQ(dlg.DoModal(), QDialog::Accepted);
  EXPECT_EQ(ui_.Flashes(), (S{"Select at least one class!"}));
  EXPECT_EQ(dlg.m_entry.m_strText, "unknown");
  EXPECT_EQ(dlg.m_entry.GetAlternativeCount(), 1);
}

// A new word in a lexicon whose language has no class yet: "Add Class" and
// OK say what is missing (OK keeps the dialog open); once the list has a
// class, choosing it and "Add Class" list it and OK inserts the word.
TEST_F(LexEditCommandsTest, InsertWithoutClassesInTheLanguageSaysWhatIsMissing) {
  auto reserved = std::make_unique<CClassNameList>();
  reserved->ResetToReserved();
  // The list now holds reserved classes alone, and the combo offers none of them.
  doc_.SetOwnClassList(std::move(reserved));
  bool stayed = false;
  int offered = -1;
  // Capturing locals by reference works because the dialog runs and closes inside
  // RunLexiconCommand(). Starting offered at -1 tells a script that never ran from an empty combo.
  OnNextDialog<CEditLexicalEntryDlg>([&](CEditLexicalEntryDlg& dlg) {
    QTest::keyClicks(dlg.findChild<QLineEdit*>(QStringLiteral("1003")), QStringLiteral("dog"));
    offered = dlg.findChild<QComboBox*>(QStringLiteral("1016"))->count();
    QTest::mouseClick(dlg.findChild<QPushButton*>(QStringLiteral("1135")), Qt::LeftButton);
    QTest::mouseClick(dlg.findChild<QPushButton*>(QStringLiteral("1")), Qt::LeftButton);
    // Read before Cancel closes the dialog, so it shows whether OK was refused.
    stayed = dlg.isVisible();
    QTest::mouseClick(dlg.findChild<QPushButton*>(QStringLiteral("2")), Qt::LeftButton);
  });
  view_->RunLexiconCommand(ID_LEX_INSERT_ENTRY);
  EXPECT_EQ(offered, 0);
  EXPECT_TRUE(stayed);
  const std::string missing =
      "This language has no word class yet: add one to its grammar first (Add Item in the grammar window), then "
      "choose it beside \"Add Class\".";
  // The message comes twice, once for "Add Class" and once for OK.
  EXPECT_EQ(ui_.Flashes(), (S{missing, missing}));
  EXPECT_EQ(doc_.GetEntryCount(), 5);

  SetTestClasses(doc_);
  int listed = -1;
  OnNextDialog<CEditLexicalEntryDlg>([&](CEditLexicalEntryDlg& dlg) {
    QTest::keyClicks(dlg.findChild<QLineEdit*>(QStringLiteral("1003")), QStringLiteral("dog"));
    auto* combo = dlg.findChild<QComboBox*>(QStringLiteral("1016"));
    combo->setCurrentIndex(combo->findData(kNoun));
    QTest::mouseClick(dlg.findChild<QPushButton*>(QStringLiteral("1135")), Qt::LeftButton);
    // The list is counted before OK, while the dialog is still open.
    listed = dlg.findChild<QListWidget*>(QStringLiteral("1139"))->count();
    QTest::mouseClick(dlg.findChild<QPushButton*>(QStringLiteral("1")), Qt::LeftButton);
  });
  view_->RunLexiconCommand(ID_LEX_INSERT_ENTRY);
  EXPECT_EQ(listed, 1);
  EXPECT_EQ(All(), (S{"apple", "bread", "chair", "dance", "dog", "eagle"}));
  EXPECT_EQ(doc_.GetEntry(4).GetAlternative(0).m_nClass, kNoun);
}
