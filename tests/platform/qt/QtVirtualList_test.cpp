// A list of a million rows kept by its owner: shown and scrolled, it asks
// only for the rows on screen; its header shows the sort marks the owner
// reports; clicks and typing go to the owner.
#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <set>

#include "platform/qt/QtVirtualList.h"
#include "tests/support/QtTestEnvironment.h"

namespace {

// Checks a list view that holds no rows of its own against a source that makes each cell up on
// demand and records what it was asked. The fixture builds the list over that source, shows it and
// forces a paint, so the records are already filled when a test body starts. The tests then
// scroll, change the source's rows or marks and notify the model, or send mouse and key events,
// and compare the records with what the list shows. The records add up until a test clears them.
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new QtTestEnvironment);

// Rows "entry <n>" with their number and its square root bucket; counts
// what the list asks for.
class MillionRows : public CVirtualListSource {
 public:
  int rows = 1000000;
  // A set, so a row counts once however many of its cells are fetched. Mutable because the const
  // getters fill it.
  mutable std::set<int> asked;
  mutable long cellCalls = 0;
  std::vector<std::pair<int, int>> hints;
  SortMark marks[3] = {sortNone, sortNone, sortNone};
  mutable std::vector<std::pair<std::string, int>> finds;

  int GetRowCount() const override { return rows; }
  int GetColumnCount() const override { return 3; }
  std::string GetColumnTitle(int column) const override {
    static const char* titles[] = {"Entry", "Index", "AbsFreq"};
    return titles[column];
  }
  std::string GetCellText(int row, int column) const override {
    asked.insert(row);
    ++cellCalls;
    if (column == 0) return "entry " + std::to_string(row);
    if (column == 1) return std::to_string(row);
    // Runs through 0 to 96 and starts again: row 98 gives 1, row 500000 gives 62.
    return std::to_string(row % 97);
  }
  Align GetColumnAlign(int column) const override { return column == 0 ? alignLeft : alignRight; }
  SortMark GetSortMark(int column) const override { return marks[column]; }
  void OnCacheHint(int first, int last) override { hints.emplace_back(first, last); }
  int FindRow(const std::string& prefix, int start) const override {
    finds.emplace_back(prefix, start);
    // The answers differ by prefix, so the row that becomes current shows which prefix arrived:
    // "e" gives 5, "en" gives 7, a lone "n" gives -1.
    return prefix == "e" ? 5 : prefix == "en" ? 7 : -1;
  }
};

class VirtualList : public ::testing::Test {
 protected:
  void SetUp() override {
    list = std::make_unique<CVirtualListView>(source);
    list->resize(480, 320);
    list->show();
    Settle();
    // Paints at once instead of waiting for the event loop, so the cell requests are recorded
    // before the test reads them.
    list->viewport()->repaint();
  }
  // Every row asked for lies in the rows now on screen (or the first, whose
  // size stands for all).
  void ExpectOnlyVisibleAsked() {
    // Starting at -1 makes the check below fail if the call leaves them unset.
    int first = -1, last = -1;
    list->VisibleRows(first, last);
    ASSERT_GE(first, 0);
    const int onScreen = last - first + 1;
    EXPECT_GT(onScreen, 3);
    EXPECT_LT(onScreen, 40);
    for (int row : source.asked) EXPECT_TRUE(row == 0 || (row >= first && row <= last)) << row;
    // The extra one allows for row 0 when it is scrolled off: with 15 rows on screen, up to 16
    // distinct rows may be asked for.
    EXPECT_LE(static_cast<int>(source.asked.size()), onScreen + 1);
  }

  // Declared before the list, so it is destroyed after the list built on it.
  MillionRows source;
  std::unique_ptr<CVirtualListView> list;
};

TEST_F(VirtualList, ShowsAndScrollsAMillionRowsAskingOnlyForRowsOnScreen) {
  EXPECT_EQ(list->model()->rowCount(), 1000000);
  ExpectOnlyVisibleAsked();
  ASSERT_FALSE(source.hints.empty());
  EXPECT_EQ(source.hints.back().first, 0);

  for (int target : {500000, 999999, 123456}) {
    SCOPED_TRACE(target);
    // Rows asked for at the previous position would otherwise count as off screen here.
    source.asked.clear();
    list->scrollTo(list->model()->index(target, 0), QAbstractItemView::PositionAtTop);
    Settle();
    list->viewport()->repaint();
    int first = -1, last = -1;
    list->VisibleRows(first, last);
    // Not an equality: the last row cannot be scrolled to the top, as no rows follow it to fill
    // the view.
    EXPECT_LE(first, target);
    EXPECT_GE(last, std::min(target, 999999));
    ExpectOnlyVisibleAsked();
    EXPECT_EQ(source.hints.back(), std::make_pair(first, last));
    EXPECT_TRUE(source.asked.count(target));
  }
  // Never cleared, so this bounds all the cell requests since the list was built, over four
  // positions.
  EXPECT_LT(source.cellCalls, 1000);

  // The owner changes its rows: the list follows without asking for more.
  source.rows = 10;
  source.asked.clear();
  // Comes after the new count is set, so that the model's readers find 10 rows.
  list->Model()->Reset();
  Settle();
  list->viewport()->repaint();
  EXPECT_EQ(list->model()->rowCount(), 10);
  for (int row : source.asked) EXPECT_LT(row, 10);
  EXPECT_EQ(list->model()->data(list->model()->index(3, 0), Qt::DisplayRole).toString(), "entry 3");
  EXPECT_EQ(list->model()->headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(), "AbsFreq");
}

TEST_F(VirtualList, HeaderShowsTheSortMarksTheOwnerReports) {
  CSortHeader* header = list->SortHeader();
  for (int c = 0; c < 3; ++c) EXPECT_EQ(header->ShownMark(c), CVirtualListSource::sortNone);
  source.marks[1] = CVirtualListSource::sortDescending;
  source.marks[2] = CVirtualListSource::sortAscending;
  list->Model()->HeaderChanged();
  EXPECT_EQ(header->ShownMark(0), CVirtualListSource::sortNone);
  EXPECT_EQ(header->ShownMark(1), CVirtualListSource::sortDescending);
  EXPECT_EQ(header->ShownMark(2), CVirtualListSource::sortAscending);
  // The marks are drawn: a marked section paints differently from unmarked.
  const QImage marked = header->grab().toImage();
  // The same header is grabbed again with only the marks changed, so a difference between the
  // images comes from them.
  source.marks[1] = source.marks[2] = CVirtualListSource::sortNone;
  list->Model()->HeaderChanged();
  const QImage plain = header->grab().toImage();
  EXPECT_NE(marked, plain);
  // Optional: saves a picture of the list with both marks to the path in the variable, and checks
  // nothing.
  if (const char* shot = ::getenv("SX_SCREENSHOT")) {
    source.marks[1] = CVirtualListSource::sortDescending;
    source.marks[2] = CVirtualListSource::sortAscending;
    list->Model()->HeaderChanged();
    list->grab().save(QString::fromLocal8Bit(shot));
    source.marks[1] = source.marks[2] = CVirtualListSource::sortNone;
  }

  // A click on a column reports it with the Ctrl state.
  std::vector<std::pair<int, bool>> clicks;
  QObject::connect(header, &CSortHeader::ColumnClicked, [&clicks](int c, bool ctrl) { clicks.emplace_back(c, ctrl); });
  // The middle of the section, away from its edges, where a header takes a press as the start of a
  // resize.
  const QPoint centre(header->sectionViewportPosition(2) + header->sectionSize(2) / 2, header->height() / 2);
  for (Qt::KeyboardModifiers mods : {Qt::KeyboardModifiers(Qt::NoModifier), Qt::KeyboardModifiers(Qt::ControlModifier)}) {
    QMouseEvent press(QEvent::MouseButtonPress, centre, header->mapToGlobal(centre), Qt::LeftButton, Qt::LeftButton, mods);
    QApplication::sendEvent(header->viewport(), &press);
    // The button released is the left one, but none is held any more, hence NoButton for the
    // state.
    QMouseEvent release(QEvent::MouseButtonRelease, centre, header->mapToGlobal(centre), Qt::LeftButton, Qt::NoButton,
                        mods);
    QApplication::sendEvent(header->viewport(), &release);
  }
  EXPECT_EQ(clicks, (std::vector<std::pair<int, bool>>{{2, false}, {2, true}}));
}

TEST_F(VirtualList, TypingAsksTheOwnerForTheRow) {
  list->setFocus();
  for (const char* key : {"e", "n"}) {
    // Both events carry the same key code; only their text tells "e" from "n".
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QString::fromLatin1(key));
    QApplication::sendEvent(list.get(), &press);
  }
  ASSERT_EQ(source.finds.size(), 2u);
  // The second search carries both letters, so typed text adds up between keys.
  EXPECT_EQ(source.finds[1].first, "en");
  EXPECT_EQ(list->currentIndex().row(), 7);
}

}  // namespace
