/*
 * Pins the byte layout and the load checks of transitions, nodes and the network that owns them.
 * Expected records are written out by hand and compared with what Serialize stores; the same bytes
 * are then loaded and stored again. One Serialize does both directions: an archive constructed
 * empty stores, one constructed from bytes loads. Nodes name transitions and transitions name
 * nodes by index, so the network tests also cover indices that point outside the other list, on
 * loading and on storing.
 */
#include "engine/FsmNetwork.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/engine/QfTestBytes.h"
#include "tests/support/GrammarFixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

using ByteFixture = qftest::ByteWriter;

// Serialize also loads, so it is not const; the cast lets a const record be stored through it.
template <class Record>
Bytes Stored(const Record& r) {
  CArchive ar;
  const_cast<Record&>(r).Serialize(ar);
  return ar.TakeBytes();
}

// Loads `bytes` into `r` and expects every byte consumed.
template <class Record>
void LoadAll(const Bytes& bytes, Record& r) {
  // Leftover bytes count as a failure because records follow each other without separators:
  // reading one word too few would shift everything after it in a network.
  CArchive ar(bytes);
  r.Serialize(ar);
  EXPECT_EQ(ar.Remaining(), 0u);
}

// XuTreeRecord of a one-node tree, version 259.
Bytes LeafTreeBytes(int32_t type, int32_t index) {
  // The last word is the child count, 0 for a leaf. The record takes 22 bytes, since the third
  // field has only two.
  return ByteFixture().I32(259).I32(type).I16(0).I32(index).I32(-1).I32(0).bytes();
}

TEST(FsmTransition, StartsUnsetAndFreeDropsTheTree) {
  FsmTransition t;
  EXPECT_EQ(t.m_nKind, -1);
  EXPECT_EQ(t.m_nFrom, -1);
  EXPECT_EQ(t.m_nTo, -1);
  EXPECT_EQ(t.m_nLabel, 0);
  EXPECT_EQ(t.m_pTree, nullptr);
  EXPECT_EQ(t.m_nTransId, -1);
  EXPECT_EQ(t.m_fProbability, -1.0f);
  // Stored fresh, nothing uninitialised reaches the file.
  EXPECT_EQ(Stored(t), ByteFixture().I32(257).I32(-1).I32(0).I32(-1).I32(-1).I32(0).I32(0).I32(-1).F32(-1.0f).bytes());

  t.m_pTree = CXuNode(XU_FEATURE, 2).Share();
  // The weak pointer watches the tree without keeping it alive, so it expires only if Free gives
  // up the last reference.
  const std::weak_ptr<CXuNode> tree = t.m_pTree;
  t.m_nKind = 1;
  t.m_nTransId = 5;
  t.Free();
  EXPECT_TRUE(tree.expired());
  EXPECT_EQ(t.m_nKind, -1);
  EXPECT_EQ(t.m_nTransId, -1);
}

TEST(FsmTransition, CurrentRecordMatchesFixtureAndRoundTrips) {
  struct Case {
    const char* name;
    int32_t label;
    bool tree;
    float probability;
  };
  // The labels cover a positive value, zero and a negative one: ~2 is -3. Zero must survive as a
  // label of its own, and the sign must not be lost.
  const Case cases[] = {
      {"class, no tree", 4, false, 0.5f},
      {"zero, tree", 0, true, -1.0f},
      {"call, tree", ~2, true, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FsmTransition t;
    t.m_nKind = 1;
    t.m_nFrom = 0;
    t.m_nTo = 3;
    t.m_nLabel = c.label;
    t.m_nTransId = 17;
    t.m_fProbability = c.probability;
    if (c.tree) t.m_pTree = CXuNode(XU_FEATURE, 2).Share();

    ByteFixture expected;
    // The label goes in twice, before and after the two node numbers. The tree record follows its
    // flag directly and is left out entirely when the flag is 0.
    expected.I32(257).I32(1).I32(c.label).I32(0).I32(3).I32(c.label).I32(c.tree ? 1 : 0);
    if (c.tree) expected.Raw(LeafTreeBytes(XU_FEATURE, 2));
    expected.I32(17).F32(c.probability);
    const Bytes bytes = Stored(t);
    EXPECT_EQ(bytes, expected.bytes());

    FsmTransition back;
    LoadAll(bytes, back);
    EXPECT_EQ(back.m_nKind, 1);
    EXPECT_EQ(back.m_nFrom, 0);
    EXPECT_EQ(back.m_nTo, 3);
    EXPECT_EQ(back.m_nLabel, c.label);
    EXPECT_EQ(back.m_nTransId, 17);
    EXPECT_EQ(back.m_fProbability, c.probability);
    // This must stop the test on a mismatch, as the comparison below dereferences the loaded tree.
    ASSERT_EQ(back.m_pTree != nullptr, c.tree);
    if (c.tree) {
      // The loaded tree is a separate object, so the contents are compared and not the pointers.
      EXPECT_EQ(*back.m_pTree, *t.m_pTree);
    }
    EXPECT_EQ(Stored(back), bytes);
  }
}

TEST(FsmTransition, OlderRecordsLoad) {
  // Before the version field: the first word is the kind (and the version);
  // no tree whatever the flag says; a one-byte probability.
  {
    // The first word is 1, below the version numbers 256 and 257, so it is taken as the kind. The
    // flag is 1 but no tree bytes follow: the next word, 9, is already the transition id. The byte
    // 255 scales to 1.0.
    const Bytes legacy = ByteFixture().I32(1).I32(5).I32(0).I32(1).I32(6).I32(1).I32(9).U8(255).bytes();
    FsmTransition t;
    // A tree is present before the load, so the null check below proves that an old record clears
    // it.
    t.m_pTree = CXuNode(XU_FEATURE, 1).Share();
    LoadAll(legacy, t);
    EXPECT_EQ(t.m_nKind, 1);
    EXPECT_EQ(t.m_nLabel, 6);  // the second copy is kept
    EXPECT_EQ(t.m_nFrom, 0);
    EXPECT_EQ(t.m_nTo, 1);
    EXPECT_EQ(t.m_pTree, nullptr);
    EXPECT_EQ(t.m_nTransId, 9);
    EXPECT_EQ(t.m_fProbability, 1.0f);
  }
  {
    // The low end of the byte scale: 0 becomes 0.0, not the -1.0 of a new transition.
    const Bytes zero = ByteFixture().I32(1).I32(5).I32(0).I32(1).I32(5).I32(0).I32(9).U8(0).bytes();
    FsmTransition t;
    LoadAll(zero, t);
    EXPECT_EQ(t.m_fProbability, 0.0f);
  }
  // Version 256: a tree, but still a byte probability.
  {
    // From this version on the kind has its own word after the version. The label ~0 is -1, and
    // the probability is a single byte after the id.
    const Bytes v256 = ByteFixture()
                           .I32(256).I32(1).I32(~0).I32(2).I32(1).I32(~0).I32(1)
                           .Raw(LeafTreeBytes(XU_NUM_VAR, 0))
                           .I32(4).U8(128)
                           .bytes();
    FsmTransition t;
    LoadAll(v256, t);
    EXPECT_EQ(t.m_nKind, 1);
    EXPECT_EQ(t.m_nLabel, ~0);
    ASSERT_NE(t.m_pTree, nullptr);
    EXPECT_EQ(t.m_pTree->m_nType, XU_NUM_VAR);
    EXPECT_EQ(t.m_nTransId, 4);
    // The byte is scaled by 1/255, so 128 gives about 0.502 and not exactly one half.
    EXPECT_EQ(t.m_fProbability, 128.0f * (1.0f / 255.0f));
    // Stored again in the current version: every byte of the record.
    EXPECT_EQ(Stored(t), ByteFixture()
                             .I32(257).I32(1).I32(~0).I32(2).I32(1).I32(~0).I32(1)
                             .Raw(LeafTreeBytes(XU_NUM_VAR, 0))
                             .I32(4).F32(128.0f * (1.0f / 255.0f))
                             .bytes());
  }
}

TEST(FsmNode, RecordsWithAndWithoutTransitions) {
  FsmNode empty;
  EXPECT_EQ(empty.m_nKind, -1);
  EXPECT_EQ(empty.m_nIndex, -1);
  empty.m_nIndex = 3;
  empty.m_nKind = 4;
  // A node stores its index, its kind and the number of transitions, then that many transition
  // indices; with none the record is 12 bytes.
  EXPECT_EQ(Stored(empty), ByteFixture().I32(3).I32(4).I32(0).bytes());

  FsmNode node;
  node.m_nIndex = 1;
  node.m_nKind = 4;
  node.m_transitions = {0, 2};
  const Bytes bytes = ByteFixture().I32(1).I32(4).I32(2).I32(0).I32(2).bytes();
  EXPECT_EQ(Stored(node), bytes);

  // Loading replaces a present list; a count of 0 leaves none.
  FsmNode back;
  // Three old entries against two stored ones: appending would give five, and overwriting in place
  // would leave the 9.
  back.m_transitions = {7, 8, 9};
  LoadAll(bytes, back);
  EXPECT_EQ(back.m_transitions, (std::vector<int32_t>{0, 2}));
  LoadAll(Stored(empty), back);
  EXPECT_EQ(back.m_nIndex, 3);
  EXPECT_TRUE(back.m_transitions.empty());
}

// Builds the path 0 -> 2 -> 1 from two transitions. Each node lists the transitions that touch it
// at either end, so the middle node 2 lists both.
FsmNetwork ThreeNodeNetwork() {
  FsmNetwork net;
  for (int32_t i = 0; i < 3; ++i) {
    net.m_nodes.push_back(std::make_unique<FsmNode>());
    net.m_nodes.back()->m_nIndex = i;
    net.m_nodes.back()->m_nKind = 4;
  }
  const int32_t ends[][2] = {{0, 2}, {2, 1}};
  for (const auto& e : ends) {
    auto t = std::make_unique<FsmTransition>();
    t->m_nKind = 1;
    t->m_nFrom = e[0];
    t->m_nTo = e[1];
    t->m_nLabel = 3;
    // The size is read before the push, so the ids are 0 and 1 and equal the positions in the
    // list.
    t->m_nTransId = static_cast<int32_t>(net.m_transitions.size());
    t->m_fProbability = 0.25f;
    net.m_transitions.push_back(std::move(t));
  }
  // Only the second transition has a tree, so one network covers both forms of the transition
  // record.
  net.m_transitions[1]->m_pTree = sxtest::EditorTree(0, 1);
  net.m_nodes[0]->m_transitions = {0};
  net.m_nodes[2]->m_transitions = {0, 1};
  net.m_nodes[1]->m_transitions = {1};
  return net;
}

TEST(FsmNetwork, EmptyAndFilledNetworksRoundTrip) {
  FsmNetwork empty;
  EXPECT_EQ(Stored(empty), ByteFixture().I32(0).I32(0).bytes());

  FsmNetwork net = ThreeNodeNetwork();
  const Bytes bytes = Stored(net);
  ByteFixture expected;
  // Both counts come first, nodes before transitions; then all node records, then all transition
  // records, with nothing in between.
  expected.I32(3).I32(2);
  for (const auto& n : net.m_nodes) expected.Raw(Stored(*n));
  for (const auto& t : net.m_transitions) expected.Raw(Stored(*t));
  EXPECT_EQ(bytes, expected.bytes());

  // Loading over existing content replaces it.
  FsmNetwork back = ThreeNodeNetwork();
  // A fourth node makes the target larger than the stored network, so a node left over from before
  // would show in the count.
  back.m_nodes.push_back(std::make_unique<FsmNode>());
  LoadAll(bytes, back);
  EXPECT_EQ(back.GetNodeCount(), 3);
  EXPECT_EQ(back.GetTransitionCount(), 2);
  ASSERT_NE(back.m_transitions[1]->m_pTree, nullptr);
  EXPECT_EQ(*back.m_transitions[1]->m_pTree, *net.m_transitions[1]->m_pTree);
  EXPECT_EQ(Stored(back), bytes);

  back.Free();
  EXPECT_EQ(back.GetNodeCount() + back.GetTransitionCount(), 0);
}

TEST(FsmNetwork, DamagedRecordsFailWithAnArchiveError) {
  const Bytes good = Stored(ThreeNodeNetwork());
  // Every truncation.
  for (size_t n = 0; n < good.size(); ++n) {
    // The cuts run from an empty archive to one byte short of the full record, and each has to
    // throw.
    FsmNetwork net;
    CArchive ar(Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n)));
    EXPECT_THROW(net.Serialize(ar), CArchiveException) << "cut at " << n;
  }

  struct Case {
    const char* name;
    Bytes bytes;
    CArchiveException::Cause cause;
  };
  // Both nodes list transition 0, which is valid as long as the network has one transition.
  const Bytes node0 = ByteFixture().I32(0).I32(4).I32(1).I32(0).bytes();
  const Bytes node1 = ByteFixture().I32(1).I32(4).I32(1).I32(0).bytes();
  // Everything but the two ends keeps its constructed value, so only the ends can be the reason
  // for a refusal.
  auto transition = [](int32_t from, int32_t to) {
    FsmTransition t;
    t.m_nFrom = from;
    t.m_nTo = to;
    return Stored(t);
  };
  // Counts must be refused before they are used for sizes: 0x40000000 indices of four bytes come
  // to 2^32, which wraps to 0 in 32 bits. With two nodes the ends may run from -1 to 1, so 2 and
  // -2 each lie one step outside.
  const Case cases[] = {
      {"huge node count", ByteFixture().I32(0x7FFFFFFF).I32(0).bytes(), CArchiveException::generic},
      {"negative node count", ByteFixture().I32(-1).I32(0).bytes(), CArchiveException::generic},
      {"huge transition count", ByteFixture().I32(0).I32(50000000).bytes(), CArchiveException::generic},
      {"huge index count", ByteFixture().I32(1).I32(0).I32(0).I32(4).I32(0x40000000).bytes(),
       CArchiveException::generic},
      {"node names a missing transition",
       ByteFixture().I32(2).I32(1).Raw(node0).Raw(ByteFixture().I32(1).I32(4).I32(1).I32(5).bytes())
           .Raw(transition(0, 1)).bytes(),
       CArchiveException::generic},
      {"transition leaves a missing node",
       ByteFixture().I32(2).I32(1).Raw(node0).Raw(node1).Raw(transition(0, 2)).bytes(),
       CArchiveException::generic},
      {"transition from below the unset node",
       ByteFixture().I32(2).I32(1).Raw(node0).Raw(node1).Raw(transition(-2, 1)).bytes(),
       CArchiveException::generic},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FsmNetwork net;
    CArchive ar(c.bytes);
    try {
      net.Serialize(ar);
      // Records the failure without leaving the loop, so the remaining cases still run.
      ADD_FAILURE() << "loaded";
    } catch (const CArchiveException& e) {
      EXPECT_EQ(e.m_cause, c.cause);
    }
  }
}

TEST(FsmNetwork, WhatIsStoredLoadsAgain) {
  // Transitions not (yet) connected keep the constructed -1 at either end.
  FsmNetwork net = ThreeNodeNetwork();
  // The pairs leave both ends, only the target and only the source unset. No node lists these
  // transitions, and that is accepted.
  for (auto ends : {std::pair{-1, -1}, {0, -1}, {-1, 2}}) {
    auto t = std::make_unique<FsmTransition>();
    t->m_nFrom = ends.first;
    t->m_nTo = ends.second;
    net.m_transitions.push_back(std::move(t));
  }
  const Bytes bytes = Stored(net);
  FsmNetwork back;
  LoadAll(bytes, back);
  ASSERT_EQ(back.GetTransitionCount(), 5);
  EXPECT_EQ(back.m_transitions[2]->m_nFrom, -1);
  EXPECT_EQ(back.m_transitions[2]->m_nTo, -1);
  EXPECT_EQ(back.m_transitions[3]->m_nFrom, 0);
  EXPECT_EQ(back.m_transitions[4]->m_nTo, 2);
  EXPECT_EQ(Stored(back), bytes);

  // What the load would refuse is not stored either.
  FsmNetwork dangling = ThreeNodeNetwork();
  // The nodes are 0 to 2, so 3 is one past the end. Below, index 2 is likewise one past the
  // transitions 0 and 1.
  dangling.m_transitions[0]->m_nTo = 3;
  CArchive ar;
  EXPECT_THROW(dangling.Serialize(ar), CArchiveException);
  FsmNetwork missing = ThreeNodeNetwork();
  missing.m_nodes[0]->m_transitions = {2};
  CArchive ar2;
  EXPECT_THROW(missing.Serialize(ar2), CArchiveException);
}

TEST(FsmTransition, DamagedTreeFailsCleanly) {
  // has-tree set, then a tree record that claims a million children.
  const Bytes bytes = ByteFixture()
                          .I32(257).I32(1).I32(3).I32(0).I32(1).I32(3).I32(1)
                          .I32(259).I32(4).I16(0).I32(-1).I32(-1).I32(1000000)
                          .bytes();
  // The bytes end at the child count, so the children cannot be read; the error has to come out of
  // the tree through the transition's own Serialize.
  FsmTransition t;
  CArchive ar(bytes);
  EXPECT_THROW(t.Serialize(ar), CArchiveException);
}

}  // namespace
