// Keeping the grammar's station tables in step with the phrase networks
// the user edits, the instruction check of every phrase and the TransId
// numbering.
#include <array>
#include <set>

#include "grammar/AtnDoc.h"
#include "grammar/ProcDoc.h"
#include "render3d/D3DFsm.h"
#include "shell/app/WorkbenchApp.h"
#include "util/Messages.h"

namespace {

// The arrows of `node` that leave it, in adjacency-list order.
std::vector<CD3DTransition*> LeavingArrows(const CD3DFsm& scene, const CD3DNode& node) {
  std::vector<CD3DTransition*> arrows;
  for (int32_t a : node.m_transitions) {
    CD3DTransition* arrow = scene.GetTransition(a);
    if (arrow && arrow->m_nFrom == node.m_nIndex) arrows.push_back(arrow);
  }
  return arrows;
}

bool SameTree(const XuTreePtr& a, const XuTreePtr& b) { return a == b || (a && b && *a == *b); }

bool SameEnds(const AtnTransition& t, const CD3DTransition& a) {
  return t.m_nLabel == a.m_nLabel && t.m_nTarget == a.m_nTo;
}

bool SameValues(const AtnTransition& t, const CD3DTransition& a) {
  return t.m_fProbability == a.m_fProbability && SameTree(t.m_pTree, a.m_pTree);
}

// How well `order` (one arrow per transition) fits the station: -1 when a
// label or target differs, else the fitting values, numbers and the
// descending TransIds (the numbering gives transition 0 the highest), in
// that order of weight.
std::array<int32_t, 3> Fit(const AtnStation& station, const std::vector<CD3DTransition*>& order) {
  if (static_cast<int32_t>(order.size()) != station.GetCount()) return {-1, -1, -1};
  std::array<int32_t, 3> fit{0, 0, 0};
  for (size_t i = 0; i < order.size(); ++i) {
    const AtnTransition& t = station.m_transitions[i];
    if (!SameEnds(t, *order[i])) return {-1, -1, -1};
    fit[0] += SameValues(t, *order[i]) ? 1 : 0;
    fit[1] += t.m_nTransId >= 0 && t.m_nTransId == order[i]->m_nTransId ? 1 : 0;
    if (i > 0) fit[2] += order[i]->m_nTransId >= 0 && order[i - 1]->m_nTransId > order[i]->m_nTransId ? 1 : 0;
  }
  return fit;
}

// The arrow of each transition of a station (null where none).  A station
// rebuilt from its network lists the arrows from the end of the node's list;
// one whose network was built from it lists them in the list's own order.
// The order whose labels and targets fit is taken; when both fit (labels
// that read the same both ways), the one whose trees, probabilities and
// TransIds fit better, the rebuilt order on a tie.  A station that fits
// neither is matched arrow by arrow on label and target.
std::vector<CD3DTransition*> ArrowsOfTransitions(const AtnStation& station, const std::vector<CD3DTransition*>& arrows) {
  const std::vector<CD3DTransition*> rebuilt(arrows.rbegin(), arrows.rend());
  const std::array<int32_t, 3> rebuiltFit = Fit(station, rebuilt);
  const std::array<int32_t, 3> builtFit = Fit(station, arrows);
  if (rebuiltFit[0] >= 0 || builtFit[0] >= 0) return builtFit > rebuiltFit ? arrows : rebuilt;

  std::vector<CD3DTransition*> paired(station.m_transitions.size(), nullptr);
  std::vector<bool> used(rebuilt.size(), false);
  for (size_t i = 0; i < paired.size(); ++i) {
    const AtnTransition& t = station.m_transitions[i];
    size_t best = rebuilt.size();
    for (size_t k = 0; k < rebuilt.size(); ++k) {
      if (used[k] || !SameEnds(t, *rebuilt[k])) continue;
      if (best == rebuilt.size()) best = k;
      if (SameValues(t, *rebuilt[k])) {
        best = k;
        break;
      }
    }
    if (best == rebuilt.size()) continue;
    used[best] = true;
    paired[i] = rebuilt[best];
  }
  // What is left pairs up in the rebuilt order.
  size_t k = 0;
  for (CD3DTransition*& arrow : paired) {
    if (arrow) continue;
    while (k < rebuilt.size() && used[k]) ++k;
    if (k == rebuilt.size()) break;
    used[k] = true;
    arrow = rebuilt[k];
  }
  return paired;
}

// The arrows of station `station` of `phrase`, one per transition; empty
// without a network or node.
std::vector<CD3DTransition*> ArrowsOfStation(const CAtnDoc& grammar, int32_t phrase, int32_t station) {
  const CProcDoc* doc = grammar.GetProcDoc(phrase);
  const AtnPhrase& source = grammar.GetProc(phrase);
  const CD3DNode* node = doc && doc->m_pScene ? doc->m_pScene->GetNode(station) : nullptr;
  if (!node || station < 0 || station >= source.GetStationCount()) return {};
  return ArrowsOfTransitions(source.GetStation(station), LeavingArrows(*doc->m_pScene, *node));
}

}  // namespace

std::string CAtnDoc::GetArrowLabelText(int32_t label) const {
  return label == 0 ? GetClassName(0) : GetLabelName(label);
}

bool CAtnDoc::FindTransitionOfArrow(int32_t phrase, int32_t arrow, int32_t& station, int32_t& entry) const {
  const CProcDoc* doc = GetProcDoc(phrase);
  const CD3DTransition* a = doc && doc->m_pScene ? doc->m_pScene->GetTransition(arrow) : nullptr;
  if (!a || a->m_nFrom < 0 || a->m_nFrom >= GetProc(phrase).GetStationCount()) return false;
  const std::vector<CD3DTransition*> paired = ArrowsOfStation(*this, phrase, a->m_nFrom);
  for (size_t t = 0; t < paired.size(); ++t)
    if (paired[t] == a) {
      station = a->m_nFrom;
      entry = static_cast<int32_t>(t);
      return true;
    }
  const AtnStation& s = GetProc(phrase).GetStation(a->m_nFrom);
  for (int32_t t = s.GetCount(); t-- > 0;)
    if (s.GetTransition(t).m_nTarget == a->m_nTo && s.GetTransition(t).m_nLabel == a->m_nLabel) {
      station = a->m_nFrom;
      entry = t;
      return true;
    }
  return false;
}

bool CAtnDoc::StationTablesMatchNetwork(int32_t phrase) const {
  const CProcDoc* doc = GetProcDoc(phrase);
  if (!doc || !doc->m_pScene) return true;
  const CD3DFsm& scene = *doc->m_pScene;
  const AtnPhrase& source = GetProc(phrase);
  if (source.GetStationCount() != scene.GetNodeCount()) return false;
  for (int32_t i = 0; i < scene.GetNodeCount(); ++i) {
    const AtnStation& station = source.GetStation(i);
    const std::vector<CD3DTransition*> arrows = LeavingArrows(scene, *scene.GetNode(i));
    if (static_cast<int32_t>(arrows.size()) != station.GetCount()) return false;
    for (const CD3DTransition* arrow : arrows) {
      bool found = false;
      for (const AtnTransition& t : station.m_transitions)
        found |= t.m_nTarget == arrow->m_nTo && t.m_nLabel == arrow->m_nLabel;
      if (!found || arrow->m_strLabel != GetArrowLabelText(arrow->m_nLabel)) return false;
    }
  }
  return true;
}

bool CAtnDoc::SyncPhraseWithNetwork(int32_t phrase) {
  CProcDoc* doc = GetProcDoc(phrase);
  if (!doc || !doc->m_pScene) return true;
  enum Kind { kClass, kPhrase, kPseudo, kNone };
  for (size_t a = doc->m_pScene->m_ppTransitions.size(); a-- > 0;) {
    CD3DTransition& arrow = *doc->m_pScene->m_ppTransitions[a];
    const int32_t label = arrow.m_nLabel;
    if (arrow.m_strLabel == GetArrowLabelText(label)) continue;
    const Kind kind = label == 0 || (label > 0 && label < GetClassCount()) ? kClass
                      : IsPhraseCall(label)                 ? kPhrase
                      : label < 0 && ~label - GetProcCount() < GetPseudoProcCount() ? kPseudo
                                                                                   : kNone;
    const std::string& text = arrow.m_strLabel;
    auto byClass = [&]() -> std::optional<int32_t> {
      const int32_t t = FindTerm(text);
      return t >= 0 ? std::optional<int32_t>(t) : std::nullopt;
    };
    auto byPhrase = [&]() -> std::optional<int32_t> {
      const int32_t q = FindProc(text);
      return q >= 0 ? std::optional<int32_t>(~q) : std::nullopt;
    };
    auto byPseudo = [&]() -> std::optional<int32_t> {
      const int32_t k = FindPseudoProc(text);
      return k >= 0 ? std::optional<int32_t>(~(GetProcCount() + k)) : std::nullopt;
    };
    std::optional<int32_t> found;
    switch (kind) {
      case kClass: found = byClass(); if (!found) found = byPhrase(); if (!found) found = byPseudo(); break;
      case kPhrase: found = byPhrase(); if (!found) found = byClass(); if (!found) found = byPseudo(); break;
      default: found = byPseudo(); if (!found) found = byClass(); if (!found) found = byPhrase(); break;
    }
    if (found) {
      arrow.m_nLabel = *found;
      arrow.SetLabelFlags();
    } else if (kind != kNone) {
      // A text that names nothing: the label holds, and so the text
      // becomes its name (the sync settles in one pass).
      arrow.m_strLabel = GetArrowLabelText(label);
    } else {
      // Neither the label nor the text names anything the grammar has.
      FlashMessage(2000, "Transition <%s> of Proc <%s> names nothing in the grammar: removed.", text.c_str(),
                   GetProcName(phrase).c_str());
      doc->DropArrow(static_cast<int32_t>(a));
    }
  }
  if (!StationTablesMatchNetwork(phrase)) RebuildStationTables(phrase);
  return true;
}

bool CAtnDoc::RebuildStationTables(int32_t phrase) {
  CProcDoc* doc = GetProcDoc(phrase);
  if (!doc || !doc->m_pScene) return true;
  const CD3DFsm& scene = *doc->m_pScene;
  AtnPhrase& target = GetProc(phrase);
  target.m_stations.assign(static_cast<size_t>(scene.GetNodeCount()), AtnStation());
  for (int32_t i = 0; i < scene.GetNodeCount(); ++i) {
    const std::vector<CD3DTransition*> arrows = LeavingArrows(scene, *scene.GetNode(i));
    AtnStation& station = target.GetStation(i);
    for (size_t k = arrows.size(); k-- > 0;) {
      const CD3DTransition& a = *arrows[k];
      AtnTransition t(a.m_nLabel, a.m_nTo, a.m_fProbability, a.m_pTree);
      t.m_nTransId = a.m_nTransId;
      station.m_transitions.push_back(std::move(t));
    }
  }
  doc->m_bNetworkChanged = 0;
  SetModifiedFlag(true);
  return true;
}

bool CAtnDoc::CopyNetworkValues(int32_t phrase) {
  CProcDoc* doc = GetProcDoc(phrase);
  if (!doc || !doc->m_pScene || !doc->m_bNetworkChanged) return true;
  const CD3DFsm& scene = *doc->m_pScene;
  AtnPhrase& target = GetProc(phrase);
  for (int32_t i = scene.GetNodeCount(); i-- > 0;) {
    if (i >= target.GetStationCount()) continue;
    const std::vector<CD3DTransition*> arrows = ArrowsOfStation(*this, phrase, i);
    AtnStation& station = target.GetStation(i);
    for (size_t t = 0; t < arrows.size(); ++t)
      if (const CD3DTransition* arrow = arrows[t]) {
        station.m_transitions[t].m_pTree = arrow->m_pTree;
        station.m_transitions[t].m_fProbability = arrow->m_fProbability;
      }
  }
  doc->m_bNetworkChanged = 0;
  return true;
}

void CAtnDoc::CheckAllPhrases() {
  // What the repairs of one pass remove is undone in one step.
  struct UndoGroup {
    UndoGroup() { theApp.m_undo.BeginGroup(); }
    ~UndoGroup() { theApp.m_undo.EndGroup(); }
  } group;
  // A phrase whose repair left something unfit is reported once a pass.
  std::set<int32_t> reported;
  auto checkAndRepair = [&] {
    for (int32_t p = 0; p < GetProcCount(); ++p) {
      CProcDoc* doc = GetProcDoc(p);
      if (!doc || reported.count(p) || doc->CheckInstructions(*this, p)) continue;
      const int answer = PrMessageBox("Warning and Question", MB_ICONWARNING | MB_YESNO,
                                      "Phrase %s has some inconsistencies regarding its variables and transition "
                                      "instructions. I have to repair them now. Do you want comments on the details?",
                                      doc->m_procDat.m_strName.c_str());
      if (!doc->RepairInstructions(*this, p, answer == IDYES)) reported.insert(p);
    }
  };
  checkAndRepair();
  for (int32_t p = 0; p < GetProcCount(); ++p) SyncPhraseWithNetwork(p);

  if (IsModified() || !m_bLinkBase || !m_bCompiled) {
    int32_t counter = 0;
    for (int32_t p = 0; p < GetProcCount(); ++p) {
      AtnPhrase& phrase = GetProc(p);
      for (int32_t s = phrase.GetStationCount(); s-- > 0;) {
        AtnStation& station = phrase.GetStation(s);
        // Each transition and its own arrow get one number.
        const std::vector<CD3DTransition*> arrows = ArrowsOfStation(*this, p, s);
        for (int32_t t = station.GetCount(); t-- > 0;) {
          AtnTransition& tr = station.GetTransition(t);
          tr.m_nTransId = counter;
          CD3DTransition* arrow = static_cast<size_t>(t) < arrows.size() ? arrows[static_cast<size_t>(t)] : nullptr;
          if (arrow && SameEnds(tr, *arrow)) arrow->m_nTransId = counter;
          ++counter;
        }
      }
    }
    // One notice a pass, not one per transition; the compile refuses such
    // a grammar.
    if (counter >= kMaxTransIds)
      PrMessageBox("Question", MB_OK, "Error, you have more than the maximal %ud transitions in your RTN",
                   static_cast<unsigned>(counter));
    m_transIdPhrases.assign(static_cast<size_t>(counter), -1);
    for (int32_t p = 0; p < GetProcCount(); ++p)
      for (const AtnStation& station : GetProc(p).m_stations)
        for (const AtnTransition& tr : station.m_transitions)
          if (tr.m_nTransId >= 0 && tr.m_nTransId < counter) m_transIdPhrases[static_cast<size_t>(tr.m_nTransId)] = p;
  }
  checkAndRepair();
}
