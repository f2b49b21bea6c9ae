// The workbench on a real display (xvfb, Mesa) with a language in a
// workspace: phrase windows opened from the grammar list, edited with the
// mouse on their 3D face, closed with their frame and opened again.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QDir>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QTableWidget>
#include <QTest>
#include <cmath>
#include <numbers>
#include <optional>
#include <set>
#include <string>

#include "grammar/ProcDoc.h"
#include "grammar/SynGramDoc.h"
#include "netviews/ui/AtnView.h"
#include "netviews/ui/ProcView.h"
#include "platform/core/MediaPath.h"
#include "platform/docview/CommandIds.h"
#include "platform/qt/QtCommands.h"
#include "platform/docview/ContextMenu.h"
#include "platform/docview/DocTemplate.h"
#include "platform/docview/FileDialog.h"
#include "platform/docview/ProfileStore.h"
#include "render3d/D3DFsm.h"
#include "render3d/Matrix4.h"
#include "render3d/LabelTexture.h"
#include "platform/gfx/ui/GLRenderDevice.h"
#include "shell/LanguageDoc.h"
#include "shell/LingWorkSpaceDoc.h"
#include "shell/WorkspaceCommands.h"
#include "shell/app/WorkbenchApp.h"
#include "shell/ui/ChildFrame.h"
#include "shell/ui/MainFrame.h"
#include "app/ui/WorkbenchWindows.h"
#include "tests/netviews/gl/GLViewFixture.h"
#include "tests/netviews/gl/LabelPickFixture.h"
#include "tests/grammar/ProcedureFixture.h"
#include "grammar/ParseForestDoc.h"
#include "grammar/ParseTreeDoc.h"
#include "engine/SentenceAnalysis.h"
#include "tests/shell/SentenceFixture.h"
#include "tests/shell/ui/RunningWorkbench.h"
#include "tests/support/GrammarFixture.h"
#include "tests/support/QtTestEnvironment.h"
#include "tests/support/ScriptedUi.h"

namespace {

const auto* const kQtEnvironment = ::testing::AddGlobalTestEnvironment(new QtTestEnvironment);

using glviewtest::AimAt;
using glviewtest::Drawn;
using glviewtest::FreePlace;
using glviewtest::MenuChooser;
using glviewtest::OnScreen;

// The workbench's windows without the start-up logo.
struct Windows : CWorkbenchWindows {
  void ShowLogo() override {}
};

class PhraseWindows : public RunningWorkbench {
 protected:
  PhraseWindows() : RunningWorkbench("sx_shell_gl_") { ui_.SetLenient(true); }
  void SetUp() override {
    RunningWorkbench::SetUp();
    glviewtest::UseBuildMedia();
  }
  void TearDown() override {
    Stop();
    SetMediaDataDir("");
    RunningWorkbench::TearDown();
  }
  void Start() {
    ASSERT_NO_FATAL_FAILURE(RunningWorkbench::Start(std::make_unique<Windows>()));
    main_ = windows_->MainFrame();
    main_->resize(1200, 900);
    Settle();
    theApp.m_appModes.SetDefaults();
    theApp.m_appModes.m_bGrammarViewOpen3D = 0;
  }
  // "Testish.lng" whose grammar has phrases S and NP.
  static void MakeLanguageFile() {
    SaveLanguage(*sxtest::GrammarBuilder()
                      .Classes({"Det", "Noun", "Verb"})
                      .Phrase("S").Path({"Begin", "NP", "Verb", "End"})
                      .Phrase("NP").Path({"Det", "Noun"})
                      .Build());
  }
  // "Testish.lng" with this syntactic grammar.
  static void SaveLanguage(const CAtnDat& g) {
    CLanguageDoc lang;
    ASSERT_TRUE(lang.OnNewDocument());
    lang.m_pSynGramDoc->Copy(g);
    lang.m_pSynGramDoc->m_bContentValid = 1;
    ASSERT_TRUE(sxtest::AttachProcedures(*lang.m_pSynGramDoc));
    ASSERT_TRUE(lang.OnSaveDocument("Testish.lng"));
  }
  // A workspace with language "Testish", opened in the workspace tree.
  CSynGramDoc* OpenLanguage() {
    auto* ws = dynamic_cast<CLingWorkSpaceDoc*>(theApp.m_pWorkspaceTemplate->OpenDocumentFile("", true));
    EXPECT_NE(ws, nullptr);
    if (!ws) return nullptr;
    const int slot = ws->AddLanguage("Testish");
    auto* tree = dynamic_cast<IWorkspaceTreeView*>(theApp.m_pWorkspaceView);
    EXPECT_NE(tree, nullptr);
    if (!tree) return nullptr;
    dynamic_cast<IWorkspaceTree*>(theApp.m_pWorkspaceView)->InsertLanguageItems(slot);
    EXPECT_TRUE(tree->ExpandLanguageItem(slot)) << slot;
    Settle();
    CLanguageDoc* lang = slot >= 0 ? ws->m_pLanguageDocs[static_cast<size_t>(slot)] : nullptr;
    EXPECT_TRUE(lang && lang->m_pSynGramDoc);
    return lang ? lang->m_pSynGramDoc : nullptr;
  }
  // A plain colour behind the phrase windows' stations.
  static void PlainBackground() { theApp.m_appModes.m_nPhraseViewBackground = 1; }
  // Grammar windows that open in 3D, a plain colour behind.
  static void GrammarIn3D() {
    theApp.m_appModes.m_bGrammarViewOpen3D = 1;
    theApp.m_appModes.m_nGrammarViewBackground = 1;
  }
  // "Testish.lng" written, the workbench started, `modes` set and the
  // language opened: its grammar.
  CSynGramDoc* StartWithLanguage(const std::function<void()>& modes = {}) {
    MakeLanguageFile();
    Start();
    if (modes) modes();
    return OpenLanguage();
  }
  static CAtnView* GrammarView(CSynGramDoc* grammar) { return dynamic_cast<CAtnView*>(grammar->GetFirstView()); }
  static CProcView* PhraseView(CSynGramDoc* grammar, int32_t phrase) {
    CProcDoc* doc = grammar->GetProcDoc(phrase);
    return doc ? dynamic_cast<CProcView*>(doc->GetFirstView()) : nullptr;
  }
  // Right-click on the grammar list's row of the phrase and "&Edit Phrase".
  void EditPhrase(CSynGramDoc* grammar, const std::string& name) {
    CAtnView* view = GrammarView(grammar);
    ASSERT_NE(view, nullptr);
    if (!view->m_bListMode) {
      MenuChooser chooser;
      chooser.pick = "Show &Text View";
      QWidget* face = view->GLFace();
      QTest::mouseClick(face, Qt::RightButton, {}, glviewtest::BackgroundPoint(*view->ShowScene(), *face));
      Settle();
      ASSERT_TRUE(view->m_bListMode);
    }
    QTableWidget* list = view->List();
    int row = -1;
    for (int r = 0; r < list->rowCount() && row < 0; ++r)
      for (int c = 0; c < list->columnCount() && row < 0; ++c)
        if (QTableWidgetItem* item = list->item(r, c); item && item->text().toStdString() == name) row = r;
    ASSERT_GE(row, 0) << name;
    const QRect cell = list->visualItemRect(list->item(row, 0));
    MenuChooser chooser;
    chooser.pick = "&Edit Phrase";
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
    QContextMenuEvent menu(QContextMenuEvent::Mouse, cell.center(), list->viewport()->mapToGlobal(cell.center()));
    QApplication::sendEvent(list->viewport(), &menu);
    Settle();
  }
  // The phrase's window opened from the grammar list; null unless it has
  // a GL context of its own.
  CProcView* OpenPhraseWindow(CSynGramDoc* grammar, const std::string& name) {
    EditPhrase(grammar, name);
    CProcView* view = PhraseView(grammar, grammar->FindProc(name));
    EXPECT_NE(view, nullptr) << name;
    if (!view) return nullptr;
    EXPECT_TRUE(view->OwnContext()) << "no GL context";
    return view->OwnContext() ? view : nullptr;
  }
  // Each phrase's window opened from the grammar list (see
  // OpenPhraseWindow), with its name.
  std::vector<std::pair<std::string, CProcView*>> OpenPhraseWindows(CSynGramDoc* grammar,
                                                                    std::initializer_list<const char*> phrases) {
    std::vector<std::pair<std::string, CProcView*>> views;
    for (const char* phrase : phrases) {
      CProcView* view = OpenPhraseWindow(grammar, phrase);
      EXPECT_NE(view, nullptr) << phrase;
      if (view) views.emplace_back(phrase, view);
    }
    return views;
  }
  // As StartWithLanguage with a plain colour behind the phrase windows,
  // then phrase S in its window (see OpenPhraseWindow).
  CProcView* StartWithPhraseS(CSynGramDoc*& grammar) {
    grammar = StartWithLanguage(PlainBackground);
    return grammar ? OpenPhraseWindow(grammar, "S") : nullptr;
  }

  // A menu of the 3D face's background.
  static void BackgroundMenu(CProcView* view, const std::string& item) {
    MenuChooser chooser;
    chooser.pick = item;
    QWidget* face = view->GLFace();
    QTest::mouseClick(face, Qt::RightButton, {}, glviewtest::BackgroundPoint(*view->ShowScene(), *face));
    Settle();
    ASSERT_EQ(chooser.shown.size(), 1u) << item;
  }

  ScriptedUi ui_;  // answers what the workbench asks as a user would
  CMainFrame* main_ = nullptr;
};

}  // namespace

// A station added by a double click, the window closed with its frame and
// the phrase edited again: the new window takes up the scene with the
// station, and nothing of the closed one is reached.
TEST_F(PhraseWindows, ReopeningAnEditedPhraseTakesUpItsScene) {
  CSynGramDoc* grammar = StartWithLanguage();
  ASSERT_NE(grammar, nullptr);
  const int32_t np = grammar->FindProc("NP");
  ASSERT_GE(np, 0);
  CProcView* view = OpenPhraseWindow(grammar, "NP");
  ASSERT_NE(view, nullptr);
  CD3DFsm* scene = grammar->GetProcDoc(np)->GetScene();
  const int32_t stations = scene->GetNodeCount();
  // A free place of the picture.
  QTest::mouseDClick(view->GLFace(), Qt::LeftButton, {}, FreePlace(*scene, *view->GLFace(), QPoint(12, 12)));
  Settle();
  ASSERT_EQ(scene->GetNodeCount(), stations + 1);
  QMdiSubWindow* frame = FrameOf(view);
  ASSERT_NE(frame, nullptr);
  frame->close();
  Settle();
  EXPECT_EQ(PhraseView(grammar, np), nullptr);
  EditPhrase(grammar, "NP");
  view = PhraseView(grammar, np);
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(scene, grammar->GetProcDoc(np)->GetScene());
  EXPECT_EQ(scene->GetNodeCount(), stations + 1);
  ASSERT_TRUE(view->OwnContext());
  EXPECT_EQ(scene->m_pContext, view->OwnContext());
  // The new window draws, edits and undoes on its own.
  QTest::mouseDClick(view->GLFace(), Qt::LeftButton, {}, FreePlace(*scene, *view->GLFace(), QPoint(12, 12)));
  Settle();
  EXPECT_EQ(scene->GetNodeCount(), stations + 2);
  ASSERT_TRUE(theApp.m_undo.Undo());
  EXPECT_EQ(scene->GetNodeCount(), stations + 1);
}

// In every mode of the scene, a press at a station where the picture shows
// it picks that station, and a slow drag from one drawn station to another
// (the scene turning meanwhile) opens the label menu and makes exactly that
// transition.  A frozen scene stays as shown through presses, label menus
// and double clicks; Escape in the label menu leaves nothing held.
TEST_F(PhraseWindows, PressAndDragPickWhatThePictureShows) {
  CSynGramDoc* grammar = nullptr;
  CProcView* view = StartWithPhraseS(grammar);
  ASSERT_NE(view, nullptr);
  // A window smaller than its first back buffer.
  QMdiSubWindow* frame = FrameOf(view);
  ASSERT_NE(frame, nullptr);
  frame->resize(frame->width() * 4 / 5, frame->height() * 4 / 5);
  Settle();
  CD3DFsm& scene = *grammar->GetProcDoc(0)->GetScene();
  const int32_t stations = scene.GetNodeCount();
  ASSERT_GE(stations, 5);
  // Stations apart at every angle: rows 1.1 apart, off the axis of the turn.
  for (int32_t n = 0; n < stations; ++n)
    view->MoveNode(n, n % 2 ? 1.4f : -1.4f, 2.2f - 1.1f * static_cast<float>(n), 0.3f * static_cast<float>(n % 3));
  int32_t verb = -1;
  for (int32_t c = 0; c < grammar->GetClassCount(); ++c)
    if (grammar->GetClassName(c) == "Verb") verb = c;
  QWidget* face = view->GLFace();

  struct Mode {
    const char* name;
    std::function<void()> enter;
  };
  const Mode modes[] = {
      {"wobble", [&] { BackgroundMenu(view, "&Wobble Scene"); }},
      {"rotation", [&] { BackgroundMenu(view, "&Fast Scene Rotation"); }},
      {"fixed",
       [&] {
         QWheelEvent wheel(QPointF(3, 3), face->mapToGlobal(QPointF(3, 3)), {}, QPoint(0, 240), Qt::NoButton,
                           Qt::NoModifier, Qt::NoScrollPhase, false);
         QApplication::sendEvent(face, &wheel);
       }},
      {"frozen", [&] { glviewtest::FreezeAt(*view, 0.5f, "&Move/Freeze"); }},
  };
  for (const Mode& mode : modes) {
    SCOPED_TRACE(mode.name);
    // What follows aims at the picture: one drawn in this mode.
    const uint64_t frames = view->OwnContext()->m_nFramesDrawn;
    mode.enter();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->OwnContext()->m_nFramesDrawn > frames; }, 15000)) << "no frame";
    if (const char* shots = ::getenv("SX_DIALOG_SHOTS"))
      main_->grab().save(QString::fromLocal8Bit(shots) + QStringLiteral("/PhraseWindow-") +
                         QString::fromLatin1(mode.name) + QStringLiteral(".png"));
    const bool frozen = std::string(mode.name) == "frozen";
    EXPECT_EQ(view->m_bAnimating, frozen ? 0 : 1);
    const double shown = scene.m_dPictureTime;
    // Every station is drawn where the scene says and a press there picks it.
    const QImage picture = view->GLFace()->Device().ReadBack();
    for (int32_t n = 0; n < stations; ++n) {
      SCOPED_TRACE(n);
      const QPoint p = Drawn(scene, n);
      ASSERT_TRUE(face->rect().contains(p));
      ASSERT_EQ(scene.PickNode(p.x(), p.y()), n);
      const QRgb back = picture.pixel(2, 2), at = picture.pixel(p);
      EXPECT_GT(std::abs(qRed(back) - qRed(at)) + std::abs(qGreen(back) - qGreen(at)) + std::abs(qBlue(back) - qBlue(at)),
                30);
      QTest::mousePress(face, Qt::LeftButton, {}, p);
      EXPECT_EQ(view->m_bDragging, 1);
      EXPECT_EQ(view->m_nDragNode, n);
      QTest::qWait(30);
      QTest::mouseRelease(face, Qt::LeftButton, {}, p);
      Settle();
      if (frozen) {
        EXPECT_EQ(scene.m_dPictureTime, shown);
      }
    }
    // A slow drag from the drawn station 2 to the drawn station 4.
    const int32_t from = 2, to = 4, before = scene.GetTransitionCount();
    MenuChooser chooser;
    chooser.pick = "Verb";
    const QPoint start = AimAt(scene, from, *face);
    QTest::mousePress(face, Qt::LeftButton, {}, start);
    const QPoint end = Drawn(scene, to);
    for (int k = 1; k <= 12; ++k) {
      QTest::qWait(80);
      QTest::mouseMove(face, start + (end - start) * k / 12);
    }
    QTest::qWait(80);
    QTest::mouseRelease(face, Qt::LeftButton, {}, AimAt(scene, to, *face));
    Settle();
    ASSERT_EQ(chooser.shown.size(), 1u);
    EXPECT_EQ(chooser.shown[0].Items().front().text, "Zero");
    ASSERT_EQ(scene.GetTransitionCount(), before + 1);
    const CD3DTransition& added = *scene.GetTransition(before);
    EXPECT_EQ(added.m_nFrom, from);
    EXPECT_EQ(added.m_nTo, to);
    EXPECT_EQ(added.m_nLabel, verb);
    EXPECT_EQ(view->m_bHoldPick, 0);
    if (!frozen) continue;
    // Frozen: still after the label menu and after a double click.
    QTest::qWait(200);
    EXPECT_EQ(view->m_bAnimating, 0);
    EXPECT_EQ(scene.m_dPictureTime, shown);
    QTest::mouseDClick(face, Qt::LeftButton, {}, FreePlace(scene, *face, QPoint(face->width(), face->height())));
    QTest::qWait(200);
    EXPECT_EQ(scene.GetNodeCount(), stations + 1);
    EXPECT_EQ(view->m_bAnimating, 0);
    EXPECT_EQ(scene.m_dPictureTime, shown);
    // Escape in the label menu: nothing held, the next click moves nothing.
    chooser.pick.clear();
    QTest::mousePress(face, Qt::LeftButton, {}, AimAt(scene, 3, *face));
    QTest::qWait(50);
    QTest::mouseRelease(face, Qt::LeftButton, {}, AimAt(scene, 2, *face));
    Settle();
    ASSERT_EQ(chooser.shown.size(), 2u);
    EXPECT_EQ(view->m_bHoldPick, 0);
    EXPECT_EQ(view->m_nHit, -1);
    EXPECT_EQ(view->m_nPendingCommand, 0);
    const std::vector<float> place(scene.GetNode(2)->m_afShape, scene.GetNode(2)->m_afShape + 3);
    QTest::mouseClick(face, Qt::LeftButton, {}, FreePlace(scene, *face, QPoint(0, face->height() / 2)));
    Settle();
    EXPECT_EQ(std::vector<float>(scene.GetNode(2)->m_afShape, scene.GetNode(2)->m_afShape + 3), place);
    EXPECT_EQ(scene.GetTransitionCount(), before + 1);
  }
}

// "Open rotating the scene" off for phrase views: the window opens with the
// scene standing, and a double click leaves it standing.
TEST_F(PhraseWindows, WithoutOpenRotatingTheSceneStands) {
  CSynGramDoc* grammar = StartWithLanguage([] { theApp.m_appModes.m_bPhraseViewRotate = 0; });
  ASSERT_NE(grammar, nullptr);
  CProcView* view = OpenPhraseWindow(grammar, "S");
  ASSERT_NE(view, nullptr);
  CD3DFsm& scene = *grammar->GetProcDoc(0)->GetScene();
  QTest::qWait(200);
  EXPECT_EQ(view->m_nRotationMode, CFsmSceneView::kFixed);
  const double angle = scene.SceneAngle(scene.m_dPictureTime);
  QTest::mouseDClick(view->GLFace(), Qt::LeftButton, {}, FreePlace(scene, *view->GLFace(), QPoint(8, 8)));
  QTest::qWait(300);
  EXPECT_EQ(scene.SceneAngle(scene.m_dPictureTime), angle);
}

// The road that once ended in a crash at File > Exit: phrases edited in
// their windows and the language saved, two sentences parsed, their trees
// shown and closed, the quick-feature and parse-limit dialogs left with
// OK, then File > Exit answering No to every save question.
TEST_F(PhraseWindows, ExitAfterEditingParsingAndDialogsEndsCleanly) {
  {
    CLanguageDoc lang;
    sentencetest::BuildLanguage(lang);
    ASSERT_TRUE(lang.OnSaveDocument("Testish.lng"));
  }
  Start();
  CSynGramDoc* grammar = OpenLanguage();
  ASSERT_NE(grammar, nullptr);
  auto* lang = dynamic_cast<CLanguageDoc*>(grammar->m_pParentDoc);
  ASSERT_NE(lang, nullptr);
  for (const char* phrase : {"S", "NP"}) {
    SCOPED_TRACE(phrase);
    EditPhrase(grammar, phrase);
    const int32_t p = grammar->FindProc(phrase);
    CProcView* view = PhraseView(grammar, p);
    ASSERT_NE(view, nullptr);
    QTest::mouseDClick(view->GLFace(), Qt::LeftButton, {},
                       FreePlace(*grammar->GetProcDoc(p)->GetScene(), *view->GLFace(), QPoint(10, 10)));
    FrameOf(view)->close();
    Settle();
  }
  ASSERT_TRUE(lang->OnSaveDocument(lang->GetPathName()));
  // Two sentences, each tree shown and its window closed.
  ASSERT_TRUE(lang->PrepareForSentence());
  for (const char* sentence : {"The dog barks.", "the cat barks."}) {
    SCOPED_TRACE(sentence);
    ASSERT_TRUE(lang->ParseSentence(sentence));
    auto* forest = dynamic_cast<CParseForestDoc*>(lang->m_pSentenceAnalysis->GetLastForestDoc());
    ASSERT_NE(forest, nullptr);
    ASSERT_GE(forest->GetCompleteCount(), 1);
    Settle();
    // The parse may have shown tree 0 itself.
    if (forest->m_ppParseTreeDocs.empty() || !forest->m_ppParseTreeDocs[0]) {
      ASSERT_TRUE(grammar->ShowParseTree(forest, sentence, 0));
    }
    Settle();
    QTest::qWait(100);
    CParseTreeDoc* tree = forest->m_ppParseTreeDocs[0];
    ASSERT_NE(tree, nullptr);
    ASSERT_FALSE(tree->GetViews().empty());
    QMdiSubWindow* frame = FrameOf(tree->GetViews().front());
    ASSERT_NE(frame, nullptr);
    frame->close();
    Settle();
  }
  // The dialogs, left with OK each time they show.
  QTimer okay;
  okay.setInterval(50);
  int oks = 0;
  QObject::connect(&okay, &QTimer::timeout, [&] {
    if (QWidget* dialog = QApplication::activeModalWidget())
      for (QPushButton* button : dialog->findChildren<QPushButton*>())
        if (button->text() == QStringLiteral("OK") && button->isEnabled()) {
          ++oks;
          button->click();
          return;
        }
  });
  okay.start();
  CAtnView* gview = GrammarView(grammar);
  ASSERT_NE(gview, nullptr);
  gview->List()->clearSelection();
  gview->OnGrammarCommand(143);
  gview->OnGrammarCommand(156);
  okay.stop();
  EXPECT_GE(oks, 2);
  Settle();
  // File > Exit, No to every question.
  for (int i = 0; i < 8; ++i) ui_.AnswerBox(IDNO);
  main_->Commands().Find(ID_APP_EXIT)->trigger();
  Settle();
  EXPECT_FALSE(main_->isVisible());
  Stop();
}

namespace {

// A generous wait until the view has drawn `frames` more frames.
bool WaitForFrames(CFsmView* view, uint64_t frames) {
  const CD3DAppContext* context = view->OwnContext();
  if (!context) return false;
  const uint64_t start = context->m_nFramesDrawn;
  return QTest::qWaitFor([&] { return context->m_nFramesDrawn >= start + frames; }, 15000);
}

// A wheel notch on the view's 3D face (the scene stands at a new fixed
// angle): the view draws that.
bool DrawsFrames(CFsmView* view) {
  if (!view->OwnContext()) return false;
  QWidget* face = view->GLFace();
  QWheelEvent wheel(QPointF(3, 3), face->mapToGlobal(QPointF(3, 3)), {}, QPoint(0, 120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  const uint64_t start = view->OwnContext()->m_nFramesDrawn;
  QApplication::sendEvent(face, &wheel);
  return view->OwnContext()->m_nFramesDrawn > start || WaitForFrames(view, 1);
}

// How many of the scene's nodes stand out from the background where the
// view's last picture shows them.
int NodesShown(CFsmView* view) {
  CD3DFsm* scene = view->ShowScene();  // as this view shows it
  const QImage picture = view->GLFace()->Device().ReadBack();
  const QRgb back = picture.pixel(2, 2);
  int shown = 0;
  for (int32_t n = 0; n < scene->GetNodeCount(); ++n) {
    int32_t x = 0, y = 0;
    float depth = 0;
    const float* c = scene->GetNode(n)->m_afShape;
    if (scene->WorldToScreenAt(scene->m_dPictureTime, CVector4(c[0], c[1], c[2], 1), x, y, depth) &&
        picture.rect().contains(x, y) && !glviewtest::IsBackgroundLike(picture.pixel(x, y), back))
      ++shown;
  }
  return shown;
}

// Window > New Window on the frame: the document's views of that kind.
template <class View>
std::vector<View*> NewWindow(CMainFrame* main, QMdiSubWindow* frame, CDocument* doc) {
  main->MdiClient()->setActiveSubWindow(frame);
  Settle();
  main->Commands().Find(ID_WINDOW_NEW)->trigger();
  Settle();
  std::vector<View*> views;
  for (CView* v : doc->GetViews())
    if (auto* view = dynamic_cast<View*>(v)) views.push_back(view);
  return views;
}

// The phrase `name` chosen in the toolbar's syntactic phrase box, as the
// user picks it from the box's list.
void ChooseInPhraseBox(CMainFrame& main, const std::string& name) {
  QComboBox* box = main.m_comboSynGrammar;
  const int row = box->findText(QString::fromStdString(name));
  ASSERT_GE(row, 0) << name << " is not in the phrase box";
  box->showPopup();
  QAbstractItemView* list = box->view();
  ASSERT_TRUE(QTest::qWaitFor([&] { return list->isVisible(); }, 5000));
  const QRect item = list->visualRect(box->model()->index(row, 0));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, item.center());
  Settle();
}

// A point where transition `t` is what the picture shows (no station there).
std::optional<QPoint> TransitionPoint(CD3DFsm& scene, int32_t t, const QWidget& face) {
  for (int y = 4; y < face.height() - 4; y += 3)
    for (int x = 4; x < face.width() - 4; x += 3)
      if (scene.PickTransition(x, y) == t && scene.PickNode(x, y) < 0) return QPoint(x, y);
  return std::nullopt;
}

}  // namespace

// A grammar shown in three windows (the first opened from the workspace,
// two more by Window > New Window): each draws the scene on its own
// device, the scene keeps one object per item, and closing windows leaves
// the others drawing.
TEST_F(PhraseWindows, EveryWindowOfAGrammarDrawsItsScene) {
  CSynGramDoc* grammar = StartWithLanguage(GrammarIn3D);
  ASSERT_NE(grammar, nullptr);
  std::vector<CAtnView*> views{GrammarView(grammar)};
  ASSERT_NE(views[0], nullptr);
  ASSERT_TRUE(views[0]->OwnContext()) << "no GL context";
  CD3DFsm* scene = grammar->GetScene();
  const int32_t items = scene->GetNodeCount();
  ASSERT_GT(items, 4);
  for (int k = 0; k < 2; ++k) views = NewWindow<CAtnView>(main_, FrameOf(views.back()), grammar);
  ASSERT_EQ(views.size(), 3u);
  EXPECT_EQ(scene->GetNodeCount(), items);
  auto allDraw = [&](size_t from) {
    for (size_t i = from; i < views.size(); ++i) {
      SCOPED_TRACE(i);
      ASSERT_TRUE(views[i]->OwnContext());
      EXPECT_FALSE(views[i]->m_bListMode);
      EXPECT_TRUE(DrawsFrames(views[i])) << int(views[i]->m_bAnimating);
      EXPECT_GE(NodesShown(views[i]), items / 2);
    }
  };
  allDraw(0);
  if (const char* shots = ::getenv("SX_DIALOG_SHOTS"))
    main_->grab().save(QString::fromLocal8Bit(shots) + QStringLiteral("/GrammarWindows.png"));
  for (size_t closed = 0; closed < 2; ++closed) {
    FrameOf(views[closed])->close();
    Settle();
    EXPECT_EQ(scene->GetNodeCount(), items);
    allDraw(closed + 1);
  }
}

// A phrase in two windows: both draw its stations, and the second goes on
// drawing when the first is closed.
TEST_F(PhraseWindows, ASecondWindowOfAPhraseDrawsItsScene) {
  CSynGramDoc* grammar = nullptr;
  CProcView* first = StartWithPhraseS(grammar);
  ASSERT_NE(first, nullptr);
  CD3DFsm* scene = grammar->GetProcDoc(0)->GetScene();
  const int32_t stations = scene->GetNodeCount();
  const std::vector<CProcView*> views = NewWindow<CProcView>(main_, FrameOf(first), grammar->GetProcDoc(0));
  ASSERT_EQ(views.size(), 2u);
  EXPECT_EQ(scene->GetNodeCount(), stations);
  for (CProcView* view : views) {
    ASSERT_TRUE(view->OwnContext());
    EXPECT_TRUE(DrawsFrames(view));
    EXPECT_GE(NodesShown(view), stations / 2);
  }
  FrameOf(views[0])->close();
  Settle();
  EXPECT_TRUE(DrawsFrames(views[1]));
  EXPECT_GE(NodesShown(views[1]), stations / 2);
}

// Two phrases of one language whose names share their first letter, in
// cells too narrow for their titles: each title bar shows its phrase's
// whole name, so the two read apart (as a third of the other letter does).
TEST_F(PhraseWindows, NarrowTitlesKeepThePhrasesWholeName) {
  SaveLanguage(*sxtest::GrammarBuilder()
                    .Classes({"Det", "Noun", "Verb"})
                    .Phrase("S").Path({"Begin", "NG", "Verb", "End"})
                    .Phrase("NG").Path({"Det", "Noun"})
                    .Phrase("NP").Path({"Noun"})
                    .Build());
  Start();
  PlainBackground();
  CSynGramDoc* grammar = OpenLanguage();
  ASSERT_NE(grammar, nullptr);
  const auto views = OpenPhraseWindows(grammar, {"NG", "NP", "S"});
  ASSERT_EQ(views.size(), 3u);
  for (const int width : {260, 200, 160, 120}) {
    std::set<std::string> shown;
    for (const auto& [name, view] : views) {
      auto* frame = dynamic_cast<CQtMdiChildFrame*>(FrameOf(view));
      ASSERT_NE(frame, nullptr) << name;
      frame->resize(width, 150);
      Settle();
      const QPixmap picture = frame->grab();  // painted as on the display
      if (const char* shots = ::getenv("SX_DIALOG_SHOTS"))
        picture.save(QString::fromLocal8Bit(shots) + QStringLiteral("/NarrowTitle_%1_%2.png").arg(width).arg(name.c_str()));
      const std::string title = frame->windowTitle().toStdString();
      ASSERT_EQ(title, name + " Finite State Machine (Testish)");
      const std::string cut = frame->ShownTitle().toStdString();
      SCOPED_TRACE(name + " in " + std::to_string(width) + " shown as " + cut);
      EXPECT_FALSE(cut.empty()) << "the title fits: the cell is not narrow";
      // The whole name, then a blank or the cut's mark.
      EXPECT_EQ(cut.rfind(name, 0), 0u);
      if (cut.size() > name.size()) {
        EXPECT_TRUE(cut.compare(name.size(), 3, "\u2026") == 0 || cut[name.size()] == ' ');
      }
      shown.insert(cut);
    }
    EXPECT_EQ(shown.size(), views.size()) << "two phrases read alike in " << width;
  }
}

// A grammar window whose picture would not change (frozen, or fixed with
// nothing moving) draws no frame until an edit changes it; one that nobody
// can see (covered by a maximised frame, minimised, its main window
// minimised) draws none either and goes on from the angle it left.
TEST_F(PhraseWindows, AStillOrUnseenGrammarWindowDrawsNothing) {
  CSynGramDoc* grammar = StartWithLanguage(GrammarIn3D);
  ASSERT_NE(grammar, nullptr);
  CAtnView* view = GrammarView(grammar);
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(view->OwnContext()) << "no GL context";
  main_->MdiClient()->setActiveSubWindow(FrameOf(view));
  Settle();
  CD3DFsm& scene = *grammar->GetScene();
  const CD3DAppContext& context = *view->OwnContext();
  QWidget* face = view->GLFace();
  auto menu = [&](const char* item) {
    ASSERT_LT(scene.PickNodeAt(3, 3, scene.m_dPictureTime), 0);
    MenuChooser chooser;
    chooser.pick = item;
    QTest::mouseClick(face, Qt::RightButton, {}, QPoint(3, 3));
    Settle();
  };
  auto stands = [&](int ms) {
    const uint64_t frames = context.m_nFramesDrawn;
    QTest::qWait(ms);
    return context.m_nFramesDrawn == frames;
  };
  menu("&Fast Rotation");
  ASSERT_EQ(view->m_bAnimating, 1);
  ASSERT_TRUE(WaitForFrames(view, 3));

  // An edit in a still window: the middle button on the drawn phrase S and
  // one notch of the wheel move it; the next frame shows it.
  const int32_t s = grammar->FindProc("S");
  ASSERT_GE(s, 0);
  auto editShows = [&] {
    // Pressed where the picture shows S (the scene's pick there returns it).
    ASSERT_TRUE(scene.m_bPictureDrawn);
    const std::optional<QPoint> at = glviewtest::VisiblePointOf(scene, s, face->rect().adjusted(2, 2, -2, -2));
    ASSERT_TRUE(at.has_value()) << "S is not seen in the picture";
    const float* c = scene.GetNode(s)->m_afShape;
    const std::vector<float> place(c, c + 3);
    const uint64_t before = context.m_nFramesDrawn;
    QTest::mousePress(face, Qt::MiddleButton, {}, *at);
    QWheelEvent wheel(QPointF(*at), face->mapToGlobal(QPointF(*at)), {}, QPoint(0, 120), Qt::MiddleButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(face, &wheel);
    QTest::mouseRelease(face, Qt::MiddleButton, {}, *at);
    EXPECT_TRUE(QTest::qWaitFor([&] { return context.m_nFramesDrawn > before; }, 15000)) << "no frame";
    EXPECT_NE(std::vector<float>(c, c + 3), place);
    EXPECT_TRUE(stands(400));
  };

  // Frozen at a set angle (not at whatever angle the turn has reached).
  glviewtest::FreezeAt(*view, 0.4f, "&Move/Freeze");
  EXPECT_EQ(view->m_bAnimating, 0);
  EXPECT_TRUE(stands(600));
  editShows();
  // Moving again, then fixed by a wheel notch, the spheres' spin off.
  menu("&Move/Freeze");
  ASSERT_EQ(view->m_bAnimating, 1);
  scene.m_fNodeSpin = 0;
  ASSERT_TRUE(DrawsFrames(view));
  EXPECT_EQ(view->m_nRotationMode, CFsmSceneView::kFixed);
  EXPECT_TRUE(view->IsTimerRunning(CFsmSceneView::kAnimationTimer));
  EXPECT_TRUE(stands(600));
  editShows();

  // Rotating, then unseen in three ways.
  QMdiSubWindow* workspace = FrameOf(theApp.m_pWorkspaceView);
  ASSERT_NE(workspace, nullptr);
  struct Unseen {
    const char* name;
    std::function<void()> hide, show;
  };
  const Unseen ways[] = {
      {"covered by a maximised frame", [&] { workspace->showMaximized(); }, [&] { workspace->showNormal(); }},
      {"minimised", [&] { FrameOf(view)->showMinimized(); }, [&] { FrameOf(view)->showNormal(); }},
      {"main window minimised", [&] { main_->showMinimized(); }, [&] { main_->showNormal(); }},
  };
  for (const Unseen& way : ways) {
    SCOPED_TRACE(way.name);
    menu("&Fast Rotation");
    ASSERT_EQ(view->m_bAnimating, 1);
    ASSERT_TRUE(WaitForFrames(view, 3));
    way.hide();
    // The view finds it is unseen and holds the turn where its picture left it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->m_dClockHeld >= 0; }, 15000)) << "still drawn as seen";
    const double left = scene.SceneAngle(scene.m_dPictureTime);
    EXPECT_TRUE(stands(1000));
    EXPECT_EQ(scene.SceneAngle(scene.m_dPictureTime), left);
    const uint64_t frames = context.m_nFramesDrawn;
    way.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return context.m_nFramesDrawn > frames; }, 15000)) << "no frame";
    // The first frame takes the turn up where it left it (1 s of fast
    // rotation would have turned it by 0.5).
    EXPECT_NEAR(scene.SceneAngle(scene.m_dPictureTime), left, 0.05);
    Settle();
    main_->MdiClient()->setActiveSubWindow(FrameOf(view));
    Settle();
  }
}

// A phrase window opened from the toolbar's box while another is open
// animates from its first frame, and its first right-click on a transition
// as drawn opens that transition's menu; with "Open rotating the scene" off
// it stands, drawn.
class SecondPhraseWindow : public PhraseWindows, public ::testing::WithParamInterface<bool> {};

TEST_P(SecondPhraseWindow, AnimatesAndItsFirstClickPicksWhatItShows) {
  const bool rotating = GetParam();
  {
    CSynGramDoc* grammar = StartWithLanguage([rotating] { theApp.m_appModes.m_bPhraseViewRotate = rotating ? 1 : 0; });
    ASSERT_NE(grammar, nullptr);
    ASSERT_NO_FATAL_FAILURE(ChooseInPhraseBox(*main_, "NP"));
    ASSERT_NE(PhraseView(grammar, 1), nullptr);
    ASSERT_NO_FATAL_FAILURE(ChooseInPhraseBox(*main_, "S"));
    CProcView* view = PhraseView(grammar, 0);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->OwnContext()) << "no GL context";
    CD3DFsm& scene = *grammar->GetProcDoc(0)->GetScene();
    QWidget* face = view->GLFace();
    // Frames come: the picture's time goes on and the angle with it, or
    // the picture stands drawn.
    ASSERT_TRUE(QTest::qWaitFor([&] { return scene.m_bPictureDrawn; }, 10000)) << "nothing drawn";
    const double first = scene.m_dPictureTime, angle = scene.SceneAngle(first);
    if (rotating) {
      EXPECT_TRUE(QTest::qWaitFor([&] { return scene.m_dPictureTime > first + 200; }, 10000)) << "no frames";
      EXPECT_NE(scene.SceneAngle(scene.m_dPictureTime), angle);
    } else {
      QTest::qWait(300);
      EXPECT_EQ(scene.SceneAngle(scene.m_dPictureTime), angle);
    }
    // The first right-click, on a transition where it is drawn.
    std::optional<QPoint> at;
    for (int32_t t = 0; t < scene.GetTransitionCount() && !at; ++t) at = TransitionPoint(scene, t, *face);
    if (!at) main_->grab().save(QDir::temp().filePath(QStringLiteral("sx_second_phrase_window.png")));
    ASSERT_TRUE(at.has_value()) << "no transition is seen";
    const double shown = scene.SceneAngle(scene.m_dPictureTime);
    MenuChooser chooser;
    QTest::mouseClick(face, Qt::RightButton, {}, *at);
    ASSERT_EQ(chooser.menus, 1);
    EXPECT_TRUE(chooser.shown[0].HasCommand(2039)) << "not the transition's menu";
    EXPECT_EQ(scene.SceneAngle(view->SceneClock()), shown);
    Settle();
    EXPECT_EQ(view->m_bAnimating, 1);  // as before the menu (standing is the fixed mode)
  }
}

INSTANTIATE_TEST_SUITE_P(OpenRotating, SecondPhraseWindow, ::testing::Bool());

namespace {

// Every modal dialog that comes up is left with OK, once the program shows it.
struct OkEveryDialog {
  OkEveryDialog() {
    timer.setInterval(50);
    QObject::connect(&timer, &QTimer::timeout, [this] {
      if (QWidget* dialog = QApplication::activeModalWidget())
        for (QPushButton* button : dialog->findChildren<QPushButton*>())
          if (button->text() == QStringLiteral("OK") && button->isEnabled() && button->isVisible()) {
            ++oks;
            QTest::mouseClick(button, Qt::LeftButton);
            return;
          }
    });
    timer.start();
  }
  QTimer timer;
  int oks = 0;
};

bool LooksLike(QRgb a, QRgb b) { return glviewtest::IsBackgroundLike(a, b); }

}  // namespace

class FrozenPhraseWindow : public PhraseWindows {
 protected:
  // The S window open, its stations apart, frozen at a set angle.
  CProcView* OpenFrozenS() {
    CProcView* view = StartWithPhraseS(grammar_);
    if (!view) return nullptr;
    CD3DFsm& scene = *grammar_->GetProcDoc(0)->GetScene();
    for (int32_t n = 0; n < scene.GetNodeCount(); ++n)
      view->MoveNode(n, n % 2 ? 1.2f : -1.2f, 1.6f - 0.9f * static_cast<float>(n), 0);
    glviewtest::FreezeAt(*view, 0.3f, "&Move/Freeze");
    scene_ = &scene;
    face_ = view->GLFace();
    return view;
  }
  CSynGramDoc* grammar_ = nullptr;
  CD3DFsm* scene_ = nullptr;
  QWidget* face_ = nullptr;
};

// Frozen: a station dragged to an empty place shows there in the next
// frame, the place it left is background, and the pointer finds it where it
// is drawn; twice, each move drawn at once.
TEST_F(FrozenPhraseWindow, MovedStationsShowAtOnce) {
  CProcView* view = OpenFrozenS();
  ASSERT_NE(view, nullptr) << "no phrase window with GL";
  CD3DFsm& scene = *scene_;
  QWidget* face = face_;
  const double frozen = scene.SceneAngle(scene.PictureTime());
  for (const int32_t n : {2, 3}) {
    SCOPED_TRACE(n);
    const QPoint from = glviewtest::AimAt(scene, n, *face);
    const QPoint to = FreePlace(scene, *face, QPoint(face->width() - 1, n == 2 ? 0 : face->height()));
    const QRgb back = view->GLFace()->Device().ReadBack().pixel(to);
    QTest::mousePress(face, Qt::LeftButton, {}, from);
    QTest::mouseMove(face, (from + to) / 2);
    QTest::mouseRelease(face, Qt::LeftButton, {}, to);
    const QImage picture = view->GLFace()->Device().ReadBack();
    EXPECT_FALSE(LooksLike(picture.pixel(to), back)) << "the station is not drawn where it went";
    EXPECT_TRUE(LooksLike(picture.pixel(from), back)) << "the station is still drawn where it was";
    EXPECT_EQ(scene.PickNode(to.x(), to.y()), n);
    // The pointer over it (sent straight to the face: a move to the point
    // the button was released at may be dropped as no move at all).
    QMouseEvent hover(QEvent::MouseMove, QPointF(to), face->mapToGlobal(QPointF(to)), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
    QApplication::sendEvent(face, &hover);
    EXPECT_EQ(ui_.StatusTexts().back().rfind("Node " + std::to_string(n) + ":", 0), 0u) << ui_.StatusTexts().back();
    EXPECT_NE(scene.PickNode(from.x(), from.y()), n);
  }
  EXPECT_EQ(view->m_bAnimating, 0);
  EXPECT_EQ(scene.SceneAngle(scene.PictureTime()), frozen);
}

// Frozen: Edit Instructions of a transition, left with OK, gives the view
// back frozen; the next Move/Freeze sets it going.
TEST_F(FrozenPhraseWindow, TheFreezeHoldsAcrossTheInstructionEditor) {
  CProcView* view = OpenFrozenS();
  ASSERT_NE(view, nullptr) << "no phrase window with GL";
  CD3DFsm& scene = *scene_;
  QWidget* face = face_;
  const double shown = scene.PictureTime();
  const std::optional<QPoint> at = TransitionPoint(scene, 0, *face);
  ASSERT_TRUE(at.has_value());
  {
    OkEveryDialog ok;
    MenuChooser chooser("Edit &Instructions");
    QTest::mouseClick(face, Qt::RightButton, {}, *at);
    Settle();
    ASSERT_EQ(chooser.menus, 1);
    EXPECT_EQ(ok.oks, 1);
  }
  QTest::qWait(300);
  EXPECT_EQ(view->m_bAnimating, 0);
  EXPECT_FALSE(view->IsTimerRunning(CFsmSceneView::kAnimationTimer));
  EXPECT_EQ(scene.SceneAngle(scene.PictureTime()), scene.SceneAngle(shown));
  // The wobble of the phrase windows, then one Move/Freeze: it goes.
  scene.m_fWobblePeriod = 7000;
  scene.m_fWobbleAmplitude = 0.4f;
  view->m_nRotationMode = CFsmSceneView::kWobble;
  BackgroundMenu(view, "&Move/Freeze");
  EXPECT_EQ(view->m_bAnimating, 1);
  const double restarted = scene.PictureTime();
  EXPECT_TRUE(QTest::qWaitFor([&] { return scene.PictureTime() > restarted + 100; }, 10000));
  EXPECT_NE(scene.SceneAngle(scene.PictureTime()), scene.SceneAngle(shown));
}

// The label menu after a drag from one station to another stands centred on
// the release point.
TEST_F(FrozenPhraseWindow, TheLabelMenuStandsCentredOnTheReleasePoint) {
  CProcView* view = OpenFrozenS();
  ASSERT_NE(view, nullptr) << "no phrase window with GL";
  ASSERT_NE(GetMenuRunner(), nullptr);
  CD3DFsm& scene = *grammar_->GetProcDoc(0)->GetScene();
  QWidget* face = view->GLFace();
  const QPoint from = glviewtest::AimAt(scene, 2, *face), to = glviewtest::AimAt(scene, 3, *face);
  QRect shown;
  QTimer look;
  look.setInterval(50);
  QObject::connect(&look, &QTimer::timeout, [&] {
    if (QWidget* popup = QApplication::activePopupWidget(); popup && popup->isVisible()) {
      shown = popup->geometry();
      QTest::keyClick(popup, Qt::Key_Escape);
    }
  });
  look.start();
  QTest::mousePress(face, Qt::LeftButton, {}, from);
  QTest::mouseMove(face, to);
  QTest::mouseRelease(face, Qt::LeftButton, {}, to);
  Settle();
  look.stop();
  ASSERT_TRUE(shown.isValid()) << "no label menu";
  const QPoint release = face->mapToGlobal(to);
  EXPECT_LE(std::abs(shown.center().x() - release.x()), 4) << shown.center().x() << " for " << release.x();
  EXPECT_LE(std::abs(shown.center().y() - release.y()), 4) << shown.center().y() << " for " << release.y();
  EXPECT_EQ(view->m_bHoldPick, 0);
  EXPECT_EQ(view->m_bAnimating, 0);
}

// Ctrl+O in a phrase window's 3D face opens the file dialog, as File > Open.
TEST_F(FrozenPhraseWindow, CtrlOInThePhraseWindowOpensAFile) {
  CProcView* view = OpenFrozenS();
  ASSERT_NE(view, nullptr) << "no phrase window with GL";
  int asked = 0;
  FileDialogHook previous = SetFileDialogHook([&](const FileDialogRequest&, std::string&) {
    ++asked;
    return false;
  });
  QMdiSubWindow* frame = FrameOf(view);
  ASSERT_NE(frame, nullptr);
  // The key goes where the user has it: the 3D face focused in the active
  // main window, the Open command's state taken up (the states follow the
  // active window while the program idles).
  frame->mdiArea()->setActiveSubWindow(frame);
  QAction* open = main_->Commands().Find(ID_FILE_OPEN);
  ASSERT_NE(open, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return AskFocus(*view->GLFace()) && open->isEnabled(); }, 30000))
      << (QApplication::focusWidget() == view->GLFace() ? "Open is greyed" : "the 3D face has no focus");
  QTest::keyClick(view->GLFace(), Qt::Key_O, Qt::ControlModifier);
  Settle();
  SetFileDialogHook(std::move(previous));
  EXPECT_EQ(asked, 1);
}

namespace {

// A language of five phrases whose networks cross each other: tubes and
// stations stand before other transitions' labels at many angles.
class FivePhraseWindows : public PhraseWindows {
 protected:
  static void MakeFivePhraseLanguage() {
    SaveLanguage(*sxtest::GrammarBuilder()
                 .Classes({"Det", "N", "V", "Adj", "P"})
                 .Phrase("S").Path({"Begin", "NP", "VP", "End"}).Path({"NP", "VP", "PP"})
                 .Phrase("NP").Path({"Det", "N"}).Path({"Det", "Adj", "N"}).Path({"N", "PP"})
                 .Phrase("VP").Path({"V", "NP"}).Path({"V", "NP", "PP"}).Path({"V"})
                 .Phrase("PP").Path({"P", "NP"})
                 .Phrase("AP").Path({"Adj"}).Path({"Adj", "PP"})
                 .Build());
  }
  CSynGramDoc* StartWithFivePhrases() {
    MakeFivePhraseLanguage();
    Start();
    PlainBackground();
    return OpenLanguage();
  }
  static void Shot(CFsmView* view, const QString& name) {
    if (const char* shots = ::getenv("SX_DIALOG_SHOTS"))
      view->GLFace()->Device().ReadBack().save(QString::fromLocal8Bit(shots) + QStringLiteral("/") + name +
                                               QStringLiteral(".png"));
  }
};

// The wheel turned over the face's middle (120 a notch; the scene turns
// by 0.001 rad a unit).
void Turn(QWidget* face, int delta) {
  const QPointF at(face->width() / 2.0, face->height() / 2.0);
  QWheelEvent wheel(at, face->mapToGlobal(at), {}, QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                    false);
  QApplication::sendEvent(face, &wheel);
  Settle();
}

// Whether the rectangle lies inside the image.
bool Inside(const GfxRect& r, const QImage& image) {
  return r.left >= 0 && r.top >= 0 && r.right <= image.width() && r.bottom <= image.height();
}

}  // namespace

namespace {

bool Apart(const GfxRect& a, const GfxRect& b) {
  return a.left >= b.right || b.left >= a.right || a.top >= b.bottom || b.top >= a.bottom;
}

// The pure yellow of the overlay texts between the columns of the first
// and the last such pixel in the rectangle's rows (0 without any).
int YellowSpan(const QImage& image, const GfxRect& r) {
  int left = image.width(), right = -1;
  for (int y = std::max(0, r.top); y < std::min(image.height(), r.bottom); ++y)
    for (int x = 0; x < image.width(); ++x)
      if ((image.pixel(x, y) & 0xFFFFFFu) == 0xFFFF00u) {
        left = std::min(left, x);
        right = std::max(right, x);
      }
  return right < 0 ? 0 : right - left + 1;
}

// What a phrase window shows on the screen, with the program's default
// settings (cloud background, opening wobbling): every transition label of
// the frame it shows reads in full (its pixels on the screen are those of
// the label drawn alone: nothing before or behind it takes any of them), it
// lies inside the window and clear of the overlay texts and of the other
// labels, and no station or arrow lies under the overlay texts.  The views
// that see some network behind or before a label are counted.
class PhraseLabelsOnScreen : public FivePhraseWindows {
 protected:
  CSynGramDoc* StartWithDefaults() {
    MakeFivePhraseLanguage();
    Start();
    return OpenLanguage();
  }
  void ExpectReadable(CProcView* view, const std::string& trace) {
    SCOPED_TRACE(trace);
    CD3DFsm& scene = *view->ShowScene();
    CFsmGLFace* face = view->GLFace();
    CGLRenderDevice& device = face->Device();
    const CD3DAppContext& context = *view->OwnContext();
    const QImage screen = OnScreen(face);
    if (const char* shots = ::getenv("SX_DIALOG_SHOTS"))
      screen.save(QString::fromLocal8Bit(shots) + QStringLiteral("/PhraseOnScreen_") +
                  QString::fromStdString(trace) + QStringLiteral(".png"));
    ASSERT_EQ(screen.size(), face->size());
    const std::vector<GfxLabel> labels = scene.FrameLabels();
    std::vector<GfxRect> rects;
    for (const CD3DFsm::DrawnLabel& d : scene.m_drawnLabels) {
      EXPECT_EQ(d.kind, 1);
      rects.push_back(d.rect);
    }
    const double t = scene.PictureTime();  // the meshes as drawn, labels left out
    int32_t labelled = 0;
    for (int32_t i = 0; i < scene.GetTransitionCount(); ++i)
      if (!scene.GetTransition(i)->m_strLabel.empty()) ++labelled;
    ASSERT_GT(labelled, 0);
    EXPECT_EQ(static_cast<int32_t>(rects.size()), labelled);
    GfxRect overlays[3];
    const int overlayCount = context.OverlayRects(overlays);
    EXPECT_GT(overlayCount, 0);
    for (int o = 0; o < overlayCount; ++o) {
      const GfxRect& r = overlays[o];
      int network = 0;
      for (int y = r.top; y < r.bottom; y += 2)
        for (int x = r.left; x < r.right; x += 2)
          if (scene.PickNodeMeshAt(x, y, t) >= 0 || scene.PickTransitionMeshAt(x, y, t) >= 0) ++network;
      EXPECT_EQ(network, 0) << "network under overlay " << o << " at " << r.left << "," << r.top;
    }
    // The labels alone, as the device draws them.
    ASSERT_TRUE(device.Clear({}, true, true));
    ASSERT_TRUE(device.DrawLabels(labels));
    const QImage alone = device.ReadBack();
    for (size_t k = 0; k < rects.size(); ++k) {
      SCOPED_TRACE(k);
      const GfxRect& r = rects[k];
      EXPECT_TRUE(Inside(r, screen)) << r.left << "," << r.top << " " << r.right << "," << r.bottom;
      for (int o = 0; o < overlayCount; ++o) EXPECT_TRUE(Apart(r, overlays[o])) << "under an overlay text";
      for (size_t j = 0; j < k; ++j) EXPECT_TRUE(Apart(r, rects[j])) << "over label " << j;
      // Inside by two pixels: the quad's edge texels are filtered with
      // what lies beside them.
      int differing = 0, network = 0;
      for (int y = std::max(0, r.top + 2); y < std::min(screen.height(), r.bottom - 2); ++y)
        for (int x = std::max(0, r.left + 2); x < std::min(screen.width(), r.right - 2); ++x) {
          if ((screen.pixel(x, y) & 0xFFFFFFu) != (alone.pixel(x, y) & 0xFFFFFFu)) ++differing;
          if (scene.PickNodeMeshAt(x, y, t) >= 0 || scene.PickTransitionMeshAt(x, y, t) >= 0) ++network;
        }
      EXPECT_EQ(differing, 0) << "label pixels covered on the screen";
      ++labelsChecked_;
      if (network > 0) ++labelsOverNetwork_;
    }
    ExpectStationsSeenAndLabelsBesideTheirTubes(scene, screen.size());
    // The picture back as it was.
    view->Invalidate();
    view->UpdateWindow();
  }
  // Every station's disc inside the picture and clear of every label, and
  // every transition label near a point of its own tube as drawn.
  static void ExpectStationsSeenAndLabelsBesideTheirTubes(CD3DFsm& scene, QSize size) {
    const auto distance = [](const GfxRect& r, double x, double y) {
      const double dx = std::max({r.left - x, 0.0, x - r.right}), dy = std::max({r.top - y, 0.0, y - r.bottom});
      return std::hypot(dx, dy);
    };
    for (int32_t n = 0; n < scene.GetNodeCount(); ++n) {
      SCOPED_TRACE("station " + std::to_string(n));
      const QPoint c = Drawn(scene, n);
      const double r = glviewtest::DrawnRadius(scene, n);
      EXPECT_TRUE(QRect(QPoint(0, 0), size).contains(c)) << c.x() << "," << c.y();
      for (const CD3DFsm::DrawnLabel& d : scene.m_drawnLabels)
        EXPECT_GE(distance(d.rect, c.x(), c.y()), r - 1.5)
            << "under the label of transition " << d.index << " at " << d.rect.left << "," << d.rect.top << " "
            << d.rect.right << "," << d.rect.bottom << ": the station at " << c.x() << "," << c.y() << " r " << r;
    }
    for (const CD3DFsm::DrawnLabel& d : scene.m_drawnLabels) {
      if (d.kind != 1) continue;
      const CD3DTransition* t = scene.GetTransition(d.index);
      ASSERT_NE(t, nullptr);
      double nearest = 1e9;
      for (const D3DVertex& v : t->m_mesh.m_vertices) {
        int32_t x = 0, y = 0;
        float depth = 0;
        if (scene.WorldToScreen(CVector4(v.x, v.y, v.z, 1), x, y, depth))
          nearest = std::min(nearest, distance(d.rect, x, y));
      }
      // Within its own height where there is room, farther only where its
      // tube lies hidden among stations; a pixel more for the mapping's
      // whole pixels.
      EXPECT_LE(nearest, kFarthestLabelReach * (d.rect.bottom - d.rect.top) + 1)
          << "the label of transition " << d.index << " (" << t->m_strLabel << ") stands " << nearest
          << " pixels from its tube";
    }
  }
  // The program started with defaults and the five phrases in windows.
  void OpenFiveWindows(std::vector<std::pair<std::string, CProcView*>>& views) {
    CSynGramDoc* grammar = StartWithDefaults();
    ASSERT_NE(grammar, nullptr);
    for (const char* phrase : {"S", "NP", "VP", "PP", "AP"}) {
      CProcView* view = OpenPhraseWindow(grammar, phrase);
      ASSERT_NE(view, nullptr) << phrase;
      views.emplace_back(phrase, view);
    }
  }
  // Each view looked at three times as it turns (0.9 s apart), then frozen
  // through its menu and looked at again.
  void ExpectReadableTurningAndFrozen(const std::vector<std::pair<std::string, CProcView*>>& views,
                                      const std::string& how) {
    for (int look = 0; look < 3; ++look) {
      if (look > 0) QTest::qWait(900);
      for (const auto& [name, view] : views) {
        EXPECT_EQ(view->m_bAnimating, 1) << name;
        ExpectReadable(view, how + "_" + name + "_turning" + std::to_string(look));
      }
    }
    for (const auto& [name, view] : views) {
      BackgroundMenu(view, "&Move/Freeze");
      EXPECT_EQ(view->m_bAnimating, 0) << name;
      ExpectReadable(view, how + "_" + name + "_frozen");
    }
  }
  int labelsChecked_ = 0, labelsOverNetwork_ = 0;
};

}  // namespace

TEST_F(PhraseLabelsOnScreen, OneWindowAtATime) {
  CSynGramDoc* grammar = StartWithDefaults();
  ASSERT_NE(grammar, nullptr);
  for (const char* phrase : {"S", "NP", "VP", "PP", "AP"}) {
    CProcView* view = OpenPhraseWindow(grammar, phrase);
    ASSERT_NE(view, nullptr) << phrase;
    ExpectReadableTurningAndFrozen({{phrase, view}}, "single");
    FrameOf(view)->close();
    Settle();
  }
  EXPECT_GT(labelsChecked_, 0);
  EXPECT_GT(labelsOverNetwork_, 0) << "no label had the network behind or before it";
}

// Frozen, then turned by the wheel a step at a time through a whole turn:
// at every angle the stations show and every label stands near its tube,
// also where stations cover each other seen edge-on (S, in fine steps).
TEST_F(PhraseLabelsOnScreen, EveryAngleOfAFrozenPhrase) {
  CSynGramDoc* grammar = StartWithDefaults();
  ASSERT_NE(grammar, nullptr);
  struct Turn {
    const char* phrase;
    int units;  // of the wheel a step; 1000 turn one radian
  };
  for (const Turn turn : {Turn{"S", 30}, Turn{"NP", 120}}) {
    CProcView* view = OpenPhraseWindow(grammar, turn.phrase);
    ASSERT_NE(view, nullptr) << turn.phrase;
    BackgroundMenu(view, "&Move/Freeze");
    ASSERT_EQ(view->m_bAnimating, 0) << turn.phrase;
    QWidget* face = view->GLFace();
    const int steps = static_cast<int>(std::ceil(2 * std::numbers::pi * 1000 / turn.units));
    for (int step = 0; step < steps; ++step) {
      QWheelEvent wheel(QPointF(3, 3), face->mapToGlobal(QPointF(3, 3)), {}, QPoint(0, turn.units), Qt::NoButton,
                        Qt::NoModifier, Qt::NoScrollPhase, false);
      QApplication::sendEvent(face, &wheel);
      ExpectReadable(view, std::string("angle_") + turn.phrase + "_" + std::to_string(step));
    }
    FrameOf(view)->close();
    Settle();
  }
}

// The cells of a crowded arrangement: a phrase window's face at each of
// these sizes, turning and frozen.
TEST_F(PhraseLabelsOnScreen, SmallCells) {
  CSynGramDoc* grammar = StartWithDefaults();
  ASSERT_NE(grammar, nullptr);
  for (const char* phrase : {"S", "NP", "PP"}) {
    CProcView* view = OpenPhraseWindow(grammar, phrase);
    ASSERT_NE(view, nullptr) << phrase;
    for (const QSize size : {QSize(267, 352), QSize(404, 225), QSize(198, 133)}) {
      SCOPED_TRACE(size.width() * 10000 + size.height());
      QMdiSubWindow* frame = FrameOf(view);
      if (!view->m_bAnimating) BackgroundMenu(view, "&Move/Freeze");
      frame->resize(frame->size() + size - view->GLFace()->size());
      Settle();
      ASSERT_EQ(view->GLFace()->size(), size);
      ExpectReadableTurningAndFrozen({{phrase, view}},
                                     "cell" + std::to_string(size.width()) + "x" + std::to_string(size.height()));
    }
    FrameOf(view)->close();
    Settle();
  }
  EXPECT_GT(labelsOverNetwork_, 0) << "no label had the network behind or before it";
}

// Five phrase windows open at once, in the cells their arrangement gives
// them.
TEST_F(PhraseLabelsOnScreen, FiveWindowsArranged) {
  std::vector<std::pair<std::string, CProcView*>> views;
  ASSERT_NO_FATAL_FAILURE(OpenFiveWindows(views));
  ExpectReadableTurningAndFrozen(views, "five");
  EXPECT_GT(labelsChecked_, 0);
  EXPECT_GT(labelsOverNetwork_, 0) << "no label had the network behind or before it";
}

// A phrase window's face in its arranged cell: as wide as `cell`, and as
// high give or take what the title bars and the menu, tool and status bars
// of another font take from the rows or give back to them.
static void ExpectArrangedCell(const QSize& face, const QSize& cell) {
  EXPECT_EQ(face.width(), cell.width());
  EXPECT_NEAR(face.height(), cell.height(), cell.height() / 10);
}

// The five windows in the cells that Window > Normal Arrangement gives them
// in a main window of a 1280 x 1024 and of a 1024 x 768 screen.
TEST_F(PhraseLabelsOnScreen, FiveWindowsInTheNormalArrangement) {
  std::vector<std::pair<std::string, CProcView*>> views;
  ASSERT_NO_FATAL_FAILURE(OpenFiveWindows(views));
  const std::pair<QSize, QSize> screens[] = {{QSize(1280, 1024), QSize(404, 225)}, {QSize(1024, 768), QSize(294, 151)}};
  for (const auto& [screen, cell] : screens) {
    SCOPED_TRACE(screen.width());
    main_->setGeometry(QRect(QPoint(0, 0), screen));
    Settle();
    for (const auto& [name, view] : views)
      if (!view->m_bAnimating) BackgroundMenu(view, "&Move/Freeze");
    QAction* arrange = main_->Commands().Find(ID_WINDOW_NORMAL_ARRANGEMENT);
    ASSERT_NE(arrange, nullptr);
    arrange->trigger();
    Settle();
    for (const auto& [name, view] : views) {
      SCOPED_TRACE(name);
      ExpectArrangedCell(view->GLFace()->size(), cell);
    }
    ExpectReadableTurningAndFrozen(views, "arranged" + std::to_string(screen.width()));
  }
}

// A frozen window's frame-rate line claims no rate: once the turning view
// has measured one, freezing it takes it off the screen ("... fps"), and
// setting it moving again measures anew.
TEST_F(PhraseLabelsOnScreen, AFrozenWindowShowsNoFrameRate) {
  CSynGramDoc* grammar = StartWithDefaults();
  ASSERT_NE(grammar, nullptr);
  CProcView* view = OpenPhraseWindow(grammar, "NP");
  ASSERT_NE(view, nullptr);
  CGLRenderDevice& device = view->GLFace()->Device();
  const std::string none = CD3DAppContext::FrameRateText(0, 0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return device.OverlayText(0) != none; }, 20000)) << device.OverlayText(0);
  GfxRect overlays[3];
  int slot[3];
  const int count = view->OwnContext()->OverlayRects(overlays, slot);
  ASSERT_GT(count, 0);
  ASSERT_EQ(slot[0], 0);
  const GfxRect line{0, overlays[0].top, view->GLFace()->width(), overlays[0].bottom};
  const int measured = YellowSpan(OnScreen(view->GLFace()), line);
  BackgroundMenu(view, "&Move/Freeze");
  ASSERT_EQ(view->m_bAnimating, 0);
  EXPECT_EQ(device.OverlayText(0), none);
  const QImage frozen = OnScreen(view->GLFace());
  const int still = YellowSpan(frozen, line);
  EXPECT_GT(still, 0);
  EXPECT_LT(still, measured) << "the frozen line is as wide as a measured rate";
  // Drawn again while frozen: still no rate.
  view->Invalidate();
  view->UpdateWindow();
  EXPECT_EQ(device.OverlayText(0), none);
  BackgroundMenu(view, "&Move/Freeze");
  ASSERT_EQ(view->m_bAnimating, 1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return device.OverlayText(0) != none; }, 20000));
  EXPECT_GT(YellowSpan(OnScreen(view->GLFace()), line), still);
}

// A phrase window re-tiled to a narrow 301 x 623 face: its stations and
// arrows stay inside the picture at every angle of the turn (nothing of the
// network at the left and right edges), and the scene's picks agree with
// the picture (a station is found where it is drawn).
TEST_F(FivePhraseWindows, ANarrowWindowShowsTheWholeNetwork) {
  CSynGramDoc* grammar = StartWithFivePhrases();
  ASSERT_NE(grammar, nullptr);
  CProcView* view = OpenPhraseWindow(grammar, "NP");
  ASSERT_NE(view, nullptr);
  QMdiSubWindow* frame = FrameOf(view);
  QWidget* face = view->GLFace();
  const QSize target(301, 623);
  frame->resize(frame->size() + target - face->size());
  Settle();
  ASSERT_EQ(face->size(), target);
  CD3DFsm& scene = *view->ShowScene();
  glviewtest::FreezeAt(*view, 0.0f, "&Move/Freeze");
  for (int step = 0; step < 16; ++step) {
    SCOPED_TRACE(step);
    if (step > 0) Turn(face, 360);  // 0.36 rad further
    for (int y = 0; y < face->height(); y += 2)
      for (const int x : {0, 1, face->width() - 2, face->width() - 1}) {
        EXPECT_LT(scene.PickNodeMeshAt(x, y, scene.PictureTime()), 0) << "station at the edge " << x << "," << y;
        EXPECT_LT(scene.PickTransitionMeshAt(x, y, scene.PictureTime()), 0) << "arrow at the edge " << x << "," << y;
      }
    for (int32_t n = 0; n < scene.GetNodeCount(); ++n) {
      const QPoint c = Drawn(scene, n);
      EXPECT_TRUE(face->rect().contains(c)) << n;
    }
  }
  Shot(view, QStringLiteral("PhraseNarrow_NP"));
  const QPoint p = glviewtest::AimAt(scene, 0, *face);
  EXPECT_EQ(scene.PickNode(p.x(), p.y()), 0);
}

namespace {

// Five phrase windows with the program's default settings, in the cells
// Window > Normal Arrangement gives them in a main window of the screen
// sizes 1280 x 1024 and 1024 x 768; NP has three transitions between its
// stations 2 and 1 (Noun, NounPl1, NounPl2).  Turning and frozen, the
// pointer on the middle of each label, where the user sees it, names
// its own transition in the status bar, and a right-click there opens that
// transition's menu, whose Edit Instructions edits it.
class ArrangedLabelPick : public PhraseWindows {
 protected:
  CSynGramDoc* StartWithFivePhrases() {
    SaveLanguage(*sxtest::GrammarBuilder()
                      .Classes({"Det", "Noun", "NounPl1", "NounPl2", "Verb", "Adj", "Prep"})
                      .Phrase("S").Path({"Begin", "NP", "VP", "End"}).Path({"NP", "VP", "PP"})
                      .Phrase("NP").Path({"Det", "Noun"}).Read(2, "NounPl1", 1).Read(2, "NounPl2", 1)
                      .Path({"Det", "AdjP", "Noun"}).Path({"Noun", "PP"})
                      .Phrase("VP").Path({"Verb", "NP"}).Path({"Verb", "NP", "PP"}).Path({"Verb"})
                      .Phrase("PP").Path({"Prep", "NP"})
                      .Phrase("AdjP").Path({"Adj"}).Path({"Adj", "PP"})
                      .Build());
    Start();
    return OpenLanguage();
  }
  // Turning: each label's middle as the last frame drew it, the events
  // sent at once.
  void ExpectTurningLabelsPick(CProcView* view, const std::string& name) {
    CD3DFsm& scene = *view->ShowScene();
    const CD3DAppContext& context = *view->OwnContext();
    for (int32_t t = 0; t < scene.GetTransitionCount(); ++t) {
      SCOPED_TRACE(name + " turning " + scene.GetTransition(t)->m_strLabel);
      ASSERT_EQ(view->m_bAnimating, 1);
      const uint64_t frames = context.m_nFramesDrawn;
      ASSERT_TRUE(QTest::qWaitFor([&] { return context.m_nFramesDrawn > frames; }, 15000)) << "no frame";
      view->ShowScene();
      const CD3DFsm::DrawnLabel* label = glviewtest::DrawnLabelOf(scene, 1, t);
      ASSERT_NE(label, nullptr);
      const QPoint p = glviewtest::Middle(label->rect);
      const CD3DFsm::DrawnLabel* top = glviewtest::LabelOnTopAt(scene, p);
      ASSERT_TRUE(top && top->index == t && view->GLFace()->rect().contains(p)) << "its middle is not its own";
      glviewtest::ExpectPointerPicksTransition(*view, ui_, t, p);
    }
  }
  // Frozen: the window's picture as the display shows it; each label at
  // its middle, where the user sees it.
  void ExpectFrozenLabelsPick(CProcView* view, const std::string& name) {
    BackgroundMenu(view, "&Move/Freeze");
    ASSERT_EQ(view->m_bAnimating, 0);
    CD3DFsm& scene = *view->ShowScene();
    // Drawn as the window stands now (its size settled).
    Settle();
    view->Invalidate();
    view->UpdateWindow();
    const QImage screen = OnScreen(view->GLFace());
    const std::vector<CD3DFsm::DrawnLabel> drawn = scene.m_drawnLabels;
    const glviewtest::LabelPictures alone = glviewtest::DrawLabelsAlone(*view);
    glviewtest::ExpectLabelsFillTheirRectangles(drawn, alone);
    SCOPED_TRACE(name + " frozen");
    glviewtest::ExpectEveryLabelSeenAndPicking(*view, ui_, screen, alone);
    BackgroundMenu(view, "&Move/Freeze");
  }
};

}  // namespace

TEST_F(ArrangedLabelPick, EveryLabelPicksItsTransitionInTheArrangedCells) {
  CSynGramDoc* grammar = StartWithFivePhrases();
  ASSERT_NE(grammar, nullptr);
  const auto views = OpenPhraseWindows(grammar, {"S", "NP", "VP", "PP", "AdjP"});
  ASSERT_EQ(views.size(), 5u);
  CD3DFsm& np = *grammar->GetProcDoc(grammar->FindProc("NP"))->GetScene();
  int between = 0;
  for (int32_t t = 0; t < np.GetTransitionCount(); ++t)
    between += np.GetTransition(t)->m_nFrom == 2 && np.GetTransition(t)->m_nTo == 1;
  ASSERT_EQ(between, 3);
  // The screen, and the cells the arrangement gives the phrase windows.
  for (const auto& [screen, cell] : {std::pair{QSize(1280, 1024), QSize(404, 225)}, {QSize(1024, 768), QSize(294, 151)}}) {
    SCOPED_TRACE(screen.width());
    main_->resize(screen);
    Settle();
    main_->Commands().Find(ID_WINDOW_NORMAL_ARRANGEMENT)->trigger();
    Settle();
    for (const auto& [name, view] : views) {
      SCOPED_TRACE(name);
      ExpectArrangedCell(view->GLFace()->size(), cell);
      ExpectTurningLabelsPick(view, name);
      ExpectFrozenLabelsPick(view, name);
    }
    if (const char* shots = ::getenv("SX_DIALOG_SHOTS"))
      main_->grab().save(QString::fromLocal8Bit(shots) + QStringLiteral("/ArrangedLabelPick_") +
                         QString::number(screen.width()) + QStringLiteral(".png"));
  }
}
