// The main road as a linguist walks it, on a real display (xvfb, Mesa),
// through the workbench's own windows, menus and dialogs: a new workspace
// and language, phrases and classes through the add dialog, networks drawn
// by mouse in phrase windows, word-lexicon entries, compile, a sentence of
// an opened text parsed, its forest and tree, Normal Arrangement, save,
// close and reopen.  After each step the frames are checked as the user
// sees them, and a picture of the main window is saved.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QImage>
#include <QMdiSubWindow>
#include <QScreen>
#include <QTest>
#include <algorithm>
#include <climits>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/SentenceAnalysis.h"
#include "grammar/ParseForestDoc.h"
#include "grammar/ParseTreeDoc.h"
#include "grammar/ProcDoc.h"
#include "grammar/SynGramDoc.h"
#include "lexviews/ui/LexiconView.h"
#include "netviews/ui/AtnView.h"
#include "netviews/ui/ParseForestView.h"
#include "netviews/ui/ParseTreeView.h"
#include "shell/LanguageDoc.h"
#include "shell/ui/ToParseView.h"
#include "tests/shell/gl/WorkbenchRoad.h"
#include "tests/support/ScriptedUi.h"

namespace {

const auto* const kQtEnvironment = ::testing::AddGlobalTestEnvironment(new QtTestEnvironment);

using namespace roadtest;

class MainRoad : public WorkbenchRoad {};

// The main window shown at its screen's free area and then, as a size the
// display was asked for earlier comes after it, smaller: the size it is
// shown at is left for the test to give it again, late.
struct LateShownSize : CWorkbenchWindows {
  void ShowMainFrame() override {
    CMainFrame* main = MainFrame();
    const QRect area = main->screen()->availableGeometry();
    main->setGeometry(area);
    main->showNormal();
    const auto at = [main](QSize size) {
      return QTest::qWaitFor([&] { return main->frameGeometry().size() == size; }, 30000);
    };
    EXPECT_TRUE(at(area.size()));
    main->setGeometry(area.x(), area.y(), area.width() * 2 / 3, area.height() * 2 / 3);
    EXPECT_TRUE(at(QSize(area.width() * 2 / 3, area.height() * 2 / 3)));
  }
};

TEST_F(MainRoad, FromANewWorkspaceToAParseAndBackAfterAReopen) {
  if (const char* why = CannotRun()) GTEST_SKIP() << why;
  ScriptedUi ui;
  StartWorkbench();

  ASSERT_NO_FATAL_FAILURE(NewWorkspace());
  CLingWorkSpaceView* tree = WorkspaceTree();
  Step("workspace");
  EXPECT_FALSE(theApp.m_pWorkspaceDoc->IsModified());  // nothing changed yet
  EXPECT_FALSE(FrameOf(tree)->windowTitle().contains(QLatin1Char('*')));

  CLanguageDoc* lang = AddLanguage("Testish", ui);
  ASSERT_NE(lang, nullptr);
  CAtnDoc* grammar = lang->m_pSynGramDoc;
  Step("language");

  // Phrases and classes through the add dialog.
  {
    std::vector<GrammarItem> items;
    if (grammar->GetProcCount() == 0) items.push_back({"S", true});
    items.insert(items.end(), {{"NP", true}, {"Det", false}, {"Noun", false}, {"Verb", false}});
    AddItems(grammar, items, ui);
  }
  (void)ui.Flashes();
  ASSERT_EQ(grammar->GetProcCount(), 2);
  EXPECT_EQ(grammar->GetProcName(0), "S");
  EXPECT_EQ(grammar->GetProcName(1), "NP");
  for (const char* c : {"Det", "Noun", "Verb"}) EXPECT_GE(grammar->FindTerm(c), 0) << c;
  Step("phrases_and_classes");

  // Both networks drawn by mouse in their phrase windows: S between the
  // stations its "Begin" and "End" transitions leave open (2 and 3), NP
  // from its entry to its exit.
  DrawNetwork(grammar, "S", 2, "NP", "Verb", 3);
  Step("network_S");
  DrawNetwork(grammar, "NP", 0, "Det", "Noun", 1);
  (void)ui.Flashes();
  Step("network_NP");

  // Three word-lexicon entries.
  AddEntries(lang->m_pSynLexDoc, {{"the", "Det"}, {"dog", "Noun"}, {"barks", "Verb"}});
  (void)ui.Flashes();
  Step("lexicon");

  // Compile from the grammar list's menu.
  Compile(grammar, ui);
  Step("compiled");

  // File > Open of a text; a double click on its sentence, "Parse Sentence".
  CToParseView* text = OpenText("road.txt", "the dog barks.\n");
  ASSERT_NE(text, nullptr);
  Step("text");
  // The text's band ends where the lexicons begin.
  for (QMdiSubWindow* frame : Client()->subWindowList()) {
    if (!frame->findChild<CLexiconView*>()) continue;
    EXPECT_GE(frame->geometry().left(), FrameOf(text)->geometry().right()) << frame->windowTitle().toStdString();
  }
  const auto parseSentence = [&](QPoint sentence) {
    QTest::mouseDClick(text->viewport(), Qt::LeftButton, {}, sentence);
    MenuChooser chooser("Parse Sentence");
    QTest::mouseClick(text->viewport(), Qt::RightButton, {}, sentence);
    Pump(800);
    EXPECT_EQ(chooser.menus, 1);
    (void)ui.Flashes();
    const CSentenceAnalysis* record = lang->GetSentenceAnalysis();
    return record ? dynamic_cast<CParseForestDoc*>(record->GetLastForestDoc()) : nullptr;
  };
  // The parse-tree windows the user sees.
  const auto treeFrames = [&] {
    int n = 0;
    for (QMdiSubWindow* frame : Client()->subWindowList()) n += frame->isVisible() && frame->findChild<CParseTreeView*>();
    return n;
  };
  // A tree window stands at the top of the band below the texts, where the
  // grammar windows begin (one alone fills its region).
  const auto expectAtTheBandsTop = [&](CView* treeView) {
    int top = INT_MAX;
    for (QMdiSubWindow* frame : Client()->subWindowList())
      if (frame->isVisible() && frame->findChild<CAtnView*>()) top = std::min(top, frame->geometry().top());
    EXPECT_EQ(FrameOf(treeView)->geometry().top(), top);
  };
  auto* forestDoc = parseSentence(QPoint(40, 8));
  ASSERT_NE(forestDoc, nullptr);
  EXPECT_GE(forestDoc->GetCompleteCount(), 1) << "the sentence has no parse";
  auto* forest = dynamic_cast<CParseForestView*>(forestDoc->GetFirstView());
  ASSERT_NE(forest, nullptr);
  Step("parsed");
  // The forest shows its parse: a panel under the pointer, drawn.
  {
    EXPECT_GE(forest->viewport()->height(), 60);
    EXPECT_EQ(forest->ParseAt(kForestMargin + kForestPanelWidth / 2), 0);
    const QImage picture = forest->viewport()->grab().toImage();
    const QRgb back = picture.pixel(picture.width() - 2, picture.height() - 2);
    int ink = 0;
    for (int y = 0; y < picture.height(); ++y)
      for (int x = 0; x < picture.width(); ++x) ink += picture.pixel(x, y) != back;
    EXPECT_GT(ink, 200) << "the forest shows nothing";
  }
  // "Auto Show Sentence Parse" (ticked by default): the parse has opened its
  // first tree in a window of its own, in the whole of the trees' region,
  // and the text has the keyboard back.
  ASSERT_EQ(treeFrames(), 1);
  ASSERT_FALSE(forestDoc->m_ppParseTreeDocs.empty());
  CParseTreeDoc* treeDoc = forestDoc->m_ppParseTreeDocs[0];
  ASSERT_NE(treeDoc, nullptr);
  ASSERT_FALSE(treeDoc->GetViews().empty());
  auto* treeView = dynamic_cast<CParseTreeView*>(treeDoc->GetViews().front());
  ASSERT_NE(treeView, nullptr);
  EXPECT_EQ(Main()->focusWidget(), text);
  Pump(300);
  {
    CD3DFsm* scene = treeDoc->GetScene();
    ASSERT_NE(scene, nullptr);
    ASSERT_GT(scene->GetNodeCount(), 0);
    EXPECT_EQ(scene->GetNode(0)->m_strLabel, "S");
    for (int32_t n = 0; n < scene->GetNodeCount(); ++n) {
      const QPoint at = glviewtest::Drawn(*scene, n);
      EXPECT_TRUE(treeView->GLFace()->rect().contains(at))
          << scene->GetNode(n)->m_strLabel << " at " << at.x() << "," << at.y();
    }
  }
  Step("tree");

  expectAtTheBandsTop(treeView);

  // Window > Normal Arrangement.
  Menu(ID_WINDOW_NORMAL_ARRANGEMENT);
  Step("normal_arrangement");
  expectAtTheBandsTop(treeView);

  // Unticked in Tools > Options, a parse shows only its forest; a double
  // click on the parse there opens the tree.
  WithModal(ID_TOOLS_OPTIONS, [](QWidget* dialog) {
    auto* box = dialog->findChild<QCheckBox*>(QStringLiteral("1057"));
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(box->isChecked());
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
    ASSERT_FALSE(box->isChecked());
    Click(dialog, "1");
  });
  ASSERT_FALSE(theApp.m_bAutoShowSentenceParse);
  forestDoc = parseSentence(QPoint(40, 8));
  ASSERT_NE(forestDoc, nullptr);
  ASSERT_GE(forestDoc->GetCompleteCount(), 1);
  EXPECT_EQ(treeFrames(), 0);
  forest = dynamic_cast<CParseForestView*>(forestDoc->GetFirstView());
  ASSERT_NE(forest, nullptr);
  QTest::mouseDClick(forest->viewport(), Qt::LeftButton, {}, QPoint(kForestMargin + kForestPanelWidth / 2, 20));
  Pump(500);
  EXPECT_EQ(treeFrames(), 1);
  ASSERT_FALSE(forestDoc->m_ppParseTreeDocs.empty());
  ASSERT_NE(forestDoc->m_ppParseTreeDocs[0], nullptr);
  ASSERT_FALSE(forestDoc->m_ppParseTreeDocs[0]->GetViews().empty());
  expectAtTheBandsTop(forestDoc->m_ppParseTreeDocs[0]->GetViews().front());
  Step("tree_from_the_forest");
  theApp.m_bAutoShowSentenceParse = true;

  // Save: the language from its item, the workspace from the root.
  SaveAll(ui);
  ASSERT_TRUE(std::filesystem::exists(dir_ / "Testish.lng"));

  // Close the workspace's frame (nothing is left to ask about) and reopen
  // it through File > Open.
  ASSERT_NO_FATAL_FAILURE(Reopen(ui));
  lang = theApp.m_pWorkspaceDoc->m_pLanguageDocs[0];
  grammar = lang->m_pSynGramDoc;
  ASSERT_NE(grammar, nullptr);
  ASSERT_EQ(grammar->GetProcCount(), 2);
  EXPECT_EQ(lang->m_pSynLexDoc->GetEntryCount(), 3);
  // S: "Begin", "End" and the two drawn; NP: the two drawn.
  for (int32_t p = 0; p < 2; ++p) {
    CProcDoc* proc = grammar->GetProcDoc(p);
    ASSERT_NE(proc, nullptr);
    EXPECT_EQ(proc->GetScene()->GetTransitionCount(), p == 0 ? 4 : 2) << grammar->GetProcName(p);
  }
  Step("reopened");
  EXPECT_EQ(ModifiedDocuments(), std::vector<std::string>{});
  for (QMdiSubWindow* frame : Client()->subWindowList())
    EXPECT_FALSE(frame->windowTitle().contains(QLatin1Char('*'))) << frame->windowTitle().toStdString();
  (void)ui.Flashes();

  // Started again, the workspace and its language reopen at start-up, before
  // the main window has its shown size, which comes back only after them
  // (as on a slow machine): their windows get the places an open by hand
  // gives them.
  Stop();
  ReopenAtStart(dir_ / "sintarix.lws", "Testish");
  Start(std::make_unique<LateShownSize>());
  ASSERT_NE(theApp.m_pWorkspaceDoc, nullptr);
  ASSERT_TRUE(theApp.m_pWorkspaceDoc->IsLoaded(0));
  const QRect area = Main()->screen()->availableGeometry();
  ASSERT_LT(Client()->viewport()->width(), area.width() - 180) << "the start-up had its shown size already";
  Main()->setGeometry(area);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return Main()->frameGeometry().size() == area.size() && Client()->viewport()->width() == area.width(); },
      30000));
  SettleEvents();
  Step("started_again");
  const FramePlaces atStart = Frames();
  EXPECT_GE(atStart.size(), 6u);
  FrameOf(theApp.m_pWorkspaceView)->close();
  Pump(500);
  ASSERT_EQ(theApp.m_pWorkspaceDoc, nullptr);
  ASSERT_NE(theApp.m_pWorkspaceTemplate->OpenDocumentFile((dir_ / "sintarix.lws").string()), nullptr);
  Pump(300);
  tree = WorkspaceTree();
  ASSERT_NE(tree, nullptr);
  ExpandLanguage(tree);
  Step("opened_by_hand");
  EXPECT_EQ(Frames(), atStart);
  (void)ui.Flashes();
}

}  // namespace
