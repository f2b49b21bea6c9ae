// Lexicon windows in the running workbench: the templates make the kinds'
// views, which list themselves and tile their frames.
#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QTest>

#include "lexviews/ui/LexiconView.h"
#include "platform/docview/CommandIds.h"
#include "platform/docview/DocManager.h"
#include "platform/docview/DocTemplate.h"
#include "platform/docview/Document.h"
#include "shell/ui/MdiArrangement.h"
#include "platform/qt/QtCommands.h"
#include "tests/lexviews/LexFixture.h"
#include "tests/shell/ui/RunningWorkbench.h"
#include "tests/support/ScriptedUi.h"

namespace {

// Drives the word- and morph-lexicon windows through a started workbench. Documents are opened
// through the application's templates, and the views are then read back from the application's own
// view lists, which shows that each view entered itself there. Both tests call Start() before they
// touch a template, run SettleEvents() after opening or closing before they check counts, frames
// or focus, and close all documents at the end. The environment registered here belongs to gtest,
// which sets it up before the first test runs.
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new QtTestEnvironment);

class LexiconWindowsTest : public RunningWorkbench {};

}  // namespace

TEST_F(LexiconWindowsTest, TemplatesOpenTheKindsAndTheyTile) {
  ScriptedUi ui;
  ui.SetLenient(true);  // start-up notices
  Start();
  ASSERT_NE(theApp.m_pSynLexTemplate, nullptr);
  ASSERT_NE(theApp.m_pMorphLexTemplate, nullptr);
  // The document is kept because the test later closes this one, the older of two, to see the
  // younger view move up in the list.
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
  // Stacked in one column means the same x, a larger y for the later view and equal heights.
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

// A user clicks into a filter box of a word-lexicon window while another
// window is active, types, and uses the editing keys there.
TEST_F(LexiconWindowsTest, FilterBoxesTakeTypingAndTheEditingKeys) {
  ScriptedUi ui;
  ui.SetLenient(true);
  Start();
  windows_->MainFrame()->show();
  ASSERT_NE(theApp.m_pSynLexTemplate->OpenDocumentFile(""), nullptr);
  SettleEvents();
  auto* view = dynamic_cast<CSynLexView*>(theApp.m_SynLexViews.GetAt(0));
  ASSERT_NE(view, nullptr);
  CLexiconDoc& doc = view->LexiconDoc();
  SetTestClasses(doc);
  // Class 3 is Noun and class 4 is Verb in the fixture's classes, so "run" below, with both, has
  // to match a filter on either.
  AddTestEntry(doc, "walk", {4}, 7);   // Verb
  AddTestEntry(doc, "table", {3}, 4);  // Noun
  AddTestEntry(doc, "run", {3, 4}, 2);
  // The entries went straight into the document, so the view is told to update before its rows are
  // filtered.
  view->OnUpdate(nullptr, 0, nullptr);
  QMdiSubWindow* frame = CMdiArrangementWindows::FrameOf(view);
  ASSERT_NE(frame, nullptr);
  // Another window is the active one.
  ASSERT_NE(theApp.m_pMorphLexTemplate->OpenDocumentFile(""), nullptr);
  SettleEvents();
  if (QMdiSubWindow* other = CMdiArrangementWindows::FrameOf(theApp.m_MorphLexViews.GetAt(0)))
    other->setGeometry(0, 320, 400, 200);
  // The two frames cover y 0 to 300 and 320 to 520, so neither hides the filter box that the click
  // has to reach.
  frame->setGeometry(0, 0, 760, 300);
  // Without this precondition the click would land in an already active window and would not show
  // that the box takes focus from another one.
  ASSERT_NE(frame->mdiArea()->activeSubWindow(), frame);

  QAction* redo = windows_->MainFrame()->Commands().Find(ID_EDIT_REDO);
  ASSERT_NE(redo, nullptr);
  int redone = 0;
  QObject::connect(redo, &QAction::triggered, [&redone] { ++redone; });
  // A disabled action does not fire on its key, so the zero count after Ctrl+A in the box would
  // prove nothing if Redo were off.
  redo->setEnabled(true);

  const int class1 = 3;
  ASSERT_EQ(view->GetColumnTitle(class1), "Class 1");
  QLineEdit* box = view->SortHeaderCtrl().FilterEdit(class1);
  ASSERT_NE(box, nullptr);
  QWidget* top = windows_->MainFrame();
  const QPoint at = box->mapTo(top, box->rect().center());
  ASSERT_EQ(top->childAt(at), box);
  // The click goes to the top-level native window, not to the box, so Qt does its own hit test,
  // activation and focus change as for a real mouse.
  QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, at);
  SettleEvents();
  EXPECT_EQ(QApplication::focusWidget(), box);
  QTest::keyClicks(QApplication::focusWidget(), "Noun");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  EXPECT_EQ(box->text(), QStringLiteral("Noun"));
  // Rows hold entry indices in the order of adding: "walk" (0) is only a verb and drops out,
  // "table" (1) and "run" (2) stay.
  EXPECT_EQ(view->Rows().Rows(), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(QApplication::focusWidget(), box);

  // Ctrl+A selects the box's text; the program's Redo key stays out.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(box->selectedText(), QStringLiteral("Noun"));
  EXPECT_EQ(redone, 0);
  // In the list itself Ctrl+A is Redo.
  view->setFocus();
  redo->setEnabled(true);
  QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(redone, 1);
  theApp.GetDocManager()->CloseAllDocuments(false);
  SettleEvents();
}
