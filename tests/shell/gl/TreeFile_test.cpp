// A parse tree kept in a file, on a real display (xvfb, Mesa): File > Save
// As from the tree window proposes a ".ptr" file, one click on the close
// box closes the window, and File > Open of the file shows the tree again
// in the same run; the program's keys work from every kind of window.  It
// gives the main window the keyboard focus, so it runs alone (a window of
// another test would take it).
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPointer>
#include <QStyle>
#include <QStyleOptionTitleBar>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/SentenceAnalysis.h"
#include "grammar/MorphGramDoc.h"
#include "grammar/ParseForestDoc.h"
#include "grammar/ParseTreeDoc.h"
#include "grammar/SynGramDoc.h"
#include "lexicon/LexiconDoc.h"
#include "netviews/ui/ParseForestView.h"
#include "netviews/ui/ParseTreeView.h"
#include "netviews/ui/ProcView.h"
#include "grammar/ProcDoc.h"
#include "platform/docview/CommandIds.h"
#include "platform/qt/QtCommands.h"
#include "render3d/D3DFsm.h"
#include "shell/LanguageDoc.h"
#include "shell/LingWorkSpaceDoc.h"
#include "shell/ToParseDocument.h"
#include "shell/ui/LingWorkSpaceView.h"
#include "shell/ui/ToParseView.h"
#include "tests/grammar/ProcedureFixture.h"
#include "tests/netviews/gl/GLViewFixture.h"
#include "tests/shell/gl/WorkbenchRoad.h"
#include "tests/shell/gl/TreeWindows.h"
#include "tests/shell/ui/RunningWorkbench.h"
#include "tests/support/GrammarFixture.h"
#include "tests/support/ScriptedUi.h"

namespace {

const auto* const kQtEnvironment = ::testing::AddGlobalTestEnvironment(new QtTestEnvironment);

using treewindows::Windows;

class TreeFile : public RunningWorkbench {
 protected:
  TreeFile() : RunningWorkbench("sx_shell_gl_") { ui_.SetLenient(true); }
  void SetUp() override {
    RunningWorkbench::SetUp();
    glviewtest::UseBuildMedia();
    std::ofstream(dir_ / "Gamma.txt") << "the dog saw a cat.\nthe cat saw a dog in the park.\n";
    CLanguageDoc lang;
    ASSERT_NO_FATAL_FAILURE(BuildLanguage(lang));
    lang.m_strCorpusPath = "Gamma.txt";
    ASSERT_TRUE(lang.OnSaveDocument("Gamma.lng"));
    lang.OnCloseDocument();
    CLingWorkSpaceDoc file;
    file.AddLanguage("Gamma");
    ASSERT_TRUE(file.OnSaveDocument("trees.lws"));
  }
  void TearDown() override {
    Stop();
    SetMediaDataDir("");
    RunningWorkbench::TearDown();
  }
  static void BuildLanguage(CLanguageDoc& lang) {
    treewindows::FillLanguage(lang,
                              *sxtest::GrammarBuilder()
                                   .Classes({"Det", "Noun", "Verb", "Prep"})
                                   .Phrase("S").Path({"Begin", "NP", "VP", "End"})
                                   .Phrase("NP").Path({"Det", "Noun"}).Path({"NP", "PP"})
                                   .Phrase("VP").Path({"Verb", "NP"})
                                   .Phrase("PP").Path({"Prep", "NP"})
                                   .Build(),
                              {{"the", "Det"}, {"a", "Det"}, {"dog", "Noun"}, {"cat", "Noun"}, {"park", "Noun"},
                               {"saw", "Verb"}, {"in", "Prep"}});
  }

  void StartWithLanguage() {
    ::setenv("SX_NO_LOGO", "1", 1);
    ASSERT_NO_FATAL_FAILURE(RunningWorkbench::Start(std::make_unique<Windows>()));
    theApp.m_appModes.SetDefaults();
    Main()->setGeometry(QRect(0, 0, 1280, 1024));
    Main()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Main()));
    Pump(200);
    ASSERT_NE(theApp.m_pWorkspaceTemplate->OpenDocumentFile("trees.lws"), nullptr);
    Pump(200);
    auto* tree = dynamic_cast<CLingWorkSpaceView*>(theApp.m_pWorkspaceView);
    ASSERT_NE(tree, nullptr);
    tree->m_hLanguageItems[0]->setExpanded(true);
    Pump(300);
    ASSERT_TRUE(theApp.m_pWorkspaceDoc->IsLoaded(0));
  }
  CMainFrame* Main() const { return windows_->MainFrame(); }
  static CLanguageDoc* Language() { return theApp.m_pWorkspaceDoc->m_pLanguageDocs[0]; }
  CToParseView* TextView() const {
    CLanguageDoc* lang = Language();
    return lang->m_pCorpusTextDoc ? dynamic_cast<CToParseView*>(lang->m_pCorpusTextDoc->GetFirstView()) : nullptr;
  }
  // "Parse Sentence" on sentence `index` from the text window's menu.
  static CParseForestDoc* Parse(int index) { return treewindows::ParseShownSentence(Language(), index); }
  // Every tree window now open.
  std::vector<CParseTreeView*> TreeViews() const {
    std::vector<CParseTreeView*> out;
    for (QMdiSubWindow* frame : Client()->subWindowList())
      if (frame->isVisible())
        if (auto* view = frame->findChild<CParseTreeView*>()) out.push_back(view);
    return out;
  }
  // A left click where the window shows its background: it becomes the
  // current window with the keyboard focus.
  void MakeCurrent(QWidget* face) {
    // Without a window manager a closed dialog gives the main window no
    // activation back: it is given here, as a desktop gives it.
    Main()->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(Main()));
    QTest::mouseClick(face, Qt::LeftButton, {}, QPoint(6, face->height() - 6));
    Pump(200);
  }
  // One click on the close box of the frame's title bar, the pointer
  // resting there (as after a dialog that closed over it).
  static void ClickCloseBox(QMdiSubWindow* frame) {
    QStyleOptionTitleBar option;
    option.initFrom(frame);
    option.subControls = QStyle::SC_All;
    option.titleBarFlags = frame->windowFlags();
    option.titleBarState = frame->windowState();
    option.text = frame->windowTitle();
    const int height = frame->style()->pixelMetric(QStyle::PM_TitleBarHeight, &option, frame);
    option.rect = QRect(0, 0, frame->width(), height);
    const QRect box = frame->style()->subControlRect(QStyle::CC_TitleBar, &option, QStyle::SC_TitleBarCloseButton, frame);
    ASSERT_TRUE(box.isValid());
    QTest::mouseClick(frame, Qt::LeftButton, {}, box.center());
    Pump(400);
  }
  // File > Open of `path` through the menu's dialog.
  void OpenThroughMenu(const std::filesystem::path& path) {
    roadtest::Dialogs dialogs;
    dialogs.Then([path](QWidget* d) { roadtest::TypePath(d, path.string()); });
    QAction* open = Main()->Commands().Find(ID_FILE_OPEN);
    ASSERT_NE(open, nullptr);
    open->trigger();
    Pump(800);
    EXPECT_TRUE(dialogs.Done());
  }

  ScriptedUi ui_;
};

}  // namespace

// Save As proposes the tree's own kind of file; one click closes the window;
// opening the file shows the tree again, each time the user opens it, with
// the shape that was saved.
TEST_F(TreeFile, ASavedTreeOpensAgainInTheSameRun) {
  if (QGuiApplication::platformName() != QStringLiteral("xcb")) GTEST_SKIP() << "needs an X display";
  ASSERT_NO_FATAL_FAILURE(StartWithLanguage());
  CParseForestDoc* forest = Parse(0);
  ASSERT_NE(forest, nullptr);
  std::vector<CParseTreeView*> trees = TreeViews();
  ASSERT_EQ(trees.size(), 1u);
  const int32_t nodes = trees.front()->GetScene()->GetNodeCount();
  EXPECT_EQ(nodes, 9);
  MakeCurrent(trees.front()->GLFace());

  QString proposed, filter;
  roadtest::Dialogs dialogs;
  dialogs.Then([&](QWidget* d) {
    auto* name = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    auto* types = d->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    if (name) proposed = name->text();
    if (types) filter = types->currentText();
    roadtest::TypePath(d, (dir_ / "tree1").string());
  });
  Main()->Commands().Find(ID_FILE_SAVE_AS)->trigger();
  Pump(800);
  ASSERT_TRUE(dialogs.Done());
  EXPECT_EQ(proposed.toStdString(), "SyntParseTree_Gamma-0.ptr");
  EXPECT_EQ(filter.toStdString(), "PTRs (*.ptr)");
  ASSERT_TRUE(std::filesystem::exists(dir_ / "tree1.ptr"));
  {
    CParseTreeDoc written;
    ASSERT_TRUE(written.OnOpenDocument((dir_ / "tree1.ptr").string()));
    ASSERT_NE(written.m_pTree, nullptr);
    EXPECT_EQ(written.m_pTree->m_children.size(), 2u);
  }

  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    trees = TreeViews();
    ASSERT_EQ(trees.size(), 1u);
    QPointer<QMdiSubWindow> frame = FrameOf(trees.front());
    ASSERT_NE(frame, nullptr);
    ASSERT_NO_FATAL_FAILURE(ClickCloseBox(frame));
    EXPECT_TRUE(!frame || !frame->isVisible()) << "one click leaves the tree window open";
    EXPECT_TRUE(TreeViews().empty());

    ui_.Clear();
    OpenThroughMenu(dir_ / "tree1.ptr");
    trees = TreeViews();
    ASSERT_EQ(trees.size(), 1u) << "opening tree1.ptr shows no tree; told: "
                                << (ui_.Boxes().empty() ? std::string("nothing") : ui_.Boxes().back());
    EXPECT_EQ(trees.front()->GetScene()->GetNodeCount(), nodes);
    if (const char* shots = ::getenv("SX_DIALOG_SHOTS"))
      Main()->grab().save(QString::fromLocal8Bit(shots) + QStringLiteral("/TreeFileReopened.png"));
    EXPECT_NE(FrameOf(trees.front())->windowTitle().toStdString().find("tree1.ptr"), std::string::npos)
        << FrameOf(trees.front())->windowTitle().toStdString();
  }
  // The forest still opens its own tree beside the file's.
  auto* forestView = dynamic_cast<CParseForestView*>(forest->GetFirstView());
  ASSERT_NE(forestView, nullptr);
  EXPECT_TRUE(forestView->OpenParseTree(0));
  Pump(400);
  EXPECT_EQ(TreeViews().size(), 2u);
}

// Ctrl+O and Ctrl+N, pressed where the keyboard focus is after a click into
// a tree, a forest, a phrase, a lexicon and a text window, open their
// dialogs; cancelled, nothing changes.
TEST_F(TreeFile, TheProgramsKeysWorkFromEveryKindOfWindow) {
  if (QGuiApplication::platformName() != QStringLiteral("xcb")) GTEST_SKIP() << "needs an X display";
  ASSERT_NO_FATAL_FAILURE(StartWithLanguage());
  CParseForestDoc* forest = Parse(0);
  ASSERT_NE(forest, nullptr);
  ASSERT_EQ(TreeViews().size(), 1u);
  CSynGramDoc* grammar = Language()->m_pSynGramDoc;
  ASSERT_TRUE(grammar->OpenPhraseWindow(grammar->FindProc("NP")));
  Pump(500);
  auto* phrase = dynamic_cast<CProcView*>(grammar->GetProcDoc(grammar->FindProc("NP"))->GetFirstView());
  ASSERT_NE(phrase, nullptr);
  auto* lexicon = dynamic_cast<QWidget*>(Language()->m_pSynLexDoc->GetFirstView());
  ASSERT_NE(lexicon, nullptr);
  auto* forestView = dynamic_cast<CParseForestView*>(forest->GetFirstView());
  ASSERT_NE(forestView, nullptr);

  struct Kind {
    const char* name;
    QWidget* click;
  } kinds[] = {
      {"tree", TreeViews().front()->GLFace()}, {"forest", forestView->viewport()}, {"phrase", phrase->GLFace()},
      {"lexicon", lexicon}, {"text", TextView()->viewport()},
  };
  struct Key {
    Qt::Key key;
    const char* dialog;  // a word of the dialog's title
  } keys[] = {{Qt::Key_O, "Open"}, {Qt::Key_N, "New"}};
  for (const Kind& kind : kinds) {
    for (const Key& key : keys) {
      SCOPED_TRACE(std::string(kind.name) + " " + key.dialog);
      MakeCurrent(kind.click);
      QWidget* focus = QApplication::focusWidget();
      ASSERT_NE(focus, nullptr);
      ASSERT_NE(Client()->activeSubWindow(), nullptr);
      EXPECT_TRUE(Client()->activeSubWindow()->isAncestorOf(focus)) << focus->metaObject()->className();
      QString title;
      roadtest::Dialogs dialogs;
      dialogs.Then([&title](QWidget* d) {
        title = d->windowTitle();
        if (auto* dialog = qobject_cast<QDialog*>(d)) dialog->reject();
      });
      const size_t documents = CDocManager::Current()->GetOpenDocumentCount();
      QTest::keyClick(focus, key.key, Qt::ControlModifier);
      Pump(600);
      EXPECT_TRUE(dialogs.Done()) << "no dialog";
      EXPECT_NE(title.toStdString().find(key.dialog), std::string::npos) << title.toStdString();
      EXPECT_EQ(CDocManager::Current()->GetOpenDocumentCount(), documents);
    }
  }
}
