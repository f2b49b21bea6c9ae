/*
 * Runs the whole workbench inside a Qt test process and checks its main window from outside:
 * menus, tool bar, status bar, grammar lists, child frames, closing and mail. The Workbench
 * fixture starts theApp on an in-memory profile, and the tests then trigger actions or emit Qt
 * signals by hand and let Settle run before they look at the result. Message boxes are answered by
 * a ScriptedUi, so an answer has to be queued before the step that raises the box. Views built by
 * the test template log what their frame tells them, which lets a test compare a sequence of
 * notifications. The fixture shares the global theApp and the static close question of
 * CChildFrame, so both have to be put back before the next test.
 */
#include "shell/ui/MainFrame.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QStatusBar>
#include <QToolBar>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/docview/CommandIds.h"
#include "platform/docview/DocManager.h"
#include "platform/docview/DocTemplate.h"
#include "platform/docview/Document.h"
#include "platform/docview/ProfileStore.h"
#include "platform/qt/QtCommands.h"
#include "platform/qt/QtView.h"
#include "shell/app/WorkbenchApp.h"
#include "shell/ui/AboutDlg.h"
#include "shell/ui/ChildFrame.h"
#include "shell/ui/MdiArrangement.h"
#include "shell/ui/SendMail.h"
#include "app/ui/WorkbenchWindows.h"
#include "tests/shell/WorkDirFixture.h"
#include "tests/support/QtTestEnvironment.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/TempDir.h"
#include "platform/core/FileIO.h"
#include "util/Messages.h"
#include "util/ui/QtUiBackend.h"

namespace {

// The variable exists for its initialiser, which registers the environment before main runs the
// tests. GoogleTest takes ownership of the object, so nothing here deletes it.
const auto* const kQtEnvironment = ::testing::AddGlobalTestEnvironment(new QtTestEnvironment);

// Adds nothing to CDocument; the test template just needs a concrete type to create.
class TestDoc : public CDocument {};

// A view that records what its frame tells it.
class RecordingView : public CQtView {
 public:
  // Entries stand in order of arrival. Tests clear the list right before a step and then compare
  // all of it, so an extra or repeated notification fails as well as a missing one.
  std::vector<std::string> calls;
  void OnFrameMoved(int x, int y) override { calls.push_back("moved " + std::to_string(x) + "," + std::to_string(y)); }
  void OnMenuSelect(unsigned id, QMenu*) override { calls.push_back("menu " + std::to_string(id)); }
  void OnMenuClosed() override { calls.push_back("menu closed"); }
  void OnFrameActivated() override { calls.push_back("activated"); }
  void OnFrameClosing() override { calls.push_back("closing"); }
};

// The workbench started in a working folder of its own on an empty profile.
class Workbench : public WorkDirTest {
 protected:
  Workbench() : WorkDirTest("sx_shell_ui_") {}
  // The application is stopped before the base fixture does its own teardown, while the working
  // folder is still in use.
  void TearDown() override {
    Stop();
    WorkDirTest::TearDown();
  }
  // The ASSERT macros return from the enclosing function, so this helper has to return void. The
  // backend pointer is handed on as it is, null included; a caller that passes one keeps ownership
  // and must keep it alive until Stop.
  void Start(QtUiBackend* backend = nullptr) {
    windows_ = std::make_unique<CWorkbenchWindows>(backend);
    ASSERT_TRUE(theApp.InitInstance(profile_, *windows_));
    // A borrowed pointer: windows_ answers for the frame, and Stop sets main_ back to null after
    // destroying it.
    main_ = windows_->MainFrame();
    ASSERT_NE(main_, nullptr);
    Settle();
  }
  void Stop() {
    // Lets a test call Stop itself; the call from TearDown then finds no windows and returns.
    if (!windows_) return;
    // A main window that the test has closed already is not closed a second time, so no further
    // questions are raised.
    if (main_ && main_->isVisible()) main_->close();
    Settle();
    // Runs even when the test has called ExitInstance itself, so ExitInstance has to bear a second
    // call. It comes while the main frame still exists; the frame is destroyed on the next line.
    theApp.ExitInstance();
    windows_->DestroyMainFrame();
    windows_.reset();
    main_ = nullptr;
    // The question is static and the tests install lambdas that capture their locals by reference,
    // so it must not live on into the next test.
    CChildFrame::SetCloseQuestion(nullptr);
    Settle();
  }
  // A document kind whose windows are RecordingViews in child frames.
  CDocTemplate* AddTestTemplate() {
    // The last factory makes RecordingViews and the one before it makes child frames, which is
    // what lets ViewOf and FrameOf cast successfully.
    auto tmpl = std::make_unique<CMultiDocTemplate>(
        999, "Select a test file\n\nTest\nTests (*.tst)\n.tst\nSintarix.tst\nTest Document",
        [] { return std::make_unique<TestDoc>(); }, CChildFrame::Factory(),
        [](CDocument*) { return std::make_unique<RecordingView>(); });
    // The template moves to the document manager; the caller gets a plain pointer that it must not
    // delete.
    return theApp.GetDocManager()->AddDocTemplate(std::move(tmpl));
  }
  // Null when the first view is of another class, which is why tests check the result before using
  // it.
  static RecordingView* ViewOf(CDocument* doc) { return dynamic_cast<RecordingView*>(doc->GetFirstView()); }
  // front() needs a document that has at least one frame, so call this only after the document was
  // opened in a window.
  static CChildFrame* FrameOf(CDocument* doc) { return dynamic_cast<CChildFrame*>(doc->GetFrames().front()); }
  // Brings the action up to date before reading it, since its state may be older than the last
  // change. An unknown id fails the test through EXPECT_NE and also returns false, so a missing
  // command cannot pass as a greyed one.
  bool Enabled(unsigned id) {
    QAction* a = main_->Commands().Find(id);
    EXPECT_NE(a, nullptr) << id;
    if (!a) return false;
    main_->Commands().UpdateAction(a);
    return a->isEnabled();
  }

  // Declared before windows_ and so destroyed after it. Tests also read it after ExitInstance to
  // see what was stored.
  CMemoryProfile profile_;
  std::unique_ptr<CWorkbenchWindows> windows_;
  CMainFrame* main_ = nullptr;
};

// Collects the raw action texts, with the & of the mnemonic and any shortcut after a tab.
// Separators and hidden actions are left out, so a list compares just the entries a user could
// see.
QStringList Texts(const QMenu* menu) {
  QStringList out;
  for (QAction* a : menu->actions())
    if (!a->isSeparator() && a->isVisible()) out << a->text();
  return out;
}

}  // namespace

TEST_F(Workbench, StartsMaximisedWithItsBarsAndNoNotice) {
  ScriptedUi ui;
  Start();
  EXPECT_TRUE(main_->isVisible());
  EXPECT_TRUE(main_->windowState() & Qt::WindowMaximized);
  EXPECT_EQ(theApp.m_pMainWnd, main_);
  EXPECT_EQ(MessageOwnerWindow(), main_);
  EXPECT_TRUE(ui.Shown_().empty());
  EXPECT_EQ(main_->windowTitle(), QStringLiteral("Sintarix"));

  QStringList menus;
  for (QAction* a : main_->menuBar()->actions()) menus << a->text();
  EXPECT_EQ(menus, (QStringList{"&File", "&Edit", "&View", "&Window", "Tools", "Analyse", "&Help"}));
  EXPECT_EQ(Texts(main_->MenuByTitle("&File")),
            (QStringList{"&New\tCtrl+N", "&Open...\tCtrl+O", "Save", "Save As", "Recent File", "E&xit"}));
  EXPECT_EQ(Texts(main_->MenuByTitle("&Edit")),
            (QStringList{"&Undo\tCtrl+Z", "&Redo\tCtrl+A", "Cu&t\tCtrl+X", "&Copy\tCtrl+C", "&Paste\tCtrl+V"}));
  EXPECT_EQ(Texts(main_->MenuByTitle("&Window")),
            (QStringList{"&New Window", "&Cascade", "&Tile", "Normal Arrangement"}));
  // Qt shows && as a single ampersand; the comparison is with the raw text, so it is doubled here.
  EXPECT_EQ(Texts(main_->MenuByTitle("Tools")), (QStringList{"Options && Parameters", "Customize", "Send Mail", "Test"}));
  EXPECT_EQ(Texts(main_->MenuByTitle("Analyse")),
            (QStringList{"Separate Word", "Separate Sentence", "Text", "Extract Rough Lexicon from ASCII text"}));
  EXPECT_EQ(Texts(main_->MenuByTitle("&Help")), QStringList{"&About Sintarix..."});

  EXPECT_EQ(main_->m_wndToolBar->windowTitle(), QStringLiteral("Main tools"));
  // The tool bar as numbers: 0 for a separator, the command id for a button. Actions without a
  // command id are skipped.
  std::vector<unsigned> buttons;
  for (QAction* a : main_->m_wndToolBar->actions()) {
    if (a->isSeparator()) buttons.push_back(0);
    else if (CQtCommandActions::CommandId(a)) buttons.push_back(CQtCommandActions::CommandId(a));
  }
  // Compares the first eleven entries and leaves whatever follows them on the bar unchecked.
  buttons.resize(11);
  EXPECT_EQ(buttons, (std::vector<unsigned>{57600, 57601, 57603, 57604, 57635, 57634, 57637, 0, 57607, 57664, 0}));
  EXPECT_EQ(main_->m_wndGrammarLabel->text(), QStringLiteral("No Grammar selected >"));
  for (QComboBox* box : {main_->m_comboSynGrammar, main_->m_comboMorphGrammar}) {
    ASSERT_EQ(box->count(), 1);
    EXPECT_EQ(box->itemText(0), QStringLiteral("No Grammar selected"));
    // The item data of -1 marks an entry that stands for no phrase; choosing it must not reach the
    // phrase hook.
    EXPECT_EQ(box->itemData(0).toInt(), -1);
  }
  EXPECT_EQ(main_->m_comboSynGrammar->property("controlId").toInt(), 101);
  EXPECT_EQ(main_->m_comboMorphGrammar->property("controlId").toInt(), 102);
  for (QProgressBar* bar : {main_->m_wndProgressUpper, main_->m_wndProgressLower}) {
    EXPECT_EQ(bar->minimum(), 0);
    EXPECT_EQ(bar->maximum(), 1000);
  }
  EXPECT_LT(main_->m_wndProgressUpper->y(), main_->m_wndProgressLower->y());  // stacked
  EXPECT_EQ(main_->m_wndStatusPane1->text(), QStringLiteral("Mouse not pointing to an object"));
  EXPECT_EQ(main_->m_wndStatusBar->findChildren<QLabel*>().size(), 4);  // panes 1 to 4 beside the message pane
}

TEST_F(Workbench, CommandStatesAndAccelerators) {
  ScriptedUi ui;
  Start();
  // Commands that must be grey right after the start, while no document is open.
  const unsigned greyed[] = {ID_EDIT_CUT,   ID_EDIT_COPY, ID_EDIT_PASTE, ID_FILE_SEND_MAIL, ID_TOOLS_TEST,
                             32781,         32783,        32784,         ID_FILE_PRINT,     ID_FILE_SAVE,
                             ID_EDIT_UNDO,  ID_EDIT_REDO, ID_FILE_MRU_FILE1, ID_WINDOW_NEW,
                             ID_WINDOW_CASCADE};
  for (unsigned id : greyed)
    EXPECT_FALSE(Enabled(id)) << id;
  const unsigned enabled[] = {ID_APP_ABOUT,     ID_APP_EXIT,      ID_VIEW_TOOLBAR,
                              ID_VIEW_STATUS_BAR, ID_TOOLS_OPTIONS, ID_TOOLS_CUSTOMIZE,
                              ID_WINDOW_NORMAL_ARRANGEMENT, ID_ANALYSE_EXTRACT_ROUGH_LEXICON};
  for (unsigned id : enabled) EXPECT_TRUE(Enabled(id)) << id;
  EXPECT_TRUE(main_->Commands().Find(ID_VIEW_TOOLBAR)->isChecked());

  // List equality includes the order, and Qt takes the first shortcut as the primary one, so
  // Ctrl+Z has to come before Alt+Backspace.
  auto keys = [&](unsigned id) { return main_->Commands().Find(id)->shortcuts(); };
  EXPECT_EQ(keys(ID_EDIT_UNDO), (QList<QKeySequence>{QKeySequence("Ctrl+Z"), QKeySequence("Alt+Backspace")}));
  EXPECT_EQ(keys(ID_EDIT_REDO), QList<QKeySequence>{QKeySequence("Ctrl+A")});
  EXPECT_EQ(keys(ID_EDIT_CUT), (QList<QKeySequence>{QKeySequence("Ctrl+X"), QKeySequence("Shift+Del")}));
  EXPECT_EQ(keys(ID_EDIT_COPY), (QList<QKeySequence>{QKeySequence("Ctrl+C"), QKeySequence("Ctrl+Ins")}));
  EXPECT_EQ(keys(ID_EDIT_PASTE), (QList<QKeySequence>{QKeySequence("Ctrl+V"), QKeySequence("Shift+Ins")}));
  EXPECT_EQ(keys(ID_FILE_SAVE), QList<QKeySequence>{QKeySequence("Ctrl+S")});
  EXPECT_EQ(keys(ID_FILE_PRINT), QList<QKeySequence>{QKeySequence("Ctrl+P")});
  EXPECT_EQ(keys(ID_NEXT_PANE), QList<QKeySequence>{QKeySequence("F6")});
  EXPECT_EQ(keys(ID_PREV_PANE), QList<QKeySequence>{QKeySequence("Shift+F6")});

  // The recent files replace the greyed "Recent File" entry.
  theApp.GetDocManager()->AddToRecentFileList((dir_ / "Dutch.lng").string());
  QMenu* file = main_->MenuByTitle("&File");
  // Emitting the signal runs the menu's update without popping it up, which would wait for user
  // input.
  emit file->aboutToShow();
  const QStringList texts = Texts(file);
  EXPECT_FALSE(texts.contains(QStringLiteral("Recent File")));
  ASSERT_TRUE(texts.contains(QStringLiteral("&1 Dutch.lng"))) << texts.join(QLatin1Char('|')).toStdString();
  for (QAction* a : file->actions())
    if (a->text() == QStringLiteral("&1 Dutch.lng")) {
      EXPECT_EQ(CQtCommandActions::CommandId(a), ID_FILE_MRU_FILE1);
      EXPECT_TRUE(a->isEnabled());
    }

  // The View items toggle their bar.
  main_->Commands().Find(ID_VIEW_STATUS_BAR)->trigger();
  EXPECT_FALSE(main_->m_wndStatusBar->isVisible());
  // Enabled also updates the action, so the check mark read on the next line reflects the hidden
  // bar.
  EXPECT_TRUE(Enabled(ID_VIEW_STATUS_BAR));
  EXPECT_FALSE(main_->Commands().Find(ID_VIEW_STATUS_BAR)->isChecked());
}

TEST_F(Workbench, StatusTextGoesToPane1AndProgressToItsBar) {
  ScriptedUi ui;
  QtUiBackend backend;  // in force over the scripted one while it lives
  Start(&backend);
  main_->m_wndStatusBar->showMessage(QStringLiteral("prompt"));
  SetStatusBarText("Loading a CSynGramDoc...");
  EXPECT_EQ(main_->m_wndStatusPane1->text(), QStringLiteral("Loading a CSynGramDoc..."));
  EXPECT_EQ(main_->m_wndStatusBar->currentMessage(), QStringLiteral("prompt"));  // pane 0 untouched

  // Each row gives a call and the value of both bars after it. 154 drives the upper bar and 155
  // the lower, and values are held within 0 to 1000: 1500 shows as 1000 and -3 as 0. The last row
  // uses 156, which changes neither. Rows build on each other, so after the second the upper bar
  // must still be at 500.
  const struct {
    int bar, value, upper, lower;
  } steps[] = {{154, 500, 500, 0}, {155, 1000, 500, 1000}, {154, 1500, 1000, 1000}, {155, -3, 1000, 0}, {156, 7, 1000, 0}};
  for (const auto& s : steps) {
    SetProgressBar(s.bar, s.value);
    EXPECT_EQ(main_->m_wndProgressUpper->value(), s.upper) << s.bar << " " << s.value;
    EXPECT_EQ(main_->m_wndProgressLower->value(), s.lower) << s.bar << " " << s.value;
  }
  // Stopped here and not left to TearDown, because backend is a local that is gone by then while
  // windows_ was given its address.
  Stop();
  SetStatusBarText("after the main frame");  // reaches nothing, harms nothing
}

TEST_F(Workbench, PhraseChoicesReachTheHookWithTheirIndex) {
  ScriptedUi ui;
  Start();
  std::vector<std::pair<int, int>> chosen;
  main_->m_pfnPhraseChosen = [&](CMainFrame::GrammarKind kind, int index) { chosen.emplace_back(kind, index); };
  QComboBox* syn = main_->m_comboSynGrammar;

  // The first entry carries -1 and does nothing, with or without a language.
  emit syn->activated(0);
  int workspace = 0, language = 0;
  // The addresses of two local ints make the pointers non-null, which is all this test needs.
  // Nothing may dereference them, and both are set back to null below before the locals go out of
  // scope.
  theApp.m_pWorkspaceDoc = reinterpret_cast<CLingWorkSpaceDoc*>(&workspace);
  theApp.m_pCurrentLanguage = reinterpret_cast<CLanguageDoc*>(&language);
  emit syn->activated(0);
  EXPECT_TRUE(chosen.empty());

  // The names come out sorted without regard to case: np, S, VP, where a plain byte order would
  // give S, VP, np. Each entry keeps its own number as it moves, so position 1 is S with 250, and
  // the -1 entry is gone.
  main_->SetGrammarPhrases(CMainFrame::synGrammar, {{"VP", 3}, {"np", 0}, {"S", 250}});
  QStringList names;
  for (int i = 0; i < syn->count(); ++i) names << syn->itemText(i);
  EXPECT_EQ(names, (QStringList{"np", "S", "VP"}));
  emit syn->activated(1);  // index 250 stays 250
  main_->SetGrammarPhrases(CMainFrame::morphGrammar, {{"Stem", 7}});
  emit main_->m_comboMorphGrammar->activated(0);
  EXPECT_EQ(chosen, (std::vector<std::pair<int, int>>{{CMainFrame::synGrammar, 250}, {CMainFrame::morphGrammar, 7}}));

  // The language is still set while entry 2 is activated, so it is the null workspace alone that
  // stops the call. The count of chosen phrases stays at 2.
  theApp.m_pWorkspaceDoc = nullptr;  // no workspace: nothing
  emit syn->activated(2);
  theApp.m_pCurrentLanguage = nullptr;
  EXPECT_EQ(chosen.size(), 2u);

  main_->SetGrammarLabel("Dutch");
  main_->ResetGrammarBar();
  EXPECT_EQ(main_->m_wndGrammarLabel->text(), QStringLiteral("No Grammar selected >"));
  EXPECT_EQ(syn->count(), 1);
  EXPECT_EQ(syn->itemData(0).toInt(), -1);
}

TEST_F(Workbench, ChildFramesSizeThemselvesAndTellTheirView) {
  ScriptedUi ui;
  Start();
  CDocTemplate* tmpl = AddTestTemplate();
  // An empty path opens a new, untitled document.
  CDocument* doc = tmpl->OpenDocumentFile({});
  ASSERT_NE(doc, nullptr);
  Settle();
  CChildFrame* frame = FrameOf(doc);
  RecordingView* view = ViewOf(doc);
  ASSERT_NE(frame, nullptr);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(frame->widget(), view);
  EXPECT_EQ(frame->mdiArea(), main_->MdiClient());
  const QSize client = main_->MdiClient()->viewport()->size();
  // A new frame starts at the top left and leaves 4 pixels free in width and 60 in height: a
  // client area of 1000 x 700 would give a frame of 996 x 640.
  EXPECT_EQ(frame->geometry(), QRect(0, 0, client.width() - 4, client.height() - 60));
  EXPECT_EQ(main_->ActiveChildFrame(), frame);
  EXPECT_NE(std::find(view->calls.begin(), view->calls.end(), "activated"), view->calls.end());
  EXPECT_TRUE(main_->windowTitle().startsWith(QStringLiteral("Sintarix - ")));

  view->calls.clear();
  frame->move(30, 40);
  Settle();
  // One move has to give exactly one notification, with the position inside the client area.
  EXPECT_EQ(view->calls, std::vector<std::string>{"moved 30,40"});
  view->calls.clear();
  QMenu* edit = main_->MenuByTitle("&Edit");
  // Hovering an entry passes its command id on to the active view; 57643 in the expected text is
  // the value of ID_EDIT_UNDO. Hiding the menu gives the second entry.
  emit edit->hovered(main_->Commands().Find(ID_EDIT_UNDO));
  emit edit->aboutToHide();
  EXPECT_EQ(view->calls, (std::vector<std::string>{"menu 57643", "menu closed"}));

  // Resizing the main window changes the layout size and moves no frame.
  const QRect before = frame->geometry();
  // The window starts maximised, so it is put back to normal before it gets a size of its own.
  main_->showNormal();
  main_->resize(900, 700);
  Settle();
  EXPECT_EQ(theApp.m_layout.m_nLayoutWidth, main_->MdiClient()->viewport()->width());
  EXPECT_EQ(theApp.m_layout.m_nLayoutHeight, main_->MdiClient()->viewport()->height());
  EXPECT_EQ(frame->geometry(), before);
}

// A window opened before the main window has the size it is shown at takes
// its place again when that size comes, however late, as Normal
// Arrangement places it; moved by hand, or after a press in the main
// window, it stays where it is.
TEST_F(Workbench, WindowsOpenedBeforeTheShownSizeArePlacedWhenItComes) {
  // Each case names what happens between opening the window and the arrival of the final size, and
  // whether the frame should then be placed again. The press case captures this and not main_,
  // because main_ is set by Start inside the loop, after the table is built.
  const struct {
    const char* how;
    std::function<void(QMdiSubWindow* frame)> act;
    bool placedAgain;
  } cases[] = {
      {"untouched", [](QMdiSubWindow*) {}, true},
      {"moved by hand", [](QMdiSubWindow* frame) { frame->move(frame->x() + 20, frame->y() + 30); }, false},
      {"after a press", [this](QMdiSubWindow*) { QTest::mouseClick(main_->MdiClient()->viewport(), Qt::LeftButton); },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    ScriptedUi ui;
    // Every case runs on a workbench of its own, since a press or a move would otherwise carry
    // over to the next one.
    Start();
    const QRect area = main_->screen()->availableGeometry();
    main_->showNormal();
    // Two thirds of the screen, for example 800 x 600 of 1200 x 900, so that the later step to the
    // full area is a real change of size.
    main_->setGeometry(area.x(), area.y(), area.width() * 2 / 3, area.height() * 2 / 3);
    Settle();
    ASSERT_NE(theApp.m_pWorkspaceTemplate->OpenDocumentFile("", true), nullptr);
    Settle();
    QMdiSubWindow* frame = CMdiArrangementWindows::FrameOf(theApp.m_pWorkspaceView);
    ASSERT_NE(frame, nullptr);
    c.act(frame);
    const QRect before = frame->geometry();
    main_->setGeometry(area);
    Settle();
    // If the platform gave the window another size, the comparisons below would say nothing, so
    // the case ends here.
    ASSERT_EQ(main_->geometry(), area);
    const QRect after = frame->geometry();
    if (c.placedAgain) {
      // QRect::bottom is top + height - 1, so a frame that reaches the lower edge of a viewport
      // 600 high has a bottom of 599.
      EXPECT_EQ(after.bottom(), main_->MdiClient()->viewport()->height() - 1);
      // Normal Arrangement must leave the frame where it is, which shows that the automatic
      // placing reached the same result.
      theApp.OnNormalArrangement();
      Settle();
      EXPECT_EQ(frame->geometry(), after);
    } else {
      EXPECT_EQ(after, before);
    }
    Stop();
  }
}

TEST_F(Workbench, FrameTitlesShowBytesThatAreNotUtf8AsWindows1252) {
  ScriptedUi ui;
  Start();
  CDocument* doc = AddTestTemplate()->OpenDocumentFile({});
  ASSERT_NE(doc, nullptr);
  CChildFrame* frame = FrameOf(doc);
  ASSERT_NE(frame, nullptr);
  // The same letter in two encodings: the bytes c3 a9 in UTF-8 and the single byte e9 in
  // Windows-1252. A lone e9 at the end is not valid UTF-8 and is read as Windows-1252, while the
  // valid pair must stay one letter and not turn into two.
  const QString cafe = QString::fromUtf8("caf\xc3\xa9");
  frame->SetWindowText("caf\xe9");
  EXPECT_EQ(frame->windowTitle(), cafe);
  main_->SetWindowText("caf\xe9");
  EXPECT_EQ(main_->windowTitle(), cafe);
  main_->SetWindowText("caf\xc3\xa9");
  EXPECT_EQ(main_->windowTitle(), cafe);
}

TEST_F(Workbench, AChildFrameCloseCanBeRefused) {
  ScriptedUi ui;
  Start();
  CDocument* doc = AddTestTemplate()->OpenDocumentFile({});
  Settle();
  // Expires when the document is destroyed, so the test can ask whether it still exists without
  // touching doc, which may be dangling by then.
  auto alive = doc->GetLifetimeToken();
  RecordingView* view = ViewOf(doc);
  CChildFrame* frame = FrameOf(doc);
  int asked = 0;
  bool allow = false;
  // The question gets the frame and its document; returning false refuses the close. It reads
  // allow through a reference, so the test changes the answer later without installing it again.
  CChildFrame::SetCloseQuestion([&](CChildFrame& f, CDocument* d) {
    ++asked;
    EXPECT_EQ(&f, frame);
    EXPECT_EQ(d, doc);
    return allow;
  });
  view->calls.clear();
  frame->close();
  Settle();
  EXPECT_EQ(asked, 1);
  EXPECT_FALSE(alive.expired());
  EXPECT_TRUE(frame->isVisible());
  EXPECT_TRUE(view->calls.empty());  // the view hears nothing of a refused close

  // The document's own save question can still keep it.
  allow = true;
  doc->SetModifiedFlag();
  // Queued before close, because the box is raised and answered while close is running.
  ui.AnswerBox(IDCANCEL);
  frame->close();
  Settle();
  EXPECT_FALSE(alive.expired());
  // The view is told once the close question has agreed and before the document's save question is
  // answered, so it hears of a close that Cancel then stops.
  EXPECT_EQ(view->calls, std::vector<std::string>{"closing"});

  ui.AnswerBox(IDNO);
  frame->close();
  Settle();
  // From here on doc, view and frame must not be used any more.
  EXPECT_TRUE(alive.expired());
  EXPECT_TRUE(main_->MdiClient()->subWindowList().isEmpty());
  // Cancel and No make two boxes; the close refused by the question raised none.
  EXPECT_EQ(ui.Boxes().size(), 2u);
}

TEST_F(Workbench, ClosingTheMainWindowAsksForModifiedDocuments) {
  ScriptedUi ui;
  Start();
  CDocTemplate* tmpl = AddTestTemplate();
  CDocument* doc = tmpl->OpenDocumentFile({});
  // A second, unmodified document: it has to survive the cancelled close and go with the accepted
  // one, without a question of its own.
  tmpl->OpenDocumentFile({});
  Settle();
  doc->SetModifiedFlag();
  ui.AnswerBox(IDCANCEL);
  EXPECT_FALSE(main_->close());
  EXPECT_TRUE(main_->isVisible());
  EXPECT_EQ(tmpl->GetDocumentCount(), 2u);

  ui.AnswerBox(IDNO);
  EXPECT_TRUE(main_->close());
  Settle();
  EXPECT_EQ(tmpl->GetDocumentCount(), 0u);
  EXPECT_TRUE(main_->MdiClient()->subWindowList().isEmpty());
  // Checked before ExitInstance, so it is the closing of the window that must have stored the bar
  // state.
  EXPECT_TRUE(profile_.HasEntry("BarState", "State"));
  // Called by the test to look at what it writes; Stop calls it once more during TearDown.
  theApp.ExitInstance();
  EXPECT_EQ(profile_.GetString("Orvenda", "OptionFlags"), "407");
  EXPECT_TRUE(std::filesystem::exists(dir_ / "Sintarix.ini"));
}

TEST_F(Workbench, ClosingTheMainWindowAsksEveryChildFrameFirst) {
  ScriptedUi ui;
  Start();
  CDocTemplate* tmpl = AddTestTemplate();
  CDocument* first = tmpl->OpenDocumentFile({});
  CDocument* second = tmpl->OpenDocumentFile({});
  Settle();
  first->SetModifiedFlag();
  std::vector<CDocument*> asked;
  bool allowSecond = false;
  CChildFrame::SetCloseQuestion([&](CChildFrame&, CDocument* d) {
    asked.push_back(d);
    // The first document is always let go; the second depends on allowSecond.
    return d != second || allowSecond;
  });
  // A veto keeps everything open, and nobody is asked to save.
  EXPECT_FALSE(main_->close());
  EXPECT_TRUE(main_->isVisible());
  EXPECT_EQ(tmpl->GetDocumentCount(), 2u);
  EXPECT_TRUE(ui.Boxes().empty());
  // Looks just for the second document, as the order in which frames are asked is left open.
  EXPECT_NE(std::find(asked.begin(), asked.end(), second), asked.end());

  allowSecond = true;
  asked.clear();
  ui.AnswerBox(IDNO);
  EXPECT_TRUE(main_->close());
  Settle();
  // One question for each of the two frames, while the single box below belongs to the one
  // modified document.
  EXPECT_EQ(asked.size(), 2u);
  EXPECT_EQ(tmpl->GetDocumentCount(), 0u);
  EXPECT_EQ(ui.Boxes().size(), 1u);
}

// A frame's veto that asks the save question (as the workspace does) and
// the save of all documents after it ask each document once per close.
TEST_F(Workbench, ClosingAsksEachModifiedDocumentOnce) {
  ScriptedUi ui;
  Start();
  CDocTemplate* tmpl = AddTestTemplate();
  CDocument* doc = tmpl->OpenDocumentFile({});
  Settle();
  doc->SetModifiedFlag();
  // Allows a frame without a document, and otherwise lets the save question decide. Closing the
  // main window also saves all documents, so without a memory of the first answer the same
  // document would ask twice.
  CChildFrame::SetCloseQuestion([](CChildFrame&, CDocument* d) { return !d || d->SaveModified(); });
  // Cancel keeps it; the next close asks again.
  ui.AnswerBox(IDCANCEL);
  EXPECT_FALSE(main_->close());
  EXPECT_EQ(ui.Boxes().size(), 1u);
  // Empties the record of boxes, so that the count below covers the second close alone.
  ui.Clear();
  ui.AnswerBox(IDNO);
  EXPECT_TRUE(main_->close());
  Settle();
  EXPECT_EQ(ui.Boxes().size(), 1u);
  EXPECT_EQ(tmpl->GetDocumentCount(), 0u);
}

TEST_F(Workbench, TheClientAreaIsBlackWithTheWatermark) {
  ScriptedUi ui;
  Start();
  main_->resize(800, 600);
  Settle();
  const QImage image = main_->MdiClient()->viewport()->grab().toImage();
  ASSERT_FALSE(image.isNull());
  // Samples every fourth pixel in both directions, one in sixteen. The conditional picks one of
  // the two counters and the increment applies to that one. Black has to outweigh the rest, yet
  // some other colour must be there.
  int black = 0, coloured = 0;
  for (int y = 0; y < image.height(); y += 4)
    for (int x = 0; x < image.width(); x += 4) (image.pixelColor(x, y) == Qt::black ? black : coloured)++;
  EXPECT_GT(black, coloured);
  EXPECT_GT(coloured, 0);
}

TEST(AboutDlg, ShowsTheVersionLine) {
  CAboutDlg dlg;
  EXPECT_EQ(dlg.windowTitle(), QStringLiteral("About Sintarix"));
  bool found = false;
  // Searches all labels of the dialog, so the position of the version line does not matter.
  for (QLabel* l : dlg.findChildren<QLabel*>()) found |= l->text() == QStringLiteral("Sintarix IDE Light Version 1.2");
  EXPECT_TRUE(found);
}

TEST_F(Workbench, SendMailHandsTheActiveDocumentsFileToTheMailProgram) {
  ScriptedUi ui;
  Start();
  std::vector<std::string> sent;
  std::function<void(const std::string&)> lateFailure;
  bool available = true, starts = true;
  MailSender fake;
  fake.available = [&] { return available; };
  // The fake follows the two ways a send can fail: false with error filled in when the program
  // cannot start, or true and a later call of failed. The callback is kept so the test can make
  // that later call itself.
  fake.send = [&](const std::string& file, std::string& error, std::function<void(const std::string&)> failed) {
    sent.push_back(file);
    lateFailure = failed;
    if (!starts) error = "no mail program";
    return starts;
  };
  // The sender is global and the fake refers to locals of this test, so the previous one is kept
  // and put back at the end.
  const MailSender previous = SetMailSender(fake);
  QAction* send = main_->Commands().Find(ID_FILE_SEND_MAIL);
  ASSERT_NE(send, nullptr);

  // Greyed with no document, and with a document without a saved file.
  EXPECT_FALSE(Enabled(ID_FILE_SEND_MAIL));
  CDocument* doc = AddTestTemplate()->OpenDocumentFile({});
  ASSERT_NE(doc, nullptr);
  Settle();
  // The name alone is not enough: the document has a path now, but no such file exists yet, so the
  // command stays grey.
  doc->SetPathName("Dutch lexicon; $(rm).tst", false);
  EXPECT_FALSE(Enabled(ID_FILE_SEND_MAIL));

  // With its file: reached from the Tools menu, the whole path as one argument.
  WriteFileAtomically((dir_ / "Dutch lexicon; $(rm).tst").string(), std::vector<uint8_t>{1});
  // Opening the menu is what updates the entry, so this step stands in place of Enabled and checks
  // the route a user takes.
  emit main_->MenuByTitle("Tools")->aboutToShow();
  EXPECT_TRUE(send->isEnabled());
  send->trigger();
  EXPECT_EQ(sent, std::vector<std::string>{(dir_ / "Dutch lexicon; $(rm).tst").string()});
  // A mail program that fails later, or cannot start, is reported.
  ui.ExpectBox("xdg-email ended with code 3");
  lateFailure("xdg-email ended with code 3");
  starts = false;
  ui.ExpectBox("no mail program");
  send->trigger();
  // Neither xdg-email nor a way to open mailto: links: greyed.
  available = false;
  EXPECT_FALSE(Enabled(ID_FILE_SEND_MAIL));
  EXPECT_TRUE(ui.AllAnswersUsed());
  SetMailSender(previous);
}

TEST(SendMail, XdgEmailGetsTheFileAsOneArgumentWithoutAShell) {
  TempDir t("sx-mail");
  // The name holds a space, a semicolon, a command substitution and a quote, which a shell would
  // split or expand.
  const std::filesystem::path bin = t / "bin", file = t / "a b;$(touch x)'q.lng", out = t / "args";
  std::filesystem::create_directories(bin);
  {
    // The inner block closes the stream before the script is run; Linux refuses to execute a file
    // that is still open for writing.
    std::ofstream script(bin / "xdg-email");
    // Writes each argument on a line of its own, so a path split at its space would show up as
    // extra lines.
    script << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << out.string() << "'\nexit 0\n";
  }
  std::filesystem::permissions(bin / "xdg-email", std::filesystem::perms::owner_all);
  std::ofstream(file) << "x";
  const QByteArray oldPath = qgetenv("PATH");
  // The folder goes in front, so this xdg-email is found before an installed one, and the old path
  // stays available behind it.
  qputenv("PATH", QByteArray::fromStdString(bin.string()) + ":" + oldPath);
  MailSender sender = DesktopMailSender();
  EXPECT_TRUE(sender.available());
  std::string error, failure;
  ASSERT_TRUE(sender.send(file.string(), error, [&](const std::string& why) { failure = why; })) << error;
  // Waits up to 200 times 10 ms, about two seconds, with the event loop running. The file appears
  // as soon as the script opens it, so the further 50 ms give it time to finish writing and a late
  // failure time to be reported.
  for (int i = 0; i < 200 && !std::filesystem::exists(out); ++i) QTest::qWait(10);
  QTest::qWait(50);
  // Restored before the checks, so the changed path does not reach later tests.
  qputenv("PATH", oldPath);
  std::ifstream in(out);
  std::vector<std::string> args;
  for (std::string line; std::getline(in, line);) args.push_back(line);
  EXPECT_EQ(args, (std::vector<std::string>{"--attach", file.string()}));
  EXPECT_FALSE(std::filesystem::exists(t / "x"));
  EXPECT_EQ(failure, "");
}
