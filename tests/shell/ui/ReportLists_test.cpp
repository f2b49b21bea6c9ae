// The report-list bases: sort header, multi-column sorting, owner-drawn
// rows with "..." shortening and the highlighted column, the filter bar.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStandardItemModel>
#include <QToolButton>
#include <memory>

#include "platform/docview/ProfileStore.h"
#include "platform/docview/Timer.h"
#include "shell/ui/FancyListView.h"
#include "shell/ui/ListViewEx.h"
#include "shell/ui/MultiColumnSortListView.h"
#include "shell/ui/ReportRowDelegate.h"
#include "tests/support/QtTestEnvironment.h"

namespace {

const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new QtTestEnvironment);

// The model belongs to `parent` and the items to the model, so callers free nothing. The column
// count is taken from the first row; an empty list gives a model without columns.
QStandardItemModel* MakeRows(QObject* parent, const std::vector<std::vector<const char*>>& rows) {
  auto* model = new QStandardItemModel(parent);
  model->setColumnCount(rows.empty() ? 0 : static_cast<int>(rows[0].size()));
  for (const auto& r : rows) {
    QList<QStandardItem*> items;
    for (const char* t : r) items << new QStandardItem(QString::fromUtf8(t));
    model->appendRow(items);
  }
  return model;
}

std::vector<std::string> Column(const QAbstractItemModel& model, int column) {
  std::vector<std::string> out;
  for (int r = 0; r < model.rowCount(); ++r) out.push_back(model.index(r, column).data().toString().toStdString());
  return out;
}

// Events go to the viewport because a QHeaderView, being a scroll area, gets its mouse input
// there. Press and release share one point in the middle of the section, away from the borders,
// where a press would start a resize instead of a click. `column` is the logical index.
void ClickHeader(QHeaderView* header, int column, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  const QPoint centre(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, 5);
  QMouseEvent press(QEvent::MouseButtonPress, centre, header->mapToGlobal(centre), Qt::LeftButton, Qt::LeftButton, mods);
  QApplication::sendEvent(header->viewport(), &press);
  QMouseEvent release(QEvent::MouseButtonRelease, centre, header->mapToGlobal(centre), Qt::LeftButton, Qt::NoButton,
                      mods);
  QApplication::sendEvent(header->viewport(), &release);
}

}  // namespace

TEST(MultiColumnSortListView, ClicksSortAndTheHeaderFollows) {
  CMultiColumnSortListView list;
  list.setModel(MakeRows(&list, {{"b", "12", "x"}, {"a", "9", "y"}, {"c", "abc", "x"}, {"a", "9", "x"}}));
  // Read as text, "12" < "9" < "abc", which is the exact reverse of the order expected below;
  // without this setting both click checks would fail.
  list.m_aNumericColumns = {1};
  list.resize(400, 200);
  list.show();
  Settle();
  CSortHeaderCtrl& header = list.SortHeaderCtrl();

  // The first click sorts descending, the next ascending; numbers as numbers.
  ClickHeader(&header, 1);
  EXPECT_EQ(Column(*list.model(), 1), (std::vector<std::string>{"12", "9", "9", "abc"}));
  EXPECT_EQ(header.GetSortImage(1), 0);
  ClickHeader(&header, 1);
  EXPECT_EQ(Column(*list.model(), 1), (std::vector<std::string>{"abc", "9", "9", "12"}));
  EXPECT_EQ(header.GetSortImage(1), 1);
  EXPECT_EQ(list.GetSortColumnCount(), 1);

  // Ctrl adds a key (its first sort descending): within equal numbers by
  // column 2, the first key stays the most significant (stable sorts).
  ClickHeader(&header, 2, Qt::ControlModifier);
  // Were column 2 the leading key, the y row would be on top. Instead it settles just the two rows
  // with 9: descending puts y before x, and the abc and 12 rows stay at the ends.
  EXPECT_EQ(list.GetSortColumnCount(), 2);
  EXPECT_EQ(Column(*list.model(), 1), (std::vector<std::string>{"abc", "9", "9", "12"}));
  EXPECT_EQ(Column(*list.model(), 2), (std::vector<std::string>{"x", "y", "x", "x"}));
  EXPECT_EQ(Column(*list.model(), 0), (std::vector<std::string>{"c", "a", "a", "b"}));
  EXPECT_EQ(header.GetSortImage(1), 1);  // the earlier key keeps its image
  EXPECT_EQ(header.GetSortImage(2), 0);

  // Ctrl on a listed key moves it behind the others without a second entry.
  ClickHeader(&header, 1, Qt::ControlModifier);
  EXPECT_EQ(list.GetSortColumnCount(), 2);
  EXPECT_EQ(list.GetSortColumn(0), 2);
  EXPECT_EQ(list.GetSortColumn(1), 1);
}

TEST(MultiColumnSortListView, OwnerDataKeepsTheRowsAndWidthsGoToTheProfile) {
  // Lives outside the block because the list still writes to it while being destroyed.
  CMemoryProfile profile;
  {
    CMultiColumnSortListView list;
    list.SetProfile(&profile);
    list.m_bOwnerData = 1;
    list.m_strWidthKey = "CTestView";
    list.setModel(MakeRows(&list, {{"b", "2"}, {"a", "1"}}));
    list.header()->resizeSection(0, 120);
    list.header()->resizeSection(1, 80);
    ClickHeader(list.header(), 0);
    EXPECT_EQ(Column(*list.model(), 0), (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(list.SortHeaderCtrl().GetSortImage(0), 0);
    // The sort state is kept even with m_bOwnerData set: the first click gives direction 1 along
    // with image 0.
    EXPECT_EQ(list.GetSortDirection(0), 1);
    // The end of a border drag writes the widths at once.
    emit list.SortHeaderCtrl().TrackEnded(0);
    EXPECT_EQ(profile.GetString("CMultiColumnSortListView-ColumnWidths", "CTestView"), "120,80,");
    // No TrackEnded follows this change, so the 90 found after the block comes from the write at
    // destruction.
    list.header()->resizeSection(1, 90);
  }
  // And the list's end writes them again.
  EXPECT_EQ(profile.GetString("CMultiColumnSortListView-ColumnWidths", "CTestView"), "120,90,");
}

TEST(ReportRows, ShorteningTable) {
  QFont font = QApplication::font();
  const QFontMetrics fm(font);
  const int dots = fm.horizontalAdvance(QStringLiteral("..."));
  const QString text = QStringLiteral("Lexicon");
  const int full = fm.horizontalAdvance(text);
  struct Case {
    QString text;
    int width;
    int margin;
    QString expected;
  };
  // Text is kept when its advance plus the margin is at most the width; in the second row full + 4
  // meets that exactly. The third row shows the floor: one character and the dots remain although
  // they are wider than the one pixel offered. The fourth gives just enough room for "Le", the
  // dots and the margin.
  const Case cases[] = {
      {QString(), 5, 4, QString()},
      {text, full + 4, 4, text},                                                    // fits with the margin
      {QStringLiteral("c"), 1, 4, QStringLiteral("c...")},                          // one character stays
      {text, fm.horizontalAdvance(QStringLiteral("Le")) + dots + 4, 4, QStringLiteral("Le...")},
  };
  for (const Case& c : cases) {
    bool shortened = false;
    EXPECT_EQ(ShortenText(c.text, c.width, c.margin, fm, &shortened), c.expected) << c.text.toStdString();
    EXPECT_EQ(shortened, c.expected != c.text);
  }
  // One pixel short of fitting with the margin: shortened, and it fits.
  const QString cut = ShortenText(text, full + 11, 12, fm);
  EXPECT_TRUE(cut.endsWith(QStringLiteral("...")));
  EXPECT_LE(fm.horizontalAdvance(cut) + 12, full + 11);
}

TEST(ReportRows, BarToTheEdgeGreenColumnAndDotsOnTheLeft) {
  CFancyListView list;
  auto* model = MakeRows(&list, {{"alpha", "1", "a very long text that cannot fit"},
                                 {"beta", "2", "ok"},
                                 {"gamma", "3", "ok"}});
  for (int r = 0; r < 3; ++r) model->item(r, 2)->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
  list.setModel(model);
  list.header()->resizeSection(0, 60);
  list.header()->resizeSection(1, 40);
  list.header()->resizeSection(2, 90);
  list.resize(400, 160);
  list.m_bShowSelectionAlways = true;
  list.m_nHighlightColumn = 1;
  // -1 highlights the column in all rows; a row number narrows it to one cell.
  list.m_nHighlightRow = -1;
  list.show();
  Settle();
  list.selectionModel()->select(model->index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  Settle();
  SaveShot(list, "FancyListView");
  const QImage image = list.viewport()->grab().toImage();
  const QRect row0 = list.visualRect(model->index(0, 0));
  const QRect row1 = list.visualRect(model->index(1, 0));
  const int right = list.viewport()->width() - 2;
  // The selected row's bar reaches the right edge; the others do not.
  EXPECT_EQ(QColor(image.pixel(right, row1.center().y())), list.palette().highlight().color());
  EXPECT_NE(QColor(image.pixel(right, row0.center().y())), list.palette().highlight().color());
  // Column 1 is green in every row, also the selected one.
  const int x1 = list.header()->sectionViewportPosition(1) + 2;
  for (int r = 0; r < 3; ++r) {
    // Sampling two pixels in from the cell's top left corner reads the background rather than a
    // glyph.
    const int y = list.visualRect(model->index(r, 0)).top() + 2;
    EXPECT_EQ(QColor(image.pixel(x1, y)), QColor(0, 0x8C, 0)) << r;
  }
  // Only cell (2, 1) with row 2.
  list.m_nHighlightRow = 2;
  // The member is set directly, so a new picture is needed; `image` still shows the earlier state
  // and is what firstInk reads.
  const QImage cell = list.viewport()->grab().toImage();
  EXPECT_NE(QColor(cell.pixel(x1, row0.top() + 2)), QColor(0, 0x8C, 0));
  EXPECT_EQ(QColor(cell.pixel(x1, list.visualRect(model->index(2, 0)).top() + 2)), QColor(0, 0x8C, 0));
  // A shortened text starts at the left of its right-aligned column; one
  // that fits stays on the right.
  auto firstInk = [&](int y0, int y1) {
    // Scans the 90-pixel column from left to right and returns the offset of the first x with a
    // dark pixel, or -1 for none, which fails the range checks below. The outermost pixel on
    // either side is skipped.
    const int left = list.header()->sectionViewportPosition(2);
    for (int x = left + 1; x < left + 89; ++x)
      for (int y = y0; y <= y1; ++y)
        if (qGray(image.pixel(x, y)) < 100) return x - left;
    return -1;
  };
  const int longInk = firstInk(row0.top() + 1, row0.bottom() - 1);
  const int shortInk = firstInk(list.visualRect(model->index(2, 0)).top() + 1,
                                list.visualRect(model->index(2, 0)).bottom() - 1);
  EXPECT_GE(longInk, 5);
  EXPECT_LE(longInk, 9);
  // Left-aligned, "ok" would start within the same few pixels as the long text; beyond 60 of 90 it
  // has to be on the right.
  EXPECT_GT(shortInk, 60);
}

TEST(ReportRows, FullRowSelectionSwitchesOnce) {
  CListViewEx list;
  list.setModel(MakeRows(&list, {{"a", "b"}}));
  EXPECT_TRUE(list.GetFullRowSelection());
  // The return value tells whether the setting changed: true for the switch, false for the repeat.
  // Updates must be enabled afterwards, or the list would stop repainting.
  EXPECT_TRUE(list.SetFullRowSelection(false));
  EXPECT_FALSE(list.SetFullRowSelection(false));
  EXPECT_TRUE(list.updatesEnabled());
  EXPECT_TRUE(list.SetFullRowSelection(true));
}

TEST(SortHeaderCtrl, FilterBoxesFollowTheSectionsAndWaitForTheTimeout) {
  // Declared before the list so that it outlives the list's timers. The filter delay runs on this
  // clock, so the test moves time on with Advance() instead of waiting.
  CManualTimerClock clock;
  CFancyListView list;
  list.setModel(MakeRows(&list, {{"a", "b", "c"}}));
  CSortHeaderCtrl& header = list.SortHeaderCtrl();
  header.SetFilterBar(true);
  header.SetFilterChangeTimeout(1500);
  list.resize(400, 200);
  list.show();
  Settle();
  ASSERT_NE(header.FilterEdit(2), nullptr);
  EXPECT_GT(header.height(), header.FilterEdit(2)->height());
  header.resizeSection(0, 150);
  EXPECT_EQ(header.FilterEdit(1)->x(), header.sectionViewportPosition(1) + 1);
  header.moveSection(2, 0);  // column 2 shown first
  // FilterEdit() still takes the logical column after the move: column 2 now starts at 0, its box
  // at 1.
  EXPECT_EQ(header.FilterEdit(2)->x(), 1);

  std::vector<int> changes;
  QObject::connect(&list, &CFancyListView::FilterChanged, [&](int c) { changes.push_back(c); });
  QLineEdit* edit = header.FilterEdit(1);
  for (const char ch : std::string("ab")) {
    // Both keys carry the code Key_A; QLineEdit inserts the event's text, so the field receives
    // "ab".
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QString(QChar(ch)));
    QApplication::sendEvent(edit, &key);
    // The second key comes at 1000 and restarts the 1500 wait. Counted from the first key the
    // change would be due at 1500, before the 2000 reached here; counted from the second it is due
    // at 2500, which the steps of 499 and 1 below reach exactly.
    clock.Advance(1000);  // typing goes on: no change yet
  }
  EXPECT_TRUE(changes.empty());
  clock.Advance(499);
  EXPECT_TRUE(changes.empty());
  clock.Advance(1);
  EXPECT_EQ(changes, std::vector<int>{1});
  EXPECT_EQ(header.GetFilterText(1), "ab");
  // Text set by the program reports nothing.
  header.SetFilterText(0, "x");
  clock.Advance(5000);
  EXPECT_EQ(changes.size(), 1u);

  int buttons = -1;
  QObject::connect(&list, &CFancyListView::FilterButtonClicked, [&](int c) { buttons = c; });
  header.FilterButton(0)->click();
  EXPECT_EQ(buttons, 0);
}
