// The grammar view on a real GL widget (xvfb, Mesa): both helices with
// labelled spheres, the item under the pointer, an item added through the
// menu standing on its helix, and "&Compile" writing the compiled files.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <filesystem>

#include "netviews/AtnViewModel.h"
#include "netviews/ui/AtnView.h"
#include "platform/core/MediaPath.h"
#include "platform/docview/ContextMenu.h"
#include "platform/gfx/ui/GLRenderDevice.h"
#include "render3d/D3DAppContext.h"
#include "render3d/D3DFsm.h"
#include "render3d/MessageTime.h"
#include "tests/netviews/gl/GLViewFixture.h"
#include "tests/netviews/ui/NetViewsFixture.h"
#include "tests/support/QtTestEnvironment.h"
#include "tests/support/ScriptedUi.h"

namespace {

const auto* const kQtEnvironment = ::testing::AddGlobalTestEnvironment(new QtTestEnvironment);

using glviewtest::BuildMedia;
using glviewtest::IsBackgroundLike;

// The window point of scene node `n` at message time 0.
bool NodePoint(CD3DFsm& scene, int32_t n, int32_t& x, int32_t& y) {
  const float* c = scene.GetNode(n)->m_afShape;
  float depth = 0;
  return scene.WorldToScreenAt(0, CVector4(c[0], c[1], c[2], 1), x, y, depth);
}

struct AddRunner : CMenuRunner {
  unsigned Run(CView&, const CContextMenu& menu, const std::vector<bool>&, const std::vector<bool>&, int, int,
               const Hooks& hooks) override {
    if (hooks.closed) hooks.closed();
    return menu.HasCommand(choice) ? choice : 0;
  }
  unsigned choice = 2033;
};

// How many columns of the face's rows `top` to `bottom` show the overlays'
// yellow on the screen (smoothed text: nearly yellow counts).  The window is
// raised first: other programs' windows may stand over it on the display.
int YellowColumnsOnScreen(QWidget* face, int top, int bottom) {
  QWidget* window = face->window();
  window->raise();
  const QPoint at = face->mapTo(window, QPoint(0, top));
  const QImage shot = window->screen()->grabWindow(window->winId(), at.x(), at.y(), face->width(), bottom - top).toImage();
  const auto yellow = [](QRgb p) { return qRed(p) > 200 && qGreen(p) > 200 && qBlue(p) < 90; };
  int columns = 0;
  for (int x = 0; x < shot.width(); ++x) {
    int y = 0;
    while (y < shot.height() && !yellow(shot.pixel(x, y))) ++y;
    columns += y < shot.height();
  }
  return columns;
}

// A grammar view of `g` at 420 x 320, initially updated as its frame does.
CAtnView* OpenView(netviewtest::TwoWayGrammar& g) {
  auto* view = new CAtnView;
  g.doc.AddView(view);
  view->resize(420, 320);
  view->OnInitialUpdate();
  Settle();
  return view;
}

struct LenientUi : ScriptedUi {
  LenientUi() { SetLenient(true); }
};

// A grammar view as above on Qt's timers, as in the running workbench.
struct TimedGrammarView {
  TimedGrammarView() : view(OpenView(g)) {}
  ~TimedGrammarView() { delete view; }
  glviewtest::QtTimers timers;
  LenientUi ui;
  BuildMedia media;
  parsetest::WorkDir dir;
  netviewtest::TwoWayGrammar g;
  CAtnView* view;
};

}  // namespace

TEST(AtnViewGL, HelicesOfLabelledSpheresAndAnAddedItem) {
  ScriptedUi ui;
  ui.SetLenient(true);
  BuildMedia media;
  parsetest::WorkDir dir;
  netviewtest::TwoWayGrammar g;
  g.doc.SetModifiedFlag(false);
  CAtnView* view = OpenView(g);
  ASSERT_TRUE(view->OwnContext()) << "no GL context";
  CD3DFsm* scene = view->GetScene();
  ASSERT_EQ(scene->GetNodeCount(), 2 + 5);  // S, X; O, Begin, End, N, V
  EXPECT_TRUE(view->IsTimerRunning(CFsmSceneView::kAnimationTimer));

  SetMessageTime(0);
  view->OwnContext()->m_bFullUpdate = true;
  ASSERT_TRUE(view->RenderFrame());
  const QImage image = view->GLFace()->Device().ReadBack();
  if (const char* shots = ::getenv("SX_DIALOG_SHOTS")) image.save(QString::fromLocal8Bit(shots) + "/AtnView.png");
  int32_t px = 0, py = 0, cx = 0, cy = 0;
  ASSERT_TRUE(NodePoint(*scene, 0, px, py));
  ASSERT_TRUE(NodePoint(*scene, 5, cx, cy));
  EXPECT_LT(py, cy);  // the phrases above the classes
  EXPECT_FALSE(IsBackgroundLike(image.pixel(px, py), image.pixel(2, 2)));
  EXPECT_FALSE(IsBackgroundLike(image.pixel(cx, cy), image.pixel(2, 2)));

  // The pointer on phrase S.
  SetMessageTime(0);
  bool tip = false;
  EXPECT_EQ(view->HoverTextAt(px, py, tip), "Phrase Phrase S (S) [0]");
  EXPECT_TRUE(tip);

  // "&Add Item" on the background adds a phrase on the upper helix.
  AddRunner runner;
  CMenuRunner* previous = SetMenuRunner(&runner);
  auto* timer = new QTimer;
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, [timer] {
    if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget()); d && d->isVisible()) {
      timer->stop();
      timer->deleteLater();
      d->findChild<QRadioButton*>(QStringLiteral("1001"))->setChecked(true);
      d->findChild<QLineEdit*>(QStringLiteral("1002"))->setText(QStringLiteral("NP"));
      if (const char* shots = ::getenv("SX_DIALOG_SHOTS"))
        d->grab().save(QString::fromLocal8Bit(shots) + "/AddPhraseOrClassDlg.png");
      d->findChild<QPushButton*>(QStringLiteral("1"))->click();
    }
  });
  timer->start();
  view->OnRButtonDown(2, 2);
  SetMenuRunner(previous);
  ASSERT_EQ(g.doc.GetProcCount(), 3);
  ASSERT_EQ(scene->GetNodeCount(), 8);
  EXPECT_EQ(scene->GetNode(2)->m_strLabel, "NP");
  EXPECT_EQ(scene->GetNode(2)->m_nLabelKind, LABEL_PROC);
  const HelixPlace place = UpperHelixPlace(2, 3, 1);
  EXPECT_FLOAT_EQ(scene->GetNode(2)->m_afShape[0], place.x);
  SetMessageTime(0);
  view->OwnContext()->m_bFullUpdate = true;
  ASSERT_TRUE(view->RenderFrame());
  const QImage after = view->GLFace()->Device().ReadBack();
  ASSERT_TRUE(NodePoint(*scene, 2, px, py));
  EXPECT_FALSE(IsBackgroundLike(after.pixel(px, py), after.pixel(2, 2)));

  // "&Compile" writes the chain and lookup files.
  view->OnGrammarCommand(136);
  EXPECT_EQ(ui.Flashes().back(), "Done.");
  EXPECT_EQ(g.doc.m_bCompiled, 1);
  EXPECT_TRUE(std::filesystem::exists(g.doc.m_strChainFile)) << g.doc.m_strChainFile;
  EXPECT_TRUE(std::filesystem::exists(g.doc.m_strLookupFile)) << g.doc.m_strLookupFile;

  delete view;  // detaches the scene from its context, then leaves the document
}

// A size change of the window (as a re-tiling makes it) posts Cancel to the
// view: a grammar window that turned before it turns after it, and a frozen
// one stays frozen at its angle.
TEST(AtnViewGL, AResizeLeavesTheAnimationAsItStood) {
  TimedGrammarView opened;
  CAtnView* view = opened.view;
  ASSERT_TRUE(view->OwnContext()) << "no GL context";
  CD3DFsm& scene = *view->GetScene();
  const auto shownAngle = [&] { return scene.SceneAngle(scene.PictureTime()); };
  const auto resizeTo = [&](int width, int height) {
    view->m_nLastCommand = 0;
    view->resize(width, height);
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->m_nLastCommand == int32_t(CFsmSceneView::kCancelCommand); }, 10000))
        << "no Cancel after the resize";
  };

  ASSERT_EQ(view->m_bAnimating, 1);  // it opens wobbling
  resizeTo(500, 360);
  EXPECT_EQ(view->m_bAnimating, 1);
  const double before = shownAngle();
  EXPECT_TRUE(QTest::qWaitFor([&] { return shownAngle() != before; }, 15000)) << "the scene stopped turning";

  glviewtest::FreezeAt(*view, 0.4f, "&Move/Freeze");
  resizeTo(420, 320);
  EXPECT_EQ(view->m_bAnimating, 0);
  EXPECT_FALSE(view->IsTimerRunning(CFsmSceneView::kAnimationTimer));
  EXPECT_NEAR(shownAngle(), 0.4, 1e-5);
}

// A frozen grammar window claims no frame rate: once the turning view has
// measured one, Move/Freeze from its background menu takes the rate off the
// screen at once ("... fps"), and it stays off.
TEST(AtnViewGL, AFrozenViewShowsNoFrameRate) {
  TimedGrammarView opened;
  CAtnView* view = opened.view;
  ASSERT_TRUE(view->OwnContext()) << "no GL context";
  view->show();
  CFsmGLFace* face = view->GLFace();
  CGLRenderDevice& device = face->Device();
  const std::string none = CD3DAppContext::FrameRateText(0, 0);
  GfxRect overlays[3];
  int slot[3];
  ASSERT_GT(view->OwnContext()->OverlayRects(overlays, slot), 0);
  ASSERT_EQ(slot[0], 0);
  const GfxRect line = overlays[0];
  const auto onScreen = [&] { return YellowColumnsOnScreen(face, line.top, line.bottom); };
  // Before its first measurement the line says "... fps".
  ASSERT_EQ(device.OverlayText(0), none);
  int unmeasured = 0;
  ASSERT_TRUE(QTest::qWaitFor([&] { return (unmeasured = onScreen()) > 0; }, 5000));
  // A rate is measured every hundred frames: those drawn at once, however
  // slowly the machine draws them.
  for (int frame = 0; frame < 300 && device.OverlayText(0) == none; ++frame) view->RenderFrame();
  ASSERT_NE(device.OverlayText(0), none);
  int measured = 0;
  ASSERT_TRUE(QTest::qWaitFor([&] { return device.OverlayText(0) != none && (measured = onScreen()) > unmeasured; },
                              10000))
      << device.OverlayText(0) << ": " << measured << " columns on the screen, " << unmeasured << " before";

  glviewtest::MenuChooser chooser("&Move/Freeze");
  QTest::mouseClick(face, Qt::RightButton, {}, glviewtest::BackgroundPoint(*view->GetScene(), *face));
  Settle();
  ASSERT_EQ(chooser.menus, 1);
  ASSERT_EQ(view->m_bAnimating, 0);
  EXPECT_EQ(device.OverlayText(0), none);
  int still = 0;
  EXPECT_TRUE(QTest::qWaitFor([&] { return (still = onScreen()) > 0 && still <= unmeasured; }, 5000))
      << "the frozen line shows " << still << " columns, the measured rate " << measured;
  QTest::qWait(1500);
  EXPECT_EQ(device.OverlayText(0), none);
  EXPECT_LE(onScreen(), unmeasured);
}
