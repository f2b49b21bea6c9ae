// Shared helpers of the parser tests: a fresh working directory, compiling
// a fixture grammar with the compiler's own code, and parsing sequences of
// word-class readings.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/AtnDat.h"
#include "engine/BiChainParse.h"
#include "tests/engine/CompilerTestGrammar.h"
#include "tests/support/GrammarFixture.h"

namespace parsetest {

namespace fs = std::filesystem;

using compiler_test::ReadBytes;
using compiler_test::WorkDir;
using compiler_test::WriteBytes;

// Link base, chain file and lookup file, as the compile command does.
inline bool Compile(CAtnDat& g) {
  return g.CalculateLinkBase() && g.GenerateAndSaveBiChains() && g.SaveLookup() && g.UnloadBiChainSets();
}

struct Reading {
  const char* cls;
  float probability = -1.0f;
  int32_t bits = -1;
};
using Word = std::vector<Reading>;

// Words of one reading each, of these classes.
inline std::vector<Word> OneReadingEach(std::initializer_list<const char*> classes) {
  std::vector<Word> words;
  for (const char* c : classes) words.push_back({{c}});
  return words;
}

// A chart of words with the given readings (a word without readings is
// unknown), and its lattice.
inline std::unique_ptr<CWordChart> MakeChart(const CAtnDat& g, const std::vector<Word>& words) {
  auto chart = std::make_unique<CWordChart>(static_cast<int32_t>(words.size()));
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string text = "w" + std::to_string(i + 1);
    if (words[i].empty()) {
      chart->SetUnknownWord(static_cast<int32_t>(i) + 1, text);
      continue;
    }
    std::vector<CLexAlternative> readings;
    for (const Reading& r : words[i]) {
      CLexAlternative alt(g.FindTerm(r.cls));
      EXPECT_GE(alt.m_nClass, 0) << r.cls;
      alt.m_fProbability = r.probability;
      alt.m_nQFeatBits = r.bits;
      readings.push_back(alt);
    }
    chart->SetReadings(static_cast<int32_t>(i) + 1, text, readings);
  }
  return chart;
}

// Instruction trees as the transition editor builds them: IF every
// condition THEN every action.
inline XuTreePtr EditorRoot(std::vector<CXuNode> conditions, std::vector<CXuNode> actions) {
  CXuNode all(XU_AND), seq(XU_SEQUENCE);
  for (CXuNode& c : conditions) all.AddChild(std::move(c));
  for (CXuNode& a : actions) seq.AddChild(std::move(a));
  CXuNode root(XU_IF_ROOT);
  root.AddChild(std::move(all));
  root.AddChild(std::move(seq));
  return root.Share();
}
// T.f IS f: the reading (or the phrase called) agrees with the phrase.
inline CXuNode Agrees(int32_t f) {
  CXuNode n(XU_EQUAL);
  n.AddChild(CXuNode::Feature(f, XU_FLAG_TARGET));
  n.AddChild(CXuNode::Feature(f));
  return n;
}
// T.f IS value v.
inline CXuNode ReadingIs(int32_t f, int32_t v) {
  CXuNode n(XU_EQUAL);
  n.AddChild(CXuNode::Feature(f, XU_FLAG_TARGET));
  n.AddChild(CXuNode::Value(f, v));
  return n;
}
// SET f = T.f.
inline CXuNode TakeFromTerm(int32_t f) {
  CXuNode n(XU_ASSIGN);
  n.AddChild(CXuNode::Feature(f));
  n.AddChild(CXuNode::Feature(f, XU_FLAG_TARGET));
  return n;
}

// The bits of the named values (names are unique among the features).
inline int32_t ValueBits(const CAtnDat& g, const std::vector<std::string>& names) {
  uint32_t bits = 0;
  const CQuickFeatureSet& set = g.m_quickFeatures;
  for (const std::string& name : names) {
    bool found = false;
    for (int f = 0; f < set.GetFeatureCount() && !found; ++f)
      for (int v = 0; v < set.GetFeature(f).GetValueCount() && !found; ++v)
        if (set.GetFeature(f).GetValue(v).m_strName == name) {
          bits |= set.GetFeature(f).GetValue(v).m_nPattern;
          found = true;
        }
    EXPECT_TRUE(found) << name;
  }
  return static_cast<int32_t>(bits);
}

// --- a small fragment of German ---

// S: Begin NP V End; NP: Det Noun | Det Adj Noun.  Det sets Case, Gen and
// Num from its reading; Adj and Noun agree with them.
inline std::unique_ptr<CAtnDat> GermanSyntax() {
  std::vector<CXuNode> agree, take;
  for (int32_t f = 0; f < 3; ++f) {
    agree.push_back(Agrees(f));
    take.push_back(TakeFromTerm(f));
  }
  sxtest::GrammarBuilder b;
  b.Context("german").Classes({"Det", "Adj", "Noun", "V"});
  b.Feature("Case", {"nom", "acc", "dat", "gen"}, true).Feature("Gen", {"m", "f", "n"}, true);
  b.Feature("Num", {"sg", "pl"}, true);
  for (const char* f : {"Case", "Gen", "Num"}) {
    for (const char* c : {"Det", "Adj", "Noun"}) b.RelevantToClass(c, f);
    b.RelevantToPhrase("NP", f);
  }
  b.Phrase("S").Path({"Begin", "NP", "V", "End"});
  b.Phrase("NP", 4)
      .Read(0, "Det", 2).Tree(EditorRoot({}, take))
      .Read(2, "Noun", 1).Tree(EditorRoot(agree, {}))
      .Read(2, "Adj", 3).Tree(EditorRoot(agree, {}))
      .Read(3, "Noun", 1).Tree(EditorRoot(agree, {}));
  return b.Build();
}

inline std::unique_ptr<CParseForestDat> Parse(CAtnDat& g, const std::vector<Word>& words,
                                              std::unique_ptr<CWordLattice>* keep = nullptr) {
  auto chart = MakeChart(g, words);
  std::unique_ptr<CWordLattice> lattice;
  EXPECT_TRUE(chart->BuildLattice(static_cast<const CMultiwordLexDat*>(nullptr), lattice));
  std::unique_ptr<CParseForestDat> forest;
  EXPECT_TRUE(lattice->ParseByBiChains(g, forest));
  if (keep) *keep = std::move(lattice);
  return forest;
}

// Probabilities of the complete ways in list order.
inline std::vector<float> CompleteProbabilities(const CParseForestDat& f) {
  std::vector<float> p;
  for (int32_t i = 0; i < f.GetCompleteCount(); ++i) p.push_back(f.GetCompleteWay(i).m_fProbability);
  return p;
}

inline uint32_t Bits(float f) { return std::bit_cast<uint32_t>(f); }
inline float FromBits(uint32_t b) { return std::bit_cast<float>(b); }

// The product of the walk, bit for bit: the first operand's NaN (made
// quiet) when it is one, else the second's.
inline float WalkProduct(float first, float second) {
  if (std::isnan(first)) return FromBits(Bits(first) | 0x00400000u);
  if (std::isnan(second)) return FromBits(Bits(second) | 0x00400000u);
  return first * second;
}

// A way's fields, for a failure message.
inline std::string DescribeWay(const ChainWay& w) {
  std::ostringstream o;
  o << "previous " << w.m_nPrevious << " depth " << w.m_nDepth << " chain " << w.GetChain() << " entry "
    << w.m_pEntry.get() << " probability 0x" << std::hex << Bits(w.m_fProbability) << std::dec << " arc "
    << w.m_nArcFrom << "->" << w.m_nArcTo << " stack " << w.m_nStackDepth << " reserved " << w.m_nReserved
    << " reading " << w.m_nAlternative;
  return o.str();
}

// The rules of the walk, for every way of the forest of `lattice` parsed
// with `g`: its depth, its chain following the one before over its arc,
// its probability (the arc's weight times the chain's times the way
// before's, bit for bit), its stack (rebuilt from the pops and pushes of
// the chains on its path), and the complete list: the ways into "End"
// that close every call, highest probability first.  False after the
// first fault (reported).
inline bool KeepsTheWalksRules(CAtnDat& g, const CWordLattice& lattice, const CParseForestDat& f) {
  const int32_t last = lattice.m_nPositionCount - 1;
  const int32_t ways = f.GetWayCount();
  std::vector<int32_t> stacks(static_cast<size_t>(ways) * (kWayStackCapacity + 8));
  std::vector<std::pair<int32_t, int32_t>> complete;
  for (int32_t i = 0; i < ways; ++i) {
    const ChainWay& w = f.GetWay(i);
    auto fault = [&](const char* what) {
      ADD_FAILURE() << "way " << i << ": " << what << "\n  " << DescribeWay(w);
      return false;
    };
    const CBiChain* chain = w.GetChain();
    if (!chain) return fault("no chain");
    if (w.m_nPrevious >= i || w.m_nPrevious < -1) return fault("not after its previous way");
    const ChainWay* before = w.m_nPrevious >= 0 ? &f.GetWay(w.m_nPrevious) : nullptr;
    if (w.m_nDepth != (before ? before->m_nDepth + 1 : 1)) return fault("depth");
    if (w.m_nArcFrom != (before ? before->m_nArcTo : 0)) return fault("not from where the way before ends");
    if (before ? chain->m_nStartClass != before->GetChain()->m_nEndClass ||
                     chain->m_nStartTransId != before->GetChain()->m_nEndTransId
               : chain->m_nStartClass != kClassBegin)
      return fault("chain does not follow the one before");
    float factor = chain->m_fProbability;
    if (w.m_nArcFrom == last) {
      if (w.m_nArcTo != last || chain->m_nEndClass != kClassEnd || w.m_pEntry || w.m_nAlternative != -1)
        return fault("into End");
    } else {
      const auto arc = std::find_if(lattice.m_arcs.begin(), lattice.m_arcs.end(), [&](const CLatticeArc& a) {
        return a.m_nFrom == w.m_nArcFrom && a.m_nTo == w.m_nArcTo && a.m_nClass == chain->m_nEndClass &&
               a.m_pEntry == w.m_pEntry && a.m_nAlternative == w.m_nAlternative;
      });
      if (arc == lattice.m_arcs.end()) return fault("no arc of its chain");
      factor = WalkProduct(arc->m_fProbability, chain->m_fProbability);
    }
    const float expected = WalkProduct(factor, before ? before->m_fProbability : 1.0f);
    if (Bits(w.m_fProbability) != Bits(expected)) return fault("probability");
    const int32_t* from = before ? &stacks[static_cast<size_t>(w.m_nPrevious) * (kWayStackCapacity + 8)] : nullptr;
    const int32_t depth = before ? before->m_nStackDepth : 0;
    int32_t empty[kWayStackCapacity + 8] = {};
    int32_t newDepth = -1;
    if (!g.JoinChain(from ? from : empty, depth, *chain, &stacks[static_cast<size_t>(i) * (kWayStackCapacity + 8)],
                     newDepth) ||
        newDepth != w.m_nStackDepth)
      return fault("stack");
    if (w.m_nArcFrom == last && w.m_nStackDepth == 0) complete.emplace_back(i, w.m_nDepth + 1);
  }
  std::vector<std::pair<int32_t, int32_t>> listed;
  bool nan = false;
  for (int32_t i = 0; i < f.GetCompleteCount(); ++i) {
    listed.emplace_back(f.m_complete[static_cast<size_t>(i)], f.m_completeDepths[static_cast<size_t>(i)]);
    nan = nan || std::isnan(f.GetCompleteWay(i).m_fProbability);
  }
  // Sorted highest first, equal ones in the order found.
  for (int32_t i = 1; !nan && i < f.GetCompleteCount(); ++i) {
    const float a = f.GetCompleteWay(i - 1).m_fProbability, b = f.GetCompleteWay(i).m_fProbability;
    if (a < b || (a == b && f.m_complete[static_cast<size_t>(i - 1)] > f.m_complete[static_cast<size_t>(i)])) {
      ADD_FAILURE() << "complete list out of order at " << i;
      return false;
    }
  }
  std::sort(listed.begin(), listed.end());
  if (listed != complete) {
    ADD_FAILURE() << "complete list: " << listed.size() << " listed, " << complete.size() << " into End closing every call";
    return false;
  }
  return true;
}

// S: NP Verb; NP: Det Noun | Det Noun PP; PP: Prep NP.  The chain from the
// last noun to the verb needs 2 + 2 links per nested PP.  An empty context
// keeps the builder's.
inline std::unique_ptr<CAtnDat> NestedPPs(int32_t maxLinks, std::string context = "") {
  sxtest::GrammarBuilder b;
  if (!context.empty()) b.Context(std::move(context));
  auto g = b.Classes({"Det", "Noun", "Prep", "Verb"})
               .Phrase("S").Path({"Begin", "NP", "Verb", "End"})
               .Phrase("NP").Path({"Det", "Noun"}).Path({"Det", "Noun", "PP"})
               .Phrase("PP").Path({"Prep", "NP"})
               .Build();
  g->m_parseParams.m_nMaxLinksPerBiSwing = maxLinks;
  return g;
}

// "the dog (of the neighbour)... barks" with `pps` prepositional phrases.
inline std::vector<Word> DogSentence(int pps) {
  std::vector<Word> words{{{"Det"}}, {{"Noun"}}};
  for (int i = 0; i < pps; ++i) words.insert(words.end(), {{{"Prep"}}, {{"Det"}}, {{"Noun"}}});
  words.push_back({{"Verb"}});
  return words;
}

// A random grammar of `classes` classes c0.. and `phrases` phrases P0..
// with reads, calls (recursion among them), zero transitions forward and
// an exit read from every station; S is Begin P0 End.  With `pseudo` the
// pseudo-phrase Q enters P0 at station 2 and calls may take it.
template <class Rng>
std::unique_ptr<CAtnDat> RandomCallGrammar(Rng& rng, const std::string& context, int classes, int phrases,
                                           bool pseudo = false) {
  auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  const float weights[] = {-1.0f, 0.5f, 0.0f, 1.0f};
  sxtest::GrammarBuilder b;
  b.Context(context);
  for (int c = 0; c < classes; ++c) b.Class("c" + std::to_string(c));
  b.Phrase("S", 4).Read(0, "Begin", 2).Call(2, "P0", 3).Read(3, "End", 1);
  if (pseudo) b.Pseudo("Q", "P0", 2);
  for (int p = 0; p < phrases; ++p) {
    const int stations = 3 + pick(3);
    b.Phrase("P" + std::to_string(p), stations);
    for (int s = 0; s < stations; ++s) {
      if (s == 1) continue;
      for (int t = pick(3); t-- > 0;) {
        const int to = pick(3) == 0 ? 1 : 2 + pick(stations - 2);
        if (to != 1 && to <= s) continue;
        const int kind = pick(10);
        if (kind < 5) b.Read(s, "c" + std::to_string(pick(classes)), to, weights[pick(4)]);
        else if (kind < 9 && !pseudo) b.Call(s, "P" + std::to_string(pick(phrases)), to, weights[pick(4)]);
        else if (kind < 9) {
          const int callee = pick(phrases + 1);
          b.Call(s, callee < phrases ? "P" + std::to_string(callee) : std::string("Q"), to, weights[pick(4)]);
        } else b.Zero(s, to);
      }
      b.Read(s, "c" + std::to_string(pick(classes)), 1);
    }
  }
  return b.Build();
}

// Whether the networks read the words from "Begin" to "End", worked out
// over the stations themselves: for every phrase or pseudo-phrase and
// position, the positions a call made there can return at, grown until
// nothing changes; then the walk after each "Begin" transition.  A call
// returns only after reading a word.  No link base, no chains.
inline bool StationsReadWords(const CAtnDat& g, const std::vector<Word>& words) {
  const int n = static_cast<int>(words.size());
  const int phrases = g.GetProcCount(), callees = phrases + g.GetPseudoProcCount();
  std::vector<std::vector<int32_t>> classesAt(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i)
    for (const Reading& r : words[static_cast<size_t>(i)]) classesAt[static_cast<size_t>(i)].push_back(g.FindTerm(r.cls));
  // returns[q][i][j]: a call of q at i may return at j.
  std::vector<std::vector<std::vector<uint8_t>>> returns(
      static_cast<size_t>(callees), std::vector<std::vector<uint8_t>>(static_cast<size_t>(n + 1),
                                                                      std::vector<uint8_t>(static_cast<size_t>(n + 1))));
  // The (station, position) pairs phrase p reaches from `station` at `pos`.
  auto walk = [&](int p, int station, int pos) {
    const auto& proc = g.GetProc(p);
    const int stations = proc.GetStationCount();
    std::vector<uint8_t> seen(static_cast<size_t>(stations * (n + 1)));
    std::vector<std::pair<int, int>> todo{{station, pos}};
    seen[static_cast<size_t>(station * (n + 1) + pos)] = 1;
    for (size_t k = 0; k < todo.size(); ++k) {
      const auto [s, j] = todo[k];
      for (int t = 0; t < proc.GetStation(s).GetCount(); ++t) {
        const AtnTransition& tr = proc.GetStation(s).GetTransition(t);
        std::vector<int> to;
        if (tr.m_nLabel == 0) to.push_back(j);
        else if (tr.m_nLabel > 0) {
          const auto& here = j < n ? classesAt[static_cast<size_t>(j)] : std::vector<int32_t>{};
          if (std::find(here.begin(), here.end(), tr.m_nLabel) != here.end()) to.push_back(j + 1);
        } else if (~tr.m_nLabel < callees) {
          for (int e = j + 1; e <= n; ++e)
            if (returns[static_cast<size_t>(~tr.m_nLabel)][static_cast<size_t>(j)][static_cast<size_t>(e)]) to.push_back(e);
        }
        for (const int e : to) {
          uint8_t& mark = seen[static_cast<size_t>(tr.m_nTarget * (n + 1) + e)];
          if (!mark) todo.emplace_back(tr.m_nTarget, e);
          mark = 1;
        }
      }
    }
    return seen;
  };
  auto entry = [&](int q) {
    if (q < phrases) return std::pair{q, 0};
    const auto& e = g.m_pseudoPhrases[static_cast<size_t>(q - phrases)].m_entry;
    return std::pair{static_cast<int>(e.m_nProc), static_cast<int>(e.m_nEntryStation)};
  };
  for (bool grew = true; grew;) {
    grew = false;
    for (int q = 0; q < callees; ++q)
      for (int i = 0; i < n; ++i) {
        const auto [p, station] = entry(q);
        const auto seen = walk(p, station, i);
        for (int j = i + 1; j <= n; ++j)
          if (seen[static_cast<size_t>(1 * (n + 1) + j)] &&
              !returns[static_cast<size_t>(q)][static_cast<size_t>(i)][static_cast<size_t>(j)]) {
            returns[static_cast<size_t>(q)][static_cast<size_t>(i)][static_cast<size_t>(j)] = 1;
            grew = true;
          }
      }
  }
  for (int p = 0; p < phrases; ++p) {
    const auto& proc = g.GetProc(p);
    for (int s = 0; s < proc.GetStationCount(); ++s)
      for (int t = 0; t < proc.GetStation(s).GetCount(); ++t) {
        if (proc.GetStation(s).GetTransition(t).m_nLabel != kClassBegin) continue;
        const auto seen = walk(p, proc.GetStation(s).GetTransition(t).m_nTarget, 0);
        for (int x = 0; x < proc.GetStationCount(); ++x) {
          if (!seen[static_cast<size_t>(x * (n + 1) + n)]) continue;
          for (int u = 0; u < proc.GetStation(x).GetCount(); ++u)
            if (proc.GetStation(x).GetTransition(u).m_nLabel == kClassEnd) return true;
        }
      }
  }
  return false;
}

}  // namespace parsetest
