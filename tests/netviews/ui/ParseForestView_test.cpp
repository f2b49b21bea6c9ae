// The forest view offscreen: a panel per parse, the double click through the
// forest's own grammar, closing and reopening a tree.
#include <gtest/gtest.h>

#include <QImage>

#include "netviews/ui/ParseForestView.h"
#include "platform/core/Archive.h"
#include "tests/netviews/ui/NetViewsFixture.h"
#include "tests/support/QtTestEnvironment.h"
#include "tests/support/ScriptedUi.h"

namespace {
const auto* const kQtEnvironment = ::testing::AddGlobalTestEnvironment(new QtTestEnvironment);

QColor At(const QImage& image, int x, int y) { return image.pixelColor(x, y); }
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
  view->resize(300, 200);
  view->show();
  Settle();
  const QImage shot = view->viewport()->grab().toImage();
  // The green title text is on the dark green client.
  bool text = false;
  for (int x = 10; x < 200 && !text; ++x)
    for (int y = 1; y < 30 && !text; ++y) text = At(shot, x, y).green() > 150;
  EXPECT_TRUE(text);
  EXPECT_FALSE(view->OpenParseTree(0));
  delete view;
  Settle();
}
