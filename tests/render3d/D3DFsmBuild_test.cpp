// Scene construction headless: node insertion, transition layout (groups,
// slots, angles, bends, what is rebuilt) and the arrow geometry.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "render3d/D3DFsm.h"
#include "tests/support/ScriptedUi.h"

namespace {

constexpr double kPi = std::numbers::pi;

struct Scene {
  explicit Scene(int nodes) {
    for (int i = 0; i < nodes; ++i)
      EXPECT_TRUE(scene.InsertNode(1.5f * i, 0.25f * i, 0.0f, LABEL_NODE, "N" + std::to_string(i), i));
  }
  // A transition from -> to, entered in both nodes' lists.
  int Add(int from, int to, int32_t label = 3) {
    auto t = std::make_unique<CD3DTransition>();
    t->m_nFrom = from;
    t->m_nTo = to;
    t->m_nLabel = label;
    t->m_nLabelKind = LABEL_TRANSITION;
    const int index = scene.GetTransitionCount();
    scene.m_ppTransitions.push_back(std::move(t));
    scene.m_ppNodes[from]->m_transitions.push_back(index);
    if (to != from) scene.m_ppNodes[to]->m_transitions.push_back(index);
    return index;
  }
  // Removes the last transition.
  void RemoveLast() {
    const int index = scene.GetTransitionCount() - 1;
    for (auto& n : scene.m_ppNodes) std::erase(n->m_transitions, index);
    scene.m_ppTransitions.pop_back();
  }
  void Layout() { EXPECT_TRUE(scene.LayoutTransitions(scene.GetTransitionCount(), -1)); }
  CD3DTransition& T(int i) { return *scene.m_ppTransitions[i]; }
  CD3DFsm scene;
};

// The transition's mesh equals one built afresh from its layout fields.
void ExpectMeshMatchesShape(Scene& s, int i) {
  SCOPED_TRACE(testing::Message() << "transition " << i);
  CD3DTransition& t = s.T(i);
  CD3DTransition fresh;
  fresh.m_nFrom = t.m_nFrom;
  fresh.m_nTo = t.m_nTo;
  fresh.m_nLabel = t.m_nLabel;
  fresh.m_bSelfLoop = t.m_bSelfLoop;
  fresh.m_bInGroup = t.m_bInGroup;
  fresh.m_nGroupSize = t.m_nGroupSize;
  fresh.m_nSlot = t.m_nSlot;
  std::copy(std::begin(t.m_afShape), std::end(t.m_afShape), fresh.m_afShape);
  const float* a = s.scene.m_ppNodes[t.m_nFrom]->m_afShape;
  const float* b = s.scene.m_ppNodes[t.m_nTo]->m_afShape;
  bool built = false;
  if (t.m_nShape == D3DOBJ_SELF_LOOP)
    built = s.scene.CreateSelfLoopObject(a[0], a[1], a[2], t.m_afShape[8], fresh);
  else if (t.m_nShape == D3DOBJ_CURVED_ARROW)
    built = s.scene.CreateCurvedArrowObject(a, b, fresh);
  else if (t.m_nShape == D3DOBJ_STRAIGHT_ARROW)
    built = CreateStraightArrowObject(a, b, fresh);
  ASSERT_TRUE(built);
  ASSERT_EQ(t.m_mesh.GetVertexCount(), fresh.m_mesh.GetVertexCount());
  for (size_t k = 0; k < fresh.m_mesh.m_vertices.size(); k += 7) {
    EXPECT_NEAR(t.m_mesh.m_vertices[k].x, fresh.m_mesh.m_vertices[k].x, 1e-5);
    EXPECT_NEAR(t.m_mesh.m_vertices[k].y, fresh.m_mesh.m_vertices[k].y, 1e-5);
    EXPECT_NEAR(t.m_mesh.m_vertices[k].z, fresh.m_mesh.m_vertices[k].z, 1e-5);
  }
}

TEST(SceneBuild, InsertNodeBuildsSpheresAndRenumbersLaterNodes) {
  Scene s(3);
  ASSERT_TRUE(s.scene.InsertNode(9, 8, 7, LABEL_PROC, "mid", 1));
  ASSERT_EQ(s.scene.GetNodeCount(), 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(s.scene.m_ppNodes[i]->m_nIndex, i);
  const CD3DNode& n = *s.scene.m_ppNodes[1];
  EXPECT_EQ(n.m_strLabel, "mid");
  EXPECT_EQ(n.m_nLabelKind, LABEL_PROC);
  EXPECT_EQ(n.m_nShape, D3DOBJ_SPHERE);
  EXPECT_EQ(n.m_afShape[0], 9);
  EXPECT_EQ(n.m_afShape[2], 7);
  EXPECT_FLOAT_EQ(n.m_afShape[3], 0.3f);
  EXPECT_EQ(s.scene.m_ppNodes[2]->m_strLabel, "N1");
  // 12 rings, 16 sections, built at the origin (frames move it).
  EXPECT_EQ(n.m_mesh.GetVertexCount(), 16 * 13 + 2);
  float r = 0;
  for (const D3DVertex& v : n.m_mesh.m_vertices) r = std::max(r, std::hypot(v.x, v.y, v.z));
  EXPECT_NEAR(r, 0.3f, 1e-5);
  EXPECT_FALSE(s.scene.InsertNode(0, 0, 0, LABEL_NODE, "x", 9));
  EXPECT_FALSE(s.scene.InsertNode(0, 0, 0, LABEL_NODE, "x", -1));
}

TEST(SceneBuild, LayoutScenarios) {
  struct Expect {
    int32_t shape, slot;
    double angle, bend;
  };
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> transitions;
    std::vector<Expect> expect;
    int32_t groupSize;
  };
  const double b9 = 4 * 9 / (2 * kPi);
  std::vector<std::pair<int, int>> nine(9, {0, 1});
  std::vector<Expect> nineExpect;
  for (int k = 0; k < 9; ++k) nineExpect.push_back({D3DOBJ_CURVED_ARROW, k, k * 2 * kPi / 9, b9});
  const Case cases[] = {
      {"pair both ways",
       {{1, 2}, {2, 1}},
       {{D3DOBJ_CURVED_ARROW, 0, 0, 3.5}, {D3DOBJ_CURVED_ARROW, 1, 0, 3.5}},
       2},
      {"three loops",
       {{0, 0}, {0, 0}, {0, 0}},
       {{D3DOBJ_SELF_LOOP, 0, 0, -1}, {D3DOBJ_SELF_LOOP, 1, 2 * kPi / 3, -1}, {D3DOBJ_SELF_LOOP, 2, 4 * kPi / 3, -1}},
       3},
      {"group of nine", nine, nineExpect, 9},
      {"alone", {{0, 1}}, {{D3DOBJ_STRAIGHT_ARROW, -1, 0, -1}}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene s(3);
    for (auto [f, t] : c.transitions) s.Add(f, t);
    s.Layout();
    for (size_t i = 0; i < c.expect.size(); ++i) {
      SCOPED_TRACE(i);
      const CD3DTransition& t = s.T(static_cast<int>(i));
      EXPECT_EQ(t.m_nShape, c.expect[i].shape);
      EXPECT_EQ(t.m_nGroupSize, c.groupSize);
      EXPECT_EQ(t.m_bInGroup, c.groupSize > 1);
      if (c.expect[i].slot >= 0) {
        EXPECT_EQ(t.m_nSlot, c.expect[i].slot);
      }
      if (c.expect[i].shape != D3DOBJ_STRAIGHT_ARROW) {
        EXPECT_NEAR(t.m_afShape[8], c.expect[i].angle, 1e-5);
      }
      if (c.expect[i].bend > 0) {
        EXPECT_NEAR(t.m_afShape[7], c.expect[i].bend, 1e-3);
      }
      if (c.expect[i].shape == D3DOBJ_SELF_LOOP) {
        EXPECT_NEAR(t.m_afShape[5], std::cos(c.expect[i].angle), 1e-5);
        EXPECT_NEAR(t.m_afShape[7], std::sin(c.expect[i].angle), 1e-5);
      }
      ExpectMeshMatchesShape(s, static_cast<int>(i));
    }
  }
}

TEST(SceneBuild, ALoneArrowWhoseLineRunsThroughAStationBendsAroundIt) {
  // Nodes 0, 1 and 2 stand on one line: 0 -> 2 runs through 1's sphere.
  // A fourth node lies just off the line 0 -> 3's middle.
  Scene s(3);
  ASSERT_TRUE(s.scene.InsertNode(0.75f, 0.125f + 0.35f, 0.0f, LABEL_NODE, "near", 3));
  ASSERT_TRUE(s.scene.InsertNode(-1.5f, 1.0f, 0.0f, LABEL_NODE, "far", 4));
  const int through = s.Add(0, 2), clear = s.Add(0, 4), pastNear = s.Add(0, 1);
  s.Layout();
  // Every point of a tube stays off every sphere but its own two.
  auto OffOtherSpheres = [&](int i) {
    const CD3DTransition& t = s.T(i);
    double least = 1e9;
    for (int n = 0; n < s.scene.GetNodeCount(); ++n) {
      if (n == t.m_nFrom || n == t.m_nTo) continue;
      const float* c = s.scene.m_ppNodes[n]->m_afShape;
      for (const D3DVertex& v : t.m_mesh.m_vertices)
        least = std::min(least, double(std::hypot(v.x - c[0], v.y - c[1], v.z - c[2])));
    }
    return least;
  };
  EXPECT_EQ(s.T(through).m_nShape, D3DOBJ_CURVED_ARROW);
  EXPECT_EQ(s.T(through).m_bInGroup, 0);
  EXPECT_GT(OffOtherSpheres(through), 0.3);
  EXPECT_EQ(s.T(clear).m_nShape, D3DOBJ_STRAIGHT_ARROW);
  // 0 -> 1 passes "near" (0.35 off its line, 0.05 from its sphere): bent.
  EXPECT_EQ(s.T(pastNear).m_nShape, D3DOBJ_CURVED_ARROW);
  EXPECT_GT(OffOtherSpheres(pastNear), 0.3);
  for (int i : {through, clear, pastNear}) ExpectMeshMatchesShape(s, i);
  // A layout again changes nothing, so nothing is built again.
  for (int i : {through, clear, pastNear}) s.T(i).m_bRebuild = 1;
  s.Layout();
  for (int i : {through, clear, pastNear}) EXPECT_EQ(s.T(i).m_bRebuild, 0) << i;
  // The station moved out of the way: the arrow is straight again.
  s.scene.m_ppNodes[1]->m_afShape[1] += 3.0f;
  s.scene.m_ppNodes[3]->m_afShape[1] -= 3.0f;
  s.Layout();
  EXPECT_EQ(s.T(through).m_nShape, D3DOBJ_STRAIGHT_ARROW);
  EXPECT_EQ(s.T(pastNear).m_nShape, D3DOBJ_STRAIGHT_ARROW);
}

TEST(SceneBuild, DissolvedPairsAndJoiningLoopsAreRebuilt) {
  Scene s(3);
  s.Add(0, 1);
  s.Add(1, 0);
  s.Add(2, 2);
  s.Add(2, 2);
  s.Layout();
  ASSERT_EQ(s.T(0).m_nShape, D3DOBJ_CURVED_ARROW);
  ASSERT_NEAR(s.T(3).m_afShape[8], kPi, 1e-5);

  // One of the pair goes: the other becomes a straight arrow at once.
  std::swap(s.scene.m_ppTransitions[1], s.scene.m_ppTransitions[3]);
  for (auto& n : s.scene.m_ppNodes)
    for (int32_t& k : n->m_transitions) k = k == 1 ? 3 : k == 3 ? 1 : k;
  s.RemoveLast();
  s.Layout();
  EXPECT_EQ(s.T(0).m_nShape, D3DOBJ_STRAIGHT_ARROW);
  EXPECT_EQ(s.T(0).m_nGroupSize, 1);
  EXPECT_TRUE(s.T(0).m_bRebuild);
  EXPECT_EQ(s.T(0).m_mesh.GetVertexCount(), 3 * 40);
  ExpectMeshMatchesShape(s, 0);

  // A third loop joins the two: all take the thirds of the circle.
  s.Add(2, 2);
  s.Layout();
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(s.T(i).m_nShape, D3DOBJ_SELF_LOOP);
    EXPECT_EQ(s.T(i).m_nGroupSize, 3);
    EXPECT_NEAR(s.T(i).m_afShape[8], (i - 1) * 2 * kPi / 3, 1e-5);
    ExpectMeshMatchesShape(s, i);
  }
  // Nothing changed: a lone straight arrow is left alone.
  s.Layout();
  EXPECT_FALSE(s.T(0).m_bRebuild);
  // The excepted transition is laid out but not built.
  s.T(2).FreeShape();
  EXPECT_TRUE(s.scene.LayoutTransitions(4, 2));
  EXPECT_TRUE(s.T(2).m_mesh.IsEmpty());
  EXPECT_FALSE(s.T(1).m_mesh.IsEmpty());
}

TEST(SceneBuild, LayoutRebuildsOnlyWhatChanged) {
  Scene s(4);
  s.Add(0, 1);
  s.Add(1, 0);
  s.Add(2, 2);
  s.Add(2, 2);
  s.Layout();
  // A mark in every built mesh: a shape built again loses it.
  auto mark = [&] {
    for (int i = 0; i < s.scene.GetTransitionCount(); ++i) s.T(i).m_mesh.m_vertices[0].tu = 42.0f;
  };
  auto marked = [&](int i) { return s.T(i).m_mesh.m_vertices[0].tu == 42.0f; };
  mark();
  // An arrow between other nodes changes no pair and no loop.
  s.Add(3, 1);
  s.Layout();
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(marked(i));
    EXPECT_FALSE(s.T(i).m_bRebuild);
  }
  // A node that moved takes its arrows and loops along; the pair that
  // does not touch it stays.
  mark();
  ASSERT_TRUE(s.scene.SetNodePosition(2.0f, 1.0f, 0.5f, 2));
  s.Layout();
  EXPECT_TRUE(marked(0));
  EXPECT_TRUE(marked(1));
  EXPECT_FALSE(marked(2));
  EXPECT_FALSE(marked(3));
  ExpectMeshMatchesShape(s, 2);
  // A parallel arrow joins the pair: the one whose angle changes is built
  // again; the first keeps its angle and bend (3.5 for three as for two).
  mark();
  s.Add(0, 1);
  s.Layout();
  EXPECT_TRUE(marked(0));
  EXPECT_FALSE(marked(1));
  EXPECT_TRUE(marked(4));
  for (int i : {0, 1, 5}) ExpectMeshMatchesShape(s, i);
}

TEST(SceneBuild, CoarserArrowsAreMadeWhenFirstAskedFor) {
  Scene s(2);
  s.Add(0, 1);
  s.Add(0, 1);
  s.Add(1, 1);
  s.Layout();
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const CD3DTransition& t = s.T(i);
    ASSERT_FALSE(t.m_detail.empty());
    size_t previous = 0;
    for (const CD3DDetailLevel& level : t.m_detail) {
      // Nothing made at build.
      EXPECT_EQ(level.mesh, nullptr);
      ASSERT_NE(level.lazy, nullptr);
      const auto mesh = level.lazy->Get();
      ASSERT_NE(mesh, nullptr);
      EXPECT_EQ(level.lazy->Get(), mesh);  // made once
      EXPECT_GT(mesh->GetTriangleCount(), static_cast<int32_t>(previous));
      EXPECT_LT(mesh->GetTriangleCount(), t.m_mesh.GetTriangleCount());
      previous = static_cast<size_t>(mesh->GetTriangleCount());
    }
  }
}

// A loop's coarser forms: as many steps round its bend (ring 0.25,
// 240 degrees) as keep each chord within a pixel of the arc at the
// largest size the form is drawn at, and not many more.
TEST(SceneBuild, CoarserLoopsStepRoundTheirBendWithinAPixel) {
  Scene s(1);
  s.Add(0, 0);
  s.Layout();
  const CD3DTransition& t = s.T(0);
  const int sections[] = {5, 7, 9, 12};
  ASSERT_EQ(t.m_detail.size(), 4u);
  const double sweep = 4 * std::numbers::pi / 3;
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(sections[i]);
    const auto mesh = t.m_detail[i].lazy->Get();
    ASSERT_NE(mesh, nullptr);
    // Two shafts of 2 x sections triangles and the torus of 2 x steps x
    // (sections - 1).
    const int32_t torus = mesh->GetTriangleCount() - 4 * sections[i];
    ASSERT_EQ(torus % (2 * (sections[i] - 1)), 0);
    const int steps = torus / (2 * (sections[i] - 1));
    const double ring = 0.25 * t.m_detail[i].maxPixels / 0.08;  // pixels
    auto sag = [&](int n) { return ring * (1 - std::cos(sweep / (2 * n))); };
    EXPECT_LE(sag(steps), 1.0);
    EXPECT_GT(sag(steps - 2), 1.0);
    EXPECT_LT(steps, 20);
  }
}

TEST(SceneBuild, GroupsPastSixtyFourReportOncePerLayoutAndReusePlaces) {
  ScriptedUi ui;
  Scene s(2);
  for (int i = 0; i < 66; ++i) s.Add(i % 2, 1 - i % 2);
  ui.ExpectBox("To many parallel transitions between Nodes (max=64).");
  s.Layout();
  EXPECT_EQ(ui.Boxes().size(), 1u);
  EXPECT_EQ(s.T(0).m_nGroupSize, 64);
  EXPECT_EQ(s.T(64).m_nSlot, 0);
  EXPECT_EQ(s.T(65).m_nSlot, 1);
  EXPECT_EQ(s.T(63).m_nSlot, 63);
  // Within 64 no box at all.
  Scene t(2);
  for (int i = 0; i < 64; ++i) t.Add(0, 1);
  t.Layout();
  EXPECT_EQ(t.T(63).m_nGroupSize, 64);
}

// The arrow's vertices projected on its axis (from -> to, unit).
void AxisRange(const CD3DObject& o, const float a[3], const float b[3], double& lo, double& hi) {
  const double d[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  const double L = std::hypot(d[0], d[1], d[2]);
  lo = 1e9;
  hi = -1e9;
  for (const D3DVertex& v : o.m_mesh.m_vertices) {
    const double p = ((v.x - a[0]) * d[0] + (v.y - a[1]) * d[1] + (v.z - a[2]) * d[2]) / L;
    lo = std::min(lo, p);
    hi = std::max(hi, p);
  }
}

TEST(SceneBuild, StraightArrowsRunFromTheGapToOneRadiusBeforeTheTarget) {
  ScriptedUi ui;
  struct Case {
    float a[3], b[3];
    double lo, hi;
  } cases[] = {
      {{0, 0, 0}, {1, 0, 0}, 0.075, 0.7},
      {{1, 2, 3}, {1, 2, 6}, 0.075, 2.7},
      {{-1, 0.5f, 2}, {2, -1, -1}, 0.075, std::sqrt(9 + 2.25 + 9) - 0.3},
      // Closer than a radius and the gap: a short arrow, still forward.
      {{0, 0, 0}, {0, 0.2f, 0}, 0.075, 0.125},
  };
  for (const Case& c : cases) {
    CD3DObject o;
    ASSERT_TRUE(CreateStraightArrowObject(c.a, c.b, o));
    double lo, hi;
    AxisRange(o, c.a, c.b, lo, hi);
    EXPECT_NEAR(lo, c.lo, 1e-4);
    EXPECT_NEAR(hi, c.hi, 1e-4);
    // Shaft of 0.8 scaled by L - 0.375: 0.625 for nodes 1.0 apart.
    if (c.b[0] == 1 && c.a[0] == 0) {
      double shaftHi = -1e9;
      for (int k = 0; k < 40; ++k) shaftHi = std::max<double>(shaftHi, o.m_mesh.m_vertices[k].x);
      EXPECT_NEAR(shaftHi, 0.075 + 0.8 * 0.625, 1e-5);
    }
  }
  CD3DObject o;
  const float p[3] = {1, 1, 1};
  ui.ExpectBox("Arrow Length<=0 Length=0.000000");
  EXPECT_FALSE(CreateStraightArrowObject(p, p, o));
}

TEST(SceneBuild, CurvedArrowsStayFiniteAndBendToTheirSide) {
  CD3DFsm scene;
  for (float L : {0.0f, 0.3f, 1.0f, 5.0f, 20.0f})
    for (int n : {2, 9, 64}) {
      SCOPED_TRACE(testing::Message() << "L " << L << " n " << n);
      CD3DObject o;
      o.m_afShape[6] = 0.08f;
      o.m_afShape[7] = std::max(static_cast<float>(4.0 * n / (2 * kPi)), 3.5f);
      o.m_afShape[8] = 0.0f;
      const float a[3] = {0, 0, 0}, b[3] = {L, 0, 0};
      ASSERT_TRUE(scene.CreateCurvedArrowObject(a, b, o));
      double peak = 0;
      for (const D3DVertex& v : o.m_mesh.m_vertices) {
        ASSERT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z));
        ASSERT_TRUE(std::isfinite(v.nx) && std::isfinite(v.tu));
        peak = std::max(peak, std::hypot(double(v.y), double(v.z)));
      }
      // The arc reaches out about the bend times the tube radius.
      EXPECT_NEAR(peak, 0.08 * o.m_afShape[7] + 0.08, 0.09);
    }
}

TEST(SceneBuild, TransitionObjectsFollowTheirLabelAndNeedBothEnds) {
  Scene s(2);
  const int a = s.Add(0, 1, -2);
  const int b = s.Add(1, 0, 0);
  const int c = s.Add(1, 1, 5);
  s.T(c).m_nState = D3DSTATE_PHRASE_TRANSITION;
  for (int i : {a, b, c}) EXPECT_TRUE(s.scene.CreateTransitionObject(i));
  EXPECT_EQ(s.T(a).m_nState, D3DSTATE_PHRASE_TRANSITION);
  EXPECT_EQ(s.T(b).m_nState, D3DSTATE_ZERO_TRANSITION);
  EXPECT_EQ(s.T(c).m_nState, 0);
  EXPECT_EQ(s.T(c).m_bSelfLoop, 1);
  EXPECT_EQ(s.T(c).m_nShape, D3DOBJ_SELF_LOOP);
  EXPECT_FLOAT_EQ(s.T(c).m_afShape[4], 0.25f);
  s.T(a).m_nTo = 7;
  EXPECT_FALSE(s.scene.CreateTransitionObject(a));
  EXPECT_FALSE(s.scene.CreateTransitionObject(9));
}

}  // namespace
