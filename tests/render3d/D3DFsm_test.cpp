/*
 * Pins down the stored byte form of CD3DFsm and the behaviour of its nodes and transitions, using
 * GoogleTest. One scene exists twice: BuildScene sets it up through the members and SceneFixture
 * spells out its bytes, so a mistake made the same way in storing and loading still shows up.
 * Store and Load run Serialize in its two directions, and the archive tests either compare the
 * results or feed hand-written records with one field spoilt. The remaining tests cover state
 * changes, the locking and releasing done through a device context, meshes, shapes and label
 * words. A change to the record layout has to be made in both scene builders and in the records
 * written inside the tests.
 */
#include "render3d/D3DFsm.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render3d/D3DAppContext.h"
#include "tests/support/ByteBuilder.h"
#include "tests/support/ScriptedUi.h"

namespace {

using Bytes = std::vector<uint8_t>;

// These two lengths sit on either side of the switch in the string form: 254 is the longest that
// fits the short form, 255 the first that needs the long one. The fixture uses both, so an
// off-by-one at the limit changes its bytes.
const std::string kLabel254(254, 'a');
const std::string kLabel255(255, 'b');

// A counted string of any length below 0xFFFE.
ByteBuilder& CountedString(ByteBuilder& b, const std::string& s) {
  if (s.size() < 255) return b.Str(s);
  // The marker 0xFF says that a 16-bit count follows, which is why a length of 255 cannot use the
  // short form. A 255-character label therefore takes 1 + 2 + 255 = 258 bytes.
  return b.U8(0xFF).U16(static_cast<int>(s.size())).Raw(s);
}

// XuTreeRecord of a one-node tree.
void LeafTree(ByteBuilder& b, int32_t type, int32_t index) { b.I32(259).I32(type).I16(0).I32(index).I32(-1).I32(0); }

// Writes the part that node and transition records share, placed after their own fields. No
// parameter count is stored, so params must have exactly as many entries as the shape calls for: 4
// for shape 1, 7 for shape 2, 9 for shapes 3 and 4, none for -1. A wrong number shifts everything
// that follows.
void ObjectRecord(ByteBuilder& b, int32_t labelKind, int32_t state, const std::string& full, const std::string& label,
                  int32_t shape, const std::vector<float>& params, const std::string& texture) {
  b.I32(labelKind).I32(state);
  CountedString(b, full);
  CountedString(b, label);
  b.I32(shape);
  for (float f : params) b.F32(f);
  CountedString(b, texture);
}

// The scene of the fixture below, built through the members.
void BuildScene(CD3DFsm& scene) {
  // Members not set here keep their constructor defaults, and the fixture spells those defaults
  // out too. Changing a default in the classes can therefore break the byte comparison.
  auto n0 = std::make_unique<CD3DNode>();
  n0->m_nIndex = 0;
  n0->m_nKind = 4;
  n0->m_nLabelKind = LABEL_NODE;
  n0->m_nState = D3DSTATE_HIGHLIGHTED;
  n0->m_strLabel = "S0";
  n0->m_nShape = D3DOBJ_SPHERE;
  const float sphere[4] = {1.0f, 2.0f, -3.0f, 0.3f};
  std::copy(std::begin(sphere), std::end(sphere), n0->m_afShape);

  auto n1 = std::make_unique<CD3DNode>();
  n1->m_nIndex = 1;
  n1->m_nKind = 4;
  // Entries are indices into the scene's transitions. They need not agree with the end points:
  // node 0 has an empty list although transitions 0 and 2 touch it, and the scene still loads.
  n1->m_transitions = {0, 1};
  n1->m_nLabelKind = LABEL_STATION;
  n1->m_nState = D3DSTATE_END_STATION;
  n1->m_strFullLabel = "Station";
  n1->m_strLabel = kLabel254;
  n1->m_texture.m_strName = "tex";

  auto t0 = std::make_unique<CD3DTransition>();
  t0->m_nKind = 1;
  t0->m_nFrom = 0;
  t0->m_nTo = 1;
  t0->m_nLabel = 3;
  t0->m_nTransId = 10;
  t0->m_fProbability = 0.5f;
  t0->m_nLabelKind = LABEL_TRANSITION;
  t0->m_strFullLabel = "Class N";
  t0->m_strLabel = kLabel255;
  t0->m_nShape = D3DOBJ_STRAIGHT_ARROW;
  // Gives 0, 0.25, up to 1.5. Such values are exact in binary, so the tests can compare them with
  // plain equality after a round trip.
  for (int i = 0; i < 7; ++i) t0->m_afShape[i] = 0.25f * static_cast<float>(i);

  auto t1 = std::make_unique<CD3DTransition>();
  t1->m_nKind = 1;
  t1->m_nFrom = 1;
  t1->m_nTo = 1;
  t1->m_nLabel = -2;
  // This is the one transition with a tree, so its record carries flag 1 and the tree, while the
  // other two carry flag 0 and nothing in its place.
  t1->m_pTree = CXuNode(XU_FEATURE, 2).Share();
  t1->m_nTransId = 11;
  t1->m_fProbability = 1.0f;
  t1->m_nLabelKind = LABEL_TRANSITION;
  t1->m_nState = D3DSTATE_PHRASE_TRANSITION;
  t1->m_strFullLabel = "Phrase NP";
  t1->m_nShape = D3DOBJ_SELF_LOOP;
  for (int i = 0; i < 9; ++i) t1->m_afShape[i] = 1.0f + static_cast<float>(i);

  // The transition id and the probability are left alone on purpose of the comparison: the fixture
  // expects -1 and -1.0 for them, which checks the defaults.
  auto t2 = std::make_unique<CD3DTransition>();
  t2->m_nKind = 1;
  t2->m_nFrom = 1;
  t2->m_nTo = 0;
  t2->m_nLabel = 0;
  t2->m_nLabelKind = LABEL_TRANSITION;
  t2->m_nState = D3DSTATE_ZERO_TRANSITION | D3DSTATE_SELECTED;
  t2->m_strFullLabel = "Transition";
  t2->m_nShape = D3DOBJ_CURVED_ARROW;
  for (int i = 0; i < 9; ++i) t2->m_afShape[i] = -1.0f - static_cast<float>(i);

  // The order of insertion fixes the indices used above: m_nFrom and m_nTo count nodes, and node
  // 1's list counts transitions.
  scene.m_ppNodes.push_back(std::move(n0));
  scene.m_ppNodes.push_back(std::move(n1));
  scene.m_ppTransitions.push_back(std::move(t0));
  scene.m_ppTransitions.push_back(std::move(t1));
  scene.m_ppTransitions.push_back(std::move(t2));

  scene.m_variables.Add(CVariable(VAR_BOOLEAN, "done", 1));
  CVariable text(VAR_STRING, "word");
  text.m_strInitString = "x";
  scene.m_variables.Add(text);
  scene.m_pInitTree = CXuNode(XU_BOOL_VAR, 0).Share();
  scene.m_pExitTree = CXuNode(XU_STRING_VAR, 1).Share();
}

// The same scene, spelled out byte by byte.
Bytes SceneFixture() {
  // The leading 256 marks the newer form and is followed by the node and transition counts. In the
  // older form the first number is itself the node count, so a value below 256 selects that form.
  ByteBuilder b;
  b.I32(256).I32(2).I32(3);
  // Node 0: no transition numbers, a sphere.
  b.I32(0).I32(4).I32(0);
  ObjectRecord(b, 0, 0x10, "", "S0", 1, {1.0f, 2.0f, -3.0f, 0.3f}, "");
  // Node 1: two transition numbers, no shape, a 254-byte label.
  b.I32(1).I32(4).I32(2).I32(0).I32(1);
  ObjectRecord(b, 4, 0x20, "Station", kLabel254, -1, {}, "tex");
  // Transition 0: a class, no tree, straight arrow, a 255-byte label.
  b.I32(257).I32(1).I32(3).I32(0).I32(1).I32(3).I32(0).I32(10).F32(0.5f);
  // In the transition record just begun, the label value appears twice, before and after the two
  // end points. Then come the tree flag, the id and the probability, here 3, 0, 1, 3, 0, 10 and
  // 0.5.
  ObjectRecord(b, 1, 0, "Class N", kLabel255, 2, {0.0f, 0.25f, 0.5f, 0.75f, 1.0f, 1.25f, 1.5f}, "");
  // Transition 1: a phrase call with a tree, self-loop.
  b.I32(257).I32(1).I32(-2).I32(1).I32(1).I32(-2).I32(1);
  // The tree stands between its flag and the transition id. With flag 0 the id follows at once, as
  // in transitions 0 and 2.
  LeafTree(b, XU_FEATURE, 2);
  b.I32(11).F32(1.0f);
  ObjectRecord(b, 1, 0x40, "Phrase NP", "", 4, {1, 2, 3, 4, 5, 6, 7, 8, 9}, "");
  // Transition 2: a zero transition, curved arrow.
  b.I32(257).I32(1).I32(0).I32(1).I32(0).I32(0).I32(0).I32(-1).F32(-1.0f);
  ObjectRecord(b, 1, 0x81, "Transition", "", 3, {-1, -2, -3, -4, -5, -6, -7, -8, -9}, "");
  // Variables.
  b.I32(256).I32(2);
  b.I32(256).I32(VAR_BOOLEAN).Str("done").I32(1);
  b.I32(256).I32(VAR_STRING).Str("word").Str("x");
  // Init and exit trees.
  b.I32(1);
  LeafTree(b, XU_BOOL_VAR, 0);
  b.I32(1);
  LeafTree(b, XU_STRING_VAR, 1);
  return b;
}

// A default-constructed archive stores, and one built from bytes loads; Serialize picks its
// direction from that. It serves both ways, so the scene cannot be const here.
Bytes Store(CD3DFsm& scene) {
  CArchive ar;
  scene.Serialize(ar);
  return ar.TakeBytes();
}

void Load(CD3DFsm& scene, const Bytes& bytes) {
  CArchive ar(bytes);
  scene.Serialize(ar);
  // A load that succeeds must also use up its input. Leftover bytes would mean that the reader
  // skipped a field or took one as too short.
  EXPECT_EQ(ar.Remaining(), 0u);
}

// Compares just the stored part of an object. Meshes and device handles are left out because they
// are not in the record.
void ExpectSameObject(const CD3DObject& a, const CD3DObject& b) {
  EXPECT_EQ(a.m_nLabelKind, b.m_nLabelKind);
  EXPECT_EQ(a.m_nState, b.m_nState);
  EXPECT_EQ(a.m_strFullLabel, b.m_strFullLabel);
  EXPECT_EQ(a.m_strLabel, b.m_strLabel);
  EXPECT_EQ(a.m_nShape, b.m_nShape);
  // Slots beyond the count for the shape are not stored, so they may differ after a load. For a
  // shape of none the loop has nothing to compare.
  for (int i = 0; i < ShapeParameterCount(a.m_nShape); ++i) EXPECT_EQ(a.m_afShape[i], b.m_afShape[i]) << i;
  EXPECT_EQ(a.m_texture.m_strName, b.m_texture.m_strName);
}

TEST(D3DFsm, NewSceneHasTheDefaultViewAndNothingElse) {
  CD3DFsm scene;
  EXPECT_EQ(scene.GetNodeCount(), 0);
  EXPECT_EQ(scene.GetTransitionCount(), 0);
  EXPECT_EQ(scene.m_pInitTree, nullptr);
  EXPECT_EQ(scene.m_pExitTree, nullptr);
  EXPECT_EQ(scene.m_variables.GetCount(), 0);
  EXPECT_EQ(scene.m_pContext, nullptr);
  EXPECT_FLOAT_EQ(scene.m_fRotationSpeed, 0.00008f);
  EXPECT_FLOAT_EQ(scene.m_fNodeSpin, -0.00004f);
  EXPECT_EQ(scene.m_background.m_strName, "Invalid");
  EXPECT_EQ(scene.m_matView, CMatrix4::Translation(0, 0, 7));
  EXPECT_EQ(scene.m_matBase, CMatrix4::Identity());
  const float projection[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 1, 0, 0, -1, 0};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(scene.m_matProjection.m[i], projection[i]) << i;

  CD3DTransition t;
  EXPECT_EQ(t.m_nShape, D3DOBJ_NONE);
  EXPECT_EQ(t.m_nLabelKind, LABEL_NONE);
  EXPECT_EQ(t.m_nSlot, -1);
  EXPECT_EQ(t.m_nGroupSize, -1);
  // The sum tests three flags at once: it is zero only if none of them is set.
  EXPECT_EQ(t.m_bSelfLoop + t.m_bInGroup + t.m_bRebuild, 0);
  EXPECT_EQ(t.m_matObject, CMatrix4::Identity());
}

TEST(D3DFsmArchive, StoresTheFixtureAndLoadsItBackFieldForField) {
  CD3DFsm scene;
  BuildScene(scene);
  const Bytes fixture = SceneFixture();
  // Storing is checked against the hand-written bytes before loading is tried, so a failure here
  // points at the writer. The load below starts from the fixture, not from the writer's output.
  ASSERT_EQ(Store(scene), fixture);

  CD3DFsm back;
  back.m_pInitTree = CXuNode(XU_INT_CONST, 9).Share();  // replaced by the load
  Load(back, fixture);
  ASSERT_EQ(back.GetNodeCount(), 2);
  ASSERT_EQ(back.GetTransitionCount(), 3);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const CD3DNode& a = *scene.m_ppNodes[i];
    const CD3DNode& b = *back.m_ppNodes[i];
    EXPECT_EQ(b.m_nIndex, a.m_nIndex);
    EXPECT_EQ(b.m_nKind, a.m_nKind);
    EXPECT_EQ(b.m_transitions, a.m_transitions);
    ExpectSameObject(a, b);
  }
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const CD3DTransition& a = *scene.m_ppTransitions[i];
    const CD3DTransition& b = *back.m_ppTransitions[i];
    EXPECT_EQ(b.m_nKind, a.m_nKind);
    EXPECT_EQ(b.m_nFrom, a.m_nFrom);
    EXPECT_EQ(b.m_nTo, a.m_nTo);
    EXPECT_EQ(b.m_nLabel, a.m_nLabel);
    EXPECT_EQ(b.m_nTransId, a.m_nTransId);
    EXPECT_EQ(b.m_fProbability, a.m_fProbability);
    // An assertion that stops the test, since the comparison below dereferences both trees and
    // needs them to be present together.
    ASSERT_EQ(b.m_pTree != nullptr, a.m_pTree != nullptr);
    if (a.m_pTree) {
      EXPECT_EQ(*b.m_pTree, *a.m_pTree);
    }
    ExpectSameObject(a, b);
    // Layout is not stored: it is made again by the views.
    EXPECT_EQ(b.m_nSlot, -1);
    EXPECT_EQ(b.m_nGroupSize, -1);
  }
  ASSERT_EQ(back.m_variables.GetCount(), 2);
  EXPECT_EQ(back.m_variables.GetVariable(0), scene.m_variables.GetVariable(0));
  EXPECT_EQ(back.m_variables.GetVariable(1), scene.m_variables.GetVariable(1));
  ASSERT_NE(back.m_pInitTree, nullptr);
  ASSERT_NE(back.m_pExitTree, nullptr);
  EXPECT_EQ(*back.m_pInitTree, *scene.m_pInitTree);
  EXPECT_EQ(*back.m_pExitTree, *scene.m_pExitTree);

  // Storing the loaded scene again catches a field that was read into the wrong member but is not
  // compared above.
  EXPECT_EQ(Store(back), fixture);
}

TEST(D3DFsmArchive, SceneWithoutTreesStoresZeroFlagsAndLoadingDropsEarlierTrees) {
  CD3DFsm empty;
  const Bytes bytes = Store(empty);
  // Seven 32-bit numbers, 28 bytes: the scene's 256 with two zero counts, the variable set's own
  // 256 with a zero count, and a zero flag for each of the init and exit trees.
  EXPECT_EQ(bytes, ByteBuilder().I32(256).I32(0).I32(0).I32(256).I32(0).I32(0).I32(0).bytes());

  CD3DFsm scene;
  BuildScene(scene);
  // The weak pointer does not keep the init tree alive, so its expiry shows that the scene gave up
  // the last reference. The exit tree is held by a second owner and must outlive the load
  // unchanged, so a load has to replace the pointer and not edit the tree in place.
  const std::weak_ptr<CXuNode> oldTree = scene.m_pInitTree;
  const XuTreePtr held = scene.m_pExitTree;  // a procedure still holding its tree
  Load(scene, bytes);
  EXPECT_EQ(scene.GetNodeCount(), 0);
  EXPECT_EQ(scene.m_pInitTree, nullptr);
  EXPECT_EQ(scene.m_pExitTree, nullptr);
  EXPECT_EQ(scene.m_variables.GetCount(), 0);
  EXPECT_TRUE(oldTree.expired());
  EXPECT_EQ(held->m_nType, XU_STRING_VAR);  // the other holder's tree survives
}

TEST(D3DFsmArchive, OlderFormHasNoVariablesAndNoTrees) {
  ByteBuilder b;
  // The older form opens directly with the counts, here 3 nodes and 1 transition. The input ends
  // after the transition, and loading over a built scene shows that its earlier variables and
  // trees are dropped and not kept.
  b.I32(3).I32(1);
  for (int i = 0; i < 3; ++i) {
    b.I32(i).I32(4).I32(i == 1 ? 1 : 0);
    if (i == 1) b.I32(0);
    ObjectRecord(b, 0, 0, "", "S" + std::to_string(i), 1, {0, 0, 0, 0.3f}, "");
  }
  // An old transition record: the kind first, a one-byte probability.
  b.I32(1).I32(5).I32(1).I32(2).I32(5).I32(0).I32(7).U8(255);
  ObjectRecord(b, 1, 0x40, "Class x", "x", 2, {0, 0, 0, 1, 1, 1, 0.08f}, "");

  CD3DFsm scene;
  BuildScene(scene);
  Load(scene, b);
  ASSERT_EQ(scene.GetNodeCount(), 3);
  ASSERT_EQ(scene.GetTransitionCount(), 1);
  EXPECT_EQ(scene.m_ppNodes[2]->m_strLabel, "S2");
  const CD3DTransition& t = *scene.m_ppTransitions[0];
  EXPECT_EQ(t.m_nFrom, 1);
  EXPECT_EQ(t.m_nTo, 2);
  EXPECT_EQ(t.m_nLabel, 5);
  // The old one-byte probability is scaled so that 255 becomes exactly 1.0.
  EXPECT_EQ(t.m_fProbability, 1.0f);
  EXPECT_EQ(t.m_nState, 0);  // a class label clears the phrase flag
  EXPECT_EQ(scene.m_variables.GetCount(), 0);
  EXPECT_EQ(scene.m_pInitTree, nullptr);
  EXPECT_EQ(scene.m_pExitTree, nullptr);
}

// On load the phrase flag 0x40 and the zero flag 0x80 are adjusted to the label value, for the
// transition label kind. A negative label sets 0x40, so -2 with 0x80 gives 0xC0. Zero clears 0x40
// and sets 0x80, so 0x41 becomes 0x81. A positive label clears 0x40 but leaves 0x80 as stored.
// Other bits stay, and the proc and none kinds in the table pass through unchanged.
TEST(D3DFsmArchive, FlagsFollowTheLabelValueOfTransitions) {
  struct Case {
    int32_t labelKind, label, stored, loaded;
  };
  const Case cases[] = {
      {LABEL_TRANSITION, -2, 0x80, 0xC0}, {LABEL_TRANSITION, 0, 0x40, 0x80},  {LABEL_TRANSITION, 0, 0x41, 0x81},
      {LABEL_TRANSITION, 4, 0x40, 0x00},  {LABEL_TRANSITION, 4, 0x80, 0x80},  {LABEL_TRANSITION, -1, 0x09, 0x49},
      {LABEL_PROC, -2, 0x00, 0x00},       {LABEL_NONE, 0, 0x40, 0x40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.label << " " << c.stored);
    ByteBuilder b;
    b.I32(256).I32(2).I32(1);
    b.I32(0).I32(4).I32(1).I32(0);
    ObjectRecord(b, 0, 0, "", "", -1, {}, "");
    b.I32(1).I32(4).I32(1).I32(0);
    ObjectRecord(b, 0, 0, "", "", -1, {}, "");
    b.I32(257).I32(1).I32(c.label).I32(0).I32(1).I32(c.label).I32(0).I32(0).F32(1.0f);
    ObjectRecord(b, c.labelKind, c.stored, "", "", -1, {}, "");
    b.I32(256).I32(0).I32(0).I32(0);
    CD3DFsm scene;
    Load(scene, b);
    ASSERT_EQ(scene.GetTransitionCount(), 1);
    EXPECT_EQ(scene.m_ppTransitions[0]->m_nState, c.loaded);
  }
}

TEST(D3DFsmArchive, NodeNumberBecomesItsIndex) {
  ByteBuilder b;
  // The node is stored with number 7 but is the first in the list, so it must come back as 0. The
  // stored number is not trusted as an index.
  b.I32(256).I32(1).I32(0).I32(7).I32(4).I32(0);
  ObjectRecord(b, 0, 0, "", "", -1, {}, "");
  b.I32(256).I32(0).I32(0).I32(0);
  CD3DFsm scene;
  Load(scene, b);
  ASSERT_EQ(scene.GetNodeCount(), 1);
  EXPECT_EQ(scene.m_ppNodes[0]->m_nIndex, 0);
}

// Every damaged input fails with the box, an archive error and an empty scene.
void ExpectRefused(const Bytes& bytes, const char* what) {
  // The scene is filled first, so the empty counts and null trees below prove that a failed load
  // discards the old contents as well as what was read before the damage.
  SCOPED_TRACE(what);
  ScriptedUi ui;
  ui.SetLenient(true);  // a damaged variable set reports itself too
  CD3DFsm scene;
  BuildScene(scene);
  CArchive ar(bytes);
  EXPECT_THROW(scene.Serialize(ar), CArchiveException);
  EXPECT_EQ(scene.GetNodeCount(), 0);
  EXPECT_EQ(scene.GetTransitionCount(), 0);
  EXPECT_EQ(scene.m_pInitTree, nullptr);
  EXPECT_EQ(scene.m_pExitTree, nullptr);
  EXPECT_EQ(scene.m_variables.GetCount(), 0);
  // Stops the helper if no box appeared, as back() needs an element. The last box is the one
  // compared, because the variable set may have shown its own before it.
  ASSERT_FALSE(ui.Shown_().empty());
  EXPECT_EQ(ui.Shown_().back().caption, "Format error");
  EXPECT_EQ(ui.Shown_().back().text, "Incompatible in submodule CD3DFsm");
  EXPECT_EQ(ui.Shown_().back().type & MB_ICONMASK, MB_ICONWARNING);
}

TEST(D3DFsmArchive, EveryTruncationFailsCleanly) {
  const Bytes fixture = SceneFixture();
  // Cuts the fixture at each length from 0 to one byte short of complete, so the end of input
  // falls inside every field in turn.
  for (size_t n = 0; n < fixture.size(); ++n) {
    SCOPED_TRACE(n);
    ExpectRefused(Bytes(fixture.begin(), fixture.begin() + static_cast<std::ptrdiff_t>(n)), "truncated");
  }
}

TEST(D3DFsmArchive, BadCountsEndsAndFlagsFailCleanly) {
  // One node with a transition list, one transition; the fields named by
  // each case are spoilt.
  struct Spoil {
    const char* what;
    // The defaults describe a valid record, and a case lists values only up to the field it
    // spoils. The order of these members matters, since the cases fill them by position: the
    // fourth number is the list entry, the seventh the init tree flag.
    int64_t first = 256, nodes = 1, transitions = 1, listEntry = 0, from = 0, to = 0, initFlag = 0;
  };
  std::vector<Spoil> cases;
  cases.push_back({"negative node count", 256, -1});
  cases.push_back({"huge node count", 256, 0x7FFFFFFF});
  cases.push_back({"negative transition count", 256, 1, -5});
  cases.push_back({"transition count past the bytes", 256, 1, 1000});
  cases.push_back({"old form, negative count", -3});
  cases.push_back({"node list past the transitions", 256, 1, 1, 1});
  cases.push_back({"negative node list entry", 256, 1, 1, -1});
  cases.push_back({"from past the nodes", 256, 1, 1, 0, 1});
  cases.push_back({"negative to", 256, 1, 1, 0, 0, -1});
  cases.push_back({"tree flag 2", 256, 1, 1, 0, 0, 0, 2});
  cases.push_back({"tree flag -1", 256, 1, 1, 0, 0, 0, -1});
  for (const Spoil& s : cases) {
    ByteBuilder b;
    b.I32(s.first);
    // In the older form the first number is already the node count, so no second one is written.
    // The case with -3 takes this path and must be refused for its negative count.
    if (s.first >= 256) b.I32(s.nodes);
    b.I32(s.transitions);
    b.I32(0).I32(4).I32(1).I32(s.listEntry);
    ObjectRecord(b, 0, 0, "", "", -1, {}, "");
    b.I32(257).I32(1).I32(3).I32(s.from).I32(s.to).I32(3).I32(0).I32(0).F32(1.0f);
    ObjectRecord(b, 1, 0, "", "", -1, {}, "");
    b.I32(256).I32(0).I32(s.initFlag).I32(0);
    ExpectRefused(b, s.what);
  }
  // The same record unspoilt loads (so each case above fails for its field).
  ByteBuilder good;
  good.I32(256).I32(1).I32(1).I32(0).I32(4).I32(1).I32(0);
  ObjectRecord(good, 0, 0, "", "", -1, {}, "");
  good.I32(257).I32(1).I32(3).I32(0).I32(0).I32(3).I32(0).I32(0).F32(1.0f);
  ObjectRecord(good, 1, 0, "", "", -1, {}, "");
  good.I32(256).I32(0).I32(0).I32(0);
  CD3DFsm scene;
  Load(scene, good);
  EXPECT_EQ(scene.GetTransitionCount(), 1);
}

// Change 1 toggles 0x01, 3 sets 0x10, 4 clears it and 6 sets 0x08; codes 0, 2, 5 and 99 change
// nothing. The transition cases ignore 3 and 4 but accept 6, so 0x80 becomes 0x88, and a station
// ignores 3. The object is a CD3DTransition throughout, so it is m_nLabelKind and not the C++ type
// that decides.
TEST(D3DObject, SetStateAppliesChangeCodesAndReturnsTheOldFlags) {
  struct Case {
    int32_t labelKind, before, change, after;
  };
  const Case cases[] = {
      {LABEL_NODE, 0x00, 1, 0x01},       {LABEL_NODE, 0x01, 1, 0x00},       {LABEL_NODE, 0x00, 3, 0x10},
      {LABEL_NODE, 0x11, 4, 0x01},       {LABEL_NODE, 0x00, 6, 0x08},       {LABEL_NODE, 0x20, 0, 0x20},
      {LABEL_NODE, 0x20, 2, 0x20},       {LABEL_NODE, 0x20, 5, 0x20},       {LABEL_NODE, 0x20, 99, 0x20},
      {LABEL_TRANSITION, 0x40, 3, 0x40}, {LABEL_TRANSITION, 0x50, 4, 0x50}, {LABEL_TRANSITION, 0x80, 6, 0x88},
      {LABEL_STATION, 0x00, 3, 0x00},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.labelKind << " " << c.before << " " << c.change);
    CD3DTransition object;
    object.m_nLabelKind = c.labelKind;
    object.m_nState = c.before;
    // The null scene together with a request to redraw must be accepted: the flags change even
    // when there is no scene to update.
    EXPECT_EQ(object.SetState(nullptr, c.change, true), c.before);
    EXPECT_EQ(object.m_nState, c.after);
  }
}

// A context that records what the scene asks of the back end.
class RecordingContext : public CD3DAppContext {
 public:
  // Notes the edit count during the call, because by the time SetState returns the lock has been
  // let go and the count is back to zero.
  void UpdateObjectAppearance(CD3DObject&) override {
    ++updates;
    editDepthSeen = GetEditCount();
  }
  void ReleaseObjectResources(CD3DObject& object) override {
    ++releases;
    editDepthSeen = GetEditCount();
    // The base version must still run, as the test below expects the object's handles to be zero
    // after the release.
    CD3DAppContext::ReleaseObjectResources(object);
  }
  int updates = 0;
  int releases = 0;
  int editDepthSeen = 0;
};

TEST(D3DFsm, EditsRunUnderTheContextLockAndDetachingReleasesHandles) {
  // Declared before the scene, so it is destroyed after it and the scene's pointer to it stays
  // valid throughout.
  RecordingContext context;
  context.SetDeviceReady(true);
  CD3DFsm scene;
  BuildScene(scene);
  scene.AttachContext(&context);
  scene.m_ppNodes[0]->m_hExecBuffer = 5;
  scene.m_ppNodes[0]->m_texture.m_hTexture = 6;

  // With the last argument true the object is updated once, inside an edit. The second call passes
  // false and leaves the update count at 1.
  scene.m_ppNodes[0]->SetState(&scene, D3DCHANGE_MARK, true);
  EXPECT_EQ(context.updates, 1);
  EXPECT_EQ(context.editDepthSeen, 1);
  scene.m_ppNodes[0]->SetState(&scene, D3DCHANGE_MARK, false);
  EXPECT_EQ(context.updates, 1);
  EXPECT_TRUE(context.bRenderingIsOK());

  scene.DetachContext();
  EXPECT_EQ(scene.m_pContext, nullptr);
  // One release for each object: 2 nodes and 3 transitions. RemoveAll after attaching again adds
  // another 5, which gives the 10 below.
  EXPECT_EQ(context.releases, 5);
  EXPECT_EQ(scene.m_ppNodes[0]->m_hExecBuffer, 0u);
  EXPECT_EQ(scene.m_ppNodes[0]->m_texture.m_hTexture, 0u);
  EXPECT_EQ(context.GetEditCount(), 0);

  scene.AttachContext(&context);
  scene.RemoveAll();
  EXPECT_EQ(context.releases, 10);
  EXPECT_EQ(context.editDepthSeen, 1);
  EXPECT_EQ(scene.GetNodeCount(), 0);
  EXPECT_TRUE(context.bRenderingIsOK());
  scene.DetachContext();
}

TEST(D3DFsm, MeshesAreFreedWithOrWithoutADeviceAndPositionsStored) {
  // Runs everything once without a ready device and once with one, since freeing meshes and moving
  // nodes must succeed either way. A fresh context and scene for each pass keep the counts apart.
  for (bool device : {false, true}) {
    SCOPED_TRACE(device);
    RecordingContext context;
    context.SetDeviceReady(device);
    CD3DFsm scene;
    BuildScene(scene);
    scene.AttachContext(&context);
    ASSERT_TRUE(GenerateSphereMesh(0.3f, 12, 16, 1, 1, 1, scene.m_ppNodes[0]->m_mesh));
    ASSERT_TRUE(GenerateSphereMesh(0.3f, 12, 16, 1, 1, 1, scene.m_ppNodes[1]->m_mesh));
    ASSERT_TRUE(GenerateFrustumMesh(1, 1, 1, 20, 1, 1, 1, scene.m_ppTransitions[2]->m_mesh));

    EXPECT_TRUE(scene.FreeNodeMesh(1));
    // The scene has nodes 0 and 1, so 2 is the first index out of range and is refused.
    EXPECT_FALSE(scene.FreeNodeMesh(2));
    EXPECT_TRUE(scene.m_ppNodes[1]->m_mesh.IsEmpty());
    EXPECT_FALSE(scene.m_ppNodes[0]->m_mesh.IsEmpty());
    EXPECT_TRUE(scene.FreeAllMeshes());
    EXPECT_TRUE(scene.m_ppNodes[0]->m_mesh.IsEmpty());
    EXPECT_TRUE(scene.m_ppTransitions[2]->m_mesh.IsEmpty());
    // Both the successful and the refused call must leave the edit count balanced; a count left
    // above zero would keep the scene locked.
    EXPECT_EQ(context.GetEditCount(), 0);
    EXPECT_EQ(context.bRenderingIsOK(), device);

    // The index comes last, after x, y and z. The position goes to the first three shape
    // parameters, even for node 1, which has no shape.
    EXPECT_TRUE(scene.SetNodePosition(4, 5, 6, 1));
    EXPECT_EQ(scene.m_ppNodes[1]->m_afShape[0], 4);
    EXPECT_EQ(scene.m_ppNodes[1]->m_afShape[2], 6);
    EXPECT_FALSE(scene.SetNodePosition(4, 5, 6, -1));
    scene.DetachContext();
  }
}

TEST(D3DObject, ShapeResets) {
  CD3DObject object;
  object.m_nShape = D3DOBJ_SPHERE;
  ASSERT_TRUE(GenerateSphereMesh(0.3f, 2, 4, 1, 1, 1, object.m_mesh));
  object.FreeShape();
  EXPECT_EQ(object.m_nShape, D3DOBJ_NONE);
  EXPECT_TRUE(object.m_mesh.IsEmpty());
  // FreeShape has cleared both the shape and the mesh, so they are set up again; otherwise the
  // checks after ResetShape would pass without it doing anything.
  object.m_nShape = D3DOBJ_SELF_LOOP;
  ASSERT_TRUE(GenerateSphereMesh(0.3f, 2, 4, 1, 1, 1, object.m_mesh));
  object.ResetShape();
  EXPECT_EQ(object.m_nShape, D3DOBJ_NONE);
  EXPECT_TRUE(object.m_mesh.IsEmpty());
}

TEST(D3DFsm, LabelKindWords) {
  const char* words[] = {"Node", "Transition", "Proc", "Term", "Station", "", "PseuPr"};
  for (int i = 0; i < 7; ++i) EXPECT_STREQ(LabelKindWord(i), words[i]);
  // Kinds run from 0 to 6. A number on either side gives a null pointer, so a caller has to check
  // before using the word as a string.
  EXPECT_EQ(LabelKindWord(-1), nullptr);
  EXPECT_EQ(LabelKindWord(7), nullptr);
}

}  // namespace
