// The forest view offscreen: a panel per parse, the double click through the
// forest's own grammar, closing and reopening a tree.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <algorithm>

#include "netviews/ui/ParseForestView.h"
#include "platform/core/Archive.h"
#include "tests/netviews/ui/NetViewsFixture.h"
#include "tests/support/QtTestEnvironment.h"
#include "tests/support/ScriptedUi.h"

namespace {
const auto* const kQtEnvironment = ::testing::AddGlobalTestEnvironment(new QtTestEnvironment);

QColor At(const QImage& image, int x, int y) { return image.pixelColor(x, y); }

// What a double click delivers: press, release, double click, release.
void DoubleClick(QWidget* w, QPoint at) {
  const QPointF global = w->mapToGlobal(QPointF(at));
  const std::pair<QEvent::Type, Qt::MouseButtons> steps[] = {{QEvent::MouseButtonPress, Qt::LeftButton},
                                                              {QEvent::MouseButtonRelease, Qt::NoButton},
                                                              {QEvent::MouseButtonDblClick, Qt::LeftButton},
                                                              {QEvent::MouseButtonRelease, Qt::NoButton}};
  for (const auto& [type, buttons] : steps) {
    QMouseEvent e(type, QPointF(at), global, Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
  }
}
}  // namespace

TEST(ParseForestView, PanelPerParseAndDoubleClickOpensTreesOfItsGrammar) {
  ScriptedUi ui;
  parsetest::WorkDir dir;
  netviewtest::ParseTemplates templates;
  netviewtest::TwoWayGrammar g;
  CParseForestDoc* forest = g.Parse();
  ASSERT_TRUE(forest);
  ASSERT_EQ(forest->GetCompleteCount(), 2);
  EXPECT_EQ(forest->GetGrammarDoc(), &g.doc);
  ASSERT_TRUE(forest->m_ppParseTreeDocs[0]);  // the parse opened tree 0

  auto* view = new CParseForestView;
  forest->AddView(view);
  view->OnInitialUpdate();
  EXPECT_EQ(theApp.m_ParseForestViews.m_nCount, 1);
  EXPECT_EQ(ui.StatusTexts().back(), "Double Click on a ParseTree to open it.");
  view->resize(420, 324);
  view->show();
  Settle();
  const QImage shot = view->viewport()->grab().toImage();
  SaveShot(*view, "ParseForestView");
  if (const char* dir = ::getenv("SX_DIALOG_SHOTS")) shot.save(QString::fromLocal8Bit(dir) + "/ParseForestPanels.png");
  EXPECT_EQ(At(shot, 5, 100), QColor(0, 100, 0));    // client
  EXPECT_EQ(At(shot, 12, 200), QColor(25, 60, 0));   // panel 0: P = 0.75
  EXPECT_EQ(At(shot, 147, 200), QColor(0, 100, 0));  // the gap
  EXPECT_EQ(At(shot, 152, 200), QColor(25, 60, 0));  // panel 1: P = 0.25
  EXPECT_FALSE(view->Markers().empty());

  // Tree 0 is shown already; tree 1 opens.
  ui.ExpectBox("Tree #0 is already shown.");
  EXPECT_FALSE(view->OpenParseTree(view->ParseAt(60)));
  EXPECT_TRUE(view->OpenParseTree(view->ParseAt(160)));
  CParseTreeDoc* tree = forest->m_ppParseTreeDocs[1];
  ASSERT_TRUE(tree);
  EXPECT_EQ(tree->m_pGrammar, &g.doc);
  EXPECT_EQ(tree->m_nTreeNumber, 1);
  EXPECT_EQ(view->ParseAt(5), -1);
  EXPECT_FALSE(view->OpenParseTree(-1));
  EXPECT_FALSE(view->OpenParseTree(2));

  // Closing tree 1 clears its own mark: it can be opened again.
  tree->OnCloseDocument();
  EXPECT_EQ(g.doc.m_pParseTreeShown, (std::vector<uint8_t>{1, 0}));
  EXPECT_EQ(forest->m_ppParseTreeDocs[1], nullptr);
  EXPECT_TRUE(view->OpenParseTree(1));
  EXPECT_TRUE(forest->m_ppParseTreeDocs[1]);

  delete view;
  EXPECT_EQ(theApp.m_ParseForestViews.m_nCount, 0);
  forest->OnCloseDocument();
  Settle();
}

// A forest shown by the sentence road has no tree open: one double click
// on a panel shows that tree once, a second one is refused.
TEST(ParseForestView, OneDoubleClickShowsOneTreeOnce) {
  ScriptedUi ui;
  parsetest::WorkDir dir;
  netviewtest::ParseTemplates templates;
  netviewtest::TwoWayGrammar g;
  ASSERT_TRUE(g.doc.PrepareForParsing());
  auto chart = parsetest::MakeChart(g.doc, {{{"N"}, {"V"}}});
  std::unique_ptr<CWordLattice> lattice;
  ASSERT_TRUE(chart->BuildLattice(static_cast<const CMultiwordLexDat*>(nullptr), lattice));
  theApp.m_bAllowParsingFlashRemarks = false;
  CParseForestDoc* forest = nullptr;
  ASSERT_TRUE(g.doc.ParseSentence(*lattice, &forest, false));
  ASSERT_TRUE(forest);
  EXPECT_EQ(templates.tree.GetDocumentCount(), 0);

  auto* view = new CParseForestView;
  forest->AddView(view);
  view->OnInitialUpdate();
  view->resize(420, 324);
  view->show();
  Settle();
  DoubleClick(view->viewport(), QPoint(160, 150));
  Settle();
  EXPECT_EQ(templates.tree.GetDocumentCount(), 1);
  ASSERT_TRUE(forest->m_ppParseTreeDocs[1]);
  EXPECT_FALSE(forest->m_ppParseTreeDocs[0]);
  EXPECT_TRUE(ui.Boxes().empty());
  ui.ExpectBox("Tree #1 is already shown.");
  DoubleClick(view->viewport(), QPoint(160, 150));
  Settle();
  EXPECT_EQ(templates.tree.GetDocumentCount(), 1);

  delete view;
  forest->OnCloseDocument();
  EXPECT_EQ(templates.tree.GetDocumentCount(), 0);
  Settle();
}

TEST(ParseForestView, ForestReadFromAFileShowsNoParseSurvived) {
  ScriptedUi ui;
  CParseForestDoc forest;
  CArchive file(std::vector<uint8_t>{0xFF, 0xFF, 0x00, 0x01, 15, 0, 'C', 'P', 'a', 'r', 's', 'e', 'F', 'o', 'r', 'e',
                                     's', 't', 'D', 'o', 'c'});
  forest.Serialize(file);
  ASSERT_EQ(forest.GetCompleteCount(), 0);
  auto* view = new CParseForestView;
  forest.AddView(view);
  view->OnInitialUpdate();
  view->show();
  // The green title text is on the dark green client, whole in a wide and in
  // a narrow window: smaller there, but as long against its height, and off
  // the right edge.
  double wideShape = 0;
  for (const int width : {300, 150}) {
    SCOPED_TRACE(width);
    view->resize(width, 200);
    Settle();
    const QImage shot = view->viewport()->grab().toImage();
    int left = shot.width(), right = -1, top = 40, bottom = -1;
    for (int x = 0; x < shot.width(); ++x)
      for (int y = 0; y < 40; ++y)
        if (At(shot, x, y).green() > 150) {
          left = std::min(left, x);
          right = std::max(right, x);
          top = std::min(top, y);
          bottom = std::max(bottom, y);
        }
    ASSERT_GT(right, left);
    ASSERT_GT(bottom, top);
    EXPECT_LT(right, shot.width() - 3);
    const double shape = double(right - left) / (bottom - top);
    if (wideShape == 0) wideShape = shape;
    else EXPECT_NEAR(shape, wideShape, 0.2 * wideShape);
  }
  EXPECT_FALSE(view->OpenParseTree(0));
  delete view;
  Settle();
}
