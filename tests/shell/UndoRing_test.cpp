/*
 * Runs CUndoRing against a small network of nodes and transitions whose edit methods change the
 * vectors and hand the ring a record of the change. Undo and Redo call these same methods back,
 * and while they do, the ring turns new records down. What a record cannot express by indexes and
 * positions travels as a std::any that the network fills on deletion and reads on insertion. Most
 * checks compare a network with a copy taken earlier, down to the exact probabilities. The ring is
 * declared before its networks in each test, because they keep a reference to it.
 */
#include "shell/app/UndoRing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

// A procedure network as the view edits it: every edit records itself in
// the ring (the ring refuses while it replays), as the procedure view does.
class FakeNetwork : public CUndoTarget {
 public:
  // The tag tells apart nodes at equal positions, so a deleted node that came back with only its
  // position would not compare equal.
  struct Node {
    CUndoPosition pos;
    int tag = 0;
    bool operator==(const Node& o) const { return pos.x == o.pos.x && pos.y == o.pos.y && pos.z == o.pos.z && tag == o.tag; }
  };
  // The ends are indexes into nodes, so inserting or deleting a node has to renumber them.
  struct Transition {
    int32_t from = -1, to = -1, label = 0;
    float probability = 1.0f;
    std::string instructions;
    bool operator==(const Transition&) const = default;
  };
  // What a deleted or added transition needs back: its own values and the
  // probabilities of its station's transitions (by index) before the edit.
  struct TransitionState {
    float probability = 1.0f;
    std::string instructions;
    // The indexes fit the list before the edit: for a deletion they still count the deleted
    // transition, for an addition they leave out the new one.
    std::vector<std::pair<int32_t, float>> station;
  };

  explicit FakeNetwork(CUndoRing& ring) : ring_(ring) {}

  std::vector<Node> nodes;
  std::vector<Transition> transitions;
  std::vector<bool> recorded;  // what each edit's record call returned
  std::function<void()> during;  // runs inside every edit

  // --- The user's actions ---
  void DeleteStation(int32_t k) {
    // The group makes the records of all these deletions one step for Undo and Redo.
    ring_.BeginGroup();
    std::vector<int32_t> attached;
    for (int32_t t = 0; t < static_cast<int32_t>(transitions.size()); ++t)
      if (transitions[static_cast<size_t>(t)].from == k || transitions[static_cast<size_t>(t)].to == k) attached.push_back(t);
    // From the back, since an erase shifts only the later indexes. For station 1 of MakeNetwork
    // the order is 2, 1, 0.
    for (auto it = attached.rbegin(); it != attached.rend(); ++it) DeleteTransition(*it, nullptr);
    DeleteNode(k);
    ring_.EndGroup();
  }

  // --- The view operations ---
  void MoveNode(int32_t index, float x, float y, float z) override {
    Edit();
    CUndoPosition& p = nodes[static_cast<size_t>(index)].pos;
    // Recorded before the assignment, while p still holds the old position.
    recorded.push_back(ring_.RecordNodeMoved(this, index, p, {x, y, z}));
    p = {x, y, z};
  }
  void AddNode(float x, float y, float z) override {
    Edit();
    nodes.push_back({{x, y, z}, nextTag_++});
    recorded.push_back(ring_.RecordNodeAdded(this, static_cast<int32_t>(nodes.size()) - 1, {x, y, z}));
  }
  // Takes back DeleteNode, with the tag as its state; it makes no record call. Ends at or above
  // the index move up: with a node put in at 1, the old node 1 becomes 2.
  void InsertNode(int32_t index, float x, float y, float z, const std::any& state) override {
    Edit();
    nodes.insert(nodes.begin() + index, Node{{x, y, z}, std::any_cast<int>(state)});
    for (Transition& t : transitions) {
      if (t.from >= index) ++t.from;
      if (t.to >= index) ++t.to;
    }
  }
  void DeleteNode(int32_t index) override {
    Edit();
    // Attached transitions go first, each with its own record, so that none is left naming an
    // erased node. After DeleteStation's own loop there are none left to find.
    for (int32_t t = static_cast<int32_t>(transitions.size()) - 1; t >= 0; --t) {
      const Transition& tr = transitions[static_cast<size_t>(t)];
      if (tr.from == index || tr.to == index) DeleteTransition(t, nullptr);
    }
    const Node gone = nodes[static_cast<size_t>(index)];
    nodes.erase(nodes.begin() + index);
    // No transition ends at the index itself any more, so only the higher ends move down.
    for (Transition& t : transitions) {
      if (t.from > index) --t.from;
      if (t.to > index) --t.to;
    }
    recorded.push_back(ring_.RecordNodeDeleted(this, index, gone.pos, gone.tag));
  }
  void AddTransition(int32_t from, int32_t to, int32_t label) override {
    Edit();
    // Taken before any change: the loop below scales the live transitions and leaves these old
    // values for the record.
    TransitionState before{0, "", StationOf(from)};
    // The new transition gets an equal share and the others shrink to make room. Two at 0.5 give a
    // share of 1/3, and each becomes 0.5 * 2/3 = 1/3, so the sum stays 1.
    const float share = 1.0f / static_cast<float>(before.station.size() + 1);
    for (auto& [t, p] : before.station) transitions[static_cast<size_t>(t)].probability = p * (1.0f - share);
    transitions.push_back({from, to, label, share, ""});
    recorded.push_back(
        ring_.RecordTransitionAdded(this, static_cast<int32_t>(transitions.size()) - 1, from, to, label, before));
  }
  void InsertTransition(int32_t index, int32_t from, int32_t to, int32_t label, const std::any& state) override {
    Edit();
    const auto& s = std::any_cast<const TransitionState&>(state);
    transitions.insert(transitions.begin() + index, {from, to, label, s.probability, s.instructions});
    // Only after the insert do the stored indexes fit the list again. They include the transition
    // just put back.
    for (auto& [t, p] : s.station) transitions[static_cast<size_t>(t)].probability = p;
  }
  // Without a restore state the remaining transitions of the station are scaled up to a sum of 1.
  // With one, an addition is being taken back and the stored probabilities return exactly, where a
  // division could leave rounding errors.
  void DeleteTransition(int32_t index, const std::any* restore) override {
    Edit();
    const Transition gone = transitions[static_cast<size_t>(index)];
    TransitionState state{gone.probability, gone.instructions, StationOf(gone.from)};
    transitions.erase(transitions.begin() + index);
    if (restore && restore->has_value()) {
      for (auto& [t, p] : std::any_cast<const TransitionState&>(*restore).station)
        transitions[static_cast<size_t>(t)].probability = p;
    } else {
      // With 0.5 deleted from 0.5 and 0.5, the sum is 0.5 and the other becomes 1. The test for
      // sum > 0 avoids dividing by zero when the rest all have probability 0.
      float sum = 0;
      for (const Transition& t : transitions)
        if (t.from == gone.from) sum += t.probability;
      for (Transition& t : transitions)
        if (t.from == gone.from && sum > 0) t.probability /= sum;
    }
    recorded.push_back(ring_.RecordTransitionDeleted(this, index, gone.from, gone.to, gone.label, state));
  }
  void RelabelTransition(int32_t index, int32_t label) override {
    Edit();
    Transition& t = transitions[static_cast<size_t>(index)];
    recorded.push_back(ring_.RecordLabelChange(this, index, t.label, label));
    t.label = label;
  }
  void Refresh() override { ++refreshes; }
  int refreshes = 0;

  // Floats are compared exactly. The tag counter, the refresh count and the record answers are
  // left out, as a replay may change them.
  bool SameAs(const FakeNetwork& o) const { return nodes == o.nodes && transitions == o.transitions; }

 private:
  void Edit() {
    if (during) during();
  }
  std::vector<std::pair<int32_t, float>> StationOf(int32_t from) const {
    std::vector<std::pair<int32_t, float>> out;
    for (int32_t t = 0; t < static_cast<int32_t>(transitions.size()); ++t)
      if (transitions[static_cast<size_t>(t)].from == from) out.emplace_back(t, transitions[static_cast<size_t>(t)].probability);
    return out;
  }
  CUndoRing& ring_;
  int nextTag_ = 100;
};

// Fills the vectors directly, so the ring holds no record of the network yet. The probabilities
// leaving stations 0, 1 and 2 each add up to 1.
FakeNetwork MakeNetwork(CUndoRing& ring) {
  FakeNetwork net(ring);
  net.nodes = {{{0, 0, 0}, 0}, {{1, 0, 0}, 1}, {{2, 0, 0}, 2}, {{3, 0, 0}, 3}};
  net.transitions = {{0, 1, 7, 0.5f, "a"}, {1, 2, 8, 0.4f, "b"}, {1, 3, 9, 0.6f, "c"},
                     {2, 3, 10, 1.0f, ""},  {0, 2, 11, 0.5f, "d"}};
  return net;
}

TEST(UndoRing, EmptyRingRefusesBothWays) {
  CUndoRing ring;
  FakeNetwork net = MakeNetwork(ring);
  const FakeNetwork before = net;
  EXPECT_FALSE(ring.CanUndo());
  EXPECT_FALSE(ring.Undo());
  EXPECT_FALSE(ring.Redo());
  net.MoveNode(0, 5, 5, 5);
  EXPECT_FALSE(ring.Redo());  // nothing undone
  EXPECT_TRUE(ring.Undo());
  EXPECT_TRUE(net.SameAs(before));
  EXPECT_FALSE(ring.Undo());
}

TEST(UndoRing, AFullRingUndoesAndRedoesAHundredRecords) {
  CUndoRing ring;
  FakeNetwork net = MakeNetwork(ring);
  // One move more than the ring holds: the record of the move from 0 to 1 is pushed out, so
  // undoing ends at 1 and not at 0.
  for (int i = 1; i <= 101; ++i) net.MoveNode(0, static_cast<float>(i), 0, 0);
  EXPECT_EQ(ring.StoredCount(), 100);
  int undone = 0;
  while (ring.Undo()) ++undone;
  EXPECT_EQ(undone, 100);
  EXPECT_EQ(net.nodes[0].pos.x, 1.0f);  // the first move is gone from the ring
  int redone = 0;
  while (ring.Redo()) ++redone;
  EXPECT_EQ(redone, 100);
  EXPECT_EQ(net.nodes[0].pos.x, 101.0f);
  EXPECT_TRUE(ring.Undo());
  EXPECT_EQ(net.nodes[0].pos.x, 100.0f);
}

TEST(UndoRing, ANewEditDropsTheUndoneOnes) {
  CUndoRing ring;
  FakeNetwork net = MakeNetwork(ring);
  for (int i = 1; i <= 5; ++i) net.MoveNode(0, static_cast<float>(i), 0, 0);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(ring.Undo());
  ASSERT_EQ(net.nodes[0].pos.x, 2.0f);
  // The ring now holds the moves to 1 and 2 and then this edit; the undone moves to 3, 4 and 5 are
  // gone.
  net.RelabelTransition(3, 42);
  EXPECT_FALSE(ring.CanRedo());
  EXPECT_TRUE(ring.Undo());  // the new edit first
  EXPECT_EQ(net.transitions[3].label, 10);
  EXPECT_EQ(net.nodes[0].pos.x, 2.0f);
  EXPECT_TRUE(ring.Undo());  // then the edit before the three undone ones
  EXPECT_EQ(net.nodes[0].pos.x, 1.0f);
  EXPECT_TRUE(ring.Redo());
  EXPECT_TRUE(ring.Redo());
  EXPECT_FALSE(ring.Redo());
  EXPECT_EQ(net.transitions[3].label, 42);
  EXPECT_EQ(net.nodes[0].pos.x, 2.0f);
}

// An action taken back before it was finished leaves nothing to redo;
// what was done before it stays undoable, and new records follow on.
TEST(UndoRing, DroppingTheUndoneKeepsTheRestUndoable) {
  // Undoing 2 leaves three records, undoing 5 leaves none, where only the move to 9 can be undone
  // afterwards.
  for (const int undone : {2, 5}) {
    CUndoRing ring;
    FakeNetwork net = MakeNetwork(ring);
    for (int i = 1; i <= 5; ++i) net.MoveNode(0, static_cast<float>(i), 0, 0);
    for (int i = 0; i < undone; ++i) ASSERT_TRUE(ring.Undo());
    ring.DropUndone();
    EXPECT_FALSE(ring.CanRedo()) << undone;
    EXPECT_EQ(ring.StoredCount(), 5 - undone);
    EXPECT_EQ(ring.CanUndo(), undone < 5);
    net.MoveNode(0, 9, 0, 0);
    ASSERT_TRUE(ring.Undo());
    EXPECT_EQ(net.nodes[0].pos.x, static_cast<float>(5 - undone));
    EXPECT_EQ(ring.Undo(), undone < 5) << undone;
  }
}

TEST(UndoRing, AddedNodesAndTransitionsComeAndGoExactly) {
  CUndoRing ring;
  FakeNetwork net = MakeNetwork(ring);
  const FakeNetwork before = net;
  net.AddNode(7, 8, 9);
  net.AddTransition(0, 4, 12);  // station 0 rescaled
  const FakeNetwork after = net;
  ASSERT_TRUE(ring.Undo());
  ASSERT_TRUE(ring.Undo());
  EXPECT_TRUE(net.SameAs(before));
  ASSERT_TRUE(ring.Redo());
  ASSERT_TRUE(ring.Redo());
  // An added node's record is given no tag and AddNode hands out a new one, so the positions are
  // compared here and not the whole nodes.
  EXPECT_EQ(net.nodes.back().pos.x, 7.0f);
  EXPECT_EQ(net.nodes.back().pos.z, 9.0f);
  EXPECT_EQ(net.transitions, after.transitions);
}

TEST(UndoRing, ADeletedStationWithItsTransitionsIsOneStep) {
  CUndoRing ring;
  FakeNetwork net = MakeNetwork(ring);
  const FakeNetwork before = net;
  net.DeleteStation(1);  // three transitions attached; station 0's other one rescaled
  ASSERT_EQ(net.nodes.size(), 3u);
  ASSERT_EQ(net.transitions.size(), 2u);
  // This was 0 -> 2 with 0.5; it now ends at node 1 and is the only one leaving station 0.
  EXPECT_EQ(net.transitions[1].probability, 1.0f);
  const FakeNetwork after = net;

  const int refreshes = net.refreshes;
  ASSERT_TRUE(ring.Undo());
  EXPECT_TRUE(net.SameAs(before));
  EXPECT_FALSE(ring.CanUndo());
  EXPECT_EQ(net.refreshes - refreshes, 4);  // once per record
  ASSERT_TRUE(ring.Redo());
  EXPECT_TRUE(net.SameAs(after));
  EXPECT_FALSE(ring.CanRedo());
  ASSERT_TRUE(ring.Undo());
  EXPECT_TRUE(net.SameAs(before));
}

TEST(UndoRing, AReplayRecordsNothingAndRefusesANestedUndo) {
  CUndoRing ring;
  FakeNetwork net = MakeNetwork(ring);
  net.MoveNode(1, 4, 4, 4);
  net.DeleteStation(2);
  const int stored = ring.StoredCount();
  // Drops the answers of the edits above, so that only those given during the replay are checked.
  net.recorded.clear();
  std::vector<bool> nested;
  net.during = [&] {
    nested.push_back(ring.Undo());
    nested.push_back(ring.Redo());
  };
  ASSERT_TRUE(ring.Undo());
  ASSERT_TRUE(ring.Redo());
  net.during = nullptr;
  EXPECT_EQ(ring.StoredCount(), stored);
  // none_of is true for an empty list, so this makes sure that the replay did try to record.
  EXPECT_FALSE(net.recorded.empty());
  EXPECT_TRUE(std::none_of(net.recorded.begin(), net.recorded.end(), [](bool b) { return b; }));
  EXPECT_FALSE(nested.empty());
  EXPECT_TRUE(std::none_of(nested.begin(), nested.end(), [](bool b) { return b; }));
}

TEST(UndoRing, TheEndOfAViewWithRecordsEmptiesTheRing) {
  CUndoRing ring;
  FakeNetwork kept = MakeNetwork(ring);
  kept.MoveNode(0, 1, 1, 1);
  {
    // It records nothing, so its end leaves the record of the other network alone.
    FakeNetwork unrecorded = MakeNetwork(ring);
  }
  EXPECT_EQ(ring.StoredCount(), 1);
  {
    FakeNetwork gone = MakeNetwork(ring);
    // With this record in the ring, the end of the network empties it completely, and the move of
    // the other network can no longer be undone either.
    gone.MoveNode(0, 2, 2, 2);
  }
  EXPECT_EQ(ring.StoredCount(), 0);
  EXPECT_FALSE(ring.CanUndo());
  EXPECT_FALSE(ring.Undo());
  EXPECT_EQ(ring.StoredCount(), 0);
  EXPECT_EQ(kept.nodes[0].pos.x, 1.0f);
}

TEST(UndoRing, AnActionLongerThanTheRingIsNotUndoneHalfway) {
  CUndoRing ring;
  FakeNetwork net = MakeNetwork(ring);
  ring.BeginGroup();
  // At most the last 100 of the 120 moves can be held. Undoing just those would stop at 19, a
  // state inside the action, so Undo refuses and the node stays at 119.
  for (int i = 0; i < 120; ++i) net.MoveNode(0, static_cast<float>(i), 0, 0);
  ring.EndGroup();
  EXPECT_FALSE(ring.Undo());
  EXPECT_EQ(net.nodes[0].pos.x, 119.0f);
  net.MoveNode(0, 500, 0, 0);  // later actions push the broken one out
  EXPECT_TRUE(ring.Undo());
  EXPECT_EQ(net.nodes[0].pos.x, 119.0f);
}

}  // namespace
