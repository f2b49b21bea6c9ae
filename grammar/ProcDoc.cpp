/*
 * Keeps one procedure of a grammar as a 3D network of nodes and arrows, with its init and exit
 * instruction trees and its variables. BuildFromPhrase fills the scene from the grammar's station
 * table; the Post change methods carry class and phrase changes into the arrow labels, where a
 * class is its index and a phrase call the complement of its index. Init tree, exit tree and
 * variables stand both in the scene and in m_procDat, so code that changes one side must bring the
 * other along. Repair hands the trees it removes to the undo ring, which gives them back through
 * RepairUndo.
 */
#include "grammar/ProcDoc.h"

#include <algorithm>
#include <vector>

#include "engine/QuickFeature.h"
#include "engine/QuickFeatureRemap.h"
#include "grammar/AtnDoc.h"
#include "platform/core/ArchiveConvention.h"
#include "platform/core/Random.h"
#include "render3d/D3DAppContext.h"
#include "render3d/D3DFsm.h"
#include "shell/app/WorkbenchApp.h"
#include "util/Messages.h"
#include "util/ViewGrid.h"

SX_IMPLEMENT_SERIAL(CProcDoc, CHieraDocument, 0x80000101)

void CopyIntPair(NodeTransitionKey& target, const NodeTransitionKey& source) {
  target.m_nNode = source.m_nNode;
  target.m_nTransition = source.m_nTransition;
}

bool CompareNodeTransitionKeys(const NodeTransitionKey& a, const NodeTransitionKey& b) {
  return a.m_nNode == b.m_nNode && a.m_nTransition == b.m_nTransition;
}

uint32_t HashNodeTransitionKey(const NodeTransitionKey& key) {
  // Different keys can share a hash: node 2 with transition 5 and node 1 with transition 1005 both
  // give 2005. A table must therefore still compare keys with CompareNodeTransitionKeys. The
  // unsigned arithmetic makes negative or large numbers wrap without undefined behaviour.
  return static_cast<uint32_t>(key.m_nNode) * 1000u + static_cast<uint32_t>(key.m_nTransition);
}

namespace {

constexpr int32_t kBuiltNodeKind = 4;
constexpr int32_t kBuiltTransitionKind = 1;
constexpr float kNodeRadius = 0.3f;
constexpr float kArrowThickness = 0.08f;
constexpr float kLoopRadius = 0.25f;

// One random coordinate in [-1.5, 1.5].
float RandomCoordinate() { return static_cast<float>(SxRandom()) * 3.0f * (1.0f / 32767.0f) - 1.5f; }

}  // namespace

CProcDoc::CProcDoc() {
  // First cell of the procedure band (X1, Y2, W, H) until the arrangement
  // tiles the procedure frames.
  const CWindowLayout& layout = theApp.m_layout;
  // One more than the windows counted now, so the grid has a cell for this document too: with 2
  // procedure views and 1 parse-tree view the shape is asked for 4. It also keeps the count from
  // being zero.
  const int n = theApp.m_ProcViews.m_nCount + theApp.m_ParseTreeViews.m_nCount + 1;
  const GridShape grid = ArrangementGridShape(n);
  m_nCellWidth = (layout.m_nLayoutWidth - layout.m_nGrammarRight) / grid.columns;
  m_nCellHeight = (layout.m_nLayoutHeight - layout.m_nTopBandBottom) / grid.rows;
  m_bNetworkChanged = 1;
}

CProcDoc::~CProcDoc() {
  // The grammar's table holds plain pointers, so the entry must be cleared before this document is
  // gone. The slot itself stays, because its position is the phrase number. This reads the parent,
  // which must still be alive or already unlinked here.
  if (CAtnDoc* grammar = GetGrammarDoc())
    for (size_t p = grammar->m_ppProcDocs.size(); p-- > 0;)
      if (grammar->m_ppProcDocs[p] == this) {
        grammar->m_ppProcDocs[p] = nullptr;
        break;
      }
}

// Null when there is no parent or when the parent is not a grammar, so callers test the result
// before they use it.
CAtnDoc* CProcDoc::GetGrammarDoc() const { return dynamic_cast<CAtnDoc*>(m_pParentDoc); }

bool CProcDoc::OnNewDocument() {
  if (!CHieraDocument::OnNewDocument()) return false;
  m_nKind = 2;
  return true;
}

void CProcDoc::OnChangedViewList() {
  if (GetViews().empty())
    if (CAtnDoc* grammar = GetGrammarDoc()) {
      // The window mark is kept by phrase number, so the document first looks itself up. A
      // document that is not in the table gets -1, and a mark table shorter than the phrase table
      // is left alone.
      const int32_t p = GetPhraseIndex(*grammar);
      if (p >= 0 && static_cast<size_t>(p) < grammar->m_pPhraseWindowOpen.size())
        grammar->m_pPhraseWindowOpen[static_cast<size_t>(p)] = 0;
    }
  CHieraDocument::OnChangedViewList();
}

void CProcDoc::RefreshProcDatFromScene() {
  // The scene is the side that wins: its trees and variables replace those in m_procDat. A change
  // made only in m_procDat is therefore lost at the next save. Without a scene m_procDat keeps
  // what it has.
  if (!m_pScene) return;
  m_procDat.m_pInitTree = m_pScene->m_pInitTree;
  m_procDat.m_pExitTree = m_pScene->m_pExitTree;
  m_procDat.m_variables.Copy(m_pScene->m_variables);
}

void CProcDoc::Serialize(CArchive& ar) {
  ClassRecordOptions options;
  options.errorCaption = "Format error";
  SerializeVersioned(
      ar, SX_RUNTIME_CLASS(CProcDoc),
      [&](uint32_t version) {
        if (ar.IsStoring()) {
          ar << m_nKind;
          // The scene is written without a null test below, so one must exist even for a document
          // that was never built. The refresh comes before both records, so that they store the
          // same trees and variables.
          EnsureScene();
          RefreshProcDatFromScene();
          m_pScene->Serialize(ar);
          if (version > 256) m_procDat.Serialize(ar);
          return;
        }
        ar >> m_nKind;
        // A loaded procedure starts outside any grammar and is not yet valid; the record carries
        // no parent, and whoever loads it must link it again.
        m_bContentValid = 0;
        m_pParentDoc = nullptr;
        m_pScene = std::make_unique<CD3DFsm>();
        m_bSceneBuilt = 0;
        m_bNetworkChanged = 1;
        m_pScene->Serialize(ar);
        // Reads in the order the storing branch writes. A version 256 record ends after the scene,
        // and the refresh below then supplies the trees and variables of m_procDat from the scene
        // alone.
        if (version > 256) m_procDat.Serialize(ar);
        // One tree for the scene and the procedure data.
        RefreshProcDatFromScene();
      },
      options);
}

int32_t CProcDoc::GetPhraseIndex(const CAtnDoc& grammar) const {
  // The position in the grammar's table is the phrase number. The result is -1 when the document
  // is not in the table, so callers check for it before indexing.
  for (size_t p = grammar.m_ppProcDocs.size(); p-- > 0;)
    if (grammar.m_ppProcDocs[p] == this) return static_cast<int32_t>(p);
  return -1;
}

std::string CProcDoc::PhraseNameFor(const CAtnDoc& grammar) const {
  const int32_t p = GetPhraseIndex(grammar);
  // The grammar's name is preferred, since the name stored in m_procDat may differ from it. The
  // stored name serves when the document has no slot or its slot lies past the grammar's phrases.
  return p >= 0 && p < grammar.GetProcCount() ? grammar.GetProcName(p) : m_procDat.m_strName;
}

// Replaces the scene with a network made from one phrase of the grammar: a node per station, an
// arrow per transition, then the pseudo-phrase label, the arrow lists and the first shapes. An
// invalid phrase number or a failed reset gives false before the scene is touched. The base reset
// is called directly, so the kind is set at the end here.
bool CProcDoc::BuildFromPhrase(CAtnDoc& grammar, int32_t phrase) {
  if (phrase < 0 || phrase >= grammar.GetProcCount()) return false;
  if (!CHieraDocument::OnNewDocument()) return false;
  CD3DFsm& scene = EnsureScene();
  const AtnPhrase& source = grammar.GetProc(phrase);
  {
    CD3DEditLock lock(scene.m_pContext);
    scene.RemoveAll();
    const int32_t stations = source.GetStationCount();
    scene.m_ppNodes.reserve(static_cast<size_t>(stations));
    for (int32_t k = 0; k < stations; ++k) {
      auto node = std::make_unique<CD3DNode>();
      node->m_nKind = kBuiltNodeKind;
      node->m_nIndex = k;
      node->m_nLabelKind = LABEL_NODE;
      node->m_nShape = D3DOBJ_SPHERE;
      float x = 0, y = 0, z = 0;
      // The entry stands fixed at the top and the exit at the bottom of the y axis, 6 units apart.
      // The other stations start at random places between them, from -1.5 to 1.5 on each axis, so
      // that they seldom fall on one another.
      if (k == kEntryStation) {
        y = 3.0f;
      } else if (k == kExitStation) {
        y = -3.0f;
      } else {
        x = RandomCoordinate();
        y = RandomCoordinate();
        z = RandomCoordinate();
      }
      node->m_afShape[0] = x;
      node->m_afShape[1] = y;
      node->m_afShape[2] = z;
      node->m_afShape[3] = kNodeRadius;
      node->m_nState = k == kEntryStation ? D3DSTATE_HIGHLIGHTED : k == kExitStation ? D3DSTATE_END_STATION : 0;
      scene.m_ppNodes.push_back(std::move(node));
    }
    // The nodes were pushed in station order, so a station number is also the index of its node.
    // That is why source and target can be copied into the arrow unchanged.
    for (int32_t k = 0; k < stations; ++k) {
      const AtnStation& station = source.GetStation(k);
      for (const AtnTransition& t : station.m_transitions) {
        auto arrow = std::make_unique<CD3DTransition>();
        arrow->m_nKind = kBuiltTransitionKind;
        arrow->m_nLabelKind = LABEL_TRANSITION;
        arrow->m_nFrom = k;
        arrow->m_nTo = t.m_nTarget;
        arrow->m_nLabel = t.m_nLabel;
        arrow->m_nTransId = t.m_nTransId;
        arrow->m_fProbability = t.m_fProbability;
        arrow->m_pTree = t.m_pTree;  // the same tree, shared
        arrow->m_strLabel = grammar.GetLabelName(t.m_nLabel);
        if (t.m_nLabel == 0) arrow->m_strLabel = grammar.GetClassName(0);
        arrow->SetLabelFlags();
        scene.m_ppTransitions.push_back(std::move(arrow));
      }
    }
    // The pseudo-phrase based on this phrase found last in the table.
    for (int32_t q = grammar.GetPseudoProcCount(); q-- > 0;) {
      const AtnPseudoPhrase& pseudo = grammar.m_pseudoPhrases[static_cast<size_t>(q)];
      if (pseudo.m_entry.m_nProc != phrase) continue;
      const int32_t entry = pseudo.m_entry.m_nEntryStation;
      // Stations 0 and 1 are passed over, and so is an entry beyond the table: with 5 stations
      // only entries 2 to 4 are labelled. The search ends at the first matching pseudo-phrase even
      // when its entry is not usable.
      if (entry >= 2 && entry < stations) {
        CD3DNode& node = *scene.m_ppNodes[static_cast<size_t>(entry)];
        node.m_strLabel = pseudo.m_strName;
        node.m_strFullLabel = pseudo.m_strName;
        node.m_nState = D3DSTATE_HIGHLIGHTED;
      }
      break;
    }
    // Arrow lists, and the first shapes (the views lay the arrows out
    // again).
    for (int32_t a = 0; a < scene.GetTransitionCount(); ++a) {
      CD3DTransition& arrow = *scene.m_ppTransitions[static_cast<size_t>(a)];
      CD3DNode* from = scene.GetNode(arrow.m_nFrom);
      CD3DNode* to = scene.GetNode(arrow.m_nTo);
      // Each node lists the indices of the arrows that touch it. A loop is listed once, not twice,
      // and RemoveArrow has to renumber these lists when an index goes away.
      if (from) from->m_transitions.push_back(a);
      if (to && to != from) to->m_transitions.push_back(a);
      if (!from || !to) continue;  // a target outside the stations stays unshaped
      if (from == to) {
        arrow.m_nShape = D3DOBJ_SELF_LOOP;
        // The shape array is laid out by shape. A loop holds the centre in 0 to 2, thickness in 3
        // and radius in 4; a straight arrow holds its start in 0 to 2, its end in 3 to 5 and
        // thickness in 6.
        std::copy(from->m_afShape, from->m_afShape + 3, arrow.m_afShape);
        arrow.m_afShape[3] = kArrowThickness;
        arrow.m_afShape[4] = kLoopRadius;
      } else {
        arrow.m_nShape = D3DOBJ_STRAIGHT_ARROW;
        std::copy(from->m_afShape, from->m_afShape + 3, arrow.m_afShape);
        std::copy(to->m_afShape, to->m_afShape + 3, arrow.m_afShape + 3);
        arrow.m_afShape[6] = kArrowThickness;
      }
    }
  }
  m_pParentDoc = &grammar;
  // The scene has just been taken from the grammar's own stations, so there is no network change
  // to carry back.
  m_bNetworkChanged = 0;
  m_nKind = 2;
  m_bContentValid = 1;
  return true;
}

// Writes pseudo-phrase names onto the nodes where they enter this procedure. Nodes are matched by
// m_nIndex, not by their place in the array. The table is walked downwards without stopping, so
// when two pseudo-phrases enter at one node, the name of the lower-numbered one is written last
// and stays. Names already on other nodes are not cleared.
void CProcDoc::LabelPseudoPhraseEntries() {
  CAtnDoc* grammar = GetGrammarDoc();
  if (!grammar || !m_pScene) return;
  const int32_t p = GetPhraseIndex(*grammar);
  CD3DEditLock lock(m_pScene->m_pContext);
  for (int32_t q = grammar->GetPseudoProcCount(); q-- > 0;) {
    const AtnPseudoPhrase& pseudo = grammar->m_pseudoPhrases[static_cast<size_t>(q)];
    if (pseudo.m_entry.m_nProc != p) continue;
    for (int32_t n = m_pScene->GetNodeCount(); n-- > 0;) {
      CD3DNode& node = *m_pScene->m_ppNodes[static_cast<size_t>(n)];
      if (node.m_nIndex != pseudo.m_entry.m_nEntryStation) continue;
      node.m_strLabel = pseudo.m_strName;
      node.m_strFullLabel = pseudo.m_strName;
      break;
    }
  }
}

bool CProcDoc::PreClassChange(CAtnDoc& grammar, int code, bool commit, int32_t classIndex) {
  switch (code) {
    case kClassAdded:
    case kClassRenamed:
    case kClassesSorted:
      return commit;
    case kClassDeleted: {
      if (commit) return true;
      // An index outside the class table counts as no references, so no warning appears. The scene
      // is not changed here; PostClassChange removes the arrows later.
      const int count = classIndex >= 0 && classIndex < grammar.GetClassCount() ? CountArrowsLabelled(classIndex) : 0;
      if (count == 0) return false;
      PrMessageBox("Warning", MB_OK,
                   "Caution: the class you want to delete is referred to %d times inside Proc <%s>! Advice: Don't "
                   "delete it yet, first give all those references in the transition labels and instructions another "
                   "class. Otherways transition or instructions even will vanish!",
                   count, PhraseNameFor(grammar).c_str());
      return true;
    }
    default:
      return true;
  }
}

bool CProcDoc::PrePhraseChange(CAtnDoc& grammar, int code, bool commit, int32_t phrase) {
  switch (code) {
    case 5:
    case kPhrasesSorted:
    case 7:
      return false;
    case kPhraseDeleted: {
      if (commit) return true;
      // A call of phrase p is labelled ~p, so calls of phrase 3 are the arrows labelled -4. Class
      // labels are zero or more and cannot be mistaken for calls.
      const int count = phrase >= 0 && phrase < grammar.GetProcCount() ? CountArrowsLabelled(~phrase) : 0;
      if (count == 0) return false;
      PrMessageBox("Warning", MB_OK,
                   "Caution: the Proc you want to delete is referred to %d times inside Proc <%s>! Advice: Don't "
                   "delete it yet, first give all those references in the transition labels and instructions another "
                   "class. Otherways transition or instructions even will vanish!",
                   count, PhraseNameFor(grammar).c_str());
      return true;
    }
    default:
      return true;
  }
}

int CProcDoc::CountArrowsLabelled(int32_t label) const {
  int count = 0;
  if (m_pScene)
    for (const auto& arrow : m_pScene->m_ppTransitions)
      if (arrow->m_nLabel == label) ++count;
  return count;
}

// Takes one arrow out of the scene and closes the gap in the numbering. The scene must exist and
// the index must be in range; callers see to both. Each node's list loses the index and counts
// higher ones down: removing arrow 2 turns a list of 1, 2, 4 into 1, 3.
void CProcDoc::RemoveArrow(int32_t index) {
  CD3DEditLock lock(m_pScene->m_pContext);
  auto& arrows = m_pScene->m_ppTransitions;
  CD3DTransition& gone = *arrows[static_cast<size_t>(index)];
  // Handles and shape are released while the arrow still exists; `gone` refers to nothing once the
  // erase below has run.
  m_pScene->ReleaseObjectHandles(gone);
  gone.FreeShape();
  arrows.erase(arrows.begin() + index);
  for (auto& node : m_pScene->m_ppNodes) {
    auto& list = node->m_transitions;
    list.erase(std::remove(list.begin(), list.end(), index), list.end());
    for (int32_t& a : list)
      if (a > index) --a;
  }
}

void CProcDoc::DropArrow(int32_t index) {
  if (!m_pScene || index < 0 || index >= m_pScene->GetTransitionCount()) return;
  RemoveArrow(index);  // under its own edit lock
  m_bNetworkChanged = 1;
  // Undo records name arrows by index and label: none of them fits any more.
  theApp.m_undo.Reset();
}

// Follows a deletion or sorting of classes. The map gives each old class its new number, or a
// negative one when it is gone. Deleting class 2 of 4 gives 0, 1, -1, 2: an arrow labelled 3
// becomes 2, and one labelled 2 is removed.
bool CProcDoc::PostClassChange(CAtnDoc& grammar, int code, const CIntList& map) {
  if ((code != kClassDeleted && code != kClassesSorted) || !m_pScene) return true;
  int removed = 0;
  {
    CD3DEditLock lock(m_pScene->m_pContext);
    // Downwards, because RemoveArrow shifts only the arrows after the removed one, and those have
    // been visited already.
    for (int32_t a = m_pScene->GetTransitionCount(); a-- > 0;) {
      CD3DTransition& arrow = *m_pScene->m_ppTransitions[static_cast<size_t>(a)];
      const int32_t label = arrow.m_nLabel;
      // Negative labels are phrase calls, which a class map says nothing about.
      if (label < 0 || label >= map.GetCount()) continue;
      const int32_t target = map[label];
      if (target < 0) {
        // Its class is gone: the arrow goes with its tree.
        RemoveArrow(a);
        ++removed;
      } else if (target != label) {
        arrow.m_nLabel = target;
      }
    }
    // The arrows that shared a pair of stations with a removed one.
    if (removed > 0) m_pScene->LayoutTransitions(m_pScene->GetTransitionCount(), -1);
  }
  if (removed > 0) {
    m_bNetworkChanged = 1;
    FlashMessage(2000, "%d transition(s) of the deleted class removed from Proc <%s>.", removed,
                 PhraseNameFor(grammar).c_str());
  }
  DropUnfitInstructions(map);
  return true;
}

bool CProcDoc::PostPhraseChange(CAtnDoc& grammar, int code, const CIntList& map) {
  if ((code != kPhrasesSorted && code != kPhraseDeleted) || !m_pScene) return true;
  // Pseudo-phrase calls follow the phrase count: ~(P + k) before, ~(P' + k)
  // after.
  const int32_t oldPhrases = map.GetCount();
  // Counts the phrases that survive. Deleting phrase 2 of 5 gives the map 0, 1, -1, 2, 3 and a new
  // count of 4. A call of phrase 4, label -5, becomes -4; a call of pseudo-phrase 1, label ~6 or
  // -7, becomes ~5 or -6.
  int32_t newPhrases = 0;
  for (int32_t i = 0; i < oldPhrases; ++i)
    if (map[i] >= 0) ++newPhrases;
  int removed = 0;
  {
    CD3DEditLock lock(m_pScene->m_pContext);
    for (int32_t a = m_pScene->GetTransitionCount(); a-- > 0;) {
      CD3DTransition& arrow = *m_pScene->m_ppTransitions[static_cast<size_t>(a)];
      if (arrow.m_nLabel >= 0) continue;
      const int32_t k = ~arrow.m_nLabel;
      if (k >= oldPhrases) {
        arrow.m_nLabel = ~(k - oldPhrases + newPhrases);
        continue;
      }
      const int32_t target = map[k];
      if (target < 0) {
        RemoveArrow(a);
        ++removed;
      } else if (target != k) {
        arrow.m_nLabel = ~target;
      }
    }
    if (removed > 0) m_pScene->LayoutTransitions(m_pScene->GetTransitionCount(), -1);
  }
  if (removed > 0) {
    m_bNetworkChanged = 1;
    FlashMessage(2000, "%d call(s) of the deleted Proc removed from Proc <%s>.", removed,
                 PhraseNameFor(grammar).c_str());
  }
  DropUnfitInstructions(map);
  return true;
}

bool CProcDoc::DropUnfitInstructions(const CIntList&) { return true; }

// Hands over the slots themselves, so f may reset or replace a tree, and it must accept an empty
// slot. The init and exit trees are visited only in m_procDat; a caller that changes those slots
// has to copy them to the scene, as RemapQuickFeatures does.
void CProcDoc::ForEachTree(const std::function<void(XuTreePtr&)>& f) {
  f(m_procDat.m_pInitTree);
  f(m_procDat.m_pExitTree);
  if (!m_pScene) return;
  for (size_t a = m_pScene->m_ppTransitions.size(); a-- > 0;) f(m_pScene->m_ppTransitions[a]->m_pTree);
}

// Asks about each feature or value that is about to vanish while trees here still refer to it. The
// first answer other than 'y' ends the questions with false. Trees are only counted, not changed,
// so a refusal leaves nothing to undo in this document.
bool CProcDoc::ConfirmQuickFeatureRemoval(const CQuickFeatureSet& oldSet, const CQuickFeatureRemap& remap) {
  for (int i = oldSet.GetFeatureCount(); i-- > 0;) {
    const CQuickFeature& feature = oldSet.GetFeature(i);
    if (remap.NewFeatureIndex(i) < 0) {
      int n = 0;
      ForEachTree([&](XuTreePtr& tree) {
        if (tree) n += tree->CountFeatureReferences(i);
      });
      if (n > 0 &&
          PrGetch("You want to delete Feature <%s>, but In Proc <%s>, there is referred to it %d times. Go on "
                  "anyway? (disadvised)",
                  feature.m_strName.c_str(), m_procDat.m_strName.c_str(), n) != 'y')
        return false;
      // The values of a vanished feature go with it and need no question of their own.
      continue;
    }
    for (int j = feature.GetValueCount(); j-- > 0;) {
      if (remap.NewValueIndex(i, j) >= 0) continue;
      int n = 0;
      ForEachTree([&](XuTreePtr& tree) {
        if (tree) n += tree->CountValueReferences(i, j);
      });
      if (n > 0 &&
          PrGetch("You want to delete Value <%s> in Feature <%s>, but In Proc <%s>, there is referred to it %d "
                  "times. Go on anyway? (disadvised)",
                  feature.GetValue(j).m_strName.c_str(), feature.m_strName.c_str(), m_procDat.m_strName.c_str(),
                  n) != 'y')
        return false;
    }
  }
  return true;
}

bool CProcDoc::RemapQuickFeatures(const CQuickFeatureRemap& remap) {
  // The scene shares the init and exit trees with the procedure data: keep
  // both sides on the same (possibly dropped) tree.
  auto remapAll = [&](const std::function<bool(CXuNode&)>& step) {
    ForEachTree([&](XuTreePtr& tree) {
      // A step that returns false means the tree cannot stay, and the slot is emptied. Later steps
      // then skip it.
      if (tree && !step(*tree)) tree.reset();
    });
    if (m_pScene) {
      m_pScene->m_pInitTree = m_procDat.m_pInitTree;
      m_pScene->m_pExitTree = m_procDat.m_pExitTree;
    }
  };
  for (int32_t i = remap.GetCount(); i-- > 0;) {
    // Values go first, while the trees still carry the old feature numbers. After the feature
    // step, number i could name a different feature and the value map would hit the wrong one.
    const CIntList values = remap.ValueMap(i);
    remapAll([&](CXuNode& tree) { return tree.RemapFeatureValues(i, values); });
  }
  const CIntList features = remap.FeatureMap();
  remapAll([&](CXuNode& tree) { return tree.RemapFeatures(features); });
  return true;
}

// Shares the probability of each node evenly among its leaving arrows. With three arrows the first
// gets 1/3, the second half of the remaining 2/3, and the last whatever the float sum still lacks.
// A single arrow gets exactly 1, and a node without leaving arrows is skipped.
void CProcDoc::SetEqualProbabilities() {
  if (m_pScene) {
    CD3DEditLock lock(m_pScene->m_pContext);
    for (int32_t node = m_pScene->GetNodeCount(); node-- > 0;) {
      std::vector<CD3DTransition*> leaving;
      for (int32_t a = m_pScene->GetTransitionCount(); a-- > 0;)
        if (m_pScene->m_ppTransitions[static_cast<size_t>(a)]->m_nFrom == node)
          leaving.push_back(m_pScene->m_ppTransitions[static_cast<size_t>(a)].get());
      if (leaving.empty()) continue;
      std::reverse(leaving.begin(), leaving.end());  // lowest-numbered first
      double remaining = 1.0;
      float sum = 0.0f;
      for (size_t i = 0; i < leaving.size(); ++i) {
        const size_t left = leaving.size() - i;
        float p = static_cast<float>(remaining / static_cast<double>(left));
        // The last one takes what makes the floats of the node sum to 1.
        if (left == 1) p = 1.0f - sum;
        leaving[i]->m_fProbability = p;
        remaining -= static_cast<double>(p);
        sum += p;
      }
    }
  }
  m_bNetworkChanged = 1;
}

// Gathers what a tree needs to be checked against. The context points at the grammar and at this
// document's variables, so it must not outlive either. The arrow labels are copied in arrow order,
// so the context must be made anew once arrows are added, removed or relabelled.
XuCheckContext CProcDoc::MakeCheckContext(CAtnDoc& grammar, int32_t phrase) const {
  XuCheckContext ctx;
  ctx.m_pGrammar = &grammar;
  ctx.m_nPhrase = phrase;
  ctx.m_strPhraseName = m_procDat.m_strName;
  ctx.m_pVariables = &m_procDat.m_variables;
  if (m_pScene)
    for (const auto& arrow : m_pScene->m_ppTransitions) ctx.m_arrowLabels.push_back(arrow->m_nLabel);
  CAtnDoc* g = &grammar;
  ctx.m_phraseVariables = [g](int32_t p) -> const CVariableSet* {
    const CProcDoc* doc = g->GetProcDoc(p);
    // A phrase without a procedure document has no variables to look up, and the check gets null
    // for it.
    return doc ? &doc->m_procDat.m_variables : nullptr;
  };
  return ctx;
}

// Stops at the first misfit, starting with the variables, which the trees are then checked
// against. The number passed with a tree is its arrow's index, or -1 for the init and exit trees,
// which belong to no arrow.
bool CProcDoc::CheckInstructions(CAtnDoc& grammar, int32_t phrase) {
  if (!m_procDat.m_variables.Check(grammar)) return false;
  const XuCheckContext ctx = MakeCheckContext(grammar, phrase);
  if (m_procDat.m_pInitTree && !m_procDat.m_pInitTree->CheckQuiet(ctx, -1)) return false;
  if (m_procDat.m_pExitTree && !m_procDat.m_pExitTree->CheckQuiet(ctx, -1)) return false;
  if (m_pScene)
    for (int32_t a = m_pScene->GetTransitionCount(); a-- > 0;) {
      const XuTreePtr& tree = m_pScene->m_ppTransitions[static_cast<size_t>(a)]->m_pTree;
      if (tree && !tree->CheckQuiet(ctx, a)) return false;
    }
  return true;
}

namespace {
// What a repair removed: the init and exit trees and the arrows' trees with
// the arrows they were on.
struct RemovedInstructions {
  XuTreePtr m_pInit;
  XuTreePtr m_pExit;
  struct Arrow {
    // Stations and label are kept beside the index so that RestoreInstructions can tell whether
    // the arrow with that index is still the same one.
    int32_t m_nIndex, m_nFrom, m_nTo, m_nLabel;
    XuTreePtr m_pTree;
  };
  std::vector<Arrow> m_arrows;
};
}  // namespace

// Repairs the variables, then removes each instruction tree that still does not fit. Removed trees
// are collected on the way and handed to the undo ring in one record, so a single undo brings them
// all back. The result tells only how the variables fared.
bool CProcDoc::RepairInstructions(CAtnDoc& grammar, int32_t phrase, bool withComments) {
  bool allFit = true;
  if (!m_procDat.m_variables.Check(grammar)) allFit = m_procDat.m_variables.Repair(grammar, withComments);
  // The scene's copy must follow the repair, because RefreshProcDatFromScene copies from the scene
  // and would bring the old variables back. The check context comes after it, so that the trees
  // are tested against the repaired set.
  if (m_pScene) m_pScene->m_variables.Copy(m_procDat.m_variables);
  const XuCheckContext ctx = MakeCheckContext(grammar, phrase);
  RemovedInstructions removed;
  // The check's first error, then the same in the editor's words.
  auto comment = [&](const CXuNode& tree, int32_t arrow) {
    const std::optional<XuCheckFailure> failure = tree.FirstMisfit(ctx, arrow);
    if (!failure || !failure->m_pNode) return;
    const std::string words = DescribeMisfit(tree, *failure, ctx, arrow);
    if (words.empty())
      PrMessageBox("Repair comment", MB_OK, "%s", failure->m_strText.c_str());
    else
      PrMessageBox("Repair comment", MB_OK, "%s\n\n%s", failure->m_strText.c_str(), words.c_str());
  };
  auto dropEnd = [&](XuTreePtr& tree, XuTreePtr* sceneTree, XuTreePtr& kept, const char* text) {
    if (!tree || tree->CheckQuiet(ctx, -1)) return;
    if (withComments) comment(*tree, -1);
    // The undo record takes its reference before the slots are emptied, which keeps the tree
    // alive. The scene's slot is emptied as well, or the next refresh from the scene would restore
    // the tree.
    kept = tree;
    tree.reset();
    if (sceneTree) sceneTree->reset();
    if (withComments) PrMessageBox("Repair comment", MB_OK, "%s", text);
  };
  dropEnd(m_procDat.m_pInitTree, m_pScene ? &m_pScene->m_pInitTree : nullptr, removed.m_pInit,
          "Init instructions removed");
  dropEnd(m_procDat.m_pExitTree, m_pScene ? &m_pScene->m_pExitTree : nullptr, removed.m_pExit,
          "Exit instructions removed");
  if (m_pScene)
    for (int32_t a = m_pScene->GetTransitionCount(); a-- > 0;) {
      CD3DTransition& arrow = *m_pScene->m_ppTransitions[static_cast<size_t>(a)];
      if (!arrow.m_pTree || arrow.m_pTree->CheckQuiet(ctx, a)) continue;
      if (withComments) comment(*arrow.m_pTree, a);
      // The station table shares the tree: it goes there too.
      if (phrase >= 0 && phrase < grammar.GetProcCount())
        for (AtnStation& station : grammar.GetProc(phrase).m_stations)
          for (AtnTransition& t : station.m_transitions)
            if (t.m_pTree == arrow.m_pTree) t.m_pTree.reset();
      // The move comes after the loop over the stations, which finds the shared tree by comparing
      // it with this pointer. The arrow itself stays, so indices and the labels in the context
      // remain valid.
      removed.m_arrows.push_back({a, arrow.m_nFrom, arrow.m_nTo, arrow.m_nLabel, std::move(arrow.m_pTree)});
      arrow.m_pTree.reset();
      m_bNetworkChanged = 1;
      if (withComments)
        PrMessageBox("Repair comment", MB_OK, "Transition instructions removed for Transition %s (Node %d to %d)",
                     arrow.m_strLabel.c_str(), arrow.m_nFrom, arrow.m_nTo);
    }
  const int removedCount = (removed.m_pInit ? 1 : 0) + (removed.m_pExit ? 1 : 0) +
                           static_cast<int>(removed.m_arrows.size());
  if (removedCount > 0) {
    theApp.m_undo.RecordInstructionsRemoved(&m_repairUndo, std::move(removed));
    FlashMessage(2000, "Repair removed %d instruction tree(s) in Proc <%s>.", removedCount,
                 m_procDat.m_strName.c_str());
  }
  return allFit;
}

// Serves both directions: putBack returns the removed trees, otherwise they are taken out again.
// State of another type is ignored. A slot with no tree in the record is left as it is, since the
// repair did not touch it.
void CProcDoc::RepairUndo::RestoreInstructions(const std::any& state, bool putBack) {
  const auto* removed = std::any_cast<RemovedInstructions>(&state);
  if (!removed) return;
  CProcDoc& doc = m_doc;
  auto place = [putBack](XuTreePtr& slot, const XuTreePtr& tree) {
    if (tree) slot = putBack ? tree : nullptr;
  };
  place(doc.m_procDat.m_pInitTree, removed->m_pInit);
  place(doc.m_procDat.m_pExitTree, removed->m_pExit);
  if (doc.m_pScene) {
    place(doc.m_pScene->m_pInitTree, removed->m_pInit);
    place(doc.m_pScene->m_pExitTree, removed->m_pExit);
    // An arrow takes its tree only if index, both stations and label still agree with the record.
    // This keeps instructions from landing on another arrow that has since taken the index.
    for (const RemovedInstructions::Arrow& a : removed->m_arrows)
      if (CD3DTransition* arrow = doc.m_pScene->GetTransition(a.m_nIndex);
          arrow && arrow->m_nFrom == a.m_nFrom && arrow->m_nTo == a.m_nTo && arrow->m_nLabel == a.m_nLabel)
        place(arrow->m_pTree, a.m_pTree);
  }
  // The station tables take the arrows' trees (nothing else changes, so
  // the network keeps its arrows while the ring replays).
  doc.m_bNetworkChanged = 1;
  // Skipped when the document has no grammar as parent or no slot in its table; the trees are then
  // restored in the document alone.
  if (CAtnDoc* grammar = doc.GetGrammarDoc())
    if (const int32_t p = doc.GetPhraseIndex(*grammar); p >= 0) grammar->CopyNetworkValues(p);
  doc.SetModifiedFlag(true);
}
