// The workbench's own windows worked as a user works them, on a real
// display (xvfb, Mesa): context menus chosen by their texts, modal dialogs
// worked as they come up, file dialogs typed into, networks drawn by mouse
// in phrase windows, and a picture of the main window after each step (in
// SX_ROAD_SHOTS, by default "sx_road_shots" in the temporary folder, one
// folder per test).
#pragma once

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidgetItem>
#include <QWheelEvent>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "grammar/AtnDoc.h"
#include "grammar/ProcDoc.h"
#include "lexicon/LexiconDoc.h"
#include "lexviews/ui/LexiconView.h"
#include "netviews/ui/AtnView.h"
#include "netviews/ui/FsmView.h"
#include "netviews/ui/ProcView.h"
#include "platform/core/MediaPath.h"
#include "platform/docview/CommandIds.h"
#include "platform/docview/ContextMenu.h"
#include "platform/docview/DocManager.h"
#include "platform/docview/DocTemplate.h"
#include "platform/qt/QtCommands.h"
#include "render3d/D3DFsm.h"
#include "shell/LanguageDoc.h"
#include "shell/LingWorkSpaceDoc.h"
#include "shell/ui/LingWorkSpaceView.h"
#include "shell/ui/ToParseView.h"
#include "tests/netviews/gl/GLViewFixture.h"
#include "tests/shell/ui/RunningWorkbench.h"
#include "tests/support/ScriptedUi.h"

namespace roadtest {

using glviewtest::MenuChooser;

// Works the modal dialogs as they come up, one queued action each.
class Dialogs {
 public:
  Dialogs() {
    m_timer.setInterval(30);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { Poll(); });
    m_timer.start();
  }
  void Then(std::function<void(QWidget*)> act) { m_actions.push_back(std::move(act)); }
  bool Done() const { return m_actions.empty(); }
  int Handled() const { return m_handled; }

 private:
  void Poll() {
    QWidget* dialog = QApplication::activeModalWidget();
    if (!dialog || !dialog->isVisible()) {
      m_waiting.invalidate();
      return;
    }
    if (m_actions.empty() || dialog->property("sxRoadHandled").toBool()) {
      // A dialog nobody works (or one its action left open) fails the
      // step instead of hanging the test.
      if (!m_waiting.isValid()) m_waiting.start();
      if (m_waiting.elapsed() > 30000) {  // generous: a busy machine closes a dialog late
        ADD_FAILURE() << "dialog left open: " << dialog->windowTitle().toStdString();
        m_waiting.invalidate();
        if (auto* d = qobject_cast<QDialog*>(dialog)) d->reject();
        else dialog->close();
      }
      return;
    }
    m_waiting.invalidate();
    dialog->setProperty("sxRoadHandled", true);
    auto act = std::move(m_actions.front());
    m_actions.pop_front();
    ++m_handled;
    act(dialog);
  }
  QTimer m_timer;
  std::deque<std::function<void(QWidget*)>> m_actions;
  int m_handled = 0;
  QElapsedTimer m_waiting;
};

inline void Click(QWidget* dialog, const char* id) {
  auto* button = dialog->findChild<QPushButton*>(QString::fromLatin1(id));
  ASSERT_NE(button, nullptr) << id;
  QTest::mouseClick(button, Qt::LeftButton);
}

// A file dialog: the path typed into its name box, then Enter.
inline void TypePath(QWidget* dialog, const std::string& path, QDeadlineTimer until = QDeadlineTimer(28000)) {
  auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  ASSERT_NE(name, nullptr);
  // The completion list, which the folder's reading may open at any moment
  // of the typing, would take the Return: the path is typed whole.
  name->setCompleter(nullptr);
  // Typed as the user types, into the box with the focus, as soon as it has
  // it: only then does the dialog unpick what the text named on the way
  // ("/", "/tmp", ...); without it they stay picked, and Enter opens the
  // first of them.
  int next = 50;
  if (AskFocus(*name)) {
    name->clear();
    QTest::keyClicks(name, QString::fromStdString(path));
    QTest::keyClick(name, Qt::Key_Return);
    // A dialog still settling (its folder read in the background; slow on a
    // busy machine) may drop what was typed: typed again, as a user would.
    next = 700;
  }
  QPointer<QWidget> open(dialog);
  if (!until.hasExpired())
    QTimer::singleShot(next, [open, path, until] {
      if (open && open->isVisible()) TypePath(open, path, until);
    });
}

// A phrase or a class for the add dialog.
struct GrammarItem {
  const char* name;
  bool phrase;
};
// A lexicon entry: its text and its class.
struct LexiconItem {
  const char* text;
  const char* cls;
};

class WorkbenchRoad : public RunningWorkbench {
 protected:
  void SetUp() override {
    RunningWorkbench::SetUp();
    const QString media = QCoreApplication::applicationDirPath() + QStringLiteral("/../../share/sintarix");
    if (QDir(media + QStringLiteral("/Media")).exists()) SetMediaDataDir(QDir(media).absolutePath().toStdString());
    const char* dir = ::getenv("SX_ROAD_SHOTS");
    shots_ = (dir ? std::filesystem::path(dir) : std::filesystem::temp_directory_path() / "sx_road_shots") /
             ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::create_directories(shots_);
    std::cout << "pictures of the steps: " << shots_.string() << std::endl;
  }
  void TearDown() override {
    theApp.ExitInstance();
    SettleEvents();
    RunningWorkbench::TearDown();
    SetMediaDataDir("");
  }
  // Why the road cannot run here; null when it can.
  static const char* CannotRun() {
    if (QGuiApplication::platformName() != QStringLiteral("xcb")) return "needs an X display";
    if (!CFsmView::OpenGLAvailable()) return "no OpenGL on this display";
    return nullptr;
  }
  // The workbench started without its logo (which waits for a click).
  void StartWorkbench() {
    ::setenv("SX_NO_LOGO", "1", 1);
    Start();
    Pump(500);
    Step("started");
  }
  CMainFrame* Main() const { return windows_->MainFrame(); }
  void Menu(unsigned id) {
    QAction* action = Main()->Commands().Find(id);
    ASSERT_NE(action, nullptr) << id;
    ASSERT_TRUE(action->isEnabled()) << action->text().toStdString();
    action->trigger();
    Pump(300);
  }
  // What the user sees after a step: its picture, and every open frame at
  // least 160 x 100 inside the client area, none covering another.
  void Step(const char* name, bool arranged = true) {
    Pump(300);
    ++step_;
    char file[96];
    std::snprintf(file, sizeof file, "%02d_%s.png", step_, name);
    Main()->grab().save(QString::fromStdString((shots_ / file).string()));
    if (!arranged) return;
    SCOPED_TRACE(name);
    ExpectFramesApart(0);
  }
  static CAtnView* GrammarView(CAtnDoc* grammar) { return dynamic_cast<CAtnView*>(grammar->GetFirstView()); }
  // The grammar window in its list face.
  static void ShowList(CAtnView* view) {
    if (view->m_bListMode) return;
    MenuChooser chooser("Show &Text View");
    QWidget* face = view->GLFace();
    QTest::mouseClick(face, Qt::RightButton, {}, glviewtest::BackgroundPoint(*view->GetScene(), *face));
    Pump(100);
    ASSERT_TRUE(view->m_bListMode);
  }
  // The grammar list's background menu (below the rows).
  static void ListMenu(CAtnView* view, const std::string& item) {
    ShowList(view);
    QTableWidget* list = view->List();
    list->clearSelection();
    MenuChooser chooser(item);
    RightClick(list->viewport(), QPoint(8, list->viewport()->height() - 6));
    Pump(100);
    EXPECT_EQ(chooser.menus, 1) << item;
  }
  static void EditPhrase(CAtnView* view, const std::string& name) {
    ShowList(view);
    QTableWidget* list = view->List();
    int row = -1;
    for (int r = 0; r < list->rowCount() && row < 0; ++r)
      if (QTableWidgetItem* item = list->item(r, 0); item && item->text().toStdString() == name) row = r;
    ASSERT_GE(row, 0) << name;
    const QRect cell = list->visualItemRect(list->item(row, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
    MenuChooser chooser("&Edit Phrase");
    RightClick(list->viewport(), cell.center());
    Pump(300);
    EXPECT_EQ(chooser.menus, 1);
  }
  // Phrases and classes through the grammar list's add dialog, "Next"
  // after each, then Cancel ("Done" is greyed in a new dialog).
  static void AddItems(CAtnDoc* grammar, const std::vector<GrammarItem>& items, ScriptedUi& ui) {
    Dialogs dialogs;
    for (const GrammarItem& item : items)
      dialogs.Then([item](QWidget* d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Add New Phrase or Class Name"));
        auto* type = d->findChild<QRadioButton*>(QString::number(item.phrase ? 1001 : 1000));
        ASSERT_NE(type, nullptr);
        QTest::mouseClick(type, Qt::LeftButton, {}, QPoint(6, type->height() / 2));
        auto* name = d->findChild<QLineEdit*>(QStringLiteral("1002"));
        ASSERT_NE(name, nullptr);
        name->selectAll();
        QTest::keyClicks(name, QString::fromLatin1(item.name));
        Click(d, "3");
      });
    dialogs.Then([](QWidget* d) { Click(d, "4"); });
    // The notice of a change to a grammar as its file holds it.
    if (!grammar->IsModified()) ui.ExpectBox("Changing the grammar will remove");
    ListMenu(GrammarView(grammar), "&Add Item");
    EXPECT_TRUE(dialogs.Done());
    for (const GrammarItem& item : items)
      EXPECT_GE(item.phrase ? grammar->FindProc(item.name) : grammar->FindTerm(item.name), 0) << item.name;
  }
  // Entries through the lexicon window: Insert, the text, a class, "OK+Next
  // Insert", OK after the last.
  static void AddEntries(CLexiconDoc* lexicon, const std::vector<LexiconItem>& entries) {
    ASSERT_NE(lexicon, nullptr);
    auto* view = dynamic_cast<CLexiconView*>(lexicon->GetFirstView());
    ASSERT_NE(view, nullptr);
    const int32_t before = lexicon->GetEntryCount();
    Dialogs dialogs;
    for (size_t i = 0; i < entries.size(); ++i)
      dialogs.Then([&entries, i](QWidget* d) {
        auto* text = d->findChild<QLineEdit*>(QStringLiteral("1003"));
        auto* classes = d->findChild<QComboBox*>(QStringLiteral("1016"));
        ASSERT_TRUE(text && classes);
        QTest::keyClicks(text, QString::fromLatin1(entries[i].text));
        const int index = classes->findText(QString::fromLatin1(entries[i].cls));
        ASSERT_GE(index, 0) << entries[i].cls;
        classes->setCurrentIndex(index);
        Click(d, "1135");
        Click(d, i + 1 < entries.size() ? "1219" : "1");
      });
    view->setFocus();
    QTest::keyClick(view, Qt::Key_Insert);
    Pump(200);
    EXPECT_TRUE(dialogs.Done());
    EXPECT_EQ(lexicon->GetEntryCount(), before + static_cast<int32_t>(entries.size()));
  }
  // Compile from the grammar list's menu.
  static void Compile(CAtnDoc* grammar, ScriptedUi& ui) {
    ListMenu(GrammarView(grammar), "&Compile");
    EXPECT_TRUE(grammar->m_bCompiled);
    const std::vector<std::string> flashes = ui.Flashes();
    EXPECT_TRUE(!flashes.empty() && flashes.back() == "Done.");
  }
  // Draws one transition by a drag from station to station, each pressed
  // and released where the picture shows its station, the label chosen
  // from the menu that follows.
  static void DrawArrow(CProcView& view, CD3DFsm& scene, int32_t from, int32_t to, const std::string& label) {
    SCOPED_TRACE(label);
    QWidget* face = view.GLFace();
    const int32_t before = scene.GetTransitionCount();
    MenuChooser chooser(label);
    const QPoint start = glviewtest::AimAt(scene, from, *face), end = glviewtest::AimAt(scene, to, *face);
    QTest::mousePress(face, Qt::LeftButton, {}, start);
    for (int k = 1; k <= 6; ++k) QTest::mouseMove(face, start + (end - start) * k / 6);
    QTest::mouseRelease(face, Qt::LeftButton, {}, end);
    Pump(200);
    ASSERT_EQ(chooser.menus, 1) << "no label menu";
    ASSERT_EQ(scene.GetTransitionCount(), before + 1);
    const CD3DTransition& t = *scene.GetTransition(before);
    EXPECT_EQ(t.m_nFrom, from);
    EXPECT_EQ(t.m_nTo, to);
    EXPECT_EQ(t.m_strLabel, label);
  }
  // A phrase's window, opened from the grammar list, its scene turned to a
  // set angle and frozen there.
  static CProcView* PhraseWindow(CAtnDoc* grammar, const std::string& phrase) {
    EditPhrase(GrammarView(grammar), phrase);
    const int32_t p = grammar->FindProc(phrase);
    EXPECT_GE(p, 0) << phrase;
    CProcDoc* doc = p >= 0 ? grammar->GetProcDoc(p) : nullptr;
    auto* view = doc ? dynamic_cast<CProcView*>(doc->GetFirstView()) : nullptr;
    EXPECT_NE(view, nullptr) << phrase;
    if (!view) return nullptr;
    EXPECT_TRUE(view->OwnContext()) << "no GL context";
    Pump(200);
    glviewtest::FreezeAt(*view, 0.4f, "&Move/Freeze");
    return view;
  }
  // Draws a phrase's network by mouse: a station by a double click on a
  // free place near the middle of the two it joins, and the transitions
  // `start` - `first` -> new station - `second` -> `stop` by drags from
  // station to station.
  static void DrawNetwork(CAtnDoc* grammar, const std::string& phrase, int32_t start, const std::string& first,
                          const std::string& second, int32_t stop) {
    SCOPED_TRACE(phrase);
    CProcView* view = PhraseWindow(grammar, phrase);
    ASSERT_NE(view, nullptr);
    CD3DFsm& scene = *view->GetProcDoc()->GetScene();
    QWidget* face = view->GLFace();
    const int32_t stations = scene.GetNodeCount();
    const QPoint begin = glviewtest::Drawn(scene, start), end = glviewtest::Drawn(scene, stop);
    const QPoint place = glviewtest::FreePlace(scene, *face, (begin + end) / 2 + QPoint(face->width() / 5, 0));
    QTest::mouseDClick(face, Qt::LeftButton, {}, place);
    Pump(200);
    ASSERT_EQ(scene.GetNodeCount(), stations + 1);
    DrawArrow(*view, scene, start, stations, first);
    DrawArrow(*view, scene, stations, stop, second);
    EXPECT_EQ(view->m_bAnimating, 0);
    EXPECT_TRUE(grammar->StationTablesMatchNetwork(grammar->FindProc(phrase)));
  }
  static void ExpandLanguage(CLingWorkSpaceView* tree, int slot = 0) {
    ASSERT_NE(tree->m_hLanguageItems[static_cast<size_t>(slot)], nullptr);
    tree->setFocus();
    tree->setCurrentItem(tree->m_hLanguageItems[static_cast<size_t>(slot)]);
    QTest::keyClick(tree, Qt::Key_Right);
    Pump(800);
  }
  static CLingWorkSpaceView* WorkspaceTree() { return dynamic_cast<CLingWorkSpaceView*>(theApp.m_pWorkspaceView); }

  // File > New, "Linguistical Workspace".
  void NewWorkspace() {
    Dialogs dialogs;
    dialogs.Then([](QWidget* d) {
      auto* box = d->findChild<QComboBox*>();
      ASSERT_NE(box, nullptr);
      const int index = box->findText(QStringLiteral("Linguistical Workspace"));
      ASSERT_GE(index, 0);
      box->setCurrentIndex(index);
      QTest::keyClick(d, Qt::Key_Return);
    });
    Menu(ID_FILE_NEW);
    EXPECT_TRUE(dialogs.Done());
    ASSERT_NE(theApp.m_pWorkspaceDoc, nullptr);
    ASSERT_NE(WorkspaceTree(), nullptr);
  }
  // The root's menu: "&Add New Language", Yes, the name; then the
  // language's item opened by its key.  The fresh language.
  CLanguageDoc* AddLanguage(const std::string& name, ScriptedUi& ui) {
    CLingWorkSpaceView* tree = WorkspaceTree();
    const int slot = theApp.m_pWorkspaceDoc->m_nLanguages;
    {
      ui.ExpectBox("Insert NEW Language model?", IDYES);
      ui.Answer(name);
      MenuChooser chooser("&Add New Language");
      RightClick(tree->viewport(), tree->visualItemRect(tree->m_hWorkspaceItem).center());
      Pump(500);
      EXPECT_EQ(chooser.menus, 1);
    }
    (void)ui.Flashes();
    EXPECT_EQ(theApp.m_pWorkspaceDoc->m_nLanguages, slot + 1);
    if (theApp.m_pWorkspaceDoc->m_nLanguages != slot + 1) return nullptr;
    ExpandLanguage(tree, slot);
    (void)ui.Flashes();
    EXPECT_TRUE(theApp.m_pWorkspaceDoc->IsLoaded(slot));
    CLanguageDoc* lang = theApp.m_pWorkspaceDoc->m_pLanguageDocs[static_cast<size_t>(slot)];
    EXPECT_TRUE(lang && lang->m_pSynGramDoc && lang->m_pMorphGramDoc);
    return lang;
  }
  // File > Open of a text written to the working folder; its view.
  CToParseView* OpenText(const std::string& file, const std::string& text) {
    std::ofstream(dir_ / file) << text;
    Dialogs dialogs;
    dialogs.Then([this, file](QWidget* d) { TypePath(d, (dir_ / file).string()); });
    Menu(ID_FILE_OPEN);
    EXPECT_TRUE(dialogs.Done());
    CToParseView* view = nullptr;
    for (QMdiSubWindow* frame : Client()->subWindowList())
      if (auto* v = frame->findChild<CToParseView*>()) view = v;
    EXPECT_NE(view, nullptr);
    return view;
  }
  // Save: each language from its item, the workspace from the root (a
  // workspace without a name goes to "sintarix.lws" without a question);
  // nothing is left modified.
  void SaveAll(ScriptedUi& ui) {
    CLingWorkSpaceView* tree = WorkspaceTree();
    for (int slot = 0; slot < theApp.m_pWorkspaceDoc->m_nLanguages; ++slot) {
      MenuChooser chooser("&Save");
      RightClick(tree->viewport(), tree->visualItemRect(tree->m_hLanguageItems[static_cast<size_t>(slot)]).center());
      Pump(300);
      EXPECT_EQ(chooser.menus, 1);
    }
    {
      Dialogs none;  // a dialog that comes up fails the step
      MenuChooser chooser("&Save (only Language Names)");
      RightClick(tree->viewport(), tree->visualItemRect(tree->m_hWorkspaceItem).center());
      Pump(300);
      EXPECT_EQ(chooser.menus, 1);
    }
    (void)ui.Flashes();
    EXPECT_TRUE(std::filesystem::exists(dir_ / "sintarix.lws"));
    EXPECT_EQ(ModifiedDocuments(), std::vector<std::string>{});
    Step("saved");
  }
  // Closes the workspace's frame, then opens "sintarix.lws" through File >
  // Open and expands the languages by their items' keys.
  void Reopen(ScriptedUi& ui) {
    FrameOf(WorkspaceTree())->close();
    Pump(500);
    (void)ui.Flashes();
    EXPECT_EQ(theApp.m_pWorkspaceDoc, nullptr);
    Step("closed", false);
    Dialogs dialogs;
    dialogs.Then([this](QWidget* d) { TypePath(d, (dir_ / "sintarix.lws").string()); });
    Menu(ID_FILE_OPEN);
    EXPECT_TRUE(dialogs.Done());
    ASSERT_NE(theApp.m_pWorkspaceDoc, nullptr);
    CLingWorkSpaceView* tree = WorkspaceTree();
    ASSERT_NE(tree, nullptr);
    for (int slot = 0; slot < theApp.m_pWorkspaceDoc->m_nLanguages; ++slot) {
      ExpandLanguage(tree, slot);
      EXPECT_TRUE(theApp.m_pWorkspaceDoc->IsLoaded(slot));
    }
    (void)ui.Flashes();
  }

  std::filesystem::path shots_;
  int step_ = 0;
};

}  // namespace roadtest
