// Window > Tile with a maximised 3D view in the running workbench on a real
// display (xvfb): the screen is read back from the X server, not redrawn by
// the widgets, so a part of the window that was left unpainted shows.
// Every window the arrangement uncovered shows its own picture, not a black
// block or a strip of a 3D scene, and every 3D face shows a scene, also the
// maximised one (its face is resized while its frame hides it).  A frozen
// 3D view that Tile or a drag resizes shows its picture at its new size,
// and a frame shrunk by its corner leaves only the client's own painting
// in the area it gave up.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QGuiApplication>
#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionTitleBar>
#include <QTest>
#include <QTreeWidgetItem>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "grammar/SynGramDoc.h"
#include "netviews/ui/FsmView.h"
#include "render3d/D3DAppContext.h"
#include "render3d/D3DFsm.h"
#include "shell/LanguageDoc.h"
#include "shell/LingWorkSpaceDoc.h"
#include "shell/ui/LingWorkSpaceView.h"
#include "tests/netviews/gl/GLViewFixture.h"
#include "tests/shell/ui/RunningWorkbench.h"
#include "tests/support/ScriptedUi.h"

namespace {

const auto* const kQtEnvironment = ::testing::AddGlobalTestEnvironment(new QtTestEnvironment);

// The GL face the frame shows now, or null.
CGLViewWidget* ShownGLFace(QMdiSubWindow* frame) {
  for (CGLViewWidget* face : frame->findChildren<CGLViewWidget*>())
    if (face->isVisible()) return face;
  return nullptr;
}

// The share of pixels of `screen` that differ from `own` by more than a
// little in any channel.
double Mismatch(const QImage& screen, const QImage& own) {
  const int w = std::min(screen.width(), own.width()), h = std::min(screen.height(), own.height());
  if (w <= 0 || h <= 0) return 1.0;
  long differ = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const QRgb a = screen.pixel(x, y), b = own.pixel(x, y);
      if (std::abs(qRed(a) - qRed(b)) > 24 || std::abs(qGreen(a) - qGreen(b)) > 24 ||
          std::abs(qBlue(a) - qBlue(b)) > 24)
        ++differ;
    }
  return static_cast<double>(differ) / (static_cast<double>(w) * h);
}

// The share of pixels brighter than near-black.
double LitShare(const QImage& image) {
  long lit = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qGray(image.pixel(x, y)) > 40) ++lit;
  return image.isNull() ? 0.0 : static_cast<double>(lit) / (static_cast<double>(image.width()) * image.height());
}

void ClickAction(QWidget* menu, const QRect& place) {
  QTest::mouseMove(menu, place.center());
  QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, place.center());
}

class TileRepaint : public RunningWorkbench {
 protected:
  void SetUp() override {
    RunningWorkbench::SetUp();
    if (QGuiApplication::platformName() != QStringLiteral("xcb")) GTEST_SKIP() << "needs an X display";
    if (!CFsmView::OpenGLAvailable()) GTEST_SKIP() << "no OpenGL on this display";
    ::setenv("SX_NO_LOGO", "1", 1);  // the start-up logo waits for a click
  }
  void TearDown() override {
    theApp.ExitInstance();
    SettleEvents();
    RunningWorkbench::TearDown();
  }
  // The whole screen as the X server shows it.
  static QImage Screen() {
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32) : QImage();
  }
  static void Shot(const QImage& image, const char* name) {
    if (const char* dir = ::getenv("SX_DIALOG_SHOTS")) image.save(QString::fromLocal8Bit(dir) + "/" + name + ".png");
  }
  // Clicks the frame's maximise button as a user does (the title bar acts
  // on the control under the pointer, so the pointer moves there first).
  static void ClickMaximise(QMdiSubWindow* frame) {
    QStyleOptionTitleBar option;
    option.initFrom(frame);
    option.rect = QRect(0, 0, frame->width(), frame->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, frame));
    option.subControls = QStyle::SC_All;
    option.titleBarFlags = frame->windowFlags();
    option.titleBarState = frame->windowState();
    const QRect button =
        frame->style()->subControlRect(QStyle::CC_TitleBar, &option, QStyle::SC_TitleBarMaxButton, frame);
    QTest::mouseMove(frame, button.center());
    Pump(50);
    QTest::mouseClick(frame, Qt::LeftButton, Qt::NoModifier, button.center());
  }
  // The workbench started, a workspace of one language opened through its
  // item, its phrase "S" in a window; the language's syntactic grammar.
  CAtnDoc* StartWithPhrase() {
    Start();
    Pump(200);
    {
      CLingWorkSpaceDoc file;
      file.AddLanguage("Testish");
      EXPECT_TRUE(file.OnSaveDocument("tile.lws"));
    }
    auto* workspace = dynamic_cast<CLingWorkSpaceDoc*>(theApp.m_pWorkspaceTemplate->OpenDocumentFile("tile.lws"));
    if (!workspace) return nullptr;
    Pump(300);
    auto* tree = dynamic_cast<CLingWorkSpaceView*>(theApp.m_pWorkspaceView);
    if (!tree) return nullptr;
    tree->m_hLanguageItems[0]->setExpanded(true);
    CAtnDoc* grammar = workspace->m_pLanguageDocs[0]->m_pSynGramDoc;
    if (!grammar) return nullptr;
    if (grammar->GetProcCount() == 0 && !grammar->AddPhrase("S", true, true)) return nullptr;
    if (!grammar->OpenPhraseWindow(0)) return nullptr;
    Pump(500);
    return grammar;
  }
  // The shown frame of the grammar's 3D view, or null.
  QMdiSubWindow* GrammarScene() const {
    for (QMdiSubWindow* frame : Client()->subWindowList())
      if (frame->isVisible() && ShownGLFace(frame) && frame->windowTitle().contains(QStringLiteral(".sgm")))
        return frame;
    return nullptr;
  }
  // The 3D view that the frame shows, or null.
  static CFsmView* GrammarView(QMdiSubWindow* frame) {
    for (int i = 0; i < theApp.m_AtnViews.m_nCount; ++i)
      if (FrameOf(theApp.m_AtnViews.GetAt(i)) == frame) return dynamic_cast<CFsmView*>(theApp.m_AtnViews.GetAt(i));
    return nullptr;
  }
  // Move/Freeze from the view's background menu, clicked as a user does.
  static void FreezeByMenu(CFsmView& view) {
    QWidget* face = view.GLFace();
    const QPoint at = glviewtest::BackgroundPoint(*view.ShowScene(), *face);
    QTimer look;
    look.setInterval(50);
    QObject::connect(&look, &QTimer::timeout, [&] {
      auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (!popup || !popup->isVisible()) return;
      for (QAction* a : popup->actions())
        if (a->text() == QStringLiteral("&Move/Freeze")) {
          look.stop();
          const QPoint c = popup->actionGeometry(a).center();
          QTest::mouseMove(popup, c);
          QTest::mouseClick(popup, Qt::LeftButton, {}, c);
        }
    });
    look.start();
    QTest::mouseClick(face, Qt::RightButton, {}, at);
    Pump(400);
    look.stop();
  }
  // Drags the frame's lower right corner by `step` pixels `steps` times,
  // the mouse held down between them.
  static void DragCorner(QMdiSubWindow* frame, QPoint step, int steps) {
    QPoint at(frame->width() - 2, frame->height() - 2);
    // The frame takes up the corner under the pointer as it comes there.
    QTest::mouseMove(frame, at - QPoint(30, 30));
    Pump(50);
    QTest::mouseMove(frame, at);
    Pump(50);
    QTest::mousePress(frame, Qt::LeftButton, {}, at);
    for (int i = 0; i < steps; ++i) {
      at += step;
      QTest::mouseMove(frame, at);
      Pump(120);
    }
    QTest::mouseRelease(frame, Qt::LeftButton, {}, at);
  }
  // The client area outside every shown frame shows on the screen what the
  // client paints there itself: its watermark's letters where it draws
  // them (their colours change with every paint), black between them; no
  // title bar, border or picture of a frame.  The share of those pixels
  // that differ; -1 when every pixel lies under a frame.
  double BareClientMismatch(const QImage& screen) const {
    QWidget* client = Client()->viewport();
    const QImage own = client->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QPoint origin = client->mapToGlobal(QPoint(0, 0));
    QRegion bare(client->rect());
    for (QMdiSubWindow* frame : Client()->subWindowList())
      if (frame->isVisible()) bare -= frame->geometry();
    const auto lit = [](QRgb p) { return std::max({qRed(p), qGreen(p), qBlue(p)}) > 60; };
    long seen = 0, differ = 0;
    for (const QRect& r : bare)
      for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
          ++seen;
          if (lit(screen.pixel(origin + QPoint(x, y))) != lit(own.pixel(x, y))) ++differ;
        }
    return seen ? static_cast<double>(differ) / static_cast<double>(seen) : -1.0;
  }
  // Move/Freeze in the grammar's 3D view, then `resize` gives its frame a
  // new size: on the screen its face holds the picture drawn for that size
  // (no part of the old one, no strip of the client's watermark) and stays
  // so without further frames.
  void FreezeThenResize(const std::function<void(QMdiSubWindow*)>& resize, const char* shot) {
    ASSERT_NE(StartWithPhrase(), nullptr);
    QMdiSubWindow* frame = GrammarScene();
    ASSERT_NE(frame, nullptr) << "no 3D grammar view open";
    CFsmView* view = GrammarView(frame);
    ASSERT_NE(view, nullptr);
    FreezeByMenu(*view);
    ASSERT_EQ(view->m_bAnimating, 0) << "not frozen";
    const QSize before = frame->size();
    resize(frame);
    Pump(1000);
    ASSERT_NE(frame->size(), before) << "the frame kept its size";
    CGLViewWidget* face = ShownGLFace(frame);
    ASSERT_NE(face, nullptr);
    ASSERT_EQ(view->m_bAnimating, 0);
    const QImage drawn = face->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(drawn.size(), face->size());
    // A busy machine may take a while to paint; a picture left behind stays.
    QImage screen;
    double inFace = 1.0, bare = 1.0;
    (void)QTest::qWaitFor(
        [&] {
          screen = Screen();
          inFace = Mismatch(screen.copy(QRect(face->mapToGlobal(QPoint(0, 0)), face->size())), drawn);
          bare = BareClientMismatch(screen);
          return inFace < 0.01 && bare < 0.02;
        },
        8000);
    Shot(screen, shot);
    EXPECT_LT(inFace, 0.01);
    EXPECT_LT(bare, 0.02);
  }
  // Window > Tile through the menu bar and the menu.
  void ClickTile() {
    QMenuBar* bar = windows_->MainFrame()->menuBar();
    QAction* window = nullptr;
    for (QAction* a : bar->actions())
      if (a->text() == QStringLiteral("&Window")) window = a;
    ASSERT_NE(window, nullptr);
    ClickAction(bar, bar->actionGeometry(window));
    Pump(200);
    QMenu* menu = window->menu();
    ASSERT_TRUE(menu && menu->isVisible());
    QAction* tile = nullptr;
    for (QAction* a : menu->actions())
      if (a->text() == QStringLiteral("&Tile")) tile = a;
    ASSERT_NE(tile, nullptr);
    ClickAction(menu, menu->actionGeometry(tile));
  }
};

TEST_F(TileRepaint, WindowsUncoveredByTileShowTheirOwnPicture) {
  ScriptedUi ui;
  ui.SetLenient(true);
  ASSERT_NE(StartWithPhrase(), nullptr);

  // The grammar's 3D view maximised by its button, then Window > Tile.
  QMdiSubWindow* scene = GrammarScene();
  ASSERT_NE(scene, nullptr) << "no 3D grammar view open";
  ClickMaximise(scene);
  Pump(500);
  ASSERT_TRUE(scene->isMaximized());
  Shot(Screen(), "tile_maximised");
  {
    // The maximised view shows its scene, not a black block.
    CGLViewWidget* face = ShownGLFace(scene);
    ASSERT_NE(face, nullptr);
    EXPECT_GT(LitShare(Screen().copy(QRect(face->mapToGlobal(QPoint(0, 0)), face->size()))), 0.002);
  }
  ClickTile();
  Pump(800);
  ASSERT_FALSE(scene->isMaximized());
  const QImage screen = Screen();
  Shot(screen, "tile_after");
  ASSERT_FALSE(screen.isNull());

  int plain = 0, faces = 0;
  for (QMdiSubWindow* frame : Client()->subWindowList()) {
    if (!frame->isVisible()) continue;
    const std::string title = frame->windowTitle().toStdString();
    SCOPED_TRACE(title);
    for (QMdiSubWindow* other : Client()->subWindowList()) {
      ASSERT_TRUE(other == frame || !other->isVisible() || !other->geometry().intersects(frame->geometry()))
          << "tiles overlap: " << other->windowTitle().toStdString();
    }
    if (CGLViewWidget* face = ShownGLFace(frame)) {
      // A scene, not a black block: its spheres and overlay texts.
      const QImage shown = screen.copy(QRect(face->mapToGlobal(QPoint(0, 0)), face->size()));
      EXPECT_GT(LitShare(shown), 0.002) << title;
      ++faces;
      continue;
    }
    const QImage shown = screen.copy(QRect(frame->mapToGlobal(QPoint(0, 0)), frame->size()));
    const QImage own = frame->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_LT(Mismatch(shown, own), 0.05) << title;
    ++plain;
  }
  EXPECT_GE(plain, 4);  // the workspace tree and the three lexicons
  EXPECT_GE(faces, 3);  // both grammars and the phrase
}

// A grammar's 3D view at the sizes a crowded main window gives it: the
// overlay lines over its picture take at most a quarter of its height (in
// the smallest, the product line and the info give way), and a large view
// shows all three.
TEST_F(TileRepaint, OverlayLinesKeepToAQuarterOfASmallNetworkView) {
  ScriptedUi ui;
  ui.SetLenient(true);
  ASSERT_NE(StartWithPhrase(), nullptr);
  QMdiSubWindow* scene = GrammarScene();
  ASSERT_NE(scene, nullptr) << "no 3D grammar view open";
  CGLViewWidget* face = ShownGLFace(scene);
  ASSERT_NE(face, nullptr);
  CFsmView* view = nullptr;
  for (int i = 0; i < theApp.m_AtnViews.m_nCount && !view; ++i)
    if (FrameOf(theApp.m_AtnViews.GetAt(i)) == scene) view = dynamic_cast<CFsmView*>(theApp.m_AtnViews.GetAt(i));
  ASSERT_NE(view, nullptr);
  for (const QSize size : {QSize(197, 93), QSize(300, 160), QSize(800, 600)}) {
    SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
    scene->setGeometry(QRect(QPoint(0, 0), size));
    scene->raise();
    // Until the context has the face's size and the face shows its scene.
    QElapsedTimer waited;
    waited.start();
    CD3DAppContext* context = nullptr;
    while (waited.elapsed() < 20000) {
      Pump(100);
      context = view->OwnContext();
      if (context && context->m_nWindowHeight == face->height() && context->m_nWindowWidth == face->width() &&
          LitShare(Screen().copy(QRect(face->mapToGlobal(QPoint(0, 0)), face->size()))) > 0.002)
        break;
    }
    ASSERT_NE(context, nullptr);
    ASSERT_EQ(context->m_nWindowHeight, face->height());
    Shot(Screen().copy(QRect(face->mapToGlobal(QPoint(0, 0)), face->size())),
         ("overlay_" + std::to_string(size.width())).c_str());
    int32_t lines = 0;
    const std::vector<CD3DAppContext::OverlayPlace> places = context->OverlayPlaces();
    for (const CD3DAppContext::OverlayPlace& p : places) lines += context->m_overlayHeight[p.slot];
    EXPECT_LE(lines, face->height() / 4);
    if (size.width() == 800) {
      EXPECT_EQ(places.size(), 3u);
    }
  }
}

TEST_F(TileRepaint, AFrozenGrammarViewShowsItsPictureAtItsNewSizeAfterTile) {
  ScriptedUi ui;
  ui.SetLenient(true);
  FreezeThenResize([this](QMdiSubWindow*) { ClickTile(); }, "frozen_tile");
}

TEST_F(TileRepaint, AFrozenGrammarViewShowsItsPictureAtItsNewSizeAfterADragOfItsCorner) {
  ScriptedUi ui;
  ui.SetLenient(true);
  FreezeThenResize([](QMdiSubWindow* frame) { DragCorner(frame, QPoint(-24, -20), 4); }, "frozen_drag");
}

// A grammar frame shrunk by its corner, up and left in steps: the area it
// gave up shows what lies under it, not the frame at the sizes it passed.
TEST_F(TileRepaint, AGrammarFrameShrunkByItsCornerLeavesNothingBehind) {
  ScriptedUi ui;
  ui.SetLenient(true);
  ASSERT_NE(StartWithPhrase(), nullptr);
  QMdiSubWindow* frame = GrammarScene();
  ASSERT_NE(frame, nullptr) << "no 3D grammar view open";
  const QRect before = frame->geometry();
  DragCorner(frame, QPoint(-20, -16), 6);
  Pump(800);
  ASSERT_LT(frame->width(), before.width() - 60);
  ASSERT_LT(frame->height(), before.height() - 50);
  QImage screen;
  double mismatch = 1.0;
  (void)QTest::qWaitFor(
      [&] {
        screen = Screen();
        mismatch = BareClientMismatch(screen);
        return mismatch >= 0.0 && mismatch < 0.02;
      },
      8000);
  Shot(screen, "shrunk_by_corner");
  ASSERT_GE(mismatch, 0.0) << "the frame gave up nothing";
  EXPECT_LT(mismatch, 0.02);
}

}  // namespace
