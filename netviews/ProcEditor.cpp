/*
 * Carries out edits of a phrase network on the view's scene and brings the grammar's station
 * tables along. Edits that alter the network end in Changed, which syncs the tables, drops the
 * compilation, marks the document and only then notifies the listener; Move takes a shorter way.
 * The plain edits keep no undo record, the recorded commands wrap them or the scene calls with
 * one, and the CUndoTarget overrides at the end replay those records. Saved probabilities are tied
 * to transition indices, so they must be taken and put back while the numbering is the same.
 */
#include "netviews/ProcEditor.h"

#include <algorithm>

#include "grammar/AtnDoc.h"
#include "grammar/ProcDoc.h"
#include "netviews/FsmSceneView.h"
#include "netviews/ProcEditRules.h"
#include "render3d/D3DAppContext.h"
#include "render3d/D3DFsm.h"
#include "shell/app/WorkbenchApp.h"
#include "util/Messages.h"

CProcEditor::CProcEditor(CFsmSceneView& view) : m_view(view) {}

// Null when the view has no document or one of another type; Grammar and Phrase pass that on as
// null and -1.
CProcDoc* CProcEditor::Doc() const { return dynamic_cast<CProcDoc*>(m_view.GetFsmDoc()); }

CAtnDoc* CProcEditor::Grammar() const {
  CProcDoc* doc = Doc();
  return doc ? doc->GetGrammarDoc() : nullptr;
}

CD3DFsm* CProcEditor::Scene() const { return m_view.GetScene(); }

int32_t CProcEditor::Phrase() const {
  CAtnDoc* grammar = Grammar();
  return grammar ? Doc()->GetPhraseIndex(*grammar) : -1;
}

// Does nothing without a grammar or phrase. Past that check Doc() cannot be null, since the
// grammar was reached through it.
void CProcEditor::SyncTables() {
  CAtnDoc* grammar = Grammar();
  const int32_t phrase = Phrase();
  if (!grammar || phrase < 0) return;
  grammar->SyncPhraseWithNetwork(phrase);
  // Trees and probabilities too, which the structural comparison ignores.
  Doc()->m_bNetworkChanged = 1;
  grammar->CopyNetworkValues(phrase);
}

void CProcEditor::Commit() {
  CProcDoc* doc = Doc();
  if (!doc) return;
  SyncTables();
  if (CAtnDoc* grammar = Grammar()) {
    // The compilation predates the tables just synced, so it is released and both flags are
    // cleared with it.
    grammar->FreeCompilation();
    grammar->ResetLinkBase();
    grammar->m_bCompiled = 0;
    grammar->m_bLinkBase = 0;
  }
  doc->SetModifiedFlag(true);
}

// The listener comes last because it reads the tables that Commit has just synced.
void CProcEditor::Changed() {
  Commit();
  if (m_onChanged) m_onChanged();
}

int32_t CProcEditor::AddStation(float x, float y, float z) {
  const int32_t index = m_view.AddSceneNode(x, y, z);
  if (index >= 0) Changed();
  return index;
}

// Values are saved raw, unset ones below 0 included, and the indices hold only until a transition
// is inserted or removed.
std::vector<std::pair<int32_t, float>> CProcEditor::StationProbabilities(int32_t from) const {
  std::vector<std::pair<int32_t, float>> saved;
  const CD3DFsm* scene = Scene();
  if (!scene) return saved;
  for (int32_t t = 0; t < scene->GetTransitionCount(); ++t)
    if (scene->m_ppTransitions[static_cast<size_t>(t)]->m_nFrom == from)
      saved.emplace_back(t, scene->m_ppTransitions[static_cast<size_t>(t)]->m_fProbability);
  return saved;
}

// Entries whose transition is no longer there are skipped.
void CProcEditor::RestoreProbabilities(const std::vector<std::pair<int32_t, float>>& saved) {
  CD3DFsm* scene = Scene();
  for (const auto& [t, p] : saved)
    if (CD3DTransition* tr = scene ? scene->GetTransition(t) : nullptr) tr->m_fProbability = p;
}

// Needs a scene, which both callers have checked. A station with no arrows left is simply passed
// over.
void CProcEditor::RescaleStation(int32_t from) {
  CD3DFsm* scene = Scene();
  std::vector<CD3DTransition*> arrows;
  for (auto& t : scene->m_ppTransitions)
    if (t->m_nFrom == from) arrows.push_back(t.get());
  std::vector<float> p;
  for (CD3DTransition* t : arrows) p.push_back(t->m_fProbability);
  ProcRescaleAfterDelete(p);
  for (size_t i = 0; i < arrows.size(); ++i) arrows[i]->m_fProbability = p[i];
}

int32_t CProcEditor::AddArrow(int32_t from, int32_t to, int32_t label) {
  CD3DFsm* scene = Scene();
  if (!scene) return -1;
  const ProcLabelTexts texts = ProcLabelTextsOf(Grammar(), label);
  // Collected before the new arrow exists, so that it is not halved with them. The pointers
  // survive the list growing because the list holds its transitions through smart pointers.
  std::vector<CD3DTransition*> others;
  for (auto& t : scene->m_ppTransitions)
    if (t->m_nFrom == from) others.push_back(t.get());
  const int32_t index = m_view.AddSceneTransition(from, to, texts.m_strLabel, texts.m_strFullLabel, label);
  // A refusal leaves here before any probability is written, so the other arrows keep their
  // values.
  if (index < 0) return -1;
  std::vector<float> p;
  for (CD3DTransition* t : others) p.push_back(t->m_fProbability);
  const float share = ProcAddTransitionShares(p);
  for (size_t i = 0; i < others.size(); ++i) others[i]->m_fProbability = p[i];
  scene->GetTransition(index)->m_fProbability = share;
  Changed();
  return index;
}

bool CProcEditor::Relabel(int32_t transition, int32_t label) {
  CAtnDoc* grammar = Grammar();
  const int32_t phrase = Phrase();
  const ProcLabelTexts texts = ProcLabelTextsOf(grammar, label);
  int32_t station = -1, entry = -1;
  // A failed look-up writes nothing: the sync below rebuilds the tables.
  if (grammar && phrase >= 0 && grammar->FindTransitionOfArrow(phrase, transition, station, entry))
    grammar->GetProc(phrase).GetStation(station).GetTransition(entry).m_nLabel = label;
  const bool ok = m_view.RelabelSceneTransition(texts.m_strLabel, texts.m_strFullLabel, transition, label);
  // Runs even if the scene refused the label, so that the table entry written above is compared
  // with the scene again.
  Changed();
  return ok;
}

// Skips Commit, as a new position alters no connection or label: the station tables and the
// compilation stay as they are.
bool CProcEditor::Move(int32_t station, float x, float y, float z) {
  const bool ok = m_view.MoveNode(station, x, y, z);
  if (ok) {
    if (CProcDoc* doc = Doc()) doc->SetModifiedFlag(true);
    if (m_onChanged) m_onChanged();
  }
  return ok;
}

int32_t CProcEditor::AddStationRecorded(float x, float y, float z) {
  const int32_t index = AddStation(x, y, z);
  // Recorded afterwards because the index is known only once the scene has taken the station.
  if (index >= 0) theApp.m_undo.RecordNodeAdded(this, index, {x, y, z});
  return index;
}

int32_t CProcEditor::AddArrowRecorded(int32_t from, int32_t to, int32_t label) {
  ArrowState before;
  // Must come before AddArrow, which halves these values and replaces unset ones; dividing back
  // could not recover them.
  before.m_station = StationProbabilities(from);
  const int32_t index = AddArrow(from, to, label);
  if (index >= 0) theApp.m_undo.RecordTransitionAdded(this, index, from, to, label, before);
  return index;
}

bool CProcEditor::RelabelRecorded(int32_t transition, int32_t label) {
  CD3DFsm* scene = Scene();
  const CD3DTransition* t = scene ? scene->GetTransition(transition) : nullptr;
  if (!t) return false;
  // Recorded first, while the transition still holds its old label.
  theApp.m_undo.RecordLabelChange(this, transition, t->m_nLabel, label);
  return Relabel(transition, label);
}

bool CProcEditor::MoveRecorded(int32_t station, float x, float y, float z) {
  CD3DFsm* scene = Scene();
  const CD3DNode* n = scene ? scene->GetNode(station) : nullptr;
  if (!n) return false;
  // Copied out before Move overwrites the node's coordinates.
  const CUndoPosition from{n->m_afShape[0], n->m_afShape[1], n->m_afShape[2]};
  if (!Move(station, x, y, z)) return false;
  theApp.m_undo.RecordNodeMoved(this, station, from, {x, y, z});
  return true;
}

// Call it while the transition is still in the scene: the saved station values then include its
// own. Sharing the tree pointer keeps the tree alive after the transition is gone.
void CProcEditor::RecordArrowDeleted(int32_t index, const CD3DTransition& transition) {
  ArrowState state;
  state.m_fProbability = transition.m_fProbability;
  state.m_pTree = transition.m_pTree;
  state.m_nTransId = transition.m_nTransId;
  state.m_station = StationProbabilities(transition.m_nFrom);
  theApp.m_undo.RecordTransitionDeleted(this, index, transition.m_nFrom, transition.m_nTo, transition.m_nLabel, state);
}

void CProcEditor::RecordStationDeleted(int32_t index, float x, float y, float z) {
  theApp.m_undo.RecordNodeDeleted(this, index, {x, y, z});
}

bool CProcEditor::DeleteStation(int32_t station) {
  CD3DFsm* scene = Scene();
  const CD3DNode* node = scene ? scene->GetNode(station) : nullptr;
  if (!node) return false;
  const std::string refusal = ProcStationDeleteRefusal(*scene, station);
  if (!refusal.empty()) {
    FlashMessage(1500, "%s", refusal.c_str());
    return false;
  }
  // Copied now because the node is gone by the end of the deletion, along with anything the
  // pointer refers to.
  const float x = node->m_afShape[0], y = node->m_afShape[1], z = node->m_afShape[2];
  std::vector<int32_t> touched;
  theApp.m_undo.BeginGroup();
  {
    CD3DEditLock lock(scene->m_pContext);
    // Going backwards, a deletion shifts only indices already visited. Each record holds the index
    // at the moment of its deletion, so undoing in reverse order finds the numbering it needs.
    for (int32_t t = scene->GetTransitionCount(); t-- > 0;) {
      const CD3DTransition& tr = *scene->m_ppTransitions[static_cast<size_t>(t)];
      if (tr.m_nFrom != station && tr.m_nTo != station) continue;
      // Only stations with an arrow into the deleted one lose a share; its own outgoing arrows and
      // loops need no rescaling.
      if (tr.m_nFrom != station) touched.push_back(tr.m_nFrom);
      RecordArrowDeleted(t, tr);
      m_view.DeleteTransition(t, true, true, false);
    }
    // Recorded after its arrows, so undoing in reverse order brings the station back before the
    // arrows that need it.
    RecordStationDeleted(station, x, y, z);
    m_view.DeleteNode(station, true, true);
    // The stations that lost an arrow keep probabilities summing to 1.
    std::sort(touched.begin(), touched.end());
    // A station with several arrows into the deleted one was noted once for each; it is rescaled
    // once.
    touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
    // Stations above the deleted one have moved down by one: after deleting station 4, station 6
    // is found at 5 and station 2 stays. Rescaling waits until the loop is over, since doing it in
    // between would put altered probabilities into later records.
    for (int32_t from : touched) RescaleStation(from > station ? from - 1 : from);
    scene->LayoutTransitions(scene->GetTransitionCount(), -1);
  }
  theApp.m_undo.EndGroup();
  Changed();
  return true;
}

bool CProcEditor::DeleteArrow(int32_t transition) {
  CD3DFsm* scene = Scene();
  const CD3DTransition* t = scene ? scene->GetTransition(transition) : nullptr;
  if (!t) return false;
  const std::string refusal = ProcTransitionDeleteRefusal(*scene, transition);
  if (!refusal.empty()) {
    FlashMessage(2500, "%s", refusal.c_str());
    return false;
  }
  RecordArrowDeleted(transition, *t);
  // Passing no saved state makes it rescale the rest: from 0.5, 0.3 and 0.2, deleting the first
  // leaves 0.6 and 0.4.
  DeleteTransition(transition, nullptr);
  return true;
}

// --- replay ---

void CProcEditor::MoveNode(int32_t index, float x, float y, float z) { Move(index, x, y, z); }

void CProcEditor::AddNode(float x, float y, float z) { AddStation(x, y, z); }

void CProcEditor::InsertNode(int32_t index, float x, float y, float z, const std::any&) {
  CD3DFsm* scene = Scene();
  // An index equal to the count is accepted and appends the station.
  if (!scene || index < 0 || index > scene->GetNodeCount()) return;
  CD3DEditLock lock(scene->m_pContext);
  // Makes room in the numbering: with index 3, an arrow end at 3 becomes 4 and one at 2 stays.
  // Without this, arrows would point at the wrong stations after the insertion.
  for (auto& t : scene->m_ppTransitions) {
    if (t->m_nFrom >= index) ++t->m_nFrom;
    if (t->m_nTo >= index) ++t->m_nTo;
  }
  scene->InsertNode(x, y, z, LABEL_NODE, "", index);
  if (CProcDoc* doc = Doc()) doc->LabelPseudoPhraseEntries();
  Changed();
}

// Replay takes no refusal check and calls no record function here, unlike DeleteStation. Arrows
// still attached go first, last to first.
void CProcEditor::DeleteNode(int32_t index) {
  CD3DFsm* scene = Scene();
  if (!scene || !scene->GetNode(index)) return;
  {
    CD3DEditLock lock(scene->m_pContext);
    for (int32_t t = scene->GetTransitionCount(); t-- > 0;) {
      const CD3DTransition& tr = *scene->m_ppTransitions[static_cast<size_t>(t)];
      if (tr.m_nFrom == index || tr.m_nTo == index) m_view.DeleteTransition(t, true, true, false);
    }
    m_view.DeleteNode(index, true, true);
    scene->LayoutTransitions(scene->GetTransitionCount(), -1);
  }
  Changed();
}

void CProcEditor::AddTransition(int32_t from, int32_t to, int32_t label) { AddArrow(from, to, label); }

void CProcEditor::InsertTransition(int32_t index, int32_t from, int32_t to, int32_t label, const std::any& state) {
  CD3DFsm* scene = Scene();
  if (!scene || index < 0 || index > scene->GetTransitionCount()) return;
  const ProcLabelTexts texts = ProcLabelTextsOf(Grammar(), label);
  const int32_t n = m_view.AddSceneTransition(from, to, texts.m_strLabel, texts.m_strFullLabel, label);
  if (n < 0) return;
  {
    CD3DEditLock lock(scene->m_pContext);
    // Move the appended transition to its old place.
    auto& list = scene->m_ppTransitions;
    // Relies on the new transition being the last: with index 1 and n 3, {a, b, c, X} becomes {a,
    // X, b, c}.
    std::rotate(list.begin() + index, list.begin() + n, list.begin() + n + 1);
    for (auto& node : scene->m_ppNodes) {
      // Follows the rotation in the nodes' own index lists: 3 becomes 1, 1 becomes 2, 2 becomes 3
      // and 0 stays. The test for n must come first, or the moved entry would be counted up
      // instead.
      for (int32_t& e : node->m_transitions) e = e == n ? index : e >= index ? e + 1 : e;
      // The moved index is now smaller than its neighbours, so the list is put back in ascending
      // order.
      std::sort(node->m_transitions.begin(), node->m_transitions.end());
    }
    CD3DTransition& t = *list[static_cast<size_t>(index)];
    // The pointer form of any_cast gives null for an empty or foreign state; the transition then
    // keeps the values it was created with.
    if (const auto* s = std::any_cast<ArrowState>(&state)) {
      t.m_fProbability = s->m_fProbability;
      t.m_pTree = s->m_pTree;
      t.m_nTransId = s->m_nTransId;
      // Only after the rotation do the saved indices fit the list again.
      RestoreProbabilities(s->m_station);
    }
    for (auto& tr : list) tr->m_nGroupSize = -1;
    scene->LayoutTransitions(scene->GetTransitionCount(), -1);
  }
  Changed();
}

void CProcEditor::DeleteTransition(int32_t index, const std::any* restore) {
  CD3DFsm* scene = Scene();
  const CD3DTransition* t = scene ? scene->GetTransition(index) : nullptr;
  if (!t) return;
  // Copied because the transition does not outlive the deletion below.
  const int32_t from = t->m_nFrom, to = t->m_nTo;
  {
    CD3DEditLock lock(scene->m_pContext);
    m_view.DeleteTransition(index, true, true, true);
    for (int32_t i = 0; i < scene->GetTransitionCount(); ++i) {
      const CD3DTransition& o = *scene->m_ppTransitions[static_cast<size_t>(i)];
      // Arrows between the same two stations, in either direction, are rebuilt now that one of
      // them is gone.
      if ((o.m_nFrom == from && o.m_nTo == to) || (o.m_nFrom == to && o.m_nTo == from)) m_view.RebuildSceneTransition(i);
    }
    scene->LayoutTransitions(scene->GetTransitionCount(), -1);
    // A saved state brings back the exact earlier probabilities; with none, or one of another
    // type, the station is rescaled to sum 1.
    const auto* s = restore ? std::any_cast<ArrowState>(restore) : nullptr;
    if (s)
      RestoreProbabilities(s->m_station);
    else
      RescaleStation(from);
  }
  Changed();
}

void CProcEditor::RelabelTransition(int32_t index, int32_t label) { Relabel(index, label); }

void CProcEditor::Refresh() {
  if (m_onChanged) m_onChanged();
  m_view.Redraw();
}
