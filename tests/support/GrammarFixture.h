// Grammars built in tests: a small builder, TransId numbering, a content
// comparison and a few ready-made grammars.
//
//   auto g = sxtest::GrammarBuilder()
//                .Classes({"Det", "N", "V"})
//                .Phrase("S").Path({"Begin", "NP", "V", "End"})
//                .Phrase("NP").Path({"Det", "N"}).Path({"N"})
//                .Build();
//
// Every grammar starts with the classes "O", "Begin", "End".  Label names
// are resolved when the grammar is built, so phrases may call phrases
// defined later (or themselves).  Build numbers the TransIds.
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engine/AtnDat.h"
#include "engine/ProcDat.h"
#include "engine/QuickFeature.h"
#include "engine/XuNode.h"
#include "platform/core/Archive.h"

namespace sxtest {

// All transitions of the grammar densely from 0: phrases in order, each
// phrase's stations from the last to the first, each station's transitions
// from the last to the first.  Then the TransId table (TransId -> phrase).
inline void NumberTransIds(CAtnDat& grammar) {
  int32_t counter = 0;
  for (AtnPhrase& phrase : grammar.m_phrases)
    for (size_t s = phrase.m_stations.size(); s-- > 0;) {
      auto& transitions = phrase.m_stations[s].m_transitions;
      for (size_t t = transitions.size(); t-- > 0;) transitions[t].m_nTransId = counter++;
    }
  grammar.m_transIdPhrases.assign(static_cast<size_t>(counter), -1);
  for (int32_t p = 0; p < grammar.GetProcCount(); ++p)
    for (const AtnStation& station : grammar.GetProc(p).m_stations)
      for (const AtnTransition& t : station.m_transitions)
        grammar.m_transIdPhrases[static_cast<size_t>(t.m_nTransId)] = p;
}

// An instruction tree as the transition editor builds it:
// IF (T.feature IS value) THEN SET feature = value.
inline XuTreePtr EditorTree(int32_t feature, int32_t value) {
  CXuNode root(XU_IF_ROOT);
  CXuNode& conditions = root.AddChild(CXuNode(XU_AND));
  CXuNode& test = conditions.AddChild(CXuNode(XU_EQUAL));
  test.AddChild(CXuNode::Feature(feature, XU_FLAG_TARGET));
  test.AddChild(CXuNode::Value(feature, value));
  CXuNode& actions = root.AddChild(CXuNode(XU_SEQUENCE));
  CXuNode& set = actions.AddChild(CXuNode(XU_ASSIGN));
  set.AddChild(CXuNode::Feature(feature));
  set.AddChild(CXuNode::Value(feature, value));
  return root.Share();
}

class GrammarBuilder {
 public:
  explicit GrammarBuilder(int32_t kind = CAtnDat::kKindSyntactic) : m_grammar(std::make_unique<CAtnDat>(kind)) {
    for (const char* name : {"O", "Begin", "End"}) m_grammar->AppendClass(name);
  }

  GrammarBuilder& Context(std::string name) {
    m_grammar->m_strContext = std::move(name);
    return *this;
  }
  GrammarBuilder& Class(std::string name, int32_t defaultBits = 0) {
    m_grammar->AppendClass(std::move(name), defaultBits);
    return *this;
  }
  GrammarBuilder& Classes(std::initializer_list<const char*> names) {
    for (const char* name : names) m_grammar->AppendClass(name);
    return *this;
  }
  // A new phrase; the transitions that follow belong to it.
  GrammarBuilder& Phrase(std::string name, int32_t stations = 2) {
    m_current = m_grammar->AppendPhrase(std::move(name), stations);
    return *this;
  }
  // Transitions of the current phrase between given stations.
  GrammarBuilder& Read(int32_t from, std::string cls, int32_t to, float probability = -1.0f) {
    return Add(from, kRead, std::move(cls), to, probability);
  }
  GrammarBuilder& Call(int32_t from, std::string phraseOrPseudo, int32_t to, float probability = -1.0f) {
    return Add(from, kCall, std::move(phraseOrPseudo), to, probability);
  }
  GrammarBuilder& Zero(int32_t from, int32_t to, float probability = -1.0f) {
    return Add(from, kZero, std::string(), to, probability);
  }
  // A path from the entry through new stations to the exit; each item reads
  // the class of that name, else calls the phrase or pseudo-phrase.
  GrammarBuilder& Path(std::initializer_list<const char*> items, float probability = -1.0f) {
    RequirePhrase();
    int32_t from = kEntryStation;
    size_t i = 0;
    for (const char* item : items) {
      const bool last = ++i == items.size();
      const int32_t to = last ? int32_t{kExitStation} : NewStation();
      Add(from, kAuto, item, to, probability);
      from = to;
    }
    return *this;
  }
  // The instruction tree of the last transition added.
  GrammarBuilder& Tree(XuTreePtr tree) {
    if (m_pending.empty()) throw std::logic_error("Tree without a transition");
    m_pending.back().tree = std::move(tree);
    return *this;
  }
  // A variable of the current phrase's procedure data.
  GrammarBuilder& Variable(int32_t type, std::string name, int32_t initValue = 0) {
    RequirePhrase();
    m_grammar->GetProc(m_current).m_pProcDat->m_variables.Add(CVariable(type, std::move(name), initValue));
    return *this;
  }
  // A declared variable of the textual grammar format.
  GrammarBuilder& Declare(int32_t type, std::string name, int32_t initValue = 0) {
    RequirePhrase();
    AtnPhrase& phrase = m_grammar->GetProc(m_current);
    phrase.m_varDecls.emplace_back(type, std::move(name), initValue);
    phrase.m_nHasInit = 1;
    return *this;
  }
  GrammarBuilder& InitTree(XuTreePtr tree) {
    RequirePhrase();
    m_grammar->GetProc(m_current).m_pProcDat->m_pInitTree = std::move(tree);
    return *this;
  }
  GrammarBuilder& Pseudo(std::string name, std::string phrase, int32_t entryStation) {
    m_pseudo.push_back({std::move(name), std::move(phrase), entryStation});
    return *this;
  }
  GrammarBuilder& Constant(int32_t value) {
    m_grammar->m_procVarConstants.push_back(value);
    return *this;
  }
  GrammarBuilder& Feature(std::string name, std::initializer_list<const char*> values, bool combinable = false) {
    CQuickFeatureSet& set = m_grammar->m_quickFeatures;
    if (!set.AddFeature(name)) throw std::logic_error("feature refused: " + name);
    CQuickFeature& feature = set.GetFeature(set.GetFeatureCount() - 1);
    feature.m_bCombinable = combinable;
    for (const char* value : values) feature.AddValue(value);
    return *this;
  }
  GrammarBuilder& RelevantToClass(std::string cls, std::string feature) {
    m_relevance.push_back({true, std::move(cls), std::move(feature)});
    return *this;
  }
  GrammarBuilder& RelevantToPhrase(std::string phrase, std::string feature) {
    m_relevance.push_back({false, std::move(phrase), std::move(feature)});
    return *this;
  }

  // Resolves the labels, sizes the relevance masks (bits assigned when there
  // are features), numbers the TransIds.  Throws on unknown names.
  std::unique_ptr<CAtnDat> Build() {
    CAtnDat& g = *m_grammar;
    for (const PendingPseudo& p : m_pseudo) {
      const int32_t phrase = g.FindProc(p.phrase);
      if (phrase < 0) throw std::invalid_argument("unknown phrase " + p.phrase);
      g.AppendPseudoPhrase(p.name, static_cast<int16_t>(phrase), static_cast<int16_t>(p.station));
    }
    for (PendingTransition& t : m_pending)
      g.GetProc(t.phrase).AddTransition(t.from, Resolve(t), t.to, t.probability, std::move(t.tree));
    CQuickFeatureSet& set = g.m_quickFeatures;
    set.m_classMasks.assign(static_cast<size_t>(g.GetClassCount()), 0);
    set.m_phraseMasks.assign(static_cast<size_t>(g.GetProcCount()), 0);
    for (const PendingRelevance& r : m_relevance) {
      const int feature = set.FindFeature(r.feature);
      const int32_t index = r.isClass ? g.FindTerm(r.owner) : g.FindProc(r.owner);
      if (feature < 0 || index < 0) throw std::invalid_argument("unknown relevance " + r.owner + "/" + r.feature);
      (r.isClass ? set.m_classMasks : set.m_phraseMasks)[static_cast<size_t>(index)] |= QuickFeatureBit(feature);
    }
    if (set.GetFeatureCount() > 0 && !set.AssignBits()) throw std::logic_error("AssignBits failed");
    NumberTransIds(g);
    m_pending.clear();
    return std::move(m_grammar);
  }

 private:
  enum LabelKind { kRead, kCall, kZero, kAuto };
  struct PendingTransition {
    int32_t phrase;
    int32_t from;
    LabelKind kind;
    std::string name;
    int32_t to;
    float probability;
    XuTreePtr tree;
  };
  struct PendingPseudo {
    std::string name;
    std::string phrase;
    int32_t station;
  };
  struct PendingRelevance {
    bool isClass;
    std::string owner;
    std::string feature;
  };

  void RequirePhrase() const {
    if (m_current < 0) throw std::logic_error("no phrase yet");
  }
  GrammarBuilder& Add(int32_t from, LabelKind kind, std::string name, int32_t to, float probability) {
    RequirePhrase();
    AtnPhrase& phrase = m_grammar->GetProc(m_current);
    const int32_t needed = std::max(from, to) + 1;
    if (phrase.GetStationCount() < needed) phrase.m_stations.resize(static_cast<size_t>(needed));
    m_pending.push_back({m_current, from, kind, std::move(name), to, probability, nullptr});
    return *this;
  }
  int32_t NewStation() {
    AtnPhrase& phrase = m_grammar->GetProc(m_current);
    phrase.m_stations.emplace_back();
    return phrase.GetStationCount() - 1;
  }
  int32_t Resolve(const PendingTransition& t) const {
    const CAtnDat& g = *m_grammar;
    if (t.kind == kZero) return 0;
    if (t.kind != kCall) {
      const int32_t cls = g.FindTerm(t.name);
      if (cls > 0) return cls;
      if (t.kind == kRead) throw std::invalid_argument("unknown class " + t.name);
    }
    const int32_t phrase = g.FindProc(t.name);
    if (phrase >= 0) return LabelOfCall(phrase);
    const int32_t pseudo = g.FindPseudoProc(t.name);
    if (pseudo >= 0) return LabelOfCall(g.GetProcCount() + pseudo);
    throw std::invalid_argument("unknown label " + t.name);
  }

  std::unique_ptr<CAtnDat> m_grammar;
  int32_t m_current = -1;
  std::vector<PendingTransition> m_pending;
  std::vector<PendingPseudo> m_pseudo;
  std::vector<PendingRelevance> m_relevance;
};

// --- ready-made grammars ---

// S: Begin N End.
inline std::unique_ptr<CAtnDat> MakeSimpleGrammar() {
  return GrammarBuilder().Class("N").Phrase("S").Path({"Begin", "N", "End"}).Build();
}

// S: Begin NP VP End; NP: Det N | N; VP: V NP | V.
inline std::unique_ptr<CAtnDat> MakeNestedGrammar() {
  return GrammarBuilder()
      .Classes({"Det", "N", "V"})
      .Phrase("S").Path({"Begin", "NP", "VP", "End"})
      .Phrase("NP").Path({"Det", "N"}, 0.75f).Path({"N"}, 0.25f)
      .Phrase("VP").Path({"V", "NP"}, 0.5f).Path({"V"}, 0.5f)
      .Build();
}

// S: Begin NP End; NP: N | N PP | Adj NP; PP: P NP (recursion through PP and
// directly in NP).
inline std::unique_ptr<CAtnDat> MakeRecursiveGrammar() {
  return GrammarBuilder()
      .Classes({"N", "P", "Adj"})
      .Phrase("S").Path({"Begin", "NP", "End"})
      .Phrase("NP").Path({"N"}).Path({"N", "PP"}).Path({"Adj", "NP"})
      .Phrase("PP").Path({"P", "NP"})
      .Build();
}

// NP and VP call themselves first, with prepositional attachments:
//   S: Begin NP VP End
//   NP: NP PP | Det N | N        VP: VP PP | V NP | V        PP: P NP
// "Det N V Det N (P Det N)*" has one more attachment ambiguity with every PP;
// up to 1000 parses a forest.  `context` names the compiled files when given.
inline std::unique_ptr<CAtnDat> MakeLeftRecursiveGrammar(std::string context = {}) {
  GrammarBuilder b;
  if (!context.empty()) b.Context(std::move(context));
  auto g = b.Classes({"Det", "N", "V", "P"})
               .Phrase("S").Path({"Begin", "NP", "VP", "End"}, 1.0f)
               .Phrase("NP").Path({"NP", "PP"}, 0.3f).Path({"Det", "N"}, 0.5f).Path({"N"}, 0.2f)
               .Phrase("VP").Path({"VP", "PP"}, 0.3f).Path({"V", "NP"}, 0.4f).Path({"V"}, 0.3f)
               .Phrase("PP").Path({"P", "NP"}, 1.0f)
               .Build();
  g->m_parseParams.m_nMaxParsesPerForest = 1000;
  return g;
}

// --- comparison ---

namespace detail {

inline bool SameTree(const XuTreePtr& a, const XuTreePtr& b) {
  if (!a || !b) return !a && !b;
  return *a == *b;
}

inline std::vector<uint8_t> StoredFeatures(const CQuickFeatureSet& set) {
  CArchive ar;
  const_cast<CQuickFeatureSet&>(set).Serialize(ar);
  return ar.TakeBytes();
}

inline bool Differ(std::string* why, const std::string& what) {
  if (why) *why = what;
  return false;
}

}  // namespace detail

// Equal content in everything that CAtnDat::Copy takes over (the kind, the
// chain file path and the compile state are not compared).  `why` names the
// first difference.
inline bool SameGrammarContent(const CAtnDat& a, const CAtnDat& b, std::string* why = nullptr) {
  using detail::Differ;
  if (a.m_strContext != b.m_strContext) return Differ(why, "context name");
  if (a.m_strBiSwingDir != b.m_strBiSwingDir) return Differ(why, "BiSwing folder");
  if (a.m_strLookupFile != b.m_strLookupFile) return Differ(why, "lookup file");
  if (a.GetProcCount() != b.GetProcCount()) return Differ(why, "phrase count");
  for (int32_t p = 0; p < a.GetProcCount(); ++p) {
    const AtnPhrase& x = a.GetProc(p);
    const AtnPhrase& y = b.GetProc(p);
    const std::string at = "phrase " + std::to_string(p) + ": ";
    if (x.m_strName != y.m_strName) return Differ(why, at + "name");
    if (x.GetStationCount() != y.GetStationCount()) return Differ(why, at + "station count");
    for (int32_t s = 0; s < x.GetStationCount(); ++s) {
      const AtnStation& xs = x.GetStation(s);
      const AtnStation& ys = y.GetStation(s);
      if (xs.GetCount() != ys.GetCount()) return Differ(why, at + "transition count");
      for (int32_t t = 0; t < xs.GetCount(); ++t)
        if (!xs.GetTransition(t).SameAs(ys.GetTransition(t)))
          return Differ(why, at + "transition " + std::to_string(s) + "/" + std::to_string(t));
    }
    if (x.m_nHasInit != y.m_nHasInit) return Differ(why, at + "has-init");
    if (x.m_varDecls != y.m_varDecls) return Differ(why, at + "declarations");
    if (!x.m_pProcDat || !y.m_pProcDat) {
      if (x.m_pProcDat || y.m_pProcDat) return Differ(why, at + "procedure data");
    } else {
      const CProcDat& xp = *x.m_pProcDat;
      const CProcDat& yp = *y.m_pProcDat;
      if (xp.m_strName != yp.m_strName || !detail::SameTree(xp.m_pInitTree, yp.m_pInitTree) ||
          !detail::SameTree(xp.m_pExitTree, yp.m_pExitTree) || xp.m_variables.m_variables != yp.m_variables.m_variables)
        return Differ(why, at + "procedure data");
    }
  }
  if (a.GetClassCount() != b.GetClassCount()) return Differ(why, "class count");
  for (int32_t c = 0; c < a.GetClassCount(); ++c)
    if (a.GetClassName(c) != b.GetClassName(c) || a.GetClass(c).m_nDefaultBits != b.GetClass(c).m_nDefaultBits)
      return Differ(why, "class " + std::to_string(c));
  if (a.GetPseudoProcCount() != b.GetPseudoProcCount()) return Differ(why, "pseudo-phrase count");
  for (int32_t q = 0; q < a.GetPseudoProcCount(); ++q)
    if (a.m_pseudoPhrases[static_cast<size_t>(q)].m_strName != b.m_pseudoPhrases[static_cast<size_t>(q)].m_strName ||
        !(a.m_pseudoPhrases[static_cast<size_t>(q)].m_entry == b.m_pseudoPhrases[static_cast<size_t>(q)].m_entry))
      return Differ(why, "pseudo-phrase " + std::to_string(q));
  if (detail::StoredFeatures(a.m_quickFeatures) != detail::StoredFeatures(b.m_quickFeatures))
    return Differ(why, "quick features");
  if (a.m_quickFeatures.m_bBitsAssigned != b.m_quickFeatures.m_bBitsAssigned) return Differ(why, "bits assigned");
  if (a.m_textFeatures != b.m_textFeatures || a.m_featureCombinations != b.m_featureCombinations ||
      a.m_agreements != b.m_agreements || a.m_semanticFeatures != b.m_semanticFeatures)
    return Differ(why, "textual tables");
  if (a.m_procVarConstants != b.m_procVarConstants) return Differ(why, "ProcVar constants");
  if (a.m_transIdPhrases != b.m_transIdPhrases) return Differ(why, "TransId table");
  if (a.m_changeTime != b.m_changeTime) return Differ(why, "change time");
  if (!(a.m_parseParams == b.m_parseParams)) return Differ(why, "parse-engine parameters");
  if (a.m_nFlags != b.m_nFlags || a.m_bTextual != b.m_bTextual || a.m_bLoaded != b.m_bLoaded)
    return Differ(why, "flags");
  return true;
}

}  // namespace sxtest
