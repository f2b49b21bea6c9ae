// Undo and redo of the edits made in a procedure network's view: a ring of
// the last 100 records, replayed through the view's own edit operations.
//
// One user action is one group of records (BeginGroup/EndGroup; a record
// made outside a group is a group of its own).  Undo replays the newest
// group backwards, newest record first; Redo replays the next undone group,
// oldest record first.  Records are made in the order the edits happen to the
// network, each with the indices valid at that moment; a station deletion is
// recorded as the deletions of its transitions followed by the deletion of
// the (then unconnected) station.  That way the inverse of every record
// finds the network exactly as the record left it.
//
// Records hold their view weakly, and the end of a view that has records
// empties every ring that holds them.
#pragma once

#include <any>
#include <cstdint>
#include <memory>
#include <vector>

// The edit operations a replay calls on a view.  None of them asks the user
// anything; each marks the procedure modified.  `state` is what the view
// handed to the record when the edit was made (see CUndoRing), returned
// untouched.
class CUndoTarget {
 public:
  CUndoTarget() = default;
  CUndoTarget(const CUndoTarget&) : CUndoTarget() {}
  CUndoTarget& operator=(const CUndoTarget&) { return *this; }
  virtual ~CUndoTarget();

  virtual void MoveNode(int32_t index, float x, float y, float z) = 0;
  // Appends a node.
  virtual void AddNode(float x, float y, float z) = 0;
  // Puts a deleted node back at `index`, renumbering the later nodes (and the
  // transitions' ends) back.
  virtual void InsertNode(int32_t index, float x, float y, float z, const std::any& state) = 0;
  // Deletes the node with the transitions still attached, renumbering.
  virtual void DeleteNode(int32_t index) = 0;
  // Appends a transition; its station's other probabilities are rescaled.
  virtual void AddTransition(int32_t from, int32_t to, int32_t label) = 0;
  // Puts a deleted transition back at `index` as `state` describes it (its
  // probability, instructions and its station's other probabilities).
  virtual void InsertTransition(int32_t index, int32_t from, int32_t to, int32_t label, const std::any& state) = 0;
  // Deletes the transition (from the nodes' lists as well).  With `restore`
  // (undoing an addition) the station's probabilities become what it holds,
  // else the other transitions are rescaled.
  virtual void DeleteTransition(int32_t index, const std::any* restore) = 0;
  virtual void RelabelTransition(int32_t index, int32_t label) = 0;
  // Instruction trees a repair removed, as `state` describes them: put back
  // (undo) or removed again (redo).
  virtual void RestoreInstructions(const std::any& /*state*/, bool /*putBack*/) {}
  // A grammar-wide change (its quick features with what followed from
  // them), as `state` describes it: taken back (undo) or made again (redo).
  virtual void RestoreGrammarChange(const std::any& /*state*/, bool /*takeBack*/) {}
  // Invalidates the view with erasing and repaints it.
  virtual void Refresh() {}

 private:
  friend class CUndoRing;
  // Records hold a weak reference to this token.
  std::shared_ptr<CUndoTarget*> m_pUndoToken = std::make_shared<CUndoTarget*>(this);
};

// A target that edits no network: its network operations do nothing (a
// target of other records, or a test's).
class CNoNetworkUndoTarget : public CUndoTarget {
 public:
  void MoveNode(int32_t, float, float, float) override {}
  void AddNode(float, float, float) override {}
  void InsertNode(int32_t, float, float, float, const std::any&) override {}
  void DeleteNode(int32_t) override {}
  void AddTransition(int32_t, int32_t, int32_t) override {}
  void InsertTransition(int32_t, int32_t, int32_t, int32_t, const std::any&) override {}
  void DeleteTransition(int32_t, const std::any*) override {}
  void RelabelTransition(int32_t, int32_t) override {}
};

struct CUndoPosition {
  float x = 0, y = 0, z = 0;
};

struct CUndoEntry {
  enum Kind : int32_t {
    empty = -1,
    nodeMoved = 0,
    nodeAdded = 1,
    nodeDeleted = 2,
    transitionAdded = 3,
    transitionDeleted = 4,
    labelChanged = 5,
    instructionsRemoved = 6,  // by a repair; the trees are in the state
    grammarChanged = 7,       // quick features changed; before and after in the state
  };

  int32_t m_nKind = empty;
  std::weak_ptr<CUndoTarget*> m_pView;
  CUndoPosition m_oldPos;  // moved: before; deleted: the node's position
  CUndoPosition m_newPos;  // moved: after; added: the node's position
  int32_t m_nIndex = -1;   // the node's or the transition's index
  int32_t m_nFrom = -1, m_nTo = -1, m_nLabel = 0;  // transitions added and deleted
  int32_t m_nOldLabel = 0, m_nNewLabel = 0;        // label changed
  std::any m_state;        // what the view needs back to undo exactly
  uint32_t m_nGroup = 0;   // the user action the record belongs to

  // The view, or null once it has ended.
  CUndoTarget* View() const;
  // Apply the inverse or the recorded edit to the view and refresh it;
  // false for an empty record or a view that has ended.
  bool Undo() const;
  bool Redo() const;
};

class CUndoRing {
 public:
  static constexpr int32_t kCapacity = 100;

  CUndoRing();
  ~CUndoRing();
  CUndoRing(const CUndoRing&) = delete;
  CUndoRing& operator=(const CUndoRing&) = delete;

  // Forgets every record.
  void Reset();

  // One user action: the records made until the matching EndGroup are
  // undone and redone together.  Groups may nest; the outermost counts.
  void BeginGroup();
  void EndGroup();

  // The record operations; false (nothing recorded) while a replay runs.
  // `state` is kept for the undo call of the record.
  bool RecordNodeMoved(CUndoTarget* view, int32_t index, CUndoPosition from, CUndoPosition to);
  bool RecordNodeAdded(CUndoTarget* view, int32_t index, CUndoPosition pos);
  bool RecordNodeDeleted(CUndoTarget* view, int32_t index, CUndoPosition pos, std::any state = {});
  bool RecordTransitionAdded(CUndoTarget* view, int32_t index, int32_t from, int32_t to, int32_t label,
                             std::any state = {});
  bool RecordTransitionDeleted(CUndoTarget* view, int32_t index, int32_t from, int32_t to, int32_t label,
                               std::any state = {});
  bool RecordLabelChange(CUndoTarget* view, int32_t index, int32_t oldLabel, int32_t newLabel);
  bool RecordInstructionsRemoved(CUndoTarget* view, std::any state);
  bool RecordGrammarChange(CUndoTarget* view, std::any state);

  // Replays the newest group backwards / the next undone group forwards;
  // true when something was replayed.
  bool Undo();
  bool Redo();
  bool CanUndo() const;
  bool CanRedo() const;
  // Forgets the undone records: an action taken back before it was
  // finished is not offered to Redo.
  void DropUndone();

  bool IsReplaying() const { return m_bReplaying; }
  int32_t StoredCount() const { return m_nStored; }
  int32_t UndoneCount() const { return m_nUndone; }

 private:
  CUndoEntry* Advance(CUndoTarget* view);
  bool RecordTransition(int kind, CUndoTarget* view, int32_t index, int32_t from, int32_t to, int32_t label,
                        std::any state);
  int32_t Step(int32_t slot, int32_t by) const { return (slot + by + kCapacity) % kCapacity; }
  bool GroupReplayable(int32_t slot, int32_t direction) const;
  bool Holds(const std::shared_ptr<CUndoTarget*>& token) const;
  friend class CUndoTarget;

  std::vector<CUndoEntry> m_entries;
  int32_t m_nCapacity = kCapacity;
  int32_t m_nNewest = -1;
  int32_t m_nCurrent = -1;  // the record the next Undo undoes
  int32_t m_nOldest = -1;
  // Records kept and how many of them are undone: with a full ring "nothing
  // undone" and "everything undone" share their indices.
  int32_t m_nStored = 0;
  int32_t m_nUndone = 0;
  bool m_bReplaying = false;
  bool m_bBusy = false;
  int m_nGroupDepth = 0;
  uint32_t m_nGroup = 0;          // the open group, or the last one
  uint32_t m_nBrokenGroup = 0;    // a group that lost its oldest records to the ring's size
};
