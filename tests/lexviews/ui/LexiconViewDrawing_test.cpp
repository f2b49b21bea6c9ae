// What reaches the screen of a lexicon view: every character of an entry
// drawn inside its row (underscores, descenders, accented capitals) at the
// default font and a larger one, and the row a search finds shown
// selected and current.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "lexviews/ui/LexEntryDlgs.h"
#include "lexviews/ui/LexiconView.h"
#include "lexviews/ui/LexiconViewCommands.h"
#include "platform/docview/ProfileStore.h"
#include "platform/qt/QtText.h"
#include "platform/qt/QtVirtualList.h"
#include "tests/lexviews/LexFixture.h"
#include "tests/support/DialogScript.h"
#include "tests/support/QtTestEnvironment.h"
#include "tests/support/ScriptedUi.h"

namespace {

const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new QtTestEnvironment);

// Dark text on the list's light green.
bool IsInk(QRgb pixel) { return qGray(pixel) < 128; }

// Per pixel column of `area` in `image`, the number of ink pixels.
std::vector<int> InkColumns(const QImage& image, const QRect& area) {
  std::vector<int> counts(static_cast<size_t>(area.width()), 0);
  for (int x = area.left(); x <= area.right(); ++x)
    for (int y = area.top(); y <= area.bottom(); ++y)
      if (image.valid(x, y) && IsInk(image.pixel(x, y))) ++counts[static_cast<size_t>(x - area.left())];
  return counts;
}

// `text` drawn black on `background` in `font` with room all around.
QImage FreeText(const QString& text, const QFont& font, const QColor& background) {
  const QFontMetrics metrics(font);
  QImage image(metrics.horizontalAdvance(text) + 20, 3 * metrics.height(), QImage::Format_RGB32);
  image.fill(background);
  QPainter painter(&image);
  painter.setFont(font);
  painter.setPen(Qt::black);
  painter.drawText(QPoint(10, metrics.height() + metrics.ascent()), text);
  return image;
}

// With SX_DIALOG_SHOTS=<folder>, the picture as grabbed, saved as <name>.png.
void SaveGrab(const QImage& image, const char* name) {
  if (const char* dir = ::getenv("SX_DIALOG_SHOTS"))
    image.save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png"));
}

// The ink columns with their first ink column at index 0.
std::vector<int> FromFirstInk(std::vector<int> counts) {
  const auto first = std::find_if(counts.begin(), counts.end(), [](int n) { return n > 0; });
  counts.erase(counts.begin(), first);
  while (!counts.empty() && counts.back() == 0) counts.pop_back();
  return counts;
}

class LexiconViewDrawingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetTestClasses(doc_);
    for (const char* text : kEntries) AddTestEntry(doc_, text, {3}, 1);
  }
  void TearDown() override {
    view_.reset();
    Settle();
  }
  // A view (in place of the one before; the document stays open).
  void MakeView(const QFont* font) {
    auto view = std::make_unique<CSynLexView>(doc_);
    doc_.AddView(view.get());
    view_ = std::move(view);
    Settle();
    view_->SetProfile(&profile_);
    if (font) view_->setFont(*font);
    view_->resize(760, 400);
    InstallLexiconEditCommands(*view_);
    view_->OnInitialUpdate();
    view_->show();
    Settle();
  }

  static constexpr const char* kEntries[] = {"12-tone_system", "15_august_1945", "gy,_\xC3\x89\xC3\x85j", "Qp_yg"};

  ScriptedUi ui_;
  CMemoryProfile profile_;
  CSynLexDoc doc_;
  std::unique_ptr<CSynLexView> view_;
};

}  // namespace

// Each unselected row shows every pixel column of its entry's ink, and
// each column as tall as the text drawn with room: nothing below the
// baseline (the "_", "g", "y", "j", ",") nor above it (the accents) is cut
// by the row's bounds or covered by the row below or the grid line.
TEST_F(LexiconViewDrawingTest, EveryCharacterOfAnUnselectedRowIsDrawnInIt) {
  const QFont larger(QApplication::font().family(), QApplication::font().pointSize() * 2);
  for (const QFont* font : {static_cast<const QFont*>(nullptr), &larger}) {
    MakeView(font);
    view_->SortHeaderCtrl().resizeSection(0, 400);  // whole texts, no "..."
    view_->clearSelection();
    Settle();
    const QImage shot = view_->viewport()->grab().toImage();
    SaveGrab(shot, font ? "LexiconRowsLarger" : "LexiconRows");
    const QFont shown = view_->font();
    ASSERT_EQ(view_->ListModel().rowCount(), 4) << shown.pointSize() << "pt";
    for (int row = 0; row < view_->GetRowCount(); ++row) {
      const std::string& text = doc_.GetEntry(view_->GetRowEntry(row)).m_strText;
      const QRect rowRect = view_->visualRect(view_->ListModel().index(row, 0));
      ASSERT_TRUE(view_->viewport()->rect().contains(rowRect)) << text;
      // The entry column, within the row.
      QRect cell(view_->SortHeaderCtrl().sectionViewportPosition(0), rowRect.top(),
                 view_->SortHeaderCtrl().sectionSize(0), rowRect.height());
      const std::vector<int> drawn = FromFirstInk(InkColumns(shot, cell));
      const QImage free = FreeText(TextFromBytes(text), shown, view_->m_crTextBk);
      const std::vector<int> expected = FromFirstInk(InkColumns(free, free.rect()));
      ASSERT_EQ(drawn.size(), expected.size()) << text << " at " << shown.pointSize() << "pt";
      int missing = 0;
      for (size_t x = 0; x < expected.size(); ++x)
        if (drawn[x] < expected[x]) ++missing;
      EXPECT_EQ(missing, 0) << text << " at " << shown.pointSize() << "pt, row height " << rowRect.height();
    }
  }
}

// Search Entry through its dialog: the row found is the current and the
// only selected row, scrolled into view and drawn selected, as a click on
// it would leave it.
TEST_F(LexiconViewDrawingTest, TheRowASearchFindsIsShownSelectedAndCurrent) {
  for (int i = 0; i < 60; ++i) AddTestEntry(doc_, "w" + std::to_string(100 + i), {3}, 1);
  MakeView(nullptr);
  view_->SelectRow(1);
  ASSERT_TRUE(AskFocus(*view_) || QTest::qWaitFor([&] { return AskFocus(*view_); }));
  OnNextDialog<CSearchEntryDlg>([](CSearchEntryDlg& dlg) {
    dlg.findChild<QLineEdit*>(QStringLiteral("1268"))->setText(QStringLiteral("w150"));
    dlg.findChild<QAbstractButton*>(QStringLiteral("1269"))->setChecked(true);
    Click(dlg, 1);
  });
  view_->RunLexiconCommand(ID_LEX_SEARCH_ENTRY);
  Settle();
  const int found = 4 + 50;
  ASSERT_EQ(doc_.GetEntry(view_->GetRowEntry(found)).m_strText, "w150");
  EXPECT_EQ(view_->SelectedRows(), (std::vector<int>{found}));
  EXPECT_EQ(view_->currentIndex().row(), found);
  EXPECT_EQ(view_->m_nCurrentEntry, view_->GetRowEntry(found));
  const QRect rowRect = view_->visualRect(view_->ListModel().index(found, 0));
  ASSERT_TRUE(view_->viewport()->rect().contains(rowRect));
  const QImage shot = view_->viewport()->grab().toImage();
  SaveGrab(shot, "LexiconSearchFound");
  const QColor bar = view_->palette().color(QPalette::Highlight);
  // Beside the text, in the middle of the row: the selection's colour.
  const QPoint inBar(view_->SortHeaderCtrl().sectionViewportPosition(0) + view_->SortHeaderCtrl().sectionSize(0) - 4,
                     rowRect.center().y());
  EXPECT_EQ(QColor(shot.pixel(inBar)), bar);
}
