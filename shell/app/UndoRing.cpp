/*
 * Keeps a bounded history of edits and replays it backwards or forwards, a whole user action at a
 * time. Each Record method claims a slot through Advance and stores what both directions need;
 * Undo and Redo then walk the slots sharing a group number and let each entry call its view. The
 * stored records run from m_nOldest, with m_nCurrent at the last one still applied and m_nUndone
 * counting those after it. Entries hold views only weakly, and a list of live rings lets a dying
 * view empty the rings that refer to it. Recording and grouping are ignored during replay, so
 * replayed edits don't become new history.
 */
#include "shell/app/UndoRing.h"

#include <algorithm>

namespace {
// The rings that exist, so that a view's end can empty those holding it.
std::vector<CUndoRing*>& LiveRings() {
  // Built on first use, so a ring constructed during static initialisation still finds the list
  // ready.
  static std::vector<CUndoRing*> rings;
  return rings;
}
}  // namespace

// The token is a member and still exists while this body runs, so Holds can match it against the
// entries. Reset leaves the list of rings unchanged, which the loop relies on.
CUndoTarget::~CUndoTarget() {
  for (CUndoRing* ring : LiveRings())
    if (ring->Holds(m_pUndoToken)) ring->Reset();
}

// --- CUndoEntry ---

CUndoTarget* CUndoEntry::View() const {
  // The lock fails once the view's token is gone, and the null result makes Undo and Redo return
  // false.
  const auto token = m_pView.lock();
  return token ? *token : nullptr;
}

bool CUndoEntry::Undo() const {
  CUndoTarget* view = View();
  if (!view) return false;
  switch (m_nKind) {
    case nodeMoved:
      view->MoveNode(m_nIndex, m_oldPos.x, m_oldPos.y, m_oldPos.z);
      break;
    case nodeAdded:
      view->DeleteNode(m_nIndex);
      break;
    case nodeDeleted:
      view->InsertNode(m_nIndex, m_oldPos.x, m_oldPos.y, m_oldPos.z, m_state);
      break;
    case transitionAdded:
      view->DeleteTransition(m_nIndex, &m_state);
      break;
    case transitionDeleted:
      view->InsertTransition(m_nIndex, m_nFrom, m_nTo, m_nLabel, m_state);
      break;
    case labelChanged:
      view->RelabelTransition(m_nIndex, m_nOldLabel);
      break;
    // One saved state serves both directions of this kind and the next: the flag is true for undo
    // and false for redo.
    case instructionsRemoved:
      view->RestoreInstructions(m_state, true);
      break;
    case grammarChanged:
      view->RestoreGrammarChange(m_state, true);
      break;
    default:
      return false;
  }
  view->Refresh();
  return true;
}

bool CUndoEntry::Redo() const {
  CUndoTarget* view = View();
  if (!view) return false;
  switch (m_nKind) {
    case nodeMoved:
      view->MoveNode(m_nIndex, m_newPos.x, m_newPos.y, m_newPos.z);
      break;
    case nodeAdded:
      view->AddNode(m_newPos.x, m_newPos.y, m_newPos.z);
      break;
    case nodeDeleted:
      view->DeleteNode(m_nIndex);
      break;
    case transitionAdded:
      view->AddTransition(m_nFrom, m_nTo, m_nLabel);
      break;
    case transitionDeleted:
      view->DeleteTransition(m_nIndex, nullptr);
      break;
    case labelChanged:
      view->RelabelTransition(m_nIndex, m_nNewLabel);
      break;
    case instructionsRemoved:
      view->RestoreInstructions(m_state, false);
      break;
    case grammarChanged:
      view->RestoreGrammarChange(m_state, false);
      break;
    default:
      return false;
  }
  view->Refresh();
  return true;
}

// --- CUndoRing ---

CUndoRing::CUndoRing() : m_entries(static_cast<size_t>(kCapacity)) {
  Reset();
  LiveRings().push_back(this);
}

CUndoRing::~CUndoRing() {
  auto& rings = LiveRings();
  rings.erase(std::remove(rings.begin(), rings.end(), this), rings.end());
}

// Looks at undone records too, since m_nStored includes them.
bool CUndoRing::Holds(const std::shared_ptr<CUndoTarget*>& token) const {
  for (int32_t i = 0, slot = m_nOldest; i < m_nStored; ++i, slot = Step(slot, 1)) {
    const std::weak_ptr<CUndoTarget*>& view = m_entries[static_cast<size_t>(slot)].m_pView;
    // Two pointers share an owner when neither orders before the other. This comparison works
    // without locking, even on an expired entry.
    if (!view.owner_before(token) && !token.owner_before(view)) return true;
  }
  return false;
}

// Leaves m_nGroup and m_nGroupDepth alone: numbers keep rising across a reset, and a group that
// was open stays open.
void CUndoRing::Reset() {
  m_nNewest = m_nCurrent = m_nOldest = -1;
  m_nStored = m_nUndone = 0;
  m_nBrokenGroup = 0;
  // Views are not kept alive past a reset.
  for (CUndoEntry& e : m_entries) {
    e.m_pView.reset();
    e.m_state.reset();
  }
}

// Only the outermost call takes a new number, so nested groups merge into one action.
void CUndoRing::BeginGroup() {
  if (m_bReplaying) return;
  if (m_nGroupDepth++ == 0) ++m_nGroup;
}

void CUndoRing::EndGroup() {
  if (m_bReplaying || m_nGroupDepth == 0) return;
  --m_nGroupDepth;
}

// Claims the slot for a new record, or returns null during replay or without a view; the Record
// methods then return false and store nothing.
CUndoEntry* CUndoRing::Advance(CUndoTarget* view) {
  if (m_bReplaying || view == nullptr) return nullptr;
  if (m_nGroupDepth == 0) ++m_nGroup;  // a group of its own

  // The undone records can no longer be redone.
  m_nStored -= m_nUndone;
  m_nUndone = 0;
  // With 5 stored and 2 undone, 3 remain and the new record follows m_nCurrent, overwriting the
  // first undone slot.
  m_nNewest = m_nCurrent;
  if (m_nStored == 0) m_nNewest = m_nCurrent = m_nOldest = -1;

  if (m_nStored == m_nCapacity) {
    // Full: the oldest action goes, all of it.  An action longer than the
    // ring loses its start and can no longer be undone.
    const uint32_t dropped = m_entries[static_cast<size_t>(m_nOldest)].m_nGroup;
    if (dropped == m_nGroup) m_nBrokenGroup = dropped;
    // If a full ring of 4 starts with two records of an older group, both go, and the count falls
    // to 2 before the new record makes it 3.
    while (m_nStored > 0 && m_entries[static_cast<size_t>(m_nOldest)].m_nGroup == dropped) {
      m_entries[static_cast<size_t>(m_nOldest)] = CUndoEntry();
      m_nOldest = Step(m_nOldest, 1);
      --m_nStored;
      // When the action being recorded fills the ring by itself, one freed slot is enough; the
      // rest of its records stay, marked as broken.
      if (dropped == m_nGroup) break;
    }
  }

  const int32_t slot = m_nCurrent < 0 ? 0 : Step(m_nCurrent, 1);
  if (m_nStored == 0) m_nOldest = slot;
  m_nNewest = m_nCurrent = slot;
  ++m_nStored;

  CUndoEntry& e = m_entries[static_cast<size_t>(slot)];
  // The slot may still hold an undone record, whose state must not leak into the new one.
  e = CUndoEntry();
  e.m_pView = view->m_pUndoToken;
  e.m_nGroup = m_nGroup;
  return &e;
}

bool CUndoRing::RecordNodeMoved(CUndoTarget* view, int32_t index, CUndoPosition from, CUndoPosition to) {
  CUndoEntry* e = Advance(view);
  if (!e) return false;
  e->m_oldPos = from;
  e->m_newPos = to;
  e->m_nIndex = index;
  e->m_nKind = CUndoEntry::nodeMoved;
  return true;
}

bool CUndoRing::RecordNodeAdded(CUndoTarget* view, int32_t index, CUndoPosition pos) {
  CUndoEntry* e = Advance(view);
  if (!e) return false;
  e->m_newPos = pos;
  e->m_nIndex = index;
  e->m_nKind = CUndoEntry::nodeAdded;
  return true;
}

// The state goes back to InsertNode on undo; redo needs only the index.
bool CUndoRing::RecordNodeDeleted(CUndoTarget* view, int32_t index, CUndoPosition pos, std::any state) {
  CUndoEntry* e = Advance(view);
  if (!e) return false;
  e->m_oldPos = pos;
  e->m_nIndex = index;
  e->m_state = std::move(state);
  e->m_nKind = CUndoEntry::nodeDeleted;
  return true;
}

bool CUndoRing::RecordTransition(int kind, CUndoTarget* view, int32_t index, int32_t from, int32_t to,
                                 int32_t label, std::any state) {
  CUndoEntry* e = Advance(view);
  if (!e) return false;
  e->m_nIndex = index;
  e->m_nFrom = from;
  e->m_nTo = to;
  e->m_nLabel = label;
  e->m_state = std::move(state);
  e->m_nKind = kind;
  return true;
}

bool CUndoRing::RecordTransitionAdded(CUndoTarget* view, int32_t index, int32_t from, int32_t to, int32_t label,
                                      std::any state) {
  return RecordTransition(CUndoEntry::transitionAdded, view, index, from, to, label, std::move(state));
}

bool CUndoRing::RecordTransitionDeleted(CUndoTarget* view, int32_t index, int32_t from, int32_t to, int32_t label,
                                        std::any state) {
  return RecordTransition(CUndoEntry::transitionDeleted, view, index, from, to, label, std::move(state));
}

bool CUndoRing::RecordLabelChange(CUndoTarget* view, int32_t index, int32_t oldLabel, int32_t newLabel) {
  CUndoEntry* e = Advance(view);
  if (!e) return false;
  e->m_nIndex = index;
  e->m_nOldLabel = oldLabel;
  e->m_nNewLabel = newLabel;
  e->m_nKind = CUndoEntry::labelChanged;
  return true;
}

bool CUndoRing::RecordInstructionsRemoved(CUndoTarget* view, std::any state) {
  CUndoEntry* e = Advance(view);
  if (!e) return false;
  e->m_state = std::move(state);
  e->m_nKind = CUndoEntry::instructionsRemoved;
  return true;
}

bool CUndoRing::RecordGrammarChange(CUndoTarget* view, std::any state) {
  CUndoEntry* e = Advance(view);
  if (!e) return false;
  e->m_state = std::move(state);
  e->m_nKind = CUndoEntry::grammarChanged;
  return true;
}

// Clearing the slots also releases their saved states. When everything was undone, the indices
// return to -1, as in an empty ring.
void CUndoRing::DropUndone() {
  if (m_bBusy || m_nUndone == 0) return;
  for (int32_t i = 0, slot = Step(m_nCurrent, 1); i < m_nUndone; ++i, slot = Step(slot, 1))
    m_entries[static_cast<size_t>(slot)] = CUndoEntry();
  m_nStored -= m_nUndone;
  m_nUndone = 0;
  if (m_nStored == 0) {
    m_nNewest = m_nCurrent = m_nOldest = -1;
  } else {
    m_nNewest = m_nCurrent;
  }
}

// Whether every record of the group at `slot` (walking by `direction`
// through the undoable or the undone records) still has its view.
bool CUndoRing::GroupReplayable(int32_t slot, int32_t direction) const {
  const uint32_t group = m_entries[static_cast<size_t>(slot)].m_nGroup;
  if (group == m_nBrokenGroup) return false;
  // Stops the walk at the end of the undoable or undone records. The slot is read before this
  // count, so callers first check that there is at least one.
  const int32_t available = direction < 0 ? m_nStored - m_nUndone : m_nUndone;
  for (int32_t i = 0; i < available; ++i, slot = Step(slot, direction)) {
    const CUndoEntry& e = m_entries[static_cast<size_t>(slot)];
    if (e.m_nGroup != group) break;
    if (!e.View()) return false;
  }
  return true;
}

bool CUndoRing::CanUndo() const {
  return !m_bBusy && m_nStored - m_nUndone > 0 && GroupReplayable(m_nCurrent, -1);
}

bool CUndoRing::CanRedo() const { return !m_bBusy && m_nUndone > 0 && GroupReplayable(Step(m_nCurrent, 1), 1); }

bool CUndoRing::Undo() {
  if (m_bBusy || m_nStored - m_nUndone <= 0) return false;
  // The whole group is checked before its first record is replayed, so an action with a missing
  // view isn't left half undone.
  if (!GroupReplayable(m_nCurrent, -1)) {
    // A view of the group has ended (or the group lost its start).
    if (m_entries[static_cast<size_t>(m_nCurrent)].m_nGroup != m_nBrokenGroup) Reset();
    return false;
  }
  // Set before the first entry runs: a Record call made by the view during replay would otherwise
  // reach Advance and discard the undone records.
  m_bBusy = m_bReplaying = true;
  const uint32_t group = m_entries[static_cast<size_t>(m_nCurrent)].m_nGroup;
  // Newest first: with a group in slots 4 and 5, slot 5 is undone, then 4, leaving m_nCurrent at 3
  // and two more records undone.
  while (m_nStored - m_nUndone > 0 && m_entries[static_cast<size_t>(m_nCurrent)].m_nGroup == group) {
    m_entries[static_cast<size_t>(m_nCurrent)].Undo();
    m_nCurrent = Step(m_nCurrent, -1);
    ++m_nUndone;
  }
  m_bBusy = m_bReplaying = false;
  return true;
}

bool CUndoRing::Redo() {
  if (m_bBusy || m_nUndone <= 0) return false;
  if (!GroupReplayable(Step(m_nCurrent, 1), 1)) {
    Reset();
    return false;
  }
  m_bBusy = m_bReplaying = true;
  const uint32_t group = m_entries[static_cast<size_t>(Step(m_nCurrent, 1))].m_nGroup;
  while (m_nUndone > 0 && m_entries[static_cast<size_t>(Step(m_nCurrent, 1))].m_nGroup == group) {
    // Steps before replaying, the reverse of Undo, so the group in slots 4 and 5 is redone in its
    // recorded order and m_nCurrent ends at 5.
    m_nCurrent = Step(m_nCurrent, 1);
    m_entries[static_cast<size_t>(m_nCurrent)].Redo();
    --m_nUndone;
  }
  m_bBusy = m_bReplaying = false;
  return true;
}
