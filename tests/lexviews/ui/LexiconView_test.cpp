// The lexicon views offscreen: columns and filter bar, filters typed into
// the header boxes, header sorting, column selection, the entry tip,
// type-ahead, keys, the context menu and its commands, column sets, widths
// in the profile, the view lists and document updates.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>

#include "lexicon/VisRepSet.h"
#include "lexviews/ui/ChooseVisibleColumnsDlg.h"
#include "lexviews/ui/LexiconView.h"
#include "platform/docview/ProfileStore.h"
#include "platform/docview/Timer.h"
#include "platform/qt/QtVirtualList.h"
#include "grammar/SynGramDoc.h"
#include "tests/grammar/StubPeers.h"
#include "tests/lexviews/LexFixture.h"
#include "tests/support/QtTestEnvironment.h"
#include "tests/support/ScriptedUi.h"

namespace {

// Exercises a lexicon view over eight small entries by sending it key and mouse events or calling
// its methods, then compares rows, header state, menus and messages with values worked out from
// those entries. Filter texts go from the header boxes to the row list, which holds entry indexes
// in display order; the list model must follow it. Rows and entries therefore have separate
// numbers as soon as a filter or sort applies. The fixture's view shares its document and profile
// with further views made by the tests. After changing the document, a test calls OnUpdate itself
// to bring the view up to date.
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new QtTestEnvironment);

enum { kNoun = 3, kVerb = 4, kAdj = 5, kAdv = 6 };

// The entries are left in this order, not sorted, and the expected rows below are these indexes, 0
// for abc to 7 for Abe. Frequencies repeat (5 for 0, 2 and 5; 3 for 1, 4 and 7) so that sorting
// meets ties, and abc, ABC and Abe tell whether case counts.
void FillLexicon(CLexiconDoc& doc) {
  SetTestClasses(doc);
  AddTestEntry(doc, "abc", {kNoun}, 5);
  AddTestEntry(doc, "ABC", {kVerb}, 3);
  AddTestEntry(doc, "abd", {kNoun, kVerb}, 5);
  AddTestEntry(doc, "bad", {kAdj}, 1);
  AddTestEntry(doc, "bed", {kNoun, kAdv}, 3);
  AddTestEntry(doc, "cab", {kVerb, kNoun}, 5);
  AddTestEntry(doc, "dab", {kAdv}, 2);
  AddTestEntry(doc, "Abe", {kAdj, kNoun, kVerb}, 3);
}

// Each character goes straight to the target as a key press, so keyboard focus is not needed. The
// QChar conversion takes one byte at a time, which suits ASCII text.
void Type(QWidget* target, const std::string& text) {
  for (const char ch : text) {
    QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(QChar(ch)));
    QApplication::sendEvent(target, &key);
  }
}

void Key(QWidget* target, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QKeyEvent press(QEvent::KeyPress, key, mods);
  QApplication::sendEvent(target, &press);
}

void ClickHeader(QHeaderView* header, int column, Qt::MouseButton button = Qt::LeftButton,
                 Qt::KeyboardModifiers mods = Qt::NoModifier) {
  // The middle of the section keeps the press away from its edges, where a header would begin to
  // resize a column.
  const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, 4);
  QMouseEvent press(QEvent::MouseButtonPress, at, header->mapToGlobal(at), button, button, mods);
  QApplication::sendEvent(header->viewport(), &press);
  // A release carries the button that went up but reports no button as still held, as Qt does for
  // a real click.
  QMouseEvent release(QEvent::MouseButtonRelease, at, header->mapToGlobal(at), button, Qt::NoButton, mods);
  QApplication::sendEvent(header->viewport(), &release);
}

// Chooses a fixed command from every context menu and keeps the menu.
class CChosenMenu : public CMenuRunner {
 public:
  // The runner is installed for the lifetime of this object and the previous one is put back by
  // the destructor, so objects of this class must end in reverse order of their creation.
  CChosenMenu() : m_previous(SetMenuRunner(this)) {}
  ~CChosenMenu() override { SetMenuRunner(m_previous); }
  unsigned Run(CView&, const CContextMenu& menu, const std::vector<bool>& states, const std::vector<bool>&, int, int,
               const Hooks& hooks) override {
    menus.push_back(menu);
    enabled = states;
    // The closed hook may be empty, so it is tested first; it runs before the choice is returned,
    // that is, before the caller can act on the command.
    if (hooks.closed) hooks.closed();
    return choice;
  }
  // Id 0 belongs to separators, so the default stands for no command chosen.
  unsigned choice = 0;
  std::vector<CContextMenu> menus;
  // Holds the states of the latest menu, index for index with its items, whereas menus keeps each
  // one that was run.
  std::vector<bool> enabled;

 private:
  CMenuRunner* m_previous;
};

// Separators come out as 0, so a comparison of these lists also checks where the groups are
// divided.
std::vector<unsigned> Ids(const CContextMenu& menu) {
  std::vector<unsigned> ids;
  for (const auto& item : menu.Items()) ids.push_back(item.id);
  return ids;
}

class LexiconViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FillLexicon(doc_);
    view_ = MakeView();
  }
  void TearDown() override {
    // The view is built on doc_ and profile_ and writes its column widths when it ends, so it is
    // destroyed while both exist.
    view_.reset();
    Settle();
  }
  std::unique_ptr<CSynLexView> MakeView() {
    auto view = std::make_unique<CSynLexView>(doc_);
    // The profile is handed over before the initial update, so that widths stored there can decide
    // how the columns open.
    view->SetProfile(&profile_);
    view->resize(760, 300);
    view->OnInitialUpdate();
    view->show();
    Settle();
    return view;
  }
  std::vector<int32_t> Rows() const { return view_->Rows().Rows(); }
  CSortHeaderCtrl& Header() const { return view_->SortHeaderCtrl(); }
  // Takes effect at once, while text typed into a box waits for the header's timeout.
  void Filter(int column, const std::string& text) {
    view_->SetFilterBoxText(column, text);
    view_->OnFilterChange(column);
  }

  ScriptedUi ui_;
  CMemoryProfile profile_;
  CSynLexDoc doc_;
  std::unique_ptr<CSynLexView> view_;
};

}  // namespace

TEST_F(LexiconViewTest, ColumnsFilterBarTitlesAndTheKind) {
  EXPECT_EQ(doc_.m_nKind, 0);
  EXPECT_EQ(view_->m_nViewListIndex, 0);
  // The list of open views is global to the application, so a view left over from another test
  // would upset the index 0 expected here.
  EXPECT_EQ(theApp.m_SynLexViews.GetAt(0), view_.get());
  ASSERT_FALSE(ui_.StatusTexts().empty());
  EXPECT_EQ(ui_.StatusTexts().back(), "Click on a Lexical entry to see its properties.");
  // Creating the columns can be pending for a while; by the end of MakeView they have to exist.
  EXPECT_FALSE(view_->m_bColumnsPending);
  CVirtualListModel& model = view_->ListModel();
  ASSERT_EQ(model.columnCount(), 12);
  ASSERT_EQ(model.rowCount(), 8);
  EXPECT_EQ(model.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Entry"));
  EXPECT_EQ(model.headerData(11, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Class 9"));
  // The column set's widths, wider where the font needs more for a title.
  const auto opened = [this](int column, int width) {
    return std::max(width, view_->WidthToShow(QString::fromStdString(view_->GetColumnTitle(column)), QString()));
  };
  EXPECT_EQ(Header().sectionSize(0), opened(0, 140));
  EXPECT_GE(Header().sectionSize(1), 40);
  EXPECT_EQ(Header().sectionSize(3), opened(3, 70));
  EXPECT_EQ(model.data(model.index(1, 0), Qt::DisplayRole).toString(), QStringLiteral("ABC"));
  // Columns 3 to 11 are Class 1 to Class 9, so column 4 is the second class, and entry 2 (abd) has
  // Noun and then Verb.
  EXPECT_EQ(model.data(model.index(2, 4), Qt::DisplayRole).toString(), QStringLiteral("Verb"));
  // The role's value can carry a vertical flag too, so it is masked down to the right-aligned bit.
  EXPECT_EQ(model.data(model.index(2, 2), Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignRight,
            Qt::AlignRight);
  // Valid columns run from 0 to 11; asking for column 12 gives a marker text instead of reading
  // past the end.
  EXPECT_EQ(view_->GetCellText(0, 12), "ERROR");
  EXPECT_TRUE(Header().HasFilterBar());
  EXPECT_EQ(Header().FilterChangeTimeout(), 1500);
  ASSERT_NE(Header().FilterEdit(11), nullptr);
  EXPECT_EQ(view_->m_crTextBk, QColor(220, 255, 220));
  // Header tips: the title's help, and the second column's box "No Filtering".
  EXPECT_EQ(Header().TitleTip(0), "Entry\nLeftClick to trigger sorting Column.");
  EXPECT_EQ(Header().TitleTip(1), "Index\nRunning No. of Entry.\nFor Information only.");
  EXPECT_EQ(Header().TitleTip(3), "Class 1\nLeftClick to trigger sorting Column. \nRightClick to select Column.");
  EXPECT_EQ(Header().FilterTip(1), "No Filtering in\nthis Column.");
  EXPECT_EQ(Header().FilterEdit(3)->toolTip().toStdString(),
            "Enter a Filter String here. WildCards *? allowed.\nPrecede String by a # to use Regular Expression.\n"
            "Click Button to clear All Filters.");
}

// Titles and values are whole when a view opens; the profile's widths of a
// column set like this one win.
TEST_F(LexiconViewTest, ColumnsOpenWideEnoughAndStoredWidthsWin) {
  // A five-digit frequency is longer than the other values of the column, so the update has to
  // find room for it.
  doc_.GetEntry(3).m_nAbsFreq = 40000;
  view_->OnUpdate(nullptr, 0, nullptr);
  // Titles and cells are measured each with their own font, since the header's may differ from the
  // view's.
  const QFontMetrics titles = Header().fontMetrics();
  const QFontMetrics cells = view_->fontMetrics();
  for (int c = 0; c < view_->GetColumnCount(); ++c) {
    const int width = Header().sectionSize(c);
    EXPECT_LT(titles.horizontalAdvance(QString::fromStdString(view_->GetColumnTitle(c))) + 9, width) << c;
    for (int row = 0; row < view_->GetRowCount(); ++row)
      EXPECT_LT(cells.horizontalAdvance(QString::fromStdString(view_->GetCellText(row, c))) + 4, width) << c;
  }
  std::string stored;
  // Twelve different widths, 50 to 61, each followed by a comma, show that every column gets its
  // own value and not a neighbour's.
  for (int c = 0; c < 12; ++c) stored += std::to_string(50 + c) + ",";
  profile_.WriteString("m_strColumnWidthSection", "CSynLexView", stored);
  auto second = MakeView();
  for (int c = 0; c < 12; ++c) EXPECT_EQ(second->SortHeaderCtrl().sectionSize(c), 50 + c) << c;
  // A closing view stores its widths under the same key, so this one must be gone before the next
  // string is written, or it would overwrite it.
  second.reset();
  // Widths of another column set are not this one's.
  profile_.WriteString("m_strColumnWidthSection", "CSynLexView", "30,30,30,");
  auto third = MakeView();
  // The stored string has three widths for twelve columns, so none of it is used and the Entry
  // column opens at 140 again.
  EXPECT_EQ(third->SortHeaderCtrl().sectionSize(0), 140);
  EXPECT_GT(third->SortHeaderCtrl().sectionSize(2), 30);
}

TEST_F(LexiconViewTest, TypedFiltersWaitAndCombine) {
  // The clock moves just when Advance is called, so the limit of 1500 can be tested to the
  // millisecond without waiting.
  CManualTimerClock clock;
  Type(Header().FilterEdit(0), "ab");
  clock.Advance(1499);
  EXPECT_EQ(Rows().size(), 8u);
  clock.Advance(1);
  // A plain text matches the start of an entry and respects case: abc and abd pass, ABC and Abe do
  // not.
  EXPECT_EQ(Rows(), (std::vector<int32_t>{0, 2}));
  EXPECT_EQ(view_->m_szFilterText, "ab");
  // A class name's first letter and * in one class column looks at every
  // class column.
  Type(Header().FilterEdit(5), "A*");
  clock.Advance(1500);
  EXPECT_TRUE(Rows().empty());
  // Neither abc nor abd has a third class, yet both pass N* typed in that column, because their
  // Noun is found in the first one.
  Header().SetFilterText(5, "N*");
  view_->OnFilterChange(5);
  EXPECT_EQ(Rows(), (std::vector<int32_t>{0, 2}));
  // Emptying the prefix filter shows every entry the class filter passes,
  // in entry order.
  Key(Header().FilterEdit(0), Qt::Key_Backspace);
  Key(Header().FilterEdit(0), Qt::Key_Backspace);
  clock.Advance(1500);
  EXPECT_EQ(Rows(), (std::vector<int32_t>{0, 2, 4, 5, 7}));
  // The filter button clears every filter and every box.
  Header().FilterButton(2)->click();
  EXPECT_EQ(Rows().size(), 8u);
  for (int c = 0; c < 12; ++c) EXPECT_EQ(Header().GetFilterText(c), "") << c;
  EXPECT_TRUE(view_->ColumnModel().m_filteredColumns.empty());
}

TEST_F(LexiconViewTest, FilterOracleThroughTheBoxes) {
  // Entry, AbsFreq and Class 1, with texts that add, lengthen, change and
  // remove filters; "#[" cannot compile and shows no row.
  const std::vector<std::pair<int, std::vector<std::string>>> choices = {
      {0, {"", "a", "ab", "abc", "A", "b*", "?a?", "#^a", "#["}},
      {2, {"", "5", "3", "#[35]"}},
      {3, {"", "N*", "Noun", "V*", "A*", "*e*"}},
  };
  // The fixed seed gives the same 200 steps in each run, so a failure can be repeated by its step
  // number.
  std::mt19937 random(26);
  std::string current[12];
  for (int step = 0; step < 200; ++step) {
    const auto& [column, texts] = choices[random() % choices.size()];
    const std::string& text = texts[random() % texts.size()];
    // Remembers the text now in each box, because the expected rows depend on the combination and
    // not just on the last change.
    current[column] = text;
    if (step % 17 == 0) {
      // Several boxes at once: every column read.
      view_->SetFilterBoxText(column, text);
      // The argument -1 names no column, so the view has to read all boxes again; steps 0, 17, 34
      // and so on take this way.
      view_->OnFilterChange(-1);
    } else {
      Filter(column, text);
    }
    std::vector<int32_t> expected;
    // The expected rows are built from nothing, testing each entry against each filter in force.
    // This uses the view's own PassesFilter, so it checks how filters are added and removed over
    // time, not how a single text is matched.
    for (int32_t e = 0; e < doc_.GetEntryCount(); ++e) {
      bool passes = true;
      for (const auto& choice : choices)
        if (!current[choice.first].empty())
          passes = passes && view_->Rows().PassesFilter(e, choice.first, current[choice.first]);
      if (passes) expected.push_back(e);
    }
    std::vector<int32_t> shown = Rows();
    // The comparison is about which entries are shown, so both lists are brought into entry order
    // first.
    std::sort(shown.begin(), shown.end());
    ASSERT_EQ(shown, expected) << "step " << step << " column " << column << " text " << text;
    if (current[0] == "#[") {
      ASSERT_TRUE(shown.empty());
    }
    // The model's row count is what the list paints from and must not lag behind the row list.
    ASSERT_EQ(view_->ListModel().rowCount(), static_cast<int>(shown.size()));
  }
}

TEST_F(LexiconViewTest, HeaderClicksSort) {
  auto freqs = [&] {
    std::vector<int32_t> f;
    for (int32_t e : Rows()) f.push_back(doc_.GetEntry(e).m_nAbsFreq);
    return f;
  };
  // The Entry title does not sort.
  ClickHeader(&Header(), 0);
  EXPECT_EQ(Rows(), (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(Header().GetSortImage(0), -1);
  // AbsFreq sorts by number: ascending first, then descending; stable.
  ClickHeader(&Header(), 2);
  // By frequency: 1 is entry 3, 2 is entry 6, 3 is 1, 4 and 7, and 5 is 0, 2 and 5. Ties stay in
  // entry order.
  EXPECT_EQ(Rows(), (std::vector<int32_t>{3, 6, 1, 4, 7, 0, 2, 5}));
  EXPECT_EQ(Header().GetSortImage(2), 0);
  ClickHeader(&Header(), 2);
  // Frequencies alone are compared here, which leaves the order within ties open.
  EXPECT_EQ(freqs(), (std::vector<int32_t>{5, 5, 5, 3, 3, 3, 2, 1}));
  EXPECT_EQ(Header().GetSortImage(2), 1);
  // Ascending again, then Ctrl on Class 1: each group of equal
  // frequencies, the last one too, ordered by class name.
  ClickHeader(&Header(), 2);
  ClickHeader(&Header(), 3, Qt::LeftButton, Qt::ControlModifier);
  EXPECT_EQ(freqs(), (std::vector<int32_t>{1, 2, 3, 3, 3, 5, 5, 5}));
  // Within frequency 3 the first classes are Adj for 7, Noun for 4 and Verb for 1, which turns 1 4
  // 7 around. Within frequency 5, entries 0 and 2 are both Noun and keep their order before 5.
  EXPECT_EQ(Rows(), (std::vector<int32_t>{3, 6, 7, 4, 1, 0, 2, 5}));  // Adj Noun Verb; Noun Noun Verb
  EXPECT_EQ(Header().GetSortImage(2), 0);  // the first key keeps its image
  EXPECT_EQ(Header().GetSortImage(3), 0);
  // A second Ctrl-click on the primary key moves it behind Class 1 and
  // flips only its own direction.
  const int class1Direction = view_->GetSortDirection(3);
  ClickHeader(&Header(), 2, Qt::LeftButton, Qt::ControlModifier);
  EXPECT_EQ(view_->GetSortColumnCount(), 2);
  EXPECT_EQ(view_->GetSortColumn(0), 3);
  EXPECT_EQ(view_->GetSortColumn(1), 2);
  EXPECT_EQ(view_->GetSortDirection(3), class1Direction);
  EXPECT_EQ(Rows(), (std::vector<int32_t>{7, 3, 6, 0, 2, 4, 5, 1}));  // Adj(3 1) Adv Noun(5 5 3) Verb(5 3)
}

TEST_F(LexiconViewTest, RightClickOnATitleSelectsTheColumn) {
  // A row is selected beforehand so that the title click has something to clear: column selection
  // and row selection exclude each other here.
  view_->SelectRow(2);
  ClickHeader(&Header(), 3, Qt::RightButton);
  EXPECT_EQ(view_->m_nHighlightColumn, 3);
  // Row -1 together with a column means the whole column; a row number from 0 up means one cell.
  EXPECT_EQ(view_->m_nHighlightRow, -1);
  EXPECT_EQ(view_->SelectedCount(), 0);
  EXPECT_EQ(view_->m_nCurrentEntry, -1);
  // The same title again takes the selection back.
  ClickHeader(&Header(), 3, Qt::RightButton);
  EXPECT_EQ(view_->m_nHighlightColumn, -1);
  ClickHeader(&Header(), 1, Qt::RightButton);
  ASSERT_EQ(ui_.Flashes().size(), 1u);
  EXPECT_EQ(ui_.Flashes()[0], "Can't select this column for collective/task editing");
  EXPECT_EQ(view_->m_nHighlightColumn, -1);
  // The task dialog's cell.
  view_->HighlightCell(5, 4);
  EXPECT_EQ(view_->m_nHighlightRow, 5);
  EXPECT_EQ(view_->m_nHighlightColumn, 4);
}

TEST_F(LexiconViewTest, EntryTipListsTheClasses) {
  CLexEntry odd("odd");
  odd.AddAlternative(kNoun);
  odd.AddAlternative(40);  // outside the class list
  // The qualified name picks the CLexiconDat version of AddEntry. The new entry comes last, at
  // index 8, and the view learns of it through OnUpdate.
  doc_.CLexiconDat::AddEntry(std::move(odd));
  view_->OnUpdate(nullptr, 0, nullptr);
  ASSERT_EQ(view_->GetRowCount(), 9);
  view_->ShowEntryProperties(8);
  EXPECT_EQ(view_->m_nCurrentEntry, 8);
  char expected[200];
  // A class without a name is shown by its number, 40. The probabilities are taken from the entry
  // itself, so the test fixes the layout of the tip and not how they are shared out.
  std::snprintf(expected, sizeof expected, "odd  [8]  Noun (%f)   40  (%f)   ",
                doc_.GetEntry(8).GetAlternative(0).m_fProbability, doc_.GetEntry(8).GetAlternative(1).m_fProbability);
  EXPECT_EQ(view_->EntryTipText(), expected);
  // The index -1 means no entry and must empty the tip as well as the current entry.
  view_->ShowEntryProperties(-1);
  EXPECT_EQ(view_->m_nCurrentEntry, -1);
  EXPECT_EQ(view_->EntryTipText(), "");
}

TEST_F(LexiconViewTest, TypeAheadWrapsAndFollowsTheCase) {
  EXPECT_EQ(view_->FindRow("b", 6), 3);   // past the last row, back from the start
  EXPECT_EQ(view_->FindRow("ab", 3), 0);  // "Abe" differs in case
  EXPECT_EQ(view_->FindRow("zz", 0), -1);
  view_->m_bCaseSensitive = false;
  // Without regard to case, Abe in row 7 is met before the search wraps round to abc in row 0.
  EXPECT_EQ(view_->FindRow("ab", 3), 7);
  // The search for a typed letter starts from the current row; the next row after 4 that begins
  // with d is dab in row 6.
  view_->setCurrentIndex(view_->ListModel().index(4, 0));
  Type(view_.get(), "d");
  EXPECT_EQ(view_->currentIndex().row(), 6);
}

TEST_F(LexiconViewTest, KeysActOnTheEntryOfTheCurrentRow) {
  int inserts = 0, deletes = 0;
  view_->SetLexiconCommand(ID_LEX_INSERT_ENTRY, [&] { ++inserts; });
  view_->SetLexiconCommand(ID_LEX_DELETE_ENTRY, [&] { ++deletes; });
  // Sorting makes row and entry numbers differ, so a handler that took the row for the entry would
  // be caught: row 1 holds entry 6.
  ClickHeader(&Header(), 2);  // rows 3 6 1 4 7 0 2 5
  view_->SelectRow(0);
  Key(view_.get(), Qt::Key_Down);
  EXPECT_EQ(view_->currentIndex().row(), 1);
  EXPECT_EQ(view_->m_nCurrentEntry, 6);
  EXPECT_NE(view_->EntryTipText().find("dab  [6]"), std::string::npos);
  // Insert and Delete always run, Delete also with two rows selected.
  Key(view_.get(), Qt::Key_Insert);
  view_->SelectRow(2, true);
  ASSERT_EQ(view_->SelectedCount(), 2);
  Key(view_.get(), Qt::Key_Delete);
  EXPECT_EQ(inserts, 1);
  EXPECT_EQ(deletes, 1);
  // With two rows selected no single entry can be the current one, so after Delete neither the
  // entry nor the last click is kept.
  EXPECT_EQ(view_->m_nCurrentEntry, -1);
  EXPECT_EQ(view_->m_nLastClick, -1);
}

TEST_F(LexiconViewTest, ContextMenuByState) {
  // The same closing group ends every menu, so the cases below spell out just the part before it.
  const std::vector<unsigned> tail = {2026, 2040, 0, 2042, 0, 2043, 2044, 0, 2045, 0, 2005, 0, 2025};
  auto with = [&](std::vector<unsigned> head) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
  };
  // A valid current entry, one row selected.
  view_->SelectRow(2);
  // The current entry is set by hand because the menu depends on it apart from the selection: 2003
  // is offered with a valid one and missing without.
  view_->m_nCurrentEntry = 2;
  EXPECT_EQ(Ids(view_->BuildContextMenu()),
            with({2001, 2003, 2004, 0, 2002, 0, 0, 2013, 2006, 2009, 2012, 2008, 2007, 0}));
  // Several rows selected.
  view_->SelectRow(3, true);
  view_->m_nCurrentEntry = -1;
  EXPECT_EQ(Ids(view_->BuildContextMenu()), with({2001, 2004, 0, 2002, 0, 2013, 2006, 2009, 2012, 2008, 2007, 0}));
  // Every row selected, no current entry.
  view_->RunLexiconCommand(ID_LEX_SELECT_ALL);
  // Compared with a partial selection, 2009 is gone once all rows are selected.
  EXPECT_EQ(Ids(view_->BuildContextMenu()), with({2001, 2004, 0, 2002, 0, 2013, 2006, 2012, 2008, 2007, 0}));
  view_->RunLexiconCommand(ID_LEX_DESELECT_ALL);
  // A highlighted column, by its type; a highlighted cell as no column.
  struct Case {
    int column;
    std::vector<unsigned> head;
  };
  // The column's type decides the second item: 2010 for the frequency in column 2, 2011 for a
  // class in column 3. With no row selected, 2012 is missing from both.
  for (const Case& c : {Case{2, {2001, 2010, 0}}, Case{3, {2001, 2011, 0}}}) {
    view_->m_nHighlightColumn = c.column;
    view_->m_nHighlightRow = -1;
    std::vector<unsigned> head = c.head;
    head.insert(head.end(), {2013, 2006, 2009, 2008, 2007, 0});
    EXPECT_EQ(Ids(view_->BuildContextMenu()), with(head)) << c.column;
  }
  // A row number turns the column highlight into a cell, so neither 2010 nor 2011 appears and 2002
  // takes their place.
  view_->m_nHighlightRow = 4;
  EXPECT_EQ(Ids(view_->BuildContextMenu()), with({2001, 2002, 0, 2013, 2006, 2009, 2008, 2007, 0}));
  // An empty lexicon.
  view_->m_nHighlightColumn = view_->m_nHighlightRow = -1;
  doc_.RemoveAllEntries();
  // The update makes the view drop rows whose entries no longer exist; the menu is then built
  // without any row to refer to.
  view_->OnUpdate(nullptr, 0, nullptr);
  EXPECT_EQ(view_->GetRowCount(), 0);
  EXPECT_EQ(Ids(view_->BuildContextMenu()), with({2001, 0}));
}

TEST_F(LexiconViewTest, RightClickMenuAndItsCommands) {
  CChosenMenu menus;
  menus.choice = ID_LEX_CANCEL;
  // With this filter the rows are entries 0 and 2, so the second row tells an entry number (2)
  // from a row number (1).
  Filter(0, "ab");
  ASSERT_EQ(view_->GetRowCount(), 2);
  view_->show();
  Settle();
  auto rightClick = [&](int row) {
    const QRect rect = view_->visualRect(view_->ListModel().index(row, 0));
    QMouseEvent press(QEvent::MouseButtonPress, rect.center(), view_->viewport()->mapToGlobal(rect.center()),
                      Qt::RightButton, Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(view_->viewport(), &press);
  };
  rightClick(1);
  ASSERT_EQ(menus.menus.size(), 1u);
  EXPECT_EQ(ui_.StatusTexts().back(), "Clicked on Lexicon Entry 2");
  // The row under the pointer gives the current entry.
  EXPECT_EQ(view_->m_nCurrentEntry, 2);
  EXPECT_EQ(view_->m_nLastClick, 4);
  // Below the rows no entry is named, though a row stays selected.
  {
    const QPoint empty(view_->viewport()->width() / 2, view_->viewport()->height() - 2);
    // The point must lie below the last row, or the press would name an entry and the test would
    // prove nothing.
    ASSERT_FALSE(view_->indexAt(empty).isValid());
    QMouseEvent press(QEvent::MouseButtonPress, empty, view_->viewport()->mapToGlobal(empty), Qt::RightButton,
                      Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(view_->viewport(), &press);
    EXPECT_EQ(view_->m_nCurrentEntry, -1);
    EXPECT_EQ(ui_.StatusTexts().back(), "");
    const auto ids = Ids(menus.menus.back());
    EXPECT_EQ(std::count(ids.begin(), ids.end(), 2003), 0);  // no "Edit Entry"
  }
  // "Clear All Filters" empties the Entry box too.
  menus.choice = ID_LEX_CLEAR_ALL_FILTERS;
  // The status text names entry 0 from the click, while the eight rows that follow come from the
  // command chosen in the menu.
  rightClick(0);
  EXPECT_EQ(ui_.StatusTexts().back(), "Clicked on Lexicon Entry 0");
  EXPECT_EQ(view_->GetRowCount(), 8);
  EXPECT_EQ(Header().GetFilterText(0), "");
  // The commands of this view are enabled, the others not yet.
  const auto& items = menus.menus[0].Items();
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i].id != 0) {
      // An item is enabled exactly when a handler is registered for its id. Separators have no
      // command and are passed over.
      EXPECT_EQ(menus.enabled[i], view_->HasLexiconCommand(items[i].id)) << items[i].id;
    }
  EXPECT_TRUE(view_->HasLexiconCommand(2005));
  EXPECT_TRUE(view_->HasLexiconCommand(2025));
  // This fixture does not install the editing commands, so 2003 has no handler, and running
  // ID_LEX_EDIT_ENTRY further down returns false.
  EXPECT_FALSE(view_->HasLexiconCommand(2003));

  EXPECT_TRUE(view_->RunLexiconCommand(ID_LEX_SELECT_ALL));
  EXPECT_EQ(view_->SelectedCount(), 8);
  EXPECT_EQ(view_->m_nCurrentEntry, -1);
  EXPECT_EQ(view_->m_nLastClick, -1);
  EXPECT_TRUE(view_->RunLexiconCommand(ID_LEX_DESELECT_ALL));
  EXPECT_EQ(view_->SelectedCount(), 0);
  EXPECT_FALSE(view_->currentIndex().isValid());
  EXPECT_TRUE(view_->RunLexiconCommand(ID_LEX_PROPERTIES));
  EXPECT_TRUE(view_->RunLexiconCommand(ID_LEX_CANCEL));
  EXPECT_FALSE(view_->RunLexiconCommand(ID_LEX_EDIT_ENTRY));
}

TEST_F(LexiconViewTest, ColumnSetsAndWidthsInTheProfile) {
  CVisRepSet set;
  set.SetVisible(kColEntry, true);
  set.SetVisible(kColIndex, true);
  // No repetition of the class columns leaves Entry and Index, two columns in all.
  set.SetRepetition(kColClasses, 0);
  Filter(0, "ab");
  EXPECT_TRUE(view_->ApplyVisRepSet(set));
  EXPECT_EQ(view_->ListModel().columnCount(), 2);
  EXPECT_EQ(view_->GetRowCount(), 8);  // the filters went with the columns
  EXPECT_EQ(Header().GetFilterText(0), "");
  EXPECT_FALSE(view_->ApplyVisRepSet(set));  // the same set changes nothing
  // A damaged set of more than 99 columns is refused; the columns stay.
  CVisRepSet huge = set;
  huge.SetVisible(kColClass, true);
  huge.SetRepetition(kColClasses, 200);
  EXPECT_FALSE(view_->ApplyVisRepSet(huge));
  ASSERT_EQ(ui_.Flashes().size(), 1u);
  EXPECT_EQ(ui_.Flashes()[0], "Too many visible columns= 100. Maximum is 100");
  EXPECT_EQ(view_->ListModel().columnCount(), 2);

  Header().resizeSection(0, 120);
  Header().resizeSection(1, 80);
  // The widths are written when the view ends, one number and a comma for each column, so the
  // profile can be read just after this.
  view_.reset();
  EXPECT_EQ(profile_.GetString("m_strColumnWidthSection", "CSynLexView"), "120,80,");
}

TEST_F(LexiconViewTest, ViewListsAndDocumentUpdates) {
  auto second = MakeView();
  auto third = MakeView();
  EXPECT_EQ(theApp.m_SynLexViews.m_nCount, 3);
  // The middle view of three closes, and the last one must move up from index 2 to 1 to keep the
  // list without gaps.
  second.reset();
  EXPECT_EQ(theApp.m_SynLexViews.m_nCount, 2);
  EXPECT_EQ(third->m_nViewListIndex, 1);
  third.reset();

  // New entries show in the view with its filters applied again.
  Filter(0, "a");
  ASSERT_EQ(Rows(), (std::vector<int32_t>{0, 2}));
  // Changes the document alone. "aa" gets index 8 and passes the filter "a", but the view shows it
  // after the update.
  AddTestEntry(doc_, "aa", {kNoun}, 1);
  view_->OnUpdate(nullptr, 0, nullptr);
  EXPECT_EQ(Rows(), (std::vector<int32_t>{0, 2, 8}));
  EXPECT_EQ(Header().GetFilterText(0), "a");
  EXPECT_EQ(view_->ListModel().rowCount(), 3);
}

TEST_F(LexiconViewTest, Picture) {
  view_->show();
  view_->SelectRow(2);
  view_->setFocus();
  // The column is highlighted after the row is selected and before the filter is set, so the
  // picture also shows that the highlight outlasts filtering.
  view_->HighlightCell(-1, 3);
  Filter(3, "N*");
  Settle();
  SaveShot(*view_, "LexiconView");
  const QImage image = view_->viewport()->grab().toImage();
  // The sampled pixel is close to the cell's top left corner, to read the background and not the
  // text.
  const int x = Header().sectionViewportPosition(3) + 3;
  const int y = view_->visualRect(view_->ListModel().index(0, 0)).top() + 2;
  EXPECT_EQ(QColor(image.pixel(x, y)), QColor(0, 0x8C, 0));
}

TEST_F(LexiconViewTest, ActivationAsksToCoupleWithTheChangedGrammar) {
  sxtest::StubLanguage language;
  CSynGramDoc grammar;
  language.syn = &grammar;
  doc_.m_pParentDoc = &language;
  doc_.m_bCoupled = 0;
  // The answer has to be ready before OnActivate runs, since the box is asked for inside that
  // call.
  ui_.ExpectBox(CLexiconView::kCoupleQuestion, IDNO);
  view_->OnActivate();
  EXPECT_TRUE(ui_.AllAnswersUsed());
  EXPECT_EQ(ui_.Shown_().back().caption, "Question");
  // Coupled, or while importing: no question.
  doc_.m_bCoupled = 1;
  view_->OnActivate();
  doc_.m_bCoupled = 0;
  doc_.m_bImporting = 1;
  view_->OnActivate();
  // Two more activations have passed without adding a box: one with the lexicon coupled, one while
  // importing.
  EXPECT_EQ(ui_.Boxes().size(), 1u);
  doc_.m_bImporting = 0;
  // The stub and the grammar are local and end with this test, while doc_ lives on into TearDown,
  // so the pointer is cleared here.
  doc_.m_pParentDoc = nullptr;
}

TEST_F(LexiconViewTest, FilterDialogTextsGoToTheBoxes) {
  CLexFilterTexts texts;
  texts.m_strEntryFilter = "ab";
  // Index 1 is the second class. Class columns begin at 3, so its text belongs in box 4.
  texts.m_astrClassFilters[1] = "Verb";  // the second class column
  view_->OnFilterStrings(texts);
  EXPECT_EQ(Header().GetFilterText(0), "ab");
  EXPECT_EQ(Header().GetFilterText(4), "Verb");
  EXPECT_EQ(Rows(), (std::vector<int32_t>{2}));
  texts.m_strEntryFilter.clear();
  view_->OnFilterDialogDone(texts);
  EXPECT_EQ(Header().GetFilterText(0), "");
  // With the entry text emptied, Verb in any class column decides: first class of 1 and 5, second
  // of 2, third of 7.
  EXPECT_EQ(Rows(), (std::vector<int32_t>{1, 2, 5, 7}));
}

TEST_F(LexiconViewTest, ChoosingVisibleColumnsRebuildsThem) {
  // The timer is set before the dialog opens. ChooseVisibleColumns does not return while the modal
  // dialog runs, so the click and accept happen from inside the dialog's event loop.
  QTimer::singleShot(0, [] {
    auto* dialog = qobject_cast<CChooseVisibleColumnsDlg*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    dialog->OnLeftButtonDown(dialog->ItemOf(kColRelFreq));
    static_cast<QDialog*>(dialog)->accept();  // its own accept checks the count
  });
  // A highlight on column 3 would point to another column once RelFreq takes that place, which is
  // why it must be gone after the rebuild.
  view_->HighlightCell(-1, 3);
  view_->ChooseVisibleColumns();
  // One column joins the former twelve. RelFreq takes index 3, and the nine class columns move to
  // 4 to 12, the last of which must have a filter box too.
  EXPECT_EQ(view_->ListModel().columnCount(), 13);
  EXPECT_EQ(view_->ListModel().headerData(3, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("RelFreq"));
  // Numbers stay right-aligned; a relative frequency not counted is empty.
  for (int c : {1, 2, 3}) EXPECT_EQ(view_->GetColumnAlign(c), CVirtualListSource::alignRight) << c;
  EXPECT_EQ(view_->GetCellText(0, 3), "");
  doc_.GetEntry(view_->GetRowEntry(0)).m_fRelFreq = 2.5f;
  // Three decimals, padded to six characters before the percent sign. The value 2.5 is exact in a
  // float, so rounding plays no part.
  EXPECT_EQ(view_->GetCellText(0, 3), " 2.500%");
  EXPECT_EQ(view_->m_nHighlightColumn, -1);
  EXPECT_TRUE(Header().HasFilterBar());
  ASSERT_NE(Header().FilterEdit(12), nullptr);
}
