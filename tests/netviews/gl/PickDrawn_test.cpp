// The grammar and parse-tree views on a real GL widget (xvfb, Mesa): in
// every mode of the scene (wobble, rotation, fixed, frozen), a press of the
// real mouse on an item where the picture shows it picks that item, however
// long after the frame the press comes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <functional>

#include "netviews/ui/AtnView.h"
#include "netviews/ui/ParseTreeView.h"
#include "platform/core/MediaPath.h"
#include "platform/docview/ContextMenu.h"
#include "platform/qt/QtServices.h"
#include "render3d/D3DAppContext.h"
#include "render3d/D3DFsm.h"
#include "render3d/Matrix4.h"
#include "tests/netviews/gl/GLViewFixture.h"
#include "tests/netviews/ui/NetViewsFixture.h"
#include "tests/support/QtTestEnvironment.h"
#include "tests/support/ScriptedUi.h"

namespace {

const auto* const kQtEnvironment = ::testing::AddGlobalTestEnvironment(new QtTestEnvironment);

using glviewtest::BuildMedia;
using glviewtest::Drawn;
using glviewtest::DrawnRadius;
using glviewtest::MenuChooser;
using glviewtest::QtTimers;

// The depth of node `n`'s centre in the picture (smaller is nearer).
float Depth(CD3DFsm& scene, int32_t n) {
  int32_t x = 0, y = 0;
  float depth = 0;
  const float* c = scene.GetNode(n)->m_afShape;
  EXPECT_TRUE(scene.WorldToScreenAt(scene.m_dPictureTime, CVector4(c[0], c[1], c[2], 1), x, y, depth));
  return depth;
}

// Each mode in turn (frozen at a set angle); in each, every item that no
// item in front of it covers at its drawn centre is what the scene's pick
// finds there, and a middle press there, a while after the frame, picks it.
void PressesPickWhatIsDrawn(CFsmView& view, const std::function<int32_t()>& hit, const char* freeze,
                            const char* wobble, const char* rotation) {
  CD3DFsm& scene = *view.GetScene();
  QWidget* face = view.GLFace();
  auto menu = [&](const char* item) {
    MenuChooser chooser;
    chooser.pick = item;
    QTest::mouseClick(face, Qt::RightButton, {}, QPoint(2, 2));
    Settle();
  };
  struct Mode {
    const char* name;
    std::function<void()> enter;
  };
  const Mode modes[] = {
      {"wobble", [&] { menu(wobble); }},
      {"rotation", [&] { menu(rotation); }},
      {"fixed",
       [&] {
         QWheelEvent wheel(QPointF(2, 2), face->mapToGlobal(QPointF(2, 2)), {}, QPoint(0, 480), Qt::NoButton,
                           Qt::NoModifier, Qt::NoScrollPhase, false);
         QApplication::sendEvent(face, &wheel);
       }},
      {"frozen", [&] { glviewtest::FreezeAt(view, 0.6f, freeze); }},
  };
  for (const Mode& mode : modes) {
    SCOPED_TRACE(mode.name);
    mode.enter();
    QTest::qWait(300);
    int picked = 0;
    for (int32_t n = 0; n < scene.GetNodeCount(); ++n) {
      SCOPED_TRACE(n);
      // A while after the frame; then straight from the picture to the press.
      QTest::qWait(120);
      const QPoint p = Drawn(scene, n);
      bool apart = face->rect().adjusted(4, 4, -4, -4).contains(p);
      for (int32_t k = 0; k < scene.GetNodeCount() && apart; ++k) {
        const QPoint d = Drawn(scene, k) - p;
        apart = k == n || Depth(scene, k) > Depth(scene, n) ||
                std::hypot(d.x(), d.y()) > 1.2 * DrawnRadius(scene, k) + 4;
      }
      if (!apart) continue;
      EXPECT_EQ(scene.PickNode(p.x(), p.y()), n) << "the pick finds what is not drawn there";
      QTest::mousePress(face, Qt::MiddleButton, {}, p);
      EXPECT_EQ(hit(), n);
      QTest::mouseRelease(face, Qt::MiddleButton, {}, p);
      ++picked;
    }
    EXPECT_GE(picked, 2);
  }
}

// Shows the view on its own and presses on its items in every mode.
template <class View>
void ShowAndPickInEveryMode(View* view) {
  view->resize(460, 360);
  view->show();
  view->OnInitialUpdate();
  Settle();
  ASSERT_TRUE(view->OwnContext()) << "no GL context";
  PressesPickWhatIsDrawn(*view, [view] { return view->m_nHit; }, "&Move/Freeze", "&Wobble", "&Fast Rotation");
}

}  // namespace

TEST(PickDrawn, GrammarViewPicksItsItemsInEveryMode) {
  ScriptedUi ui;
  ui.SetLenient(true);
  QtTimers timers;
  BuildMedia media;
  parsetest::WorkDir dir;
  netviewtest::TwoWayGrammar g;
  auto* view = new CAtnView;
  g.doc.AddView(view);
  ShowAndPickInEveryMode(view);
  delete view;
}

TEST(PickDrawn, ParseTreeViewPicksItsNodesInEveryMode) {
  ScriptedUi ui;
  ui.SetLenient(true);
  QtTimers timers;
  BuildMedia media;
  netviewtest::TwoWayTree parsed;
  CParseForestDoc* forest = parsed.forest;
  ASSERT_TRUE(forest);
  CParseTreeDoc* doc = parsed.doc;
  ASSERT_TRUE(doc);
  auto* view = new CParseTreeView;
  doc->AddView(view);
  ShowAndPickInEveryMode(view);
  delete view;
}
