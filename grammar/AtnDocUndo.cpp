/*
 * Takes quick-feature edits back and makes them again. A single walk over a grammar's instruction
 * trees, from the phrases and stations to the procedure documents and their networks, serves to
 * snapshot, restore and copy them. RecordQuickFeatureChange expects the document to hold the new
 * set and the new trees already, while the old set and an earlier snapshot are handed in.
 * RestoreGrammarChange later puts one side back: first the set, then the lexicon's readings, then
 * the trees.
 */
#include <algorithm>
#include <map>

#include "engine/QuickFeatureRemap.h"
#include "grammar/AtnDoc.h"
#include "grammar/ProcDoc.h"
#include "render3d/D3DFsm.h"
#include "shell/app/WorkbenchApp.h"

namespace {

enum TreePlaceKind : int32_t {
  kPhraseInit,     // the grammar's procedure data of the phrase
  kPhraseExit,
  kStationEntry,   // station m_nIndex, entry m_nEntry (label, target)
  kDocumentInit,   // the procedure document's data
  kDocumentExit,
  kSceneInit,      // the network
  kSceneExit,
  kArrow,          // arrow m_nIndex (label, ends)
};

// What a quick-feature edit changed: the sets, the trees and the indices
// both ways.
struct QuickFeatureChange {
  // The record travels inside a std::any, so it must stay copyable.
  CQuickFeatureSet m_before, m_after;
  CAtnDoc::TreePlaces m_treesBefore, m_treesAfter;
  CQuickFeatureRemap m_forward, m_backward;
};

// Calls `f` on every place with its slot; `place` names it (its tree field
// unset).
template <class F>
void ForEachTreePlace(CAtnDoc& doc, F&& f) {
  for (int32_t p = 0; p < doc.GetProcCount(); ++p) {
    AtnPhrase& phrase = doc.GetProc(p);
    CAtnDoc::TreePlace place;
    place.m_nPhrase = p;
    auto visit = [&](int32_t where, XuTreePtr& slot) {
      place.m_nWhere = where;
      f(place, slot);
    };
    if (phrase.m_pProcDat) {
      visit(kPhraseInit, phrase.m_pProcDat->m_pInitTree);
      visit(kPhraseExit, phrase.m_pProcDat->m_pExitTree);
    }
    for (int32_t s = 0; s < phrase.GetStationCount(); ++s) {
      AtnStation& station = phrase.GetStation(s);
      for (int32_t t = 0; t < station.GetCount(); ++t) {
        AtnTransition& tr = station.GetTransition(t);
        place.m_nIndex = s;
        place.m_nEntry = t;
        place.m_nFrom = s;
        place.m_nTo = tr.m_nTarget;
        place.m_nLabel = tr.m_nLabel;
        visit(kStationEntry, tr.m_pTree);
      }
    }
    // Clears the station fields; otherwise the document's places would carry the numbers of the
    // last station entry.
    place = CAtnDoc::TreePlace();
    place.m_nPhrase = p;
    CProcDoc* proc = doc.GetProcDoc(p);
    if (!proc) continue;
    visit(kDocumentInit, proc->m_procDat.m_pInitTree);
    visit(kDocumentExit, proc->m_procDat.m_pExitTree);
    if (!proc->m_pScene) continue;
    CD3DFsm& scene = *proc->m_pScene;
    visit(kSceneInit, scene.m_pInitTree);
    visit(kSceneExit, scene.m_pExitTree);
    for (int32_t a = 0; a < scene.GetTransitionCount(); ++a) {
      CD3DTransition& arrow = *scene.GetTransition(a);
      place.m_nIndex = a;
      place.m_nFrom = arrow.m_nFrom;
      place.m_nTo = arrow.m_nTo;
      place.m_nLabel = arrow.m_nLabel;
      visit(kArrow, arrow.m_pTree);
    }
  }
}

// Label and ends count too: an arrow turned from station 6 to 7 since the snapshot matches no
// place and keeps the tree it has.
bool SamePlace(const CAtnDoc::TreePlace& a, const CAtnDoc::TreePlace& b) {
  return a.m_nPhrase == b.m_nPhrase && a.m_nWhere == b.m_nWhere && a.m_nIndex == b.m_nIndex &&
         a.m_nEntry == b.m_nEntry && a.m_nFrom == b.m_nFrom && a.m_nTo == b.m_nTo && a.m_nLabel == b.m_nLabel;
}

}  // namespace

CAtnDoc::TreePlaces CAtnDoc::SnapshotInstructionTrees() {
  TreePlaces places;
  ForEachTreePlace(*this, [&](const TreePlace& place, XuTreePtr& slot) {
    places.push_back(place);
    places.back().m_pTree = slot;
  });
  return places;
}

// With `expected`, a slot is replaced only while it still holds the very tree that snapshot
// recorded, so a tree edited in between survives. Snapshots of different lengths cannot be
// compared entry by entry, and then no slot changes.
void CAtnDoc::RestoreInstructionTrees(const TreePlaces& places, const TreePlaces* expected) {
  // Places come in the order the snapshot walked them; a changed network
  // shifts them, so each is looked up from where the last one was found.
  const bool aligned = expected && expected->size() == places.size();
  size_t next = 0;
  ForEachTreePlace(*this, [&](const TreePlace& place, XuTreePtr& slot) {
    for (size_t k = 0; k < places.size(); ++k) {
      // The search wraps round: with 8 places and next at 5 it tries 5, 6, 7, 0 and so on to 4.
      // Without places the loop body does not run, so there is no division by 0.
      const size_t i = (next + k) % places.size();
      if (!SamePlace(places[i], place)) continue;
      next = i + 1;
      if (expected && (!aligned || slot != (*expected)[i].m_pTree)) return;
      slot = places[i].m_pTree;
      return;
    }
  });
}

// Gives the document its own nodes, so that renumbering them in place leaves the trees of an
// earlier snapshot as they were.
void CAtnDoc::CopyInstructionTrees() {
  std::map<const CXuNode*, XuTreePtr> copies;
  ForEachTreePlace(*this, [&](const TreePlace&, XuTreePtr& slot) {
    if (!slot) return;
    // Keyed by the old node: slots that shared a tree share its one copy afterwards.
    XuTreePtr& copy = copies[slot.get()];
    if (!copy) copy = CXuNode::CopyTree(slot);
    slot = copy;
  });
}

void CAtnDoc::RecordQuickFeatureChange(const CQuickFeatureSet& before, TreePlaces treesBefore,
                                       const CQuickFeatureRemap& remap) {
  QuickFeatureChange change;
  change.m_before = before;
  change.m_after = m_quickFeatures;
  change.m_treesBefore = std::move(treesBefore);
  // Must follow the renumbering of the trees, since these pointers are what an undo compares the
  // slots with.
  change.m_treesAfter = SnapshotInstructionTrees();
  change.m_forward = remap;
  change.m_backward = CQuickFeatureRemap(change.m_after.GetFeatureCount());
  change.m_backward.Build(change.m_after, change.m_before);
  theApp.m_undo.RecordGrammarChange(&m_quickFeatureUndo, std::move(change));
}

void CAtnDoc::QuickFeatureUndo::RestoreGrammarChange(const std::any& state, bool takeBack) {
  const auto* change = std::any_cast<QuickFeatureChange>(&state);
  // A state of another type gives a null pointer here and is ignored.
  if (!change) return;
  CAtnDoc& doc = m_doc;
  // Taking back runs from the set after the edit to the one before it; making again runs the other
  // way.
  const CQuickFeatureSet& from = takeBack ? change->m_after : change->m_before;
  const CQuickFeatureSet& to = takeBack ? change->m_before : change->m_after;
  doc.m_quickFeatures = to;
  // The readings go back to the encoding of the set they get.
  if (IGrammarLexicon* lexicon = doc.GetLexiconDoc()) {
    const CQuickFeatureSet encodedWith(from);
    if (lexicon->PostQFeatSetChange(encodedWith, doc.m_quickFeatures,
                                    takeBack ? change->m_backward : change->m_forward))
      lexicon->LexiconDocument().SetModifiedFlag(true);
  }
  doc.RestoreInstructionTrees(takeBack ? change->m_treesBefore : change->m_treesAfter,
                              takeBack ? &change->m_treesAfter : &change->m_treesBefore);
  doc.SetModifiedFlag(true);
}

void CAtnDoc::QuickFeatureUndo::Refresh() { m_doc.UpdateAllViews(nullptr); }
