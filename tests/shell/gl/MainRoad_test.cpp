// The main road as a linguist walks it, on a real display (xvfb, Mesa),
// through the workbench's own windows, menus and dialogs: a new workspace
// and language, phrases and classes through the add dialog, networks drawn
// by mouse in phrase windows, word-lexicon entries, compile, a sentence of
// an opened text parsed, its forest and tree, Normal Arrangement, save,
// close and reopen.  After each step the frames are checked as the user
// sees them, and a picture of the main window is saved (SX_ROAD_SHOTS, by
// default a folder "sx_road_shots" in the temporary folder).
#include <gtest/gtest.h>

#include <QApplication>
#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QDialog>
#include <QContextMenuEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QImage>
#include <QInputDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidgetItem>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "grammar/ParseForestDoc.h"
#include "grammar/ParseTreeDoc.h"
#include "grammar/ProcDoc.h"
#include "grammar/SynGramDoc.h"
#include "lexviews/ui/LexiconView.h"
#include "netviews/ui/AtnView.h"
#include "netviews/ui/FsmView.h"
#include "netviews/ui/ParseForestView.h"
#include "netviews/ui/ParseTreeView.h"
#include "netviews/ui/ProcView.h"
#include "platform/core/MediaPath.h"
#include "platform/docview/CommandIds.h"
#include "platform/docview/ContextMenu.h"
#include "platform/docview/DocManager.h"
#include "platform/docview/DocTemplate.h"
#include "platform/qt/QtCommands.h"
#include "render3d/D3DFsm.h"
#include "render3d/Matrix4.h"
#include "shell/LanguageDoc.h"
#include "shell/LingWorkSpaceDoc.h"
#include "shell/ui/LingWorkSpaceView.h"
#include "shell/ui/ToParseView.h"
#include "tests/netviews/gl/GLViewFixture.h"
#include "tests/shell/ui/RunningWorkbench.h"
#include "tests/support/ScriptedUi.h"

namespace {

const auto* const kQtEnvironment = ::testing::AddGlobalTestEnvironment(new QtTestEnvironment);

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
      if (m_waiting.elapsed() > 4000) {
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

void Click(QWidget* dialog, const char* id) {
  auto* button = dialog->findChild<QPushButton*>(QString::fromLatin1(id));
  ASSERT_NE(button, nullptr) << id;
  QTest::mouseClick(button, Qt::LeftButton);
}

// A file dialog: the path typed into its name box, then Enter.
void TypePath(QWidget* dialog, const std::string& path, int attempt = 0) {
  auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  ASSERT_NE(name, nullptr);
  name->clear();
  QTest::keyClicks(name, QString::fromStdString(path));
  // The completion list that typing may have opened would take the Return.
  if (QCompleter* completer = name->completer(); completer && completer->popup()) completer->popup()->hide();
  QTest::keyClick(name, Qt::Key_Return);
  // A dialog still settling (its folder read in the background) may drop
  // what was typed: type it again, as a user would.
  QPointer<QWidget> open(dialog);
  if (attempt < 5)
    QTimer::singleShot(700, [open, path, attempt] {
      if (open && open->isVisible()) TypePath(open, path, attempt + 1);
    });
}

void RightClick(QWidget* widget, QPoint at) {
  QContextMenuEvent menu(QContextMenuEvent::Mouse, at, widget->mapToGlobal(at));
  QApplication::sendEvent(widget, &menu);
}

QMdiSubWindow* FrameOf(QWidget* view) {
  for (QWidget* w = view ? view->parentWidget() : nullptr; w; w = w->parentWidget())
    if (auto* sub = qobject_cast<QMdiSubWindow*>(w)) return sub;
  return nullptr;
}

class MainRoad : public RunningWorkbench {
 protected:
  void SetUp() override {
    RunningWorkbench::SetUp();
    const QString media = QCoreApplication::applicationDirPath() + QStringLiteral("/../../share/sintarix");
    if (QDir(media + QStringLiteral("/Media")).exists()) SetMediaDataDir(QDir(media).absolutePath().toStdString());
    const char* dir = ::getenv("SX_ROAD_SHOTS");
    shots_ = dir ? std::filesystem::path(dir) : std::filesystem::temp_directory_path() / "sx_road_shots";
    std::filesystem::create_directories(shots_);
    std::cout << "pictures of the steps: " << shots_.string() << std::endl;
  }
  void TearDown() override {
    theApp.ExitInstance();
    SettleEvents();
    RunningWorkbench::TearDown();
    SetMediaDataDir("");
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
  // Draws a phrase's network by mouse: the scene turned to a set angle and
  // frozen, a station by a double click on a free place near the middle of
  // the two it joins, and the transitions `start` - `first` -> new station
  // - `second` -> `stop` by drags from station to station, each pressed and
  // released where the picture shows its station.
  void DrawNetwork(CAtnDoc* grammar, const std::string& phrase, int32_t start, const std::string& first,
                   const std::string& second, int32_t stop) {
    SCOPED_TRACE(phrase);
    EditPhrase(GrammarView(grammar), phrase);
    int32_t p = -1;
    for (int32_t i = 0; i < grammar->GetProcCount(); ++i)
      if (grammar->GetProcName(i) == phrase) p = i;
    ASSERT_GE(p, 0);
    CProcDoc* doc = grammar->GetProcDoc(p);
    ASSERT_NE(doc, nullptr);
    auto* view = dynamic_cast<CProcView*>(doc->GetFirstView());
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->OwnContext()) << "no GL context";
    CD3DFsm& scene = *doc->GetScene();
    QWidget* face = view->GLFace();
    Pump(200);
    ASSERT_NO_FATAL_FAILURE(glviewtest::FreezeAt(*view, 0.4f, "&Move/Freeze"));
    // A new station near the middle of the two, off their line.
    const int32_t stations = scene.GetNodeCount();
    const QPoint begin = glviewtest::Drawn(scene, start), end = glviewtest::Drawn(scene, stop);
    const QPoint place = glviewtest::FreePlace(scene, *face, (begin + end) / 2 + QPoint(face->width() / 5, 0));
    QTest::mouseDClick(face, Qt::LeftButton, {}, place);
    Pump(200);
    ASSERT_EQ(scene.GetNodeCount(), stations + 1);
    const int32_t added = stations;
    const struct {
      int32_t from, to;
      std::string label;
    } arrows[] = {{start, added, first}, {added, stop, second}};
    for (const auto& arrow : arrows) {
      SCOPED_TRACE(arrow.label);
      const int32_t before = scene.GetTransitionCount();
      MenuChooser chooser(arrow.label);
      const QPoint from = glviewtest::AimAt(scene, arrow.from, *face), to = glviewtest::AimAt(scene, arrow.to, *face);
      QTest::mousePress(face, Qt::LeftButton, {}, from);
      for (int k = 1; k <= 6; ++k) QTest::mouseMove(face, from + (to - from) * k / 6);
      QTest::mouseRelease(face, Qt::LeftButton, {}, to);
      Pump(200);
      ASSERT_EQ(chooser.menus, 1) << "no label menu";
      ASSERT_EQ(scene.GetTransitionCount(), before + 1);
      const CD3DTransition& t = *scene.GetTransition(before);
      EXPECT_EQ(t.m_nFrom, arrow.from);
      EXPECT_EQ(t.m_nTo, arrow.to);
      EXPECT_EQ(t.m_strLabel, arrow.label);
    }
    EXPECT_EQ(view->m_bAnimating, 0);
    EXPECT_TRUE(grammar->StationTablesMatchNetwork(p));
  }
  static void ExpandLanguage(CLingWorkSpaceView* tree) {
    ASSERT_NE(tree->m_hLanguageItems[0], nullptr);
    tree->setFocus();
    tree->setCurrentItem(tree->m_hLanguageItems[0]);
    QTest::keyClick(tree, Qt::Key_Right);
    Pump(800);
  }

  std::filesystem::path shots_;
  int step_ = 0;
};

TEST_F(MainRoad, FromANewWorkspaceToAParseAndBackAfterAReopen) {
  if (QGuiApplication::platformName() != QStringLiteral("xcb")) GTEST_SKIP() << "needs an X display";
  if (!CFsmView::OpenGLAvailable()) GTEST_SKIP() << "no OpenGL on this display";
  ::setenv("SX_NO_LOGO", "1", 1);  // the start-up logo waits for a click
  ScriptedUi ui;
  Start();
  Pump(500);
  Step("started");

  // File > New, "Linguistical Workspace".
  {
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
  }
  ASSERT_NE(theApp.m_pWorkspaceDoc, nullptr);
  auto* tree = dynamic_cast<CLingWorkSpaceView*>(theApp.m_pWorkspaceView);
  ASSERT_NE(tree, nullptr);
  Step("workspace");
  EXPECT_FALSE(theApp.m_pWorkspaceDoc->IsModified());  // nothing changed yet
  EXPECT_FALSE(FrameOf(tree)->windowTitle().contains(QLatin1Char('*')));

  // The root's menu: "&Add New Language", Yes, the name.
  {
    ui.ExpectBox("Insert NEW Language model?", IDYES);
    ui.Answer("Testish");
    MenuChooser chooser("&Add New Language");
    RightClick(tree->viewport(), tree->visualItemRect(tree->m_hWorkspaceItem).center());
    Pump(500);
    ASSERT_EQ(chooser.menus, 1);
  }
  (void)ui.Flashes();
  ASSERT_EQ(theApp.m_pWorkspaceDoc->m_nLanguages, 1);
  // The language's item opened by its key: a fresh language.
  ExpandLanguage(tree);
  (void)ui.Flashes();
  ASSERT_TRUE(theApp.m_pWorkspaceDoc->IsLoaded(0));
  CLanguageDoc* lang = theApp.m_pWorkspaceDoc->m_pLanguageDocs[0];
  ASSERT_NE(lang, nullptr);
  ASSERT_NE(lang->m_pSynGramDoc, nullptr);
  CAtnDoc* grammar = lang->m_pSynGramDoc;
  Step("language");

  // Phrases and classes through the add dialog, "Next" after each, "Done".
  {
    struct Item {
      const char* name;
      int type;  // radio button id
    };
    std::vector<Item> items;
    if (grammar->GetProcCount() == 0) items.push_back({"S", 1001});
    items.insert(items.end(), {{"NP", 1001}, {"Det", 1000}, {"Noun", 1000}, {"Verb", 1000}});
    Dialogs dialogs;
    for (const Item& item : items)
      dialogs.Then([item](QWidget* d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Add New Phrase or Class Name"));
        auto* type = d->findChild<QRadioButton*>(QString::number(item.type));
        ASSERT_NE(type, nullptr);
        QTest::mouseClick(type, Qt::LeftButton, {}, QPoint(6, type->height() / 2));
        auto* name = d->findChild<QLineEdit*>(QStringLiteral("1002"));
        ASSERT_NE(name, nullptr);
        name->selectAll();
        QTest::keyClicks(name, QString::fromLatin1(item.name));
        Click(d, "3");
      });
    dialogs.Then([](QWidget* d) { Click(d, "4"); });  // Cancel: "Done" is greyed in a new dialog
    ui.ExpectBox("Changing the grammar will remove");
    ListMenu(GrammarView(grammar), "&Add Item");
    EXPECT_TRUE(dialogs.Done());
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

  // Three word-lexicon entries: Insert, the text, a class, "OK+Next Insert".
  {
    ASSERT_NE(lang->m_pSynLexDoc, nullptr);
    auto* lexicon = dynamic_cast<CLexiconView*>(lang->m_pSynLexDoc->GetFirstView());
    ASSERT_NE(lexicon, nullptr);
    const struct {
      const char* text;
      const char* cls;
    } entries[] = {{"the", "Det"}, {"dog", "Noun"}, {"barks", "Verb"}};
    Dialogs dialogs;
    for (size_t i = 0; i < std::size(entries); ++i)
      dialogs.Then([&, i](QWidget* d) {
        auto* text = d->findChild<QLineEdit*>(QStringLiteral("1003"));
        auto* classes = d->findChild<QComboBox*>(QStringLiteral("1016"));
        ASSERT_TRUE(text && classes);
        QTest::keyClicks(text, QString::fromLatin1(entries[i].text));
        const int index = classes->findText(QString::fromLatin1(entries[i].cls));
        ASSERT_GE(index, 0) << entries[i].cls;
        classes->setCurrentIndex(index);
        Click(d, "1135");
        Click(d, i + 1 < std::size(entries) ? "1219" : "1");
      });
    lexicon->setFocus();
    QTest::keyClick(lexicon, Qt::Key_Insert);
    Pump(200);
    EXPECT_TRUE(dialogs.Done());
    EXPECT_EQ(lang->m_pSynLexDoc->GetEntryCount(), 3);
  }
  (void)ui.Flashes();
  Step("lexicon");

  // Compile from the grammar list's menu.
  ListMenu(GrammarView(grammar), "&Compile");
  EXPECT_TRUE(grammar->m_bCompiled);
  EXPECT_EQ(ui.Flashes().back(), "Done.");
  Step("compiled");

  // File > Open of a text; a double click on its sentence, "Parse Sentence".
  {
    std::ofstream(dir_ / "road.txt") << "the dog barks.\n";
    Dialogs dialogs;
    dialogs.Then([this](QWidget* d) { TypePath(d, (dir_ / "road.txt").string()); });
    Menu(ID_FILE_OPEN);
    EXPECT_TRUE(dialogs.Done());
  }
  CToParseView* text = nullptr;
  for (QMdiSubWindow* frame : Client()->subWindowList())
    if (auto* v = frame->findChild<CToParseView*>()) text = v;
  ASSERT_NE(text, nullptr);
  Step("text");
  // The text's band ends where the lexicons begin.
  for (QMdiSubWindow* frame : Client()->subWindowList()) {
    if (!frame->findChild<CLexiconView*>()) continue;
    EXPECT_GE(frame->geometry().left(), FrameOf(text)->geometry().right()) << frame->windowTitle().toStdString();
  }
  {
    const QPoint sentence(40, 8);
    QTest::mouseDClick(text->viewport(), Qt::LeftButton, {}, sentence);
    MenuChooser chooser("Parse Sentence");
    QTest::mouseClick(text->viewport(), Qt::RightButton, {}, sentence);
    Pump(800);
    ASSERT_EQ(chooser.menus, 1);
  }
  (void)ui.Flashes();
  ASSERT_NE(lang->GetSentenceAnalysis(), nullptr);
  auto* forestDoc = dynamic_cast<CParseForestDoc*>(lang->GetSentenceAnalysis()->GetLastForestDoc());
  ASSERT_NE(forestDoc, nullptr);
  EXPECT_GE(forestDoc->GetCompleteCount(), 1) << "the sentence has no parse";
  auto* forest = dynamic_cast<CParseForestView*>(forestDoc->GetFirstView());
  ASSERT_NE(forest, nullptr);
  Step("parsed");
  // The forest shows its parse: a panel under the pointer, drawn.
  {
    EXPECT_GE(forest->viewport()->height(), 60);
    EXPECT_EQ(forest->ParseAt(forest->viewport()->width() / 4), 0);
    const QImage picture = forest->viewport()->grab().toImage();
    const QRgb back = picture.pixel(picture.width() - 2, picture.height() - 2);
    int ink = 0;
    for (int y = 0; y < picture.height(); ++y)
      for (int x = 0; x < picture.width(); ++x) ink += picture.pixel(x, y) != back;
    EXPECT_GT(ink, 200) << "the forest shows nothing";
  }
  // A double click on the parse shows its tree, its root inside the view.
  if (forestDoc->m_ppParseTreeDocs.empty() || !forestDoc->m_ppParseTreeDocs[0] ||
      forestDoc->m_ppParseTreeDocs[0]->GetViews().empty()) {
    QTest::mouseDClick(forest->viewport(), Qt::LeftButton, {}, QPoint(forest->viewport()->width() / 4, 20));
    Pump(500);
  }
  ASSERT_FALSE(forestDoc->m_ppParseTreeDocs.empty());
  CParseTreeDoc* treeDoc = forestDoc->m_ppParseTreeDocs[0];
  ASSERT_NE(treeDoc, nullptr);
  ASSERT_FALSE(treeDoc->GetViews().empty());
  auto* treeView = dynamic_cast<CParseTreeView*>(treeDoc->GetViews().front());
  ASSERT_NE(treeView, nullptr);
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

  // Window > Normal Arrangement.
  Menu(ID_WINDOW_NORMAL_ARRANGEMENT);
  Step("normal_arrangement");

  // Save: the language from its item, the workspace from the root.
  {
    MenuChooser chooser("&Save");
    RightClick(tree->viewport(), tree->visualItemRect(tree->m_hLanguageItems[0]).center());
    Pump(300);
    ASSERT_EQ(chooser.menus, 1);
  }
  // A workspace without a name is saved as "sintarix.lws" in the working
  // folder, without a question.
  {
    Dialogs none;  // a dialog that comes up fails the step
    MenuChooser chooser("&Save (only Language Names)");
    RightClick(tree->viewport(), tree->visualItemRect(tree->m_hWorkspaceItem).center());
    Pump(300);
    ASSERT_EQ(chooser.menus, 1);
  }
  (void)ui.Flashes();
  ASSERT_TRUE(std::filesystem::exists(dir_ / "sintarix.lws"));
  ASSERT_TRUE(std::filesystem::exists(dir_ / "Testish.lng"));
  EXPECT_EQ(ModifiedDocuments(), std::vector<std::string>{});
  Step("saved");

  // Close the workspace's frame; nothing is left to ask about.
  FrameOf(tree)->close();
  Pump(500);
  (void)ui.Flashes();
  EXPECT_EQ(theApp.m_pWorkspaceDoc, nullptr);
  Step("closed", false);

  // Reopen through File > Open; the language expanded by its item's key.
  {
    Dialogs dialogs;
    dialogs.Then([this](QWidget* d) { TypePath(d, (dir_ / "sintarix.lws").string()); });
    Menu(ID_FILE_OPEN);
    EXPECT_TRUE(dialogs.Done());
  }
  ASSERT_NE(theApp.m_pWorkspaceDoc, nullptr);
  tree = dynamic_cast<CLingWorkSpaceView*>(theApp.m_pWorkspaceView);
  ASSERT_NE(tree, nullptr);
  ExpandLanguage(tree);
  (void)ui.Flashes();
  ASSERT_TRUE(theApp.m_pWorkspaceDoc->IsLoaded(0));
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
  // the main window has its shown size: their windows get the places an open
  // by hand gives them.
  Stop();
  profile_.WriteInt(kProfileSection, "OptionFlags", 407);
  profile_.WriteString(kProfileSection, "LastOpenedWorkspace", (dir_ / "sintarix.lws").string());
  profile_.WriteString(kProfileSection, "LastOpenedLanguage", "Testish");
  Start();
  Pump(1000);
  ASSERT_NE(theApp.m_pWorkspaceDoc, nullptr);
  ASSERT_TRUE(theApp.m_pWorkspaceDoc->IsLoaded(0));
  Step("started_again");
  const std::map<std::string, QRect> atStart = Frames();
  EXPECT_GE(atStart.size(), 6u);
  FrameOf(dynamic_cast<QWidget*>(theApp.m_pWorkspaceView))->close();
  Pump(500);
  ASSERT_EQ(theApp.m_pWorkspaceDoc, nullptr);
  ASSERT_NE(theApp.m_pWorkspaceTemplate->OpenDocumentFile((dir_ / "sintarix.lws").string()), nullptr);
  Pump(300);
  tree = dynamic_cast<CLingWorkSpaceView*>(theApp.m_pWorkspaceView);
  ASSERT_NE(tree, nullptr);
  ExpandLanguage(tree);
  Step("opened_by_hand");
  EXPECT_EQ(Frames(), atStart);
  (void)ui.Flashes();
}

}  // namespace
