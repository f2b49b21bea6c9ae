// A workspace of two languages ("Alpha", "Beta"), each with its test text,
// in the running workbench: their windows, the parse windows of a sentence
// and the arrangement after Normal Arrangement and after a start-up reopen;
// the modified marks of the toolbar label and the titles after the saves
// and after a reopen; each text window showing its own sentence.
#include <gtest/gtest.h>

#include <QAction>
#include <QHeaderView>
#include <QImage>
#include <QScrollBar>
#include <QTableWidget>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTest>
#include <QTreeWidgetItem>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

#include "grammar/MorphGramDoc.h"
#include "grammar/ParseForestDoc.h"
#include "grammar/ParseTreeDoc.h"
#include "grammar/SynGramDoc.h"
#include "lexviews/ui/LexiconView.h"
#include "netviews/ui/AtnView.h"
#include "netviews/ui/ParseForestView.h"
#include "platform/core/FileIO.h"
#include "platform/core/FileLock.h"
#include "platform/docview/CommandIds.h"
#include "platform/docview/DocManager.h"
#include "platform/docview/DocTemplate.h"
#include "platform/docview/FileDialog.h"
#include "platform/qt/QtCommands.h"
#include "shell/ToParseDocument.h"
#include "shell/LanguageDoc.h"
#include "shell/LingWorkSpaceDoc.h"
#include "shell/ui/LingWorkSpaceView.h"
#include "shell/ui/ToParseView.h"
#include "tests/netviews/gl/GLViewFixture.h"
#include "tests/shell/SentenceFixture.h"
#include "tests/shell/ui/RunningWorkbench.h"
#include "tests/support/ScriptedUi.h"

namespace {

// The offscreen screen as large as the user's, 1280 x 1024, so that the
// main window is shown (maximised) at that size.
const bool kUserScreen = [] {
  const char* platform = ::getenv("QT_QPA_PLATFORM");
  if (platform ? std::string(platform) != "offscreen" : ::getenv("DISPLAY") != nullptr) return false;
  const std::filesystem::path config = std::filesystem::temp_directory_path() / "sx_offscreen_1280x1024.json";
  // Test processes run side by side: each writes its own copy and renames it
  // into place, so none reads the file while another is writing it.
  const std::filesystem::path part = config.string() + "." + std::to_string(::getpid());
  std::ofstream(part) << R"({"screens": [{"name": "user", "x": 0, "y": 0, "width": 1280, "height": 1024}]})";
  std::filesystem::rename(part, config);
  ::setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config.string()).c_str(), 1);
  return true;
}();
const auto* const kQtEnvironment = ::testing::AddGlobalTestEnvironment(new QtTestEnvironment);

const char* const kLanguages[] = {"Alpha", "Beta"};

bool Contains(const std::vector<std::string>& texts, const std::string& text) {
  for (const std::string& t : texts)
    if (t == text) return true;
  return false;
}

class TwoLanguages : public RunningWorkbench {
 protected:
  void SetUp() override {
    RunningWorkbench::SetUp();
    ::setenv("SX_NO_LOGO", "1", 1);
    // Each language with its grammars, lexicons and a test text.
    for (const char* name : kLanguages) {
      std::ofstream(dir_ / (std::string(name) + ".txt")) << "the dog barks.\n";
      CLanguageDoc lang;
      sentencetest::BuildLanguage(lang);
      lang.m_strCorpusPath = std::string(name) + ".txt";
      ASSERT_TRUE(lang.OnSaveDocument(std::string(name) + ".lng"));
    }
    CLingWorkSpaceDoc file;
    for (const char* name : kLanguages) file.AddLanguage(name);
    ASSERT_TRUE(file.OnSaveDocument("two.lws"));
  }
  void TearDown() override {
    theApp.ExitInstance();
    SettleEvents();
    RunningWorkbench::TearDown();
  }
  // The next start reopens the workspace and its first language.
  void ReopenAtStart() { RunningWorkbench::ReopenAtStart(dir_ / "two.lws", kLanguages[0]); }
  CLingWorkSpaceView* Tree() const { return dynamic_cast<CLingWorkSpaceView*>(theApp.m_pWorkspaceView); }
  // Opens the workspace through its template and both languages by their
  // items (the one already open stays).
  void OpenWorkspace() {
    if (!theApp.m_pWorkspaceDoc) {
      ASSERT_NE(theApp.m_pWorkspaceTemplate->OpenDocumentFile("two.lws"), nullptr);
    }
    SettleEvents();
    ASSERT_NE(Tree(), nullptr);
    for (int slot = 0; slot < 2; ++slot) {
      Tree()->m_hLanguageItems[slot]->setExpanded(true);
      SettleEvents();
      ASSERT_TRUE(theApp.m_pWorkspaceDoc->IsLoaded(slot)) << kLanguages[slot];
    }
  }
  // A start without a workspace, then the workspace opened by hand with its
  // first language.
  void StartWithTheFirstLanguage() {
    profile_.WriteString(kProfileSection, "LastOpenedWorkspace", "");
    Start();
    ASSERT_NE(theApp.m_pWorkspaceTemplate->OpenDocumentFile("two.lws"), nullptr);
    SettleEvents();
    Tree()->m_hLanguageItems[0]->setExpanded(true);
    SettleEvents();
  }
  CLanguageDoc* Language(int slot) const { return theApp.m_pWorkspaceDoc->m_pLanguageDocs[static_cast<size_t>(slot)]; }

  // The frames apart at a usable size (ExpectFramesApart), and a picture.
  void ExpectApart(const char* step, size_t atLeast) {
    SCOPED_TRACE(step);
    ExpectFramesApart(atLeast);
    Shot(step);
  }
  void Shot(const char* name) {
    if (const char* dir = ::getenv("SX_DIALOG_SHOTS"))
      windows_->MainFrame()->grab().save(QString::fromLocal8Bit(dir) + "/two_languages_" + name + ".png");
  }
  // "Parse Sentence" on the first sentence of the language's text: the
  // forest and its first tree open.
  void ParseAndShowTree(int slot) {
    CLanguageDoc* lang = Language(slot);
    ASSERT_NE(lang->m_pCorpusTextDoc, nullptr);
    auto* text = dynamic_cast<CToParseView*>(lang->m_pCorpusTextDoc->GetFirstView());
    ASSERT_NE(text, nullptr);
    const QPoint sentence(40, 8);
    QTest::mouseDClick(text->viewport(), Qt::LeftButton, {}, sentence);
    {
      glviewtest::MenuChooser chooser;
      chooser.pick = "Parse Sentence";
      QTest::mouseClick(text->viewport(), Qt::RightButton, {}, sentence);
      SettleEvents();
      ASSERT_EQ(chooser.menus, 1);
    }
    ASSERT_NE(lang->GetSentenceAnalysis(), nullptr);
    auto* forestDoc = dynamic_cast<CParseForestDoc*>(lang->GetSentenceAnalysis()->GetLastForestDoc());
    ASSERT_NE(forestDoc, nullptr);
    ASSERT_GE(forestDoc->GetCompleteCount(), 1);
    ASSERT_NE(dynamic_cast<CParseForestView*>(forestDoc->GetFirstView()), nullptr);
    ASSERT_FALSE(forestDoc->m_ppParseTreeDocs.empty());
    ASSERT_NE(forestDoc->m_ppParseTreeDocs[0], nullptr);
    ASSERT_FALSE(forestDoc->m_ppParseTreeDocs[0]->GetViews().empty());
  }
  std::vector<std::string> MarkedTitles() const {
    std::vector<std::string> out;
    for (QMdiSubWindow* frame : Client()->subWindowList())
      if (frame->windowTitle().contains(QLatin1Char('*'))) out.push_back(frame->windowTitle().toStdString());
    return out;
  }
  // `pick` chosen in the context menu of the workspace tree's `item`.
  void ItemMenu(QTreeWidgetItem* item, const char* pick) {
    glviewtest::MenuChooser chooser(pick);
    RightClick(Tree()->viewport(), Tree()->visualItemRect(item).center());
    SettleEvents();
    ASSERT_EQ(chooser.menus, 1) << pick;
  }
  std::string GrammarLabel() const { return windows_->MainFrame()->m_wndGrammarLabel->text().toStdString(); }
  std::string MainTitle() const { return windows_->MainFrame()->windowTitle().toStdString(); }
  std::string ItemText(QTreeWidgetItem* item) const { return item->text(0).toStdString(); }
  // A click into the workspace tree, below its items: its frame becomes the
  // active one.
  void ActivateWorkspaceFrame() {
    QTest::mouseClick(Tree()->viewport(), Qt::LeftButton, {}, QPoint(20, Tree()->viewport()->height() - 10));
    SettleEvents();
    ASSERT_EQ(Client()->activeSubWindow(), FrameOf(Tree()));
  }
  // "Alpha" saved again as a linguist leaves it after a compile: its word
  // lexicon sorted, its morpheme lexicon empty, both grammars compiled.
  void SaveCompiledAlpha() {
    CLanguageDoc lang;
    sentencetest::BuildLanguage(lang);
    lang.m_strCorpusPath = "Alpha.txt";
    lang.m_pSynLexDoc->SortEntries();
    lang.m_pMorphLexDoc->RemoveAllEntries();
    lang.m_pMorphLexDoc->m_bSorted = 0;
    // Compiled under the language's name, into the working folder the
    // program will have.
    theApp.m_szWorkDir = dir_.string();
    lang.SetShortName("Alpha");
    ASSERT_TRUE(lang.m_pSynGramDoc->CompileGrammar());
    ASSERT_TRUE(lang.m_pMorphGramDoc->CompileGrammar());
    ASSERT_TRUE(lang.OnSaveDocument("Alpha.lng"));
    lang.OnCloseDocument();
  }
  // Locks of `file` that another running copy of the program holds.
  void LockByAnotherCopy(const std::string& file) {
    LockOwner other = ThisLockOwner();
    other.pid = 1;
    const std::string text = LockFileText(other);
    WriteFileAtomically(LockFileName((dir_ / file).string()), std::vector<uint8_t>(text.begin(), text.end()));
  }
  // "Parse Sentence" in the context menu of the text window's first row.
  static void ParseFirstSentence(CToParseView* text) {
    glviewtest::MenuChooser chooser("Parse Sentence");
    QTest::mouseClick(text->viewport(), Qt::RightButton, {}, QPoint(40, 8));
    SettleEvents();
    ASSERT_EQ(chooser.menus, 1);
  }
  // The word the window shows at the start of its first row.
  static std::string FirstWordShown(CToParseView* text) {
    for (int x = 0; x < text->viewport()->width(); ++x) {
      const std::string word = text->DrawSentences(nullptr, QPoint(x, 12), false);
      if (!word.empty()) return word;
    }
    return {};
  }
};

// Five windows a language, its text, the forest and the tree of a sentence:
// apart at a usable size when opened, after Normal Arrangement and after a
// start-up reopen, which gives the language's windows the places an open by
// hand gives them.
TEST_F(TwoLanguages, TheirWindowsStayApartOpenedArrangedAndReopened) {
  ScriptedUi ui;
  ui.SetLenient(true);
  Start();
  OpenWorkspace();
  ExpectApart("opened", 1 + 2 * 6);
  ParseAndShowTree(0);
  ExpectApart("parsed", 1 + 2 * 6 + 2);
  theApp.OnCmdMsg(ID_WINDOW_NORMAL_ARRANGEMENT, nullptr);
  SettleEvents();
  ExpectApart("normal_arrangement", 1 + 2 * 6 + 2);

  // The first language alone, opened by hand, then reopened at start-up.
  Stop();
  profile_.WriteString(kProfileSection, "LastOpenedWorkspace", "");
  Start();
  ASSERT_EQ(theApp.m_pWorkspaceDoc, nullptr);
  ASSERT_NE(theApp.m_pWorkspaceTemplate->OpenDocumentFile("two.lws"), nullptr);
  SettleEvents();
  Tree()->m_hLanguageItems[0]->setExpanded(true);
  SettleEvents();
  const FramePlaces byHand = Frames();
  ExpectApart("by_hand", 1 + 6);
  Stop();
  ReopenAtStart();
  Start();
  SettleEvents();
  ASSERT_NE(theApp.m_pWorkspaceDoc, nullptr);
  ASSERT_TRUE(theApp.m_pWorkspaceDoc->IsLoaded(0));
  EXPECT_EQ(Frames(), byHand);
  ExpectApart("start_up", 1 + 6);
}

// After Language > Save the label and the titles lose their marks, after the
// workspace's Save its title too, Exit then asks nothing; a reopen marks
// nothing.
TEST_F(TwoLanguages, MarksFollowTheSavesAndAReopenMarksNothing) {
  ScriptedUi ui;
  ui.SetLenient(true);
  Start();
  OpenWorkspace();
  EXPECT_EQ(ModifiedDocuments(), std::vector<std::string>{});
  EXPECT_EQ(MarkedTitles(), std::vector<std::string>{});
  // An edit in each language; the first language's grammar view active.
  for (int slot = 1; slot >= 0; --slot) {
    CAtnDoc* grammar = Language(slot)->m_pSynGramDoc;
    ASSERT_TRUE(grammar->AddPhrase("VP", true, true));
    dynamic_cast<CAtnView*>(grammar->GetFirstView())->OnActivate();
  }
  SettleEvents();
  EXPECT_EQ(GrammarLabel(), " - Alpha.lng *");
  // The workspace's file holds only the names: it stays unmarked.
  EXPECT_FALSE(theApp.m_pWorkspaceDoc->IsModified());

  // The languages' Save from their items.
  for (int slot = 0; slot < 2; ++slot) {
    ASSERT_NO_FATAL_FAILURE(ItemMenu(Tree()->m_hLanguageItems[slot], "&Save"));
    EXPECT_FALSE(Language(slot)->IsModified()) << kLanguages[slot];
  }
  EXPECT_EQ(GrammarLabel(), " - Alpha.lng");
  // The workspace's Save.
  ASSERT_NO_FATAL_FAILURE(ItemMenu(Tree()->m_hWorkspaceItem, "&Save (only Language Names)"));
  EXPECT_EQ(ModifiedDocuments(), std::vector<std::string>{});
  EXPECT_EQ(MarkedTitles(), std::vector<std::string>{});
  Shot("saved");
  // Exit asks nothing: nothing is marked.
  (void)ui.Boxes();
  windows_->MainFrame()->Commands().Find(ID_APP_EXIT)->trigger();
  SettleEvents();
  EXPECT_EQ(ui.Boxes(), std::vector<std::string>{});

  // Reopened at start-up, both languages opened: nothing marked.
  Stop();
  ReopenAtStart();
  Start();
  OpenWorkspace();
  EXPECT_EQ(ModifiedDocuments(), std::vector<std::string>{});
  EXPECT_EQ(MarkedTitles(), std::vector<std::string>{});
  EXPECT_EQ(GrammarLabel().find('*'), std::string::npos) << GrammarLabel();
  Shot("reopened");
}

// A parse of a saved language stores nothing: "Parse Sentence" in its text
// (its empty morpheme lexicon and sorted word lexicon sorted for the
// lookups, its compiled files loaded) marks no document, no window title
// and not the main window's; Exit asks nothing.
TEST_F(TwoLanguages, AParseMarksNothing) {
  ScriptedUi ui;
  ui.SetLenient(true);
  ASSERT_NO_FATAL_FAILURE(SaveCompiledAlpha());
  theApp.m_bAllowParsingFlashRemarks = false;
  Start();
  OpenWorkspace();
  ASSERT_EQ(Language(0)->m_pMorphLexDoc->GetEntryCount(), 0);
  EXPECT_EQ(ModifiedDocuments(), std::vector<std::string>{});
  (void)ui.Flashes();
  ParseAndShowTree(0);
  EXPECT_FALSE(Contains(ui.Flashes(), "Grammar not yet compiled. Doing it now."));
  EXPECT_TRUE(Language(0)->m_pMorphLexDoc->m_bSorted);
  EXPECT_EQ(ModifiedDocuments(), std::vector<std::string>{});
  EXPECT_EQ(MarkedTitles(), std::vector<std::string>{});
  EXPECT_EQ(MainTitle().find('*'), std::string::npos) << MainTitle();
  EXPECT_EQ(GrammarLabel().find('*'), std::string::npos) << GrammarLabel();
  Shot("parse_marks_nothing");
  (void)ui.Boxes();
  windows_->MainFrame()->Commands().Find(ID_APP_EXIT)->trigger();
  SettleEvents();
  EXPECT_EQ(ui.Boxes(), std::vector<std::string>{});
  theApp.m_bAllowParsingFlashRemarks = true;
}

// The main window's title follows the active window's title as it gains
// and loses its mark: a new language marks the workspace, its Save (only
// Language Names) takes the mark from the frame, the Window list and the
// main title at once.
TEST_F(TwoLanguages, TheMainTitleFollowsTheActiveWindowsMarks) {
  ScriptedUi ui;
  ui.SetLenient(true);
  Start();
  ASSERT_NE(theApp.m_pWorkspaceTemplate->OpenDocumentFile("two.lws"), nullptr);
  SettleEvents();
  ASSERT_NO_FATAL_FAILURE(ActivateWorkspaceFrame());
  EXPECT_EQ(MainTitle(), "Sintarix - two.lws");
  ui.ExpectBox("Insert NEW Language model?", IDYES);
  ui.Answer("Gamma");
  ASSERT_NO_FATAL_FAILURE(ItemMenu(Tree()->m_hWorkspaceItem, "&Add New Language"));
  ASSERT_EQ(theApp.m_pWorkspaceDoc->m_nLanguages, 3);
  EXPECT_EQ(FrameOf(Tree())->windowTitle().toStdString(), "two.lws *");
  EXPECT_EQ(MainTitle(), "Sintarix - two.lws *");
  Shot("workspace_marked");

  ASSERT_NO_FATAL_FAILURE(ItemMenu(Tree()->m_hWorkspaceItem, "&Save (only Language Names)"));
  EXPECT_FALSE(theApp.m_pWorkspaceDoc->IsModified());
  EXPECT_EQ(FrameOf(Tree())->windowTitle().toStdString(), "two.lws");
  EXPECT_EQ(MainTitle(), "Sintarix - two.lws");
  // The Window list names it without the mark.
  QMenu* windowMenu = windows_->MainFrame()->MenuByTitle(QStringLiteral("&Window"));
  ASSERT_NE(windowMenu, nullptr);
  emit windowMenu->aboutToShow();
  bool listed = false;
  for (QAction* a : windowMenu->actions()) {
    EXPECT_FALSE(a->text().contains(QLatin1Char('*'))) << a->text().toStdString();
    listed |= a->text().endsWith(QStringLiteral("two.lws"));
  }
  EXPECT_TRUE(listed);
  Shot("workspace_saved");
  (void)ui.Flashes();
}

// A workspace and a language that another running copy edits, opened
// read-only (Yes in "File in use"): the frame, the main title, their tree
// items and the toolbar label say so, with the modified mark behind it; a
// save is refused and the marks stay.
TEST_F(TwoLanguages, ReadOnlyCopiesSayItWhereTheyAreShown) {
  ScriptedUi ui;
  ui.SetLenient(true);
  LockByAnotherCopy("two.lws");
  LockByAnotherCopy("Alpha.lng");
  Start();
  ui.ExpectBox("two.lws is open in another copy of Sintarix", IDYES);
  ASSERT_NE(theApp.m_pWorkspaceTemplate->OpenDocumentFile("two.lws"), nullptr);
  SettleEvents();
  ASSERT_NE(Tree(), nullptr);
  ui.ExpectBox("Alpha.lng is open in another copy of Sintarix", IDYES);
  Tree()->m_hLanguageItems[0]->setExpanded(true);
  Tree()->m_hLanguageItems[1]->setExpanded(true);
  SettleEvents();
  ASSERT_TRUE(theApp.m_pWorkspaceDoc->IsLoaded(0));
  ASSERT_TRUE(Language(0)->m_fileLock.IsReadOnly());
  ASSERT_FALSE(Language(1)->m_fileLock.IsReadOnly());
  EXPECT_TRUE(ui.AllAnswersUsed());

  ASSERT_NO_FATAL_FAILURE(ActivateWorkspaceFrame());
  EXPECT_EQ(FrameOf(Tree())->windowTitle().toStdString(), "two.lws [read-only]");
  EXPECT_EQ(MainTitle(), "Sintarix - two.lws [read-only]");
  EXPECT_EQ(ItemText(Tree()->m_hWorkspaceItem), "Workspace [read-only]");
  EXPECT_EQ(ItemText(Tree()->m_hLanguageItems[0]), "Lang: Alpha [read-only]");
  EXPECT_EQ(ItemText(Tree()->m_hLanguageItems[1]), "Lang: Beta");
  // The narrow column cuts the texts: the pointer shows them whole.
  EXPECT_EQ(Tree()->m_hLanguageItems[0]->toolTip(0).toStdString(), "Lang: Alpha [read-only]");
  EXPECT_EQ(Tree()->m_hLanguageItems[1]->toolTip(0).toStdString(), "");
  auto* view = dynamic_cast<CAtnView*>(Language(0)->m_pSynGramDoc->GetFirstView());
  ASSERT_NE(view, nullptr);
  view->OnActivate();
  SettleEvents();
  EXPECT_EQ(GrammarLabel(), " - Alpha.lng [read-only]");
  EXPECT_EQ(windows_->MainFrame()->m_wndGrammarLabel->toolTip().toStdString(), GrammarLabel());
  // The component windows and the main title while one is active; Beta's
  // stay plain.
  Client()->setActiveSubWindow(FrameOf(view));
  SettleEvents();
  EXPECT_EQ(FrameOf(view)->windowTitle().toStdString(), " - Alpha.sgm [read-only]");
  EXPECT_EQ(MainTitle(), "Sintarix - Alpha.sgm [read-only]");
  EXPECT_EQ(FrameOf(Language(0)->m_pSynLexDoc->GetFirstView())->windowTitle().toStdString(),
            " - Alpha.slx [read-only]");
  EXPECT_EQ(FrameOf(Language(1)->m_pSynGramDoc->GetFirstView())->windowTitle().toStdString(), " - Beta.sgm");
  ASSERT_TRUE(Language(0)->m_pSynGramDoc->OpenPhraseWindow(0));
  SettleEvents();
  QMdiSubWindow* phrase = Client()->activeSubWindow();
  ASSERT_NE(phrase, nullptr);
  const std::string phraseTitle =
      Language(0)->m_pSynGramDoc->GetProcName(0) + " Finite State Machine (Alpha) [read-only]";
  EXPECT_EQ(phrase->windowTitle().toStdString(), phraseTitle);
  EXPECT_EQ(MainTitle(), "Sintarix - " + phraseTitle);
  Shot("read_only_phrase");
  phrase->close();
  SettleEvents();
  Client()->setActiveSubWindow(FrameOf(view));
  SettleEvents();
  Shot("read_only");
  ASSERT_NO_FATAL_FAILURE(ActivateWorkspaceFrame());

  // An edit: the mark comes behind the read-only mark.
  ASSERT_TRUE(Language(0)->m_pSynGramDoc->AddPhrase("VP", true, true));
  SettleEvents();
  EXPECT_EQ(GrammarLabel(), " - Alpha.lng [read-only] *");
  EXPECT_EQ(FrameOf(view)->windowTitle().toStdString(), " - Alpha.sgm [read-only] *");
  // The workspace's file, which holds only the names, is not marked.
  EXPECT_EQ(FrameOf(Tree())->windowTitle().toStdString(), "two.lws [read-only]");
  EXPECT_EQ(MainTitle(), "Sintarix - two.lws [read-only]");
  Shot("read_only_marked");
  ui.ExpectBox("Alpha.lng was opened read-only");
  ASSERT_NO_FATAL_FAILURE(ItemMenu(Tree()->m_hLanguageItems[0], "&Save"));
  EXPECT_TRUE(Language(0)->IsModified());
  EXPECT_EQ(GrammarLabel(), " - Alpha.lng [read-only] *");

  // Collapsed, the language is no longer open read-only.
  ui.ExpectBox("Save the Language?", IDNO);
  Tree()->m_hLanguageItems[0]->setExpanded(false);
  SettleEvents();
  EXPECT_EQ(ItemText(Tree()->m_hLanguageItems[0]), "Lang: Alpha");
  EXPECT_EQ(Tree()->m_hLanguageItems[0]->toolTip(0).toStdString(), "");
  EXPECT_EQ(ItemText(Tree()->m_hWorkspaceItem), "Workspace [read-only]");
  (void)ui.Boxes();
  (void)ui.Flashes();
}

// Each window is named once: the main title takes a component window's
// title without a second dash, a phrase's New Window is named as its first
// window (both numbered), and a parse tree of a sentence is numbered
// without a dangling dash.
TEST_F(TwoLanguages, WindowTitlesSayEachNameOnce) {
  ScriptedUi ui;
  ui.SetLenient(true);
  Start();
  OpenWorkspace();
  CSynGramDoc* grammar = Language(0)->m_pSynGramDoc;
  QMdiSubWindow* grammarFrame = FrameOf(grammar->GetFirstView());
  Client()->setActiveSubWindow(grammarFrame);
  SettleEvents();
  EXPECT_EQ(grammarFrame->windowTitle().toStdString(), " - Alpha.sgm");
  EXPECT_EQ(MainTitle(), "Sintarix - Alpha.sgm");
  Shot("title_grammar");

  ASSERT_TRUE(grammar->OpenPhraseWindow(0));
  SettleEvents();
  QMdiSubWindow* first = Client()->activeSubWindow();
  ASSERT_NE(first, nullptr);
  // The phrase's title names its language after it.
  const std::string name = grammar->GetProcName(0) + " Finite State Machine (Alpha)";
  ASSERT_EQ(first->windowTitle().toStdString(), name);
  windows_->MainFrame()->Commands().Find(ID_WINDOW_NEW)->trigger();
  SettleEvents();
  QMdiSubWindow* second = Client()->activeSubWindow();
  ASSERT_NE(second, first);
  EXPECT_EQ(first->windowTitle().toStdString(), name + ":1");
  EXPECT_EQ(second->windowTitle().toStdString(), name + ":2");
  EXPECT_EQ(MainTitle(), "Sintarix - " + name + ":2");
  Shot("title_new_window");
  second->close();
  SettleEvents();
  EXPECT_EQ(first->windowTitle().toStdString(), name);
  first->close();
  SettleEvents();

  ParseAndShowTree(0);
  auto* forest = dynamic_cast<CParseForestDoc*>(Language(0)->GetSentenceAnalysis()->GetLastForestDoc());
  ASSERT_NE(forest, nullptr);
  CParseTreeDoc* tree = forest->m_ppParseTreeDocs[0];
  QMdiSubWindow* treeFrame = FrameOf(tree->GetFirstView());
  ASSERT_NE(treeFrame, nullptr);
  EXPECT_EQ(treeFrame->windowTitle().toStdString(), "SyntParseTree_Alpha-0");
  Client()->setActiveSubWindow(treeFrame);
  SettleEvents();
  EXPECT_EQ(MainTitle(), "Sintarix - SyntParseTree_Alpha-0");
  Shot("title_parse_tree");
  // The other language's parse windows tell apart from these.
  ASSERT_NO_FATAL_FAILURE(ParseAndShowTree(1));
  for (int slot = 0; slot < 2; ++slot) {
    const std::string language = kLanguages[slot];
    auto* parsed = dynamic_cast<CParseForestDoc*>(Language(slot)->GetSentenceAnalysis()->GetLastForestDoc());
    ASSERT_NE(parsed, nullptr);
    EXPECT_EQ(FrameOf(parsed->GetFirstView())->windowTitle().toStdString(), "Parse Forest (" + language + ")");
    EXPECT_EQ(FrameOf(parsed->m_ppParseTreeDocs[0]->GetFirstView())->windowTitle().toStdString(),
              "SyntParseTree_" + language + "-0");
  }
  (void)ui.Flashes();
  (void)ui.Boxes();
}

// A text opened on its own and parsed with Alpha current (its grammar
// window active) is attached to Alpha: Alpha's test text then shows its
// own sentence, not the other text's analysis; and of two such texts of
// Beta only the one parsed last shows its analysis.
TEST_F(TwoLanguages, EachTextWindowShowsItsOwnSentence) {
  ScriptedUi ui;
  ui.SetLenient(true);
  Start();
  OpenWorkspace();
  auto* own = dynamic_cast<CToParseView*>(Language(0)->m_pCorpusTextDoc->GetFirstView());
  ASSERT_NE(own, nullptr);
  ASSERT_NO_FATAL_FAILURE(ParseFirstSentence(own));
  ASSERT_EQ(Language(0)->m_pCorpusTextDoc->m_bAnalysed, 1);
  ASSERT_EQ(FirstWordShown(own), "the");
  auto activateGrammar = [&](int slot) {
    Client()->setActiveSubWindow(FrameOf(Language(slot)->m_pSynGramDoc->GetFirstView()));
    SettleEvents();
    ASSERT_EQ(theApp.m_pCurrentLanguage, Language(slot));
  };
  auto openText = [&](const char* name, const std::string& body) {
    WriteFileAtomically(name, body.data(), body.size());
    auto* doc = dynamic_cast<CToParseDocument*>(theApp.GetDocManager()->OpenDocumentFile(name));
    SettleEvents();
    return doc ? dynamic_cast<CToParseView*>(doc->GetFirstView()) : nullptr;
  };
  ASSERT_NO_FATAL_FAILURE(activateGrammar(0));
  CToParseView* alone = openText("alone.txt", "dog zzz.\n");
  ASSERT_NE(alone, nullptr);
  ASSERT_NO_FATAL_FAILURE(ParseFirstSentence(alone));
  auto* aloneDoc = dynamic_cast<CToParseDocument*>(alone->GetDocument());
  EXPECT_EQ(aloneDoc->m_pLanguage, Language(0));
  EXPECT_EQ(aloneDoc->m_bAnalysed, 1);
  EXPECT_EQ(FirstWordShown(alone), "dog");
  EXPECT_EQ(Language(0)->m_pCorpusTextDoc->m_bAnalysed, 0);
  EXPECT_EQ(own->m_nCurrentRowHeight, kToParseRowHeight);
  EXPECT_EQ(FirstWordShown(own), "the");
  Shot("own_sentences");

  ASSERT_NO_FATAL_FAILURE(activateGrammar(1));
  CToParseView* first = openText("first.txt", "dog zzz.\n");
  CToParseView* second = openText("second.txt", "the cat barks.\n");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  ASSERT_NO_FATAL_FAILURE(ParseFirstSentence(first));
  ASSERT_NO_FATAL_FAILURE(ParseFirstSentence(second));
  auto* firstDoc = dynamic_cast<CToParseDocument*>(first->GetDocument());
  EXPECT_EQ(firstDoc->m_pLanguage, Language(1));
  EXPECT_EQ(firstDoc->m_bAnalysed, 0);
  EXPECT_EQ(first->m_nCurrentRowHeight, kToParseRowHeight);
  EXPECT_EQ(FirstWordShown(first), "dog");
  EXPECT_EQ(dynamic_cast<CToParseDocument*>(second->GetDocument())->m_bAnalysed, 1);
  // Alpha's texts are not Beta's: the one parsed alone keeps its analysis.
  EXPECT_EQ(aloneDoc->m_bAnalysed, 1);
  EXPECT_EQ(FirstWordShown(alone), "dog");
}

// What a lexicon view shows: the rows and the columns (from the first)
// wholly inside its list, and the rows its list has room for.
struct ShownLexicon {
  int rows = 0, room = 0, columns = 0;
};
// The rows of its useful frame a lexicon's frame `height` lacks.
int RowsLacking(CLexiconView& view, int height) {
  const int asked = view.UsefulFrameSize().height;
  if (height >= asked) return 0;
  const int row = view.model() && view.model()->rowCount() > 0 ? view.sizeHintForRow(0) : view.fontMetrics().height() + 4;
  return row > 0 ? (asked - height + row - 1) / row : 0;
}

ShownLexicon Shown(CLexiconView& view) {
  ShownLexicon shown;
  const QRect area = view.viewport()->rect();
  QAbstractItemModel* model = view.model();
  for (int r = 0; model && r < model->rowCount(); ++r)
    if (area.contains(view.visualRect(model->index(r, 0)))) ++shown.rows;
  const int rowHeight = model && model->rowCount() > 0 ? view.sizeHintForRow(0) : view.fontMetrics().height() + 4;
  shown.room = rowHeight > 0 ? area.height() / rowHeight : 0;
  const QHeaderView* header = view.header();
  for (int v = 0; v < header->count(); ++v) {
    const int logical = header->logicalIndex(v);
    if (header->sectionViewportPosition(logical) + header->sectionSize(logical) > area.width()) break;
    ++shown.columns;
  }
  return shown;
}

// Normal Arrangement with one or both languages open, with and without a
// parsed sentence, at the user's screen and at a small main window: every
// lexicon shows its header, four rows and its first three columns (two in
// the small window; an empty one its first), the
// forest its first tree whole at its own size, the grammar views a picture
// of some size; the frames apart.
TEST_F(TwoLanguages, ArrangedWindowsShowTheirContent) {
  struct Case {
    int width, height;  // 0: maximised on the 1280 x 1024 screen
    int languages;
    bool parsed;
  };
  const Case cases[] = {{0, 0, 1, false},       {0, 0, 1, true},       {0, 0, 2, true},
                        {1000, 760, 1, false}, {1000, 760, 1, true}, {1000, 760, 2, true}};
  for (const Case& c : cases) {
    const std::string step = (c.width ? std::to_string(c.width) + "x" + std::to_string(c.height) : "user_screen") +
                             "_" + std::to_string(c.languages) + (c.parsed ? "_parsed" : "");
    SCOPED_TRACE(step);
    ScriptedUi ui;
    ui.SetLenient(true);
    profile_.WriteString(kProfileSection, "LastOpenedWorkspace", "");
    Start();
    if (c.width) {
      windows_->MainFrame()->showNormal();
      windows_->MainFrame()->resize(c.width, c.height);
      SettleEvents();
    }
    ASSERT_NE(theApp.m_pWorkspaceTemplate->OpenDocumentFile("two.lws"), nullptr);
    SettleEvents();
    for (int slot = 0; slot < c.languages; ++slot) {
      Tree()->m_hLanguageItems[static_cast<size_t>(slot)]->setExpanded(true);
      SettleEvents();
    }
    if (c.parsed) {
      ASSERT_NO_FATAL_FAILURE(ParseAndShowTree(0));
    }
    // As the windows opened, then after Normal Arrangement.
    for (const bool arranged : {false, true}) {
      SCOPED_TRACE(arranged ? "arranged" : "opened");
      if (arranged) {
        theApp.OnCmdMsg(ID_WINDOW_NORMAL_ARRANGEMENT, nullptr);
        SettleEvents();
      }
      ExpectApart((step + (arranged ? "_arranged" : "_opened")).c_str(),
                  static_cast<size_t>(1 + 6 * c.languages + (c.parsed ? 2 : 0)));

      int lexicons = 0;
      for (ViewList* list : {&theApp.m_SynLexViews, &theApp.m_MorphLexViews, &theApp.m_MultiwordLexViews})
        for (int i = 0; i < list->m_nCount; ++i) {
          auto* view = dynamic_cast<CLexiconView*>(list->GetAt(i));
          ASSERT_NE(view, nullptr);
          ++lexicons;
          const std::string title = FrameOf(view)->windowTitle().toStdString();
          EXPECT_TRUE(view->header()->isVisible()) << title;
          const ShownLexicon shown = Shown(*view);
          const int rows = view->model() ? view->model()->rowCount() : 0;
          // Where the main window has no room for every kind's useful frame
          // (tall fonts in the small window) each kind gives up a part: the
          // rows the frame lacks are lost, no more.
          const int lost = RowsLacking(*view, FrameOf(view)->height());
          EXPECT_EQ(shown.rows, std::min(rows, CLexiconView::kUsefulRows - lost)) << title;
          EXPECT_GE(shown.room, CLexiconView::kUsefulRows - lost) << title;
          // Beside a text in a 1000 pixel wide window the lexicons share what
          // the text leaves: two columns each.  An empty lexicon has no
          // columns to show and leaves its room to the others.
          EXPECT_GE(shown.columns, rows == 0 ? 1 : c.width ? 2 : CLexiconView::kUsefulColumns) << title;
        }
      EXPECT_EQ(lexicons, 3 * c.languages);

      // Four grammar views and a tree under a small window's top band share
      // what is left: the smallest frames there, beside a readable tree.
      const bool crowded = c.width && c.languages == 2;
      for (int i = 0; i < theApp.m_AtnViews.m_nCount; ++i) {
        QMdiSubWindow* frame = FrameOf(theApp.m_AtnViews.GetAt(i));
        ASSERT_NE(frame, nullptr);
        EXPECT_GE(frame->width(), crowded ? kMinFrameWidth : 240) << frame->windowTitle().toStdString();
        EXPECT_GE(frame->height(), crowded && c.parsed ? kMinFrameHeight : 180) << frame->windowTitle().toStdString();
      }

      if (c.parsed) {
        ASSERT_EQ(theApp.m_ParseForestViews.m_nCount, 1);
        auto* forest = dynamic_cast<CParseForestView*>(theApp.m_ParseForestViews.GetAt(0));
        ASSERT_NE(forest, nullptr);
        EXPECT_EQ(forest->verticalScrollBar()->value(), 0);
        EXPECT_EQ(forest->horizontalScrollBar()->value(), 0);
        // Every station of the first tree inside the picture, drawn in its
        // colour at its own size.
        const QImage picture = forest->viewport()->grab().toImage();
        const QRect area = forest->viewport()->rect();
        // A frame given less than its useful size scrolls to the rest.
        const bool whole = FrameOf(forest)->height() >= forest->UsefulFrameSize().height &&
                           FrameOf(forest)->width() >= forest->UsefulFrameSize().width;
        int nodes = 0, top = area.height(), bottom = 0;
        for (const ForestMarker& m : forest->Markers()) {
          if (m.kind != ForestMarker::node || m.x1 >= kForestMargin + kForestPanelPitch) continue;
          ++nodes;
          top = std::min(top, m.y1);
          bottom = std::max(bottom, m.y1);
          const QRect node(m.x1 - m.radius, m.y1 - m.radius, 2 * m.radius + 1, 2 * m.radius + 1);
          if (!whole && !area.contains(node)) continue;
          ASSERT_TRUE(area.contains(node)) << m.x1 << "," << m.y1 << " in " << area.width() << "x" << area.height();
          EXPECT_EQ(picture.pixelColor(m.x1, m.y1), QColor(255, 0, 0)) << m.x1 << "," << m.y1;
        }
        EXPECT_GE(nodes, 3);
        // From the root, at the top of its fan below the panel's text, down
        // to the deepest leaf.
        EXPECT_GE(bottom - top, 80);
      }
    }
    Shot(("content_" + step).c_str());
    Stop();
  }
}

// The largest rectangle of the client area that no shown frame covers,
// where the grabbed client shows its black background.
QRect LargestEmptyArea(const QImage& client, const std::vector<QRect>& frames) {
  std::vector<int> xs{0, client.width()}, ys{0, client.height()};
  for (const QRect& f : frames) {
    xs.insert(xs.end(), {std::clamp(f.left(), 0, client.width()), std::clamp(f.right() + 1, 0, client.width())});
    ys.insert(ys.end(), {std::clamp(f.top(), 0, client.height()), std::clamp(f.bottom() + 1, 0, client.height())});
  }
  for (auto* edges : {&xs, &ys}) {
    std::sort(edges->begin(), edges->end());
    edges->erase(std::unique(edges->begin(), edges->end()), edges->end());
  }
  const auto empty = [&](const QRect& r) {
    for (const QRect& f : frames)
      if (f.intersects(r)) return false;
    return true;
  };
  QRect best;
  for (size_t x0 = 0; x0 + 1 < xs.size(); ++x0)
    for (size_t y0 = 0; y0 + 1 < ys.size(); ++y0)
      for (size_t x1 = x0 + 1; x1 < xs.size(); ++x1) {
        const QRect column(QPoint(xs[x0], ys[y0]), QPoint(xs[x1] - 1, ys[y0 + 1] - 1));
        if (!empty(column)) break;
        for (size_t y1 = y0 + 1; y1 < ys.size(); ++y1) {
          const QRect r(QPoint(xs[x0], ys[y0]), QPoint(xs[x1] - 1, ys[y1] - 1));
          if (!empty(r)) break;
          if (r.width() * r.height() > best.width() * best.height()) best = r;
        }
      }
  // What the user sees there: the background.
  if (!best.isEmpty()) {
    bool black = false;
    for (int i = 1; i < 8; ++i)
      for (int j = 1; j < 8; ++j)
        black |= client.pixelColor(best.left() + best.width() * i / 8, best.top() + best.height() * j / 8) ==
                 QColor(Qt::black);
    EXPECT_TRUE(black) << "no background at " << best.x() << "," << best.y();
  }
  return best;
}

// The characters of `sentence` (row `row`) the text window shows, up to
// the end of the last word seen whole in it.
int CharactersShown(CToParseView* text, int row, const std::string& sentence) {
  const int y = text->m_nCurrentRowHeight * row + kToParseRowHeight / 2;
  size_t end = 0;
  std::string before;
  for (int x = 0; x < text->viewport()->width(); ++x) {
    const std::string word = text->DrawSentences(nullptr, QPoint(x, y), false);
    if (!word.empty() && word != before) {
      const size_t at = sentence.find(word, end);
      if (at == std::string::npos) break;
      end = at + word.size();
    }
    before = word;
  }
  return static_cast<int>(end);
}

const std::string kLongSentence = "the cat barks at the dog and the dog barks back.";
// Gaps between tiled frames left by the integer cell sizes.
constexpr int kMargin = 30;

// Two languages, a text each, a sentence parsed in each, at the user's
// screen and at 1024 x 768: room that no window needs goes to the texts
// while they are cut, and each text shows its sentences.
TEST_F(TwoLanguages, TextsGetTheRoomThatStandsEmpty) {
  const QSize sizes[] = {{0, 0}, {1024, 768}};
  for (const QSize size : sizes) {
    const std::string step = size.isEmpty() ? "user_screen" : "1024x768";
    SCOPED_TRACE(step);
    for (const char* name : kLanguages)
      std::ofstream(dir_ / (std::string(name) + ".txt"))
          << "the dog barks.\n" << kLongSentence << "\n";
    ScriptedUi ui;
    ui.SetLenient(true);
    profile_.WriteString(kProfileSection, "LastOpenedWorkspace", "");
    Start();
    // Only the forests open: the parse trees' region below the top band is
    // none of the texts' business.
    theApp.m_bAutoShowSentenceParse = false;
    if (!size.isEmpty()) {
      windows_->MainFrame()->showNormal();
      windows_->MainFrame()->resize(size);
      SettleEvents();
    }
    OpenWorkspace();
    for (int slot = 0; slot < 2; ++slot) {
      auto* text = dynamic_cast<CToParseView*>(Language(slot)->m_pCorpusTextDoc->GetFirstView());
      ASSERT_NE(text, nullptr);
      QTest::mouseDClick(text->viewport(), Qt::LeftButton, {}, QPoint(40, 8));
      ASSERT_NO_FATAL_FAILURE(ParseFirstSentence(text));
    }
    for (const std::string stage : {"parsed", "arranged", "statistics_closed"}) {
      SCOPED_TRACE(stage);
      if (stage == "arranged") {
        theApp.OnCmdMsg(ID_WINDOW_NORMAL_ARRANGEMENT, nullptr);
        SettleEvents();
      } else if (stage == "statistics_closed") {
        // The texts take the left column's top that the statistics leave.
        while (theApp.m_CorpStatViews.m_nCount > 0) {
          FrameOf(theApp.m_CorpStatViews.GetAt(0))->close();
          SettleEvents();
        }
        for (int i = 0; i < theApp.m_ToParseViews.m_nCount; ++i)
          EXPECT_EQ(FrameOf(theApp.m_ToParseViews.GetAt(i))->x(), 0);
      }
      Shot(("room_" + step + "_" + stage).c_str());
      std::vector<QRect> frames;
      for (QMdiSubWindow* frame : Client()->subWindowList())
        if (frame->isVisible()) frames.push_back(frame->geometry());
      const QImage client = Client()->viewport()->grab().toImage();
      const QRect empty = LargestEmptyArea(client, frames);
      bool cut = false;
      for (int slot = 0; slot < 2; ++slot) {
        auto* text = dynamic_cast<CToParseView*>(Language(slot)->m_pCorpusTextDoc->GetFirstView());
        ASSERT_NE(text, nullptr);
        const int shown = CharactersShown(text, 1, kLongSentence);
        cut |= shown < static_cast<int>(kLongSentence.size());
        EXPECT_GE(shown, size.isEmpty() ? 24 : 16) << kLanguages[slot];
      }
      if (cut) {
        EXPECT_TRUE(empty.width() <= kMargin || empty.height() <= kMargin)
            << empty.x() << "," << empty.y() << " " << empty.width() << "x" << empty.height();
      }
      // The forests show their panels whole and take no more of their strip
      // than the lexicon column they stand under.
      int forests = 0, whole = 0, widestLexicon = 0;
      for (ViewList* list : {&theApp.m_MorphLexViews, &theApp.m_SynLexViews, &theApp.m_MultiwordLexViews})
        for (int i = 0; i < list->m_nCount; ++i)
          widestLexicon = std::max(widestLexicon, FrameOf(list->GetAt(i))->width());
      for (int i = 0; i < theApp.m_ParseForestViews.m_nCount; ++i) {
        auto* forest = dynamic_cast<CParseForestView*>(theApp.m_ParseForestViews.GetAt(i));
        ASSERT_NE(forest, nullptr);
        EXPECT_EQ(forest->horizontalScrollBar()->maximum(), 0);
        forests += FrameOf(forest)->width();
        whole += forest->WholeFrameWidth();
      }
      EXPECT_LE(forests, whole + widestLexicon);
    }
    Stop();
  }
}

// A language whose three lexicons are empty, with a text of three
// sentences, at 1024 x 768: the text window reaches the right edge the
// regions' rules give it once lexicons are open (three quarters of the way
// from the grammars' right edge, 180 + (W - 180) / 4, to the right), as far
// as each lexicon keeps the smallest frame; it shows its sentences whole,
// opened and after Normal Arrangement.
TEST_F(TwoLanguages, ATextBesideEmptyLexiconsGetsTheWidthTheRulesGiveIt) {
  const std::vector<std::string> sentences = {"the big dog saw a cat.", "a cat saw the big dog.",
                                              "the dog barks at the cat."};
  {
    std::ofstream text(dir_ / "Gamma.txt");
    for (const std::string& sentence : sentences) text << sentence << "\n";
    CLanguageDoc lang;
    sentencetest::BuildLanguage(lang);
    lang.m_strCorpusPath = "Gamma.txt";
    for (CLexiconDoc* lexicon : {static_cast<CLexiconDoc*>(lang.m_pSynLexDoc),
                                 static_cast<CLexiconDoc*>(lang.m_pMorphLexDoc),
                                 static_cast<CLexiconDoc*>(lang.m_pMultiwordLexDoc)})
      if (lexicon) lexicon->RemoveAllEntries();
    ASSERT_TRUE(lang.OnSaveDocument("Gamma.lng"));
    CLingWorkSpaceDoc file;
    file.AddLanguage("Gamma");
    ASSERT_TRUE(file.OnSaveDocument("gamma.lws"));
  }
  ScriptedUi ui;
  ui.SetLenient(true);
  profile_.WriteString(kProfileSection, "LastOpenedWorkspace", "");
  Start();
  windows_->MainFrame()->showNormal();
  windows_->MainFrame()->resize(1024, 768);
  SettleEvents();
  ASSERT_NE(theApp.m_pWorkspaceTemplate->OpenDocumentFile("gamma.lws"), nullptr);
  SettleEvents();
  Tree()->m_hLanguageItems[0]->setExpanded(true);
  SettleEvents();
  ASSERT_EQ(theApp.m_ToParseViews.m_nCount, 1);
  auto* text = dynamic_cast<CToParseView*>(theApp.m_ToParseViews.GetAt(0));
  ASSERT_NE(text, nullptr);
  int lexicons = 0;
  for (ViewList* list : {&theApp.m_MorphLexViews, &theApp.m_SynLexViews, &theApp.m_MultiwordLexViews})
    lexicons += list->m_nCount > 0;
  ASSERT_GT(lexicons, 0);
  for (const bool arranged : {false, true}) {
    SCOPED_TRACE(arranged ? "arranged" : "opened");
    if (arranged) {
      theApp.OnCmdMsg(ID_WINDOW_NORMAL_ARRANGEMENT, nullptr);
      SettleEvents();
    }
    Shot(arranged ? "text_width_arranged" : "text_width_opened");
    const int W = Client()->viewport()->width(), L = 180;
    const int X1 = L + (W - L) / 4;
    // The nearer of the rules' two right edges (a text opened beside
    // lexicons, lexicons opened beside a text), as far as the lexicons
    // keep their smallest frames.
    const int due = std::min(std::min(X1 + 3 * (W - X1) / 4, L + 3 * (W - L) / 4), W - lexicons * kMinFrameWidth);
    const QRect frame = FrameOf(text)->geometry();
    EXPECT_GE(frame.right() + 1, due) << frame.x() << " " << frame.width() << " of " << W;
    EXPECT_GE(frame.width(), 340);
    // Every word of every sentence (the final stop is no word).
    for (size_t row = 0; row < sentences.size(); ++row)
      EXPECT_EQ(CharactersShown(text, static_cast<int>(row), sentences[row]),
                static_cast<int>(sentences[row].size()) - 1)
          << row;
    // Each lexicon keeps a usable frame beside the text, none over another.
    std::vector<QRect> beside;
    for (ViewList* list : {&theApp.m_MorphLexViews, &theApp.m_SynLexViews, &theApp.m_MultiwordLexViews})
      for (int i = 0; i < list->m_nCount; ++i) {
        const QRect lexicon = FrameOf(list->GetAt(i))->geometry();
        EXPECT_GE(lexicon.width(), kMinFrameWidth);
        EXPECT_GE(lexicon.left(), frame.right() - 1);
        for (const QRect& other : beside) EXPECT_FALSE(lexicon.adjusted(1, 1, -1, -1).intersects(other));
        beside.push_back(lexicon);
      }
  }
  Stop();
}

// The forest of each parse takes the place of the one before; the grammar
// views squeezed beside a parse tree get their room back when it closes.
TEST_F(TwoLanguages, ParseWindowsKeepAndGiveBackTheirPlaces) {
  ScriptedUi ui;
  ui.SetLenient(true);
  Start();
  OpenWorkspace();
  // The width the grammar frames span together.
  const auto grammarFrames = [this] {
    QRect span;
    for (int i = 0; i < theApp.m_AtnViews.m_nCount; ++i) span |= FrameOf(theApp.m_AtnViews.GetAt(i))->geometry();
    return std::pair{span.left(), span.right()};
  };
  const auto before = grammarFrames();
  ASSERT_NO_FATAL_FAILURE(ParseAndShowTree(0));
  ASSERT_EQ(theApp.m_ParseTreeViews.m_nCount, 1);
  EXPECT_NE(grammarFrames(), before);
  FrameOf(theApp.m_ParseTreeViews.GetAt(0))->close();
  SettleEvents();
  ASSERT_EQ(theApp.m_ParseTreeViews.m_nCount, 0);
  EXPECT_EQ(grammarFrames(), before);
  Shot("tree_closed");

  auto* text = dynamic_cast<CToParseView*>(Language(0)->m_pCorpusTextDoc->GetFirstView());
  ASSERT_NE(text, nullptr);
  std::vector<QRect> forests;
  for (int parse = 0; parse < 3; ++parse) {
    ASSERT_NO_FATAL_FAILURE(ParseFirstSentence(text));
    Pump(50);
    ASSERT_EQ(theApp.m_ParseForestViews.m_nCount, 1);
    forests.push_back(FrameOf(theApp.m_ParseForestViews.GetAt(0))->geometry());
    Shot(("forest_" + std::to_string(parse)).c_str());
  }
  EXPECT_EQ(forests[1], forests[0]);
  EXPECT_EQ(forests[2], forests[0]);
  ExpectFramesApart(1 + 2 * 6 + 1);
}

// Import File into either grammar view of a language (morphological above,
// syntactic below, as the arrangement placed them): both keep their places
// and their order, so that the next import by place goes into the grammar
// it went into before.
TEST_F(TwoLanguages, GrammarViewsKeepTheirPlacesAfterImportFile) {
  ScriptedUi ui;
  ui.SetLenient(true);
  ASSERT_NO_FATAL_FAILURE(StartWithTheFirstLanguage());
  ASSERT_EQ(theApp.m_AtnViews.m_nCount, 2);
  CLanguageDoc* lang = Language(0);
  ASSERT_TRUE(lang->m_pSynGramDoc->WriteCopy((dir_ / "import.sgm").string()));
  ASSERT_TRUE(lang->m_pMorphGramDoc->WriteCopy((dir_ / "import.mgm").string()));
  std::string chosen;
  SetFileDialogHook([&chosen](const FileDialogRequest&, std::string& path) {
    path = chosen;
    return true;
  });
  const auto places = [] {
    std::vector<std::pair<CDocument*, QRect>> out;
    for (int i = 0; i < theApp.m_AtnViews.m_nCount; ++i) {
      CView* view = theApp.m_AtnViews.GetAt(i);
      out.emplace_back(view->GetDocument(), FrameOf(view)->geometry());
    }
    return out;
  };
  const auto before = places();
  ASSERT_NE(before[0].second.top(), before[1].second.top());
  for (int round = 0; round < 2; ++round)
    for (int i = 0; i < 2; ++i) {
      SCOPED_TRACE(std::to_string(round) + "/" + std::to_string(i));
      // The view at place i, as the user finds it there.
      auto* view = dynamic_cast<CAtnView*>(theApp.m_AtnViews.GetAt(i));
      ASSERT_NE(view, nullptr);
      ASSERT_EQ(view->GetDocument(), before[static_cast<size_t>(i)].first);
      const bool syn = view->GetDocument() == lang->m_pSynGramDoc;
      chosen = (dir_ / (syn ? "import.sgm" : "import.mgm")).string();
      if (!view->m_bListMode) {
        glviewtest::MenuChooser chooser("Show &Text View");
        QTest::mouseClick(view->GLFace(), Qt::RightButton, {}, QPoint(3, 3));
        SettleEvents();
        ASSERT_EQ(chooser.menus, 1);
      }
      ASSERT_TRUE(view->m_bListMode);
      QWidget* list = view->List()->viewport();
      ui.ExpectBox("Are you sure you want to replace the present content", IDYES);
      {
        glviewtest::MenuChooser chooser("&Import File");
        RightClick(list, QPoint(list->width() - 4, list->height() - 4));
        SettleEvents();
        ASSERT_EQ(chooser.menus, 1);
      }
      EXPECT_TRUE(ui.AllAnswersUsed());
      EXPECT_TRUE(view->GetDocument()->IsModified());
      EXPECT_EQ(places(), before);
      Shot(("import_" + std::to_string(round) + "_" + std::to_string(i)).c_str());
    }
  SetFileDialogHook({});
}

// A sentence parsed, its tree opened by itself and then its forest, on the
// user's screen and at 1024 x 768, with one language and with two: the
// tree's frame takes the parse trees' whole region below the top band (no
// procedure stands beside it), the forest's opening leaves it its room,
// no part of the client area below the band stands empty, and the forest
// shows its panel.
TEST_F(TwoLanguages, TheParseTreeTakesItsWholeRegion) {
  const QSize sizes[] = {{0, 0}, {1024, 768}};
  for (const QSize size : sizes)
    for (const int languages : {1, 2}) {
      const std::string step = (size.isEmpty() ? "user_screen_" : "1024x768_") + std::to_string(languages);
      SCOPED_TRACE(step);
      ScriptedUi ui;
      ui.SetLenient(true);
      profile_.WriteString(kProfileSection, "LastOpenedWorkspace", "");
      Start();
      if (!size.isEmpty()) {
        windows_->MainFrame()->showNormal();
        windows_->MainFrame()->resize(size);
        SettleEvents();
      }
      ASSERT_NE(theApp.m_pWorkspaceTemplate->OpenDocumentFile("two.lws"), nullptr);
      SettleEvents();
      for (int slot = 0; slot < languages; ++slot) {
        Tree()->m_hLanguageItems[slot]->setExpanded(true);
        SettleEvents();
      }
      ASSERT_NO_FATAL_FAILURE(ParseAndShowTree(0));
      Pump(50);
      ASSERT_EQ(theApp.m_ParseTreeViews.m_nCount, 1);
      ASSERT_EQ(theApp.m_ProcViews.m_nCount, 0);
      Shot(("tree_region_" + step).c_str());
      const QRect tree = FrameOf(theApp.m_ParseTreeViews.GetAt(0))->geometry();
      const QSize client = Client()->viewport()->size();
      // Below the top band (the forest's strip ends there) to the bottom.
      int band = 0;
      for (int i = 0; i < theApp.m_ParseForestViews.m_nCount; ++i)
        band = std::max(band, FrameOf(theApp.m_ParseForestViews.GetAt(i))->geometry().bottom() + 1);
      EXPECT_EQ(tree.top(), band);
      EXPECT_GE(tree.bottom() + 1, client.height() - 2);
      // The forest shows its panel whole.
      for (int i = 0; i < theApp.m_ParseForestViews.m_nCount; ++i) {
        auto* forest = dynamic_cast<CParseForestView*>(theApp.m_ParseForestViews.GetAt(i));
        ASSERT_NE(forest, nullptr);
        EXPECT_GE(FrameOf(forest)->width(), forest->WholeFrameWidth());
      }
      std::vector<QRect> frames;
      for (QMdiSubWindow* frame : Client()->subWindowList())
        if (frame->isVisible()) frames.push_back(frame->geometry());
      const QRect empty = LargestEmptyArea(Client()->viewport()->grab().toImage(), frames);
      EXPECT_TRUE(empty.width() <= 60 || empty.height() <= kMargin)
          << empty.x() << "," << empty.y() << " " << empty.width() << "x" << empty.height() << "; tree " << tree.x()
          << "," << tree.y() << " " << tree.width() << "x" << tree.height();
      Stop();
    }
}

// One language with its text open on the user's screen: the word lexicon
// shows its Class column whole, opened and after Normal Arrangement.
TEST_F(TwoLanguages, TheWordLexiconKeepsItsClassColumnBesideAText) {
  ScriptedUi ui;
  ui.SetLenient(true);
  ASSERT_NO_FATAL_FAILURE(StartWithTheFirstLanguage());
  ASSERT_EQ(theApp.m_ToParseViews.m_nCount, 1);
  for (const bool arranged : {false, true}) {
    SCOPED_TRACE(arranged ? "arranged" : "opened");
    if (arranged) {
      theApp.OnCmdMsg(ID_WINDOW_NORMAL_ARRANGEMENT, nullptr);
      SettleEvents();
    }
    ASSERT_EQ(theApp.m_SynLexViews.m_nCount, 1);
    auto* view = dynamic_cast<CLexiconView*>(theApp.m_SynLexViews.GetAt(0));
    ASSERT_NE(view, nullptr);
    int classColumn = -1;
    for (int v = 0; v < view->header()->count() && classColumn < 0; ++v)
      if (view->model()->headerData(view->header()->logicalIndex(v), Qt::Horizontal).toString().startsWith("Class"))
        classColumn = v;
    ASSERT_GE(classColumn, 0);
    EXPECT_GT(Shown(*view).columns, classColumn);
    Shot(arranged ? "class_column_arranged" : "class_column_opened");
  }
}

// Window > Cascade with sixteen windows: the frames lie inside the client
// area, each a good share of it, and every title bar can be read and
// clicked: a click on it makes that frame the active one.
TEST_F(TwoLanguages, CascadeLeavesEveryTitleBarToClick) {
  ScriptedUi ui;
  ui.SetLenient(true);
  Start();
  OpenWorkspace();
  ASSERT_NO_FATAL_FAILURE(ParseAndShowTree(0));
  const auto shownFrames = [this] {
    std::vector<QMdiSubWindow*> frames;
    for (QMdiSubWindow* frame : Client()->subWindowList(QMdiArea::StackingOrder))
      if (frame->isVisible()) frames.push_back(frame);
    return frames;
  };
  // Second windows of a text up to sixteen.
  QMdiSubWindow* text = FrameOf(Language(1)->m_pCorpusTextDoc->GetFirstView());
  ASSERT_NE(text, nullptr);
  while (shownFrames().size() < 16) {
    Client()->setActiveSubWindow(text);
    SettleEvents();
    const size_t before = shownFrames().size();
    windows_->MainFrame()->Commands().Find(ID_WINDOW_NEW)->trigger();
    SettleEvents();
    ASSERT_GT(shownFrames().size(), before);
  }
  const std::vector<QMdiSubWindow*> frames = shownFrames();
  ASSERT_GE(frames.size(), 16u);

  windows_->MainFrame()->Commands().Find(ID_WINDOW_CASCADE)->trigger();
  SettleEvents();
  Shot("cascade");
  const QRect client(QPoint(0, 0), Client()->viewport()->size());
  for (QMdiSubWindow* frame : frames) {
    const std::string title = frame->windowTitle().toStdString();
    EXPECT_TRUE(client.contains(frame->geometry())) << title;
    EXPECT_GE(frame->width(), client.width() / 3) << title;
    EXPECT_GE(frame->height(), client.height() / 3) << title;
  }
  // Where each title bar shows: from the frame's edge over its title,
  // covered by no frame above it.
  const QList<QMdiSubWindow*> stack = Client()->subWindowList(QMdiArea::StackingOrder);
  std::vector<std::pair<QMdiSubWindow*, QPoint>> clicks;
  for (qsizetype k = 0; k < stack.size(); ++k) {
    QMdiSubWindow* frame = stack[k];
    if (!frame->isVisible()) continue;
    SCOPED_TRACE(frame->windowTitle().toStdString());
    const int bar = frame->widget()->geometry().top();
    ASSERT_GT(bar, 0);
    const int titleWidth = frame->fontMetrics().horizontalAdvance(frame->windowTitle());
    // Titles stand centred in their bars.
    const QRect title(frame->x(), frame->y(), std::min(frame->width(), (frame->width() + titleWidth) / 2 + bar),
                      bar - 2);
    for (qsizetype j = k + 1; j < stack.size(); ++j)
      EXPECT_FALSE(stack[j]->isVisible() && stack[j]->geometry().intersects(title))
          << "under " << stack[j]->windowTitle().toStdString();
    clicks.emplace_back(frame, QPoint(title.left() + bar + 8, title.top() + bar / 2));
  }
  // Clicked from the top of the pile down, so that a raised frame only
  // ever comes up among those that were above the next one.
  for (auto it = clicks.rbegin(); it != clicks.rend(); ++it) {
    QMdiSubWindow* frame = it->first;
    SCOPED_TRACE(frame->windowTitle().toStdString());
    QWidget* target = Client()->viewport()->childAt(it->second);
    ASSERT_NE(target, nullptr);
    EXPECT_TRUE(target == frame || frame->isAncestorOf(target));
    const QPoint local = target->mapFrom(Client()->viewport(), it->second);
    QTest::mousePress(target, Qt::LeftButton, {}, local);
    QTest::mouseRelease(target, Qt::LeftButton, {}, local);
    SettleEvents();
    EXPECT_EQ(Client()->activeSubWindow(), frame);
  }
}

}  // namespace
