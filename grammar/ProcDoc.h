// The procedure document: one phrase's editable network as a 3D scene,
// with the phrase's procedure data (name, init and exit trees, variables).
// A grammar holds one per phrase; the procedure view shows and edits it.
//
// Ownership: the document owns its scene.  Instruction trees are shared
// (XuTreePtr) by the scene's arrows, the grammar's station tables and the
// procedure data, so a side that drops a tree leaves the others intact.
// The parent (the grammar) is not owned.
#pragma once

#include <cstdint>
#include <functional>

#include "engine/IntList.h"
#include "engine/ProcDat.h"
#include "grammar/FsmDoc.h"
#include "shell/app/UndoRing.h"

class CAtnDoc;
class CQuickFeatureRemap;
class CQuickFeatureSet;

// The key of the procedure view's node and transition maps.
struct NodeTransitionKey {
  int32_t m_nNode = 0;
  int32_t m_nTransition = 0;
  bool operator==(const NodeTransitionKey& other) const = default;
};
// Copies both ints.
void CopyIntPair(NodeTransitionKey& target, const NodeTransitionKey& source);
// True when both ints are equal.
bool CompareNodeTransitionKeys(const NodeTransitionKey& a, const NodeTransitionKey& b);
// node * 1000 + transition, in unsigned 32-bit arithmetic.
uint32_t HashNodeTransitionKey(const NodeTransitionKey& key);
// For std::unordered_map.
struct NodeTransitionKeyHash {
  size_t operator()(const NodeTransitionKey& key) const { return HashNodeTransitionKey(key); }
};

class CProcDoc : public CFsmDoc {
  SX_DECLARE_SERIAL(CProcDoc)
 public:
  static constexpr int32_t kVersion = 257;

  CProcDoc();
  // Clears the parent grammar's entry that names this document.
  ~CProcDoc() override;

  // The procedure archive: class record (version 257), kind, the scene's
  // record, and the procedure data from version 257 on.  Loading clears
  // the content-valid byte and the parent (the owner sets it again) and
  // makes a new scene.
  void Serialize(CArchive& ar) override;
  void DeleteContents() override {}
  // The base's new-document step; kind 2.
  bool OnNewDocument() override;

  // The parent as a grammar document, null for none.
  CAtnDoc* GetGrammarDoc() const;

  // Builds the network of `phrase` of `grammar`: nodes for the stations
  // (entry at (0,3,0), exit at (0,-3,0), the others at random places),
  // arrows for the transitions sharing their trees.  Parent := grammar.
  // False when the new-document step fails or the phrase does not exist.
  bool BuildFromPhrase(CAtnDoc& grammar, int32_t phrase);
  // Writes the names of the pseudo-phrases based on this phrase on their
  // entry nodes.
  void LabelPseudoPhraseEntries();
  // This document's index in the grammar's procedure table (searched from
  // the last phrase down); -1 when absent.
  int32_t GetPhraseIndex(const CAtnDoc& grammar) const;

  // Grammar change hooks (codes of GrammarChangeCode).  Query pass: true
  // when the change affects this procedure (after its warning).
  bool PreClassChange(CAtnDoc& grammar, int code, bool commit, int32_t classIndex);
  // Relabels class arrows after a deletion (2) or a sort (4); an arrow of
  // a deleted class is removed with its tree.  The grammar empties the
  // undo ring after these hooks.  True.
  bool PostClassChange(CAtnDoc& grammar, int code, const CIntList& map);
  bool PrePhraseChange(CAtnDoc& grammar, int code, bool commit, int32_t phrase);
  // Relabels phrase arrows after a sort (6) or a deletion (8), and keeps
  // pseudo-phrase calls naming the same pseudo-phrase when the phrase count
  // changes; an arrow calling a deleted phrase is removed with its tree.
  // True.
  bool PostPhraseChange(CAtnDoc& grammar, int code, const CIntList& map);
  // No tree depends on class or phrase numbers: every tree stays.  True.
  bool DropUnfitInstructions(const CIntList& map);

  // Quick-feature edits: false when the user declines to remove a feature
  // or value the instructions use.
  bool ConfirmQuickFeatureRemoval(const CQuickFeatureSet& oldSet, const CQuickFeatureRemap& remap);
  // Renumbers features and values in every tree; a tree that no longer
  // fits is dropped from the procedure.  True.
  bool RemapQuickFeatures(const CQuickFeatureRemap& remap);
  // Equal probabilities on the arrows leaving each node (summing to 1).
  void SetEqualProbabilities();

  // The instruction check of the procedure against `grammar`: variables,
  // init and exit trees, every arrow's tree.
  bool CheckInstructions(CAtnDoc& grammar, int32_t phrase);
  // Drops what does not fit ("Repair comment" boxes with `withComments`:
  // the first error of each tree, with the feature and instruction in the
  // editor's words, then its removal); the removed trees go
  // to the undo ring, whose Undo puts them back.  False when something
  // stays unfit (a feature variable in a grammar without features).
  bool RepairInstructions(CAtnDoc& grammar, int32_t phrase, bool withComments);
  // What the check needs of this procedure as phrase `phrase` of `grammar`.
  XuCheckContext MakeCheckContext(CAtnDoc& grammar, int32_t phrase) const;

  // The procedure data takes the scene's init and exit trees (shared) and
  // a copy of its variables.
  void RefreshProcDatFromScene();
  // Calls `f` on every instruction tree: init, exit, then the arrows from
  // the last.  `f` may reset the pointer it is given.
  void ForEachTree(const std::function<void(XuTreePtr&)>& f);

  // Removes arrow `index` and its tree from the network, under the scene's
  // edit lock; the network is marked changed and the undo ring emptied.
  void DropArrow(int32_t index);

  CProcDat m_procDat;
  int32_t m_nKind = 0;              // 2 once built or new; archived
  uint8_t m_bNetworkChanged = 1;    // the network may differ from the station tables

 protected:
  // The phrase's window-open mark clears when the last view goes.
  void OnChangedViewList() override;
  // A phrase always keeps its procedure: File > Close ends its windows.
  bool KeepsDocumentOnFileClose() const override { return GetGrammarDoc() != nullptr; }
  // File > Save in a phrase window saves its grammar, and so the grammar's
  // language; a procedure on its own saves itself.
  bool SavesWithParent() const override { return GetGrammarDoc() != nullptr; }

 private:
  // The undo ring's target of the trees a repair removed.
  class RepairUndo : public CNoNetworkUndoTarget {
   public:
    explicit RepairUndo(CProcDoc& doc) : m_doc(doc) {}
    void RestoreInstructions(const std::any& state, bool putBack) override;

   private:
    CProcDoc& m_doc;
  };
  RepairUndo m_repairUndo{*this};

  // Removes arrow `index` from the scene (node lists renumbered).
  void RemoveArrow(int32_t index);
  // How many arrows of the scene carry `label`.
  int CountArrowsLabelled(int32_t label) const;
  // The phrase name for messages: the grammar's, else the procedure data's.
  std::string PhraseNameFor(const CAtnDoc& grammar) const;
};
