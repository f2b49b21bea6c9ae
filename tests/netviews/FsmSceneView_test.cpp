// The network view base without a window: the resize rule, the wheel, held
// picks, frames that never nest, the timer under a modal dialog, the scene
// edits with their undo records, and the grid of network views.
#include <gtest/gtest.h>

#include <numbers>

#include "grammar/FsmDoc.h"
#include "netviews/FsmSceneView.h"
#include "platform/docview/Timer.h"
#include "platform/docview/UiState.h"
#include "render3d/D3DFsm.h"
#include "shell/app/UndoRing.h"
#include "shell/app/WorkbenchApp.h"
#include "tests/support/ScriptedUi.h"
#include "util/ViewGrid.h"

namespace {

// A view over a document whose picks, frames and undo records are scripted.
class TestView : public CFsmSceneView {
 public:
  int32_t PickNode(int, int) override { return node; }
  int32_t PickTransition(int, int) override { return transition; }
  bool DrawScene() override {
    ++frames;
    if (nested) {
      EXPECT_EQ(m_bRendering, 1);
    }
    if (askAgain > 0) {
      --askAgain;
      RenderFrame();  // a frame asked for while one is drawn
    }
    return true;
  }
  void RecordTransitionDeleted(int32_t index, const CD3DTransition& t) override {
    records.push_back("transition " + std::to_string(index) + " " + std::to_string(t.m_nFrom) + "-" +
                      std::to_string(t.m_nTo));
  }
  void RecordNodeDeleted(int32_t index, float, float, float) override {
    records.push_back("node " + std::to_string(index));
  }
  void PostCommand(unsigned id) override { posted.push_back(id); }

  int32_t node = -1, transition = -1;
  int frames = 0, askAgain = 0;
  bool nested = false;
  std::vector<std::string> records;
  std::vector<unsigned> posted;
};

struct SceneFixture {
  SceneFixture() {
    doc.AddView(&view);
    view.OnInitialUpdate();
  }
  CD3DFsm& Scene() { return *doc.GetScene(); }
  void AddNode() {
    auto n = std::make_unique<CD3DNode>();
    n->m_nIndex = Scene().GetNodeCount();
    n->m_nLabelKind = LABEL_NODE;
    Scene().m_ppNodes.push_back(std::move(n));
  }
  // A transition entered in its nodes' lists, as the scene keeps them.
  void AddTransition(int32_t from, int32_t to) {
    auto t = std::make_unique<CD3DTransition>();
    t->m_nFrom = from;
    t->m_nTo = to;
    t->m_nLabelKind = LABEL_TRANSITION;
    t->m_nGroupSize = 1;
    const int32_t i = Scene().GetTransitionCount();
    Scene().m_ppTransitions.push_back(std::move(t));
    Scene().GetNode(from)->m_transitions.push_back(i);
    if (to != from) Scene().GetNode(to)->m_transitions.push_back(i);
  }
  // Every node lists exactly the transitions that touch it, in index order.
  void ExpectConsistent() {
    for (int32_t n = 0; n < Scene().GetNodeCount(); ++n) {
      std::vector<int32_t> expected;
      for (int32_t t = 0; t < Scene().GetTransitionCount(); ++t) {
        const CD3DTransition& tr = *Scene().GetTransition(t);
        ASSERT_TRUE(Scene().GetNode(tr.m_nFrom)) << t;
        ASSERT_TRUE(Scene().GetNode(tr.m_nTo)) << t;
        if (tr.m_nFrom == n || tr.m_nTo == n) expected.push_back(t);
      }
      EXPECT_EQ(Scene().GetNode(n)->m_transitions, expected) << "node " << n;
      EXPECT_EQ(Scene().GetNode(n)->m_nIndex, n);
    }
  }
  CFsmDoc doc;
  TestView view;
};

}  // namespace

TEST(PlanResize, KeepsOrRebuildsAndClamps) {
  struct Case {
    bool device;
    int32_t bw, bh, w, h;
    bool rebuild;
    int32_t rw, rh;
  } cases[] = {
      {true, 640, 480, 400, 300, false, 640, 480},  // both at least half
      {true, 640, 480, 640, 480, false, 640, 480},
      {true, 640, 480, 300, 300, true, 300, 300},   // narrower than half
      {true, 640, 480, 100, 2000, true, 200, 1280},
      {true, 640, 480, 641, 480, true, 641, 480},   // larger
      {true, 640, 480, 2400, 700, true, 1600, 700},
      {false, 640, 480, 500, 400, true, 500, 400},  // no device: always made
      {true, 640, 480, 320, 240, false, 640, 480},  // exactly half keeps it
  };
  for (const Case& c : cases) {
    const ResizePlan p = PlanResize(c.device, c.bw, c.bh, c.w, c.h);
    EXPECT_EQ(p.rebuild, c.rebuild) << c.w << "x" << c.h;
    if (p.rebuild) {
      EXPECT_EQ(p.width, c.rw) << c.w << "x" << c.h;
      EXPECT_EQ(p.height, c.rh) << c.w << "x" << c.h;
    }
  }
}

TEST(FsmSceneView, WheelNotchesTurnOrMoveInDepth) {
  SceneFixture f;
  f.view.m_bAnimating = 0;
  CD3DFsm& scene = f.Scene();
  scene.m_fWobblePeriod = 18000;
  scene.m_fRotationSpeed = 0.001f;
  f.view.OnWheel(240, false, false);
  EXPECT_FLOAT_EQ(scene.m_fFixedAngle, 0.24f);
  EXPECT_EQ(f.view.m_nRotationMode, CFsmSceneView::kFixed);
  EXPECT_EQ(scene.m_fWobblePeriod, 0);
  EXPECT_EQ(scene.m_fRotationSpeed, 0);
  EXPECT_EQ(f.view.frames, 1);  // not animating: redrawn at once
  f.view.OnWheel(240, true, false);
  EXPECT_FLOAT_EQ(scene.m_fZoom, 0.72f);
  f.view.OnWheel(-120, true, true);  // middle button held: nothing
  f.view.m_bListMode = 1;
  f.view.OnWheel(120, false, false);  // list shown: nothing
  EXPECT_FLOAT_EQ(scene.m_fZoom, 0.72f);
  EXPECT_FLOAT_EQ(scene.m_fFixedAngle, 0.24f);
  EXPECT_EQ(f.view.frames, 2);
}

TEST(FsmSceneView, HeldPickKeepsTheLastHit) {
  SceneFixture f;
  f.view.node = -1;
  f.view.transition = 4;
  EXPECT_EQ(f.view.PickObject(1, 1), 4);
  EXPECT_EQ(f.view.m_nHitKind, 1);
  f.view.node = 2;
  EXPECT_EQ(f.view.PickObject(1, 1), 2);
  EXPECT_EQ(f.view.m_nHitKind, 0);
  f.view.m_bHoldPick = 1;
  f.view.node = -1;
  f.view.transition = -1;
  EXPECT_EQ(f.view.PickObject(300, 300), 2);  // elsewhere, still the node
  f.view.m_bHoldPick = 0;
  EXPECT_EQ(f.view.PickObject(300, 300), -1);
  EXPECT_EQ(f.view.m_nHitKind, 0);  // unchanged without a hit
}

TEST(FsmSceneView, FramesNeverNestAndTheTimerWaitsOutModalDialogs) {
  CManualTimerClock clock;
  SceneFixture f;
  f.view.askAgain = 1;
  f.view.nested = true;
  EXPECT_TRUE(f.view.RenderFrame());
  EXPECT_EQ(f.view.frames, 2);  // the request made during the frame: one more, after it
  EXPECT_EQ(f.view.m_bRendering, 0);
  f.view.nested = false;

  f.view.frames = 0;
  ASSERT_TRUE(f.view.StartWobble());
  EXPECT_FLOAT_EQ(f.Scene().m_fWobblePeriod, 18000.0f);
  EXPECT_FLOAT_EQ(f.Scene().m_fWobbleAmplitude, std::numbers::pi_v<float>);
  clock.Advance(20);
  EXPECT_EQ(f.view.frames, 1);
  {
    CModalScope modal;
    clock.Advance(20);
    EXPECT_EQ(f.view.frames, 1);  // nothing drawn ...
    EXPECT_TRUE(f.view.IsTimerRunning(CFsmSceneView::kAnimationTimer));  // ... but re-armed
  }
  clock.Advance(20);
  EXPECT_EQ(f.view.frames, 2);
  // The list shows: no frame, and the timer stops.
  f.view.m_bListMode = 1;
  clock.Advance(20);
  EXPECT_EQ(f.view.frames, 2);
  EXPECT_FALSE(f.view.IsTimerRunning(CFsmSceneView::kAnimationTimer));
  f.view.m_bListMode = 0;

  // A context menu stops the animation; its closing starts it again.
  ASSERT_TRUE(f.view.StartWobble());
  f.view.HoldAnimationForMenu();
  clock.Advance(20);
  EXPECT_EQ(f.view.frames, 2);
  EXPECT_FALSE(f.view.IsTimerRunning(CFsmSceneView::kAnimationTimer));
  f.view.OnMenuClosed();
  EXPECT_EQ(f.view.m_bAnimating, 1);
  clock.Advance(20);
  EXPECT_EQ(f.view.frames, 3);
  // A frozen view stays frozen through its menu, and through a menu of the
  // main window.
  f.view.m_bAnimating = 0;
  EXPECT_TRUE(f.view.StopAnimation());
  f.view.HoldAnimationForMenu();
  f.view.OnMenuClosed();
  EXPECT_EQ(f.view.m_bAnimating, 0);
  f.view.OnMenuClosed();
  EXPECT_EQ(f.view.m_bAnimating, 0);
  clock.Advance(40);
  EXPECT_EQ(f.view.frames, 3);
  EXPECT_FALSE(f.view.IsTimerRunning(CFsmSceneView::kAnimationTimer));
  f.view.m_bAnimating = 1;
  ASSERT_TRUE(f.view.StartWobble());
  clock.Advance(20);
  EXPECT_EQ(f.view.frames, 4);
  EXPECT_TRUE(f.view.StopAnimation());
  EXPECT_FALSE(f.view.IsTimerRunning(CFsmSceneView::kAnimationTimer));
  EXPECT_TRUE(f.view.StartRotation());
  EXPECT_EQ(f.view.m_nRotationMode, CFsmSceneView::kRotation);
  EXPECT_FLOAT_EQ(f.Scene().m_fRotationSpeed, f.Scene().m_fDefaultSpeed);
  EXPECT_TRUE(f.view.FixRotation());
  EXPECT_EQ(f.Scene().m_fRotationSpeed, 0);
}

TEST(FsmSceneView, DeleteNodeOfAChainRecordsAndRenumbers) {
  SceneFixture f;
  for (int i = 0; i < 3; ++i) f.AddNode();
  f.AddTransition(0, 1);
  f.AddTransition(1, 2);
  EXPECT_TRUE(f.view.DeleteNode(1, true, true));
  EXPECT_EQ(f.view.records, (std::vector<std::string>{"transition 1 1-2", "transition 0 0-1", "node 1"}));
  EXPECT_EQ(f.Scene().GetTransitionCount(), 0);
  ASSERT_EQ(f.Scene().GetNodeCount(), 2);
  EXPECT_EQ(f.Scene().GetNode(1)->m_nIndex, 1);  // node 2 became node 1
  f.ExpectConsistent();

  // The ends above the deleted node follow it down.
  f.AddNode();
  f.AddTransition(0, 2);
  f.AddTransition(2, 1);
  f.view.records.clear();
  EXPECT_TRUE(f.view.DeleteNode(1, true, true));
  EXPECT_EQ(f.view.records, (std::vector<std::string>{"transition 1 2-1", "node 1"}));
  ASSERT_EQ(f.Scene().GetTransitionCount(), 1);
  EXPECT_EQ(f.Scene().GetTransition(0)->m_nTo, 1);
  f.ExpectConsistent();

  // A flag clear only marks.
  EXPECT_TRUE(f.view.DeleteNode(0, true, false));
  EXPECT_EQ(f.Scene().GetNodeCount(), 2);
  EXPECT_TRUE(f.Scene().GetNode(0)->m_nState & D3DSTATE_MARKED);
  EXPECT_FALSE(f.view.DeleteNode(7, true, true));
}

TEST(FsmSceneView, DeleteNodeRecordsIntoTheUndoRingAsOneAction) {
  struct UndoView : TestView, CNoNetworkUndoTarget {
    void RecordTransitionDeleted(int32_t index, const CD3DTransition& t) override {
      CFsmSceneView::RecordTransitionDeleted(index, t);
    }
    void RecordNodeDeleted(int32_t index, float x, float y, float z) override {
      CFsmSceneView::RecordNodeDeleted(index, x, y, z);
    }
  };
  theApp.m_undo.Reset();
  CFsmDoc doc;
  UndoView view;
  doc.AddView(&view);
  view.OnInitialUpdate();
  CD3DFsm& scene = *doc.GetScene();
  for (int i = 0; i < 3; ++i) {
    scene.m_ppNodes.push_back(std::make_unique<CD3DNode>());
    scene.m_ppNodes.back()->m_nIndex = i;
  }
  for (auto [from, to] : {std::pair{0, 1}, std::pair{1, 2}}) {
    scene.m_ppTransitions.push_back(std::make_unique<CD3DTransition>());
    scene.m_ppTransitions.back()->m_nFrom = from;
    scene.m_ppTransitions.back()->m_nTo = to;
  }
  view.CFsmSceneView::DeleteNode(1, true, true);
  EXPECT_EQ(theApp.m_undo.StoredCount(), 3);
  EXPECT_TRUE(theApp.m_undo.CanUndo());
}

TEST(FsmSceneView, DeleteTransitionFindsTheTwinAndShiftsTheNodeLists) {
  SceneFixture f;
  for (int i = 0; i < 3; ++i) f.AddNode();
  f.AddTransition(0, 0);  // 0: self-loop
  f.AddTransition(0, 1);  // 1
  f.AddTransition(1, 0);  // 2: the other way
  f.AddTransition(0, 0);  // 3: a second self-loop
  f.AddTransition(1, 2);  // 4
  // A flag clear: only marked, the lists keep it.
  EXPECT_TRUE(f.view.DeleteTransition(2, false, true, true));
  EXPECT_EQ(f.Scene().GetTransitionCount(), 5);
  EXPECT_TRUE(f.Scene().GetTransition(2)->m_nState & D3DSTATE_MARKED);
  f.ExpectConsistent();

  EXPECT_TRUE(f.view.DeleteTransition(2, true, true, false));
  EXPECT_EQ(f.Scene().GetTransition(1)->m_nGroupSize, -1);  // the pair's twin
  EXPECT_EQ(f.Scene().GetTransitionCount(), 4);
  EXPECT_EQ(f.Scene().GetNode(0)->m_transitions, (std::vector<int32_t>{0, 1, 2}));
  EXPECT_EQ(f.Scene().GetNode(1)->m_transitions, (std::vector<int32_t>{1, 3}));
  f.ExpectConsistent();

  EXPECT_TRUE(f.view.DeleteTransition(0, true, true, false));
  EXPECT_EQ(f.Scene().GetTransition(1)->m_nGroupSize, -1);  // the node's other self-loop, now 1
  EXPECT_EQ(f.Scene().GetTransition(0)->m_nGroupSize, -1);  // (from the pair before)
  f.ExpectConsistent();
  EXPECT_FALSE(f.view.DeleteTransition(9, true, true, true));
}

TEST(NetworkGrid, OneToSixViews) {
  struct Case {
    int n, columns, rows;
  } cases[] = {{1, 1, 1}, {2, 1, 2}, {3, 3, 1}, {4, 2, 2}, {5, 3, 2}, {6, 2, 3}};
  for (const Case& c : cases) {
    const GridShape g = ViewGridShape(c.n);
    EXPECT_EQ(g.columns, c.columns) << c.n;
    EXPECT_EQ(g.rows, c.rows) << c.n;
  }
  const LayoutRect band{100, 50, 700, 450};
  const std::vector<LayoutRect> four = PlaceViewGrid(4, band);
  ASSERT_EQ(four.size(), 4u);
  EXPECT_EQ(four[3], (LayoutRect{400, 250, 700, 450}));  // column 1, row 1
  EXPECT_EQ(four[1], (LayoutRect{100, 250, 400, 450}));  // column 0, row 1
  const std::vector<LayoutRect> five = PlaceViewGrid(5, band);
  EXPECT_EQ(five[4], (LayoutRect{500, 50, 700, 250}));  // column 2, row 0
  EXPECT_TRUE(PlaceViewGrid(0, band).empty());
}
