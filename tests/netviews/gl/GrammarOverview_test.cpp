// The grammar view's 3D face as the user sees it (xvfb, Mesa): its network
// of phrases and classes as large as the window lets it turn, and every
// item named at a size that reads, in a window of the default size and in
// the tall narrow cell the arrangement gives grammar windows.
#include <gtest/gtest.h>

#include <QApplication>
#include <algorithm>
#include <cmath>

#include "netviews/ui/AtnView.h"
#include "render3d/D3DAppContext.h"
#include "render3d/D3DFsm.h"
#include "render3d/MessageTime.h"
#include "tests/netviews/gl/GLViewFixture.h"
#include "tests/netviews/ui/NetViewsFixture.h"
#include "tests/support/QtTestEnvironment.h"
#include "tests/support/ScriptedUi.h"

namespace {

const auto* const kQtEnvironment = ::testing::AddGlobalTestEnvironment(new QtTestEnvironment);

}  // namespace

TEST(GrammarOverview, TheNetworkFillsItsWindowWithEveryItemNamed) {
  ScriptedUi ui;
  ui.SetLenient(true);
  glviewtest::BuildMedia media;
  parsetest::WorkDir dir;
  netviewtest::TwoWayGrammar g;
  auto* view = new CAtnView;
  g.doc.AddView(view);
  view->resize(420, 320);
  view->OnInitialUpdate();
  Settle();
  ASSERT_TRUE(view->OwnContext()) << "no GL context";
  CD3DFsm* scene = view->GetScene();
  ASSERT_GT(scene->GetNodeCount(), 4);
  for (const QSize size : {QSize(420, 320), QSize(274, 700)}) {
    SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
    view->resize(size);
    Settle();
    const int W = view->GLFace()->width(), H = view->GLFace()->height();
    // Pictures at several angles of its turn.
    for (const double t : {0.0, 4000.0, 9000.0, 15000.0}) {
      SetMessageTime(t);
      view->OwnContext()->m_bFullUpdate = true;
      ASSERT_TRUE(view->RenderFrame());
      if (const char* shots = ::getenv("SX_DIALOG_SHOTS"))
        view->GLFace()->Device().ReadBack().save(QString::fromLocal8Bit(shots) +
                                                 QString::asprintf("/GrammarOverview_%dx%d_%d.png", W, H, int(t)));
      double left = W, right = 0, top = H, bottom = 0;
      for (int32_t n = 0; n < scene->GetNodeCount(); ++n) {
        int32_t x = 0, y = 0;
        float depth = 0;
        const float* c = scene->GetNode(n)->m_afShape;
        ASSERT_TRUE(scene->WorldToScreenAt(t, CVector4(c[0], c[1], c[2], 1), x, y, depth));
        const double r = glviewtest::DrawnRadius(*scene, n);
        EXPECT_TRUE(x - r >= -1 && x + r <= W + 1 && y - r >= -1 && y + r <= H + 1) << "outside at " << t;
        left = std::min(left, x - r);
        right = std::max(right, x + r);
        top = std::min(top, y - r);
        bottom = std::max(bottom, y + r);
      }
      // The network takes most of the window across or up (the widest
      // turn of its helices across).
      if (t == 0.0) {
        EXPECT_TRUE(right - left >= 0.6 * W || bottom - top >= 0.6 * H)
            << "the network takes " << right - left << "x" << bottom - top;
      }
      // Every item named beside its sphere at 7 points and more.
      int named = 0;
      for (const CD3DFsm::DrawnLabel& d : scene->m_drawnLabels) {
        if (d.kind != 0) continue;
        ++named;
        EXPECT_GE(d.rect.bottom - d.rect.top, 9);
        EXPECT_TRUE(d.rect.left >= 0 && d.rect.top >= 0 && d.rect.right <= W && d.rect.bottom <= H);
      }
      EXPECT_EQ(named, scene->GetNodeCount()) << "at " << t;
    }
  }
  delete view;
}
