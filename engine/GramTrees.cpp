// Grammar trees of the complete ways, the marking of the parsed chart and a
// word's class distribution.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/BiChainParse.h"
#include "engine/LanguageDat.h"
#include "engine/LinkBase.h"
#include "util/Messages.h"

namespace {

// A frame for phrase `phrase`: its procedure data's, or an empty one.
std::unique_ptr<CVariableFrame> NewFrame(CAtnDat& g, int32_t phrase) {
  if (phrase >= 0 && phrase < g.GetProcCount() && g.GetProc(phrase).m_pProcDat)
    return g.GetProc(phrase).m_pProcDat->BuildVariableFrame(g, phrase);
  auto frame = std::make_unique<CVariableFrame>();
  frame->m_pGrammar = &g;
  frame->m_pQuickFeatures = &g.m_quickFeatures;
  frame->m_nPhrase = phrase;
  return frame;
}

const CProcDat* ProcDatOf(const CAtnDat& g, int32_t phrase) {
  return phrase >= 0 && phrase < g.GetProcCount() ? g.GetProc(phrase).m_pProcDat.get() : nullptr;
}

// The class possibility of `entry` that a way step read as class `cls`: the
// step's own reading, or for a step that does not know it the last
// possibility of that class; -1 when there is none.
int32_t ReadingOfStep(const CLexEntry& entry, int32_t alternative, int32_t cls) {
  if (alternative >= 0 && alternative < static_cast<int32_t>(entry.m_alternatives.size()) &&
      entry.m_alternatives[static_cast<size_t>(alternative)].m_nClass == cls)
    return alternative;
  return entry.FindAlternative(cls);
}

std::unique_ptr<GramTreeNode> PhraseNode(const CAtnDat& g, int32_t phrase) {
  auto node = std::make_unique<GramTreeNode>();
  node->m_nSymbol = phrase;
  if (phrase >= 0 && phrase < g.GetProcCount()) node->SetVariables(g.GetProc(phrase).m_varDecls);
  node->m_children.reserve(kGramTreeNodeChildSlots);
  return node;
}

}  // namespace

bool CAtnDat::BuildGramTrees(CWordLattice* /*lattice*/, CParseForestDat& forest) {
  const int32_t count = forest.GetCompleteCount();
  // The chains name links by number: the link base is made again when the
  // compiled files were loaded without it (the numbering depends only on
  // the grammar).
  if (count > 0 && !GetLinkBase()) CalculateLinkBase();
  m_bDamageReported = 0;
  if (count > 0) {
    forest.m_trees.clear();
    forest.m_trees.resize(static_cast<size_t>(count));
  }
  float sum = 0.0f;
  for (int32_t i = 0; i < forest.GetCompleteCount();) {
    forest.m_trees[static_cast<size_t>(i)] = std::make_unique<GramTreeNode>();
    if (BuildGramTree(forest, i)) {
      sum += forest.GetCompleteWay(i).m_fProbability;
      ++i;
    } else {
      forest.m_trees[static_cast<size_t>(i)].reset();
    }
  }
  if (sum != 0.0f)
    for (int32_t i = 0; i < forest.GetCompleteCount(); ++i) forest.GetCompleteWay(i).m_fProbability /= sum;
  return true;
}

bool CAtnDat::BuildGramTree(CParseForestDat& forest, int32_t index) {
  const CLinkBase* links = GetLinkBase();
  GramTreeNode* root = forest.m_trees[static_cast<size_t>(index)].get();
  const bool reject = RejectsFailingWays();
  auto drop = [&]() {
    forest.DropComplete(index);
    return false;
  };
  // A failed tree drops the way or is reported; true when building goes on.
  auto ran = [&](int32_t result) {
    if (result != 0) return true;
    if (reject) return false;
    PrGetch("ChainWay[%d] should be rejected, but is kept.", index);
    return true;
  };

  // A way whose chains name links the grammar does not have cannot be
  // followed: it is dropped, and the mismatch reported once.
  auto mismatch = [&]() {
    if (!m_bDamageReported)
      PrMessageBox("Compiled grammar", MB_OK | MB_ICONWARNING,
                   "The parse ways name links that grammar <%s> does not have. Compile the grammar again.",
                   GetContextName().c_str());
    m_bDamageReported = 1;
    return drop();
  };
  const std::vector<int32_t> path = forest.WayPath(forest.m_complete[static_cast<size_t>(index)]);
  if (!links || path.empty()) return mismatch();
  for (int32_t w : path) {
    const CBiChain* chain = forest.GetWay(w).GetChain();
    if (!chain || chain->m_linkNumbers.empty()) return mismatch();
    for (int32_t number : chain->m_linkNumbers)
      if (number < 0 || number >= links->GetLinkCount()) return mismatch();
  }

  forest.m_pGrammar = this;
  forest.FreeFrames();
  forest.m_nLevel = 0;
  const int32_t rootPhrase = links->GetLink(forest.GetWay(path.front()).GetChain()->m_linkNumbers.front()).m_nPhrase;
  forest.SetFrame(0, NewFrame(*this, rootPhrase));
  root->Free();
  root->m_nSymbol = rootPhrase;
  root->m_children.reserve(kGramTreeNodeChildSlots);
  GramTreeNode* current = root;

  for (size_t k = 1; k <= path.size(); ++k) {
    const ChainWay& step = forest.GetWay(path[k - 1]);
    const CBiChain& chain = *step.GetChain();
    for (size_t s = 0; s < chain.m_linkNumbers.size(); ++s) {
      const CLink& link = links->GetLink(chain.m_linkNumbers[s]);
      const int32_t phrase = link.m_nPhrase;
      if (s > 0) {
        const CLink& before = links->GetLink(chain.m_linkNumbers[s - 1]);
        if (link.m_nStartKind == kStartEntry) {
          // The way enters `phrase` through the call that ended the link before.
          const AtnTransition* call = CLinkBase::StepTransition(*this, before, before.GetStepCount() - 1);
          if (forest.m_nLevel >= 0)
            forest.m_pendingCallTrees[static_cast<size_t>(forest.m_nLevel)] = call ? call->m_pTree : nullptr;
          ++forest.m_nLevel;
          forest.SetFrame(forest.m_nLevel, NewFrame(*this, phrase));
          forest.m_pendingCallTrees[static_cast<size_t>(forest.m_nLevel)] = nullptr;
          const CProcDat* proc = ProcDatOf(*this, phrase);
          if (proc && proc->m_pInitTree &&
              !ran(forest.ExecuteTree(proc->m_pInitTree.get(), phrase, CTermArg::InitCode())))
            return drop();
          current = current->AddChild(PhraseNode(*this, phrase));
        } else {
          // The way returns into `phrase` from the phrase of the link before.
          const int32_t from = before.m_nPhrase;
          const CProcDat* proc = ProcDatOf(*this, from);
          if (proc && proc->m_pExitTree &&
              !ran(forest.ExecuteTree(proc->m_pExitTree.get(), from, CTermArg::ExitCode())))
            return drop();
          if (forest.m_nLevel > 0 && current->m_pParent) {
            --forest.m_nLevel;
            current = current->m_pParent;
          }
          const XuTreePtr& callTree = forest.m_pendingCallTrees[static_cast<size_t>(forest.m_nLevel)];
          if (forest.m_nLevel >= 0 && callTree && !ran(forest.ExecuteTransitionTree(callTree.get(), phrase)))
            return drop();
        }
      }
      if (s + 1 == chain.m_linkNumbers.size() && link.m_nEndLabel != kClassEnd) {
        // The way reads a class here.
        auto leaf = std::make_unique<GramTreeNode>();
        leaf->m_nSymbol = link.m_nEndLabel;
        leaf->m_nPosition = static_cast<int32_t>(k);
        current->AddChild(std::move(leaf));
        const AtnTransition* reading = CLinkBase::StepTransition(*this, link, link.GetStepCount() - 1);
        const int32_t label = reading ? reading->m_nLabel : link.m_nEndLabel;
        const CLexEntry* entry = step.m_pEntry.get();
        const int32_t found = entry ? ReadingOfStep(*entry, step.m_nAlternative, label) : -1;
        if (found < 0) {
          PrGetch("Error: couldn't retrieve AlternativeNr for <<%s>>. Check in the Lexicon.",
                  entry ? entry->m_strText.c_str() : "");
          return drop();
        }
        CTermValue term;
        term.m_nClass = entry->GetAlternative(found).m_nClass;
        term.m_nQuickFeatureBits = static_cast<uint32_t>(entry->GetAlternative(found).m_nQFeatBits);
        if (reading && reading->m_pTree &&
            !ran(forest.ExecuteTree(reading->m_pTree.get(), phrase, CTermArg::Reading(&term))))
          return drop();
      }
    }
  }
  return true;
}

bool CAtnDat::CopyParsedChart(const CWordChart& source, const CParseForestDat* forest, CWordChart& target) const {
  target.CopyFrom(source);
  if (!forest) return false;
  const int32_t positions = target.GetPositionCount();
  for (int32_t i = forest->GetCompleteCount(); i-- > 0;) {
    const std::vector<int32_t> path = forest->WayPath(forest->m_complete[static_cast<size_t>(i)]);
    for (size_t k = 0; k < path.size(); ++k) {
      const CBiChain* chain = forest->GetWay(path[k]).GetChain();
      if (!chain) continue;
      // The reading this step leads away from: "Begin" for the first step,
      // else the chart positions the previous step's arc covers.
      int32_t from = 0, to = 0;
      const ChainWay* before = k > 0 ? &forest->GetWay(path[k - 1]) : nullptr;
      if (before) {
        from = before->m_nArcFrom + 1;
        to = before->m_nArcTo;
      }
      for (int32_t p = from; p <= to && p < positions; ++p) {
        if (p < 0) continue;
        CChartPosition& position = target.Position(p);
        CChartCells& cells = position.m_cells;
        // The cell of the very reading the step before read, where the
        // chart shows it; else the last one of the class.
        const bool known = before && before->m_nAlternative >= 0 && before->m_pEntry &&
                           position.m_pEntry.get() == before->m_pEntry.get();
        for (size_t c = cells.size(); c-- > 0;) {
          const CLexAlternative* alt = cells[c].GetAlternative();
          if (known ? position.ReadingIndex(cells[c]) == before->m_nAlternative
                    : alt && alt->m_nClass == chain->m_nStartClass) {
            cells[c].m_bUsed = 1;
            break;
          }
        }
      }
    }
  }
  return true;
}

bool ComputeWordClassDistribution(const CLanguageDat& language, const CParseForestDat& result,
                                  std::unique_ptr<FloatVector>& out, int32_t* badPhrase) {
  auto vector = std::make_unique<FloatVector>();
  vector->AllocZeroed(language.m_nSynClassCount);
  for (size_t t = result.m_trees.size(); t-- > 0;) {
    const GramTreeNode* tree = result.m_trees[t].get();
    if (!tree) continue;
    for (int32_t c = tree->GetChildCount(); c-- > 0;) {
      const GramTreeNode* child = tree->GetChild(c);
      // A reading leaf is no phrase, and a phrase without children has
      // nothing to share out: neither is looked up.
      if (child->GetChildCount() == 0) continue;
      const int32_t cls = language.GetWordClassOfPhrase(child->m_nSymbol);
      if (cls < 0) {
        if (badPhrase) *badPhrase = child->m_nSymbol;
        out.reset();
        return false;
      }
      if (cls < vector->GetCount()) (*vector)[cls] += 1.0f / static_cast<float>(child->GetChildCount());
    }
  }
  vector->Normalize();
  out = std::move(vector);
  return true;
}
