// Lexicon windows in the running workbench: the templates make the kinds'
// views, which list themselves and tile their frames.
#include <gtest/gtest.h>

#include <QMdiSubWindow>

#include "lexviews/ui/LexiconView.h"
#include "platform/docview/DocManager.h"
#include "platform/docview/DocTemplate.h"
#include "platform/docview/Document.h"
#include "shell/ui/MdiArrangement.h"
#include "tests/shell/ui/RunningWorkbench.h"
#include "tests/support/ScriptedUi.h"

namespace {

const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new QtTestEnvironment);

class LexiconWindowsTest : public RunningWorkbench {};

}  // namespace

TEST_F(LexiconWindowsTest, TemplatesOpenTheKindsAndTheyTile) {
  ScriptedUi ui;
  ui.SetLenient(true);  // start-up notices
  Start();
  ASSERT_NE(theApp.m_pSynLexTemplate, nullptr);
  ASSERT_NE(theApp.m_pMorphLexTemplate, nullptr);
  CDocument* first = theApp.m_pSynLexTemplate->OpenDocumentFile("");
  ASSERT_NE(first, nullptr);
  SettleEvents();
  ASSERT_EQ(theApp.m_SynLexViews.m_nCount, 1);
  auto* view = dynamic_cast<CSynLexView*>(theApp.m_SynLexViews.GetAt(0));
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(view->SortHeaderCtrl().HasFilterBar());
  EXPECT_EQ(view->ListModel().columnCount(), 12);

  // A second word view: one column, two rows.
  ASSERT_NE(theApp.m_pSynLexTemplate->OpenDocumentFile(""), nullptr);
  SettleEvents();
  ASSERT_EQ(theApp.m_SynLexViews.m_nCount, 2);
  QMdiSubWindow* a = CMdiArrangementWindows::FrameOf(theApp.m_SynLexViews.GetAt(0));
  QMdiSubWindow* b = CMdiArrangementWindows::FrameOf(theApp.m_SynLexViews.GetAt(1));
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(a->x(), b->x());
  EXPECT_GT(b->y(), a->y());
  EXPECT_EQ(a->height(), b->height());

  ASSERT_NE(theApp.m_pMorphLexTemplate->OpenDocumentFile(""), nullptr);
  SettleEvents();
  ASSERT_EQ(theApp.m_MorphLexViews.m_nCount, 1);
  auto* morph = dynamic_cast<CMorphLexView*>(theApp.m_MorphLexViews.GetAt(0));
  ASSERT_NE(morph, nullptr);
  EXPECT_EQ(morph->m_crBackground, QColor(240, 255, 240));

  // Closing the first word window leaves the second at list position 0.
  first->OnCloseDocument();
  SettleEvents();
  ASSERT_EQ(theApp.m_SynLexViews.m_nCount, 1);
  EXPECT_EQ(dynamic_cast<CListedView*>(theApp.m_SynLexViews.GetAt(0))->m_nViewListIndex, 0);
  theApp.GetDocManager()->CloseAllDocuments(false);
  SettleEvents();
  EXPECT_EQ(theApp.m_MorphLexViews.m_nCount, 0);
}
