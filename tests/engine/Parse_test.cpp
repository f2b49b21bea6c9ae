// End-to-end parses: fixture grammars compiled with the compiler's own code,
// word-class sequences parsed into forests and grammar trees.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <tuple>

#include "engine/BiChainParse.h"
#include "engine/LinkBase.h"
#include "tests/engine/ParseTestSupport.h"
#include "tests/support/ScriptedUi.h"

using namespace parsetest;
using sxtest::GrammarBuilder;

namespace {

// S: Begin X End; X: A B (0.3) | Y (0.7); Y: A B.  "A B" has two parses.
std::unique_ptr<CAtnDat> AmbiguousGrammar() {
  return GrammarBuilder()
      .Classes({"A", "B"})
      .Phrase("S").Path({"Begin", "X", "End"})
      .Phrase("X").Read(0, "A", 2, 0.3f).Read(2, "B", 1).Call(0, "Y", 1, 0.7f)
      .Phrase("Y").Path({"A", "B"})
      .Build();
}

// S: Begin P End; P: a P b | a b.  Every inner "a" opens one more call.
std::unique_ptr<CAtnDat> NestingGrammar() {
  return GrammarBuilder()
      .Classes({"a", "b"})
      .Phrase("S").Path({"Begin", "P", "End"})
      .Phrase("P").Path({"a", "P", "b"}).Path({"a", "b"})
      .Build();
}

std::vector<Word> Nesting(int n) {
  std::vector<Word> words;
  for (int i = 0; i < n; ++i) words.push_back({{"a"}});
  for (int i = 0; i < n; ++i) words.push_back({{"b"}});
  return words;
}

}  // namespace

TEST(Parse, GrammaticalAndUngrammaticalSentences) {
  ScriptedUi ui;
  WorkDir dir;
  auto g = sxtest::MakeNestedGrammar();
  ASSERT_TRUE(Compile(*g));
  struct Case {
    std::vector<Word> words;
    std::vector<float> probabilities;
  } cases[] = {
      // A path's probability is set on each of its transitions.
      {{{{"Det"}}, {{"N"}}, {{"V"}}}, {0.75f * 0.75f * 0.5f}},
      {{{{"N"}}, {{"V"}}, {{"Det"}}, {{"N"}}}, {0.25f * 0.5f * 0.5f * 0.75f * 0.75f}},
      {{{{"N"}}, {{"V"}}}, {0.25f * 0.5f}},
      {{{{"V"}}, {{"N"}}}, {}},
      {{{{"Det"}}, {{"V"}}}, {}},
      {{{{"N"}}}, {}},
  };
  for (const Case& c : cases) {
    auto forest = Parse(*g, c.words);
    ASSERT_TRUE(forest);
    const std::vector<float> p = CompleteProbabilities(*forest);
    ASSERT_EQ(p.size(), c.probabilities.size());
    for (size_t i = 0; i < p.size(); ++i) EXPECT_FLOAT_EQ(p[i], c.probabilities[i]);
    for (int32_t i = 0; i < forest->GetCompleteCount(); ++i) {
      EXPECT_EQ(forest->GetCompleteWay(i).m_nStackDepth, 0);
      EXPECT_EQ(forest->m_completeDepths[static_cast<size_t>(i)], forest->GetCompleteWay(i).m_nDepth + 1);
    }
  }
  EXPECT_TRUE(ui.Questions().empty());
}

// A way that the next word cannot follow stays in the table and the walk
// goes on with the others, also in grammars of more classes than the walk
// keeps in its masks.
TEST(Parse, WaysTheNextWordCannotFollowAreKept) {
  for (int32_t userClasses : {4, 70}) {
    SCOPED_TRACE(userClasses);
    ScriptedUi ui;
    WorkDir dir;
    auto g = std::make_unique<CAtnDat>(CAtnDat::kKindSyntactic);
    g->m_strContext = "Follow";
    for (const char* n : {"O", "Begin", "End"}) g->AppendClass(n);
    for (int32_t c = 0; c < userClasses; ++c) g->AppendClass("K" + std::to_string(c));
    // S: Begin a b End | Begin c End, with the last three classes.
    const int32_t a = 3 + userClasses - 3, b = a + 1, c = a + 2;
    const int32_t S = g->AppendPhrase("S", 5);
    AtnPhrase& p = g->GetProc(S);
    p.AddTransition(0, kClassBegin, 2, 1.0f);
    p.AddTransition(2, a, 3, 0.5f);
    p.AddTransition(3, b, 4, 1.0f);
    p.AddTransition(4, kClassEnd, 1, 1.0f);
    p.AddTransition(2, c, 4, 0.5f);
    sxtest::NumberTransIds(*g);
    ASSERT_TRUE(Compile(*g));
    const std::string na = "K" + std::to_string(a - 3), nb = "K" + std::to_string(b - 3), nc = "K" + std::to_string(c - 3);
    // "c" leads to End only, so the way through it ends at the first word.
    auto forest = Parse(*g, {{{nc.c_str()}, {na.c_str()}}, {{nb.c_str()}}});
    ASSERT_TRUE(forest);
    ASSERT_EQ(forest->GetCompleteCount(), 1);
    std::vector<int32_t> path = forest->WayPath(forest->m_complete[0]);
    ASSERT_EQ(path.size(), 3u);
    EXPECT_EQ(forest->GetWay(path[0]).GetChain()->m_nEndClass, a);
    EXPECT_EQ(forest->GetWay(path[1]).GetChain()->m_nEndClass, b);
    // Begin -> c, Begin -> a, a -> b, b -> End.
    EXPECT_EQ(forest->GetWayCount(), 4);
    EXPECT_EQ(forest->GetWay(0).GetChain()->m_nEndClass, c);
    EXPECT_EQ(forest->GetWay(0).m_nArcTo, 1);
    EXPECT_TRUE(ui.Questions().empty());
  }
}

TEST(Parse, AmbiguousSentenceSortedHighestFirstAndEnumeratedLowestFirst) {
  ScriptedUi ui;
  WorkDir dir;
  auto g = AmbiguousGrammar();
  ASSERT_TRUE(Compile(*g));
  auto forest = Parse(*g, {{{"A", 0.5f}}, {{"B"}}});
  ASSERT_EQ(forest->GetCompleteCount(), 2);
  EXPECT_FLOAT_EQ(forest->GetCompleteWay(0).m_fProbability, 0.35f);
  EXPECT_FLOAT_EQ(forest->GetCompleteWay(1).m_fProbability, 0.15f);
  // The enumeration tries the lowest probability first.
  EXPECT_GT(forest->m_complete[0], forest->m_complete[1]);

  g->m_parseParams.m_nMaxParsesPerForest = 1;
  auto first = Parse(*g, {{{"A", 0.5f}}, {{"B"}}});
  ASSERT_EQ(first->GetCompleteCount(), 1);
  EXPECT_FLOAT_EQ(first->GetCompleteWay(0).m_fProbability, 0.15f);

  // Trees scale the probabilities to sum 1.
  g->m_parseParams.m_nMaxParsesPerForest = 50;
  ASSERT_TRUE(g->BuildGramTrees(nullptr, *forest));
  EXPECT_FLOAT_EQ(forest->GetCompleteWay(0).m_fProbability, 0.7f);
  EXPECT_FLOAT_EQ(forest->GetCompleteWay(1).m_fProbability, 0.3f);
}

TEST(Parse, AmbiguousReadingsOfOneWord) {
  ScriptedUi ui;
  WorkDir dir;
  auto g = GrammarBuilder()
               .Classes({"N", "V"})
               .Phrase("S").Path({"Begin", "N", "End"}, 0.5f).Path({"Begin", "V", "End"}, 0.5f)
               .Build();
  ASSERT_TRUE(Compile(*g));
  auto forest = Parse(*g, {{{"N", 0.25f}, {"V", 0.75f}}});
  ASSERT_EQ(forest->GetCompleteCount(), 2);
  EXPECT_FLOAT_EQ(forest->GetCompleteWay(0).m_fProbability, 0.75f * 0.5f * 0.5f);
  EXPECT_FLOAT_EQ(forest->GetCompleteWay(1).m_fProbability, 0.25f * 0.5f * 0.5f);
  // An unset reading weight counts as 1.0.
  auto unset = Parse(*g, {{{"N"}}});
  ASSERT_EQ(unset->GetCompleteCount(), 1);
  EXPECT_FLOAT_EQ(unset->GetCompleteWay(0).m_fProbability, 0.25f);
}

TEST(Parse, WordWithoutReadingsGivesNoParse) {
  ScriptedUi ui;
  WorkDir dir;
  auto g = sxtest::MakeNestedGrammar();
  ASSERT_TRUE(Compile(*g));
  auto forest = Parse(*g, {{{"N"}}, {}});
  EXPECT_EQ(forest->GetCompleteCount(), 0);
  ASSERT_TRUE(g->BuildGramTrees(nullptr, *forest));
  EXPECT_TRUE(forest->m_trees.empty());
}

TEST(Parse, NestedCallsGiveTreesOfPhrasesAndReadings) {
  ScriptedUi ui;
  WorkDir dir;
  auto g = sxtest::MakeNestedGrammar();
  ASSERT_TRUE(Compile(*g));
  auto forest = Parse(*g, {{{"Det"}}, {{"N"}}, {{"V"}}, {{"N"}}});
  ASSERT_EQ(forest->GetCompleteCount(), 1);
  ASSERT_TRUE(g->BuildGramTrees(nullptr, *forest));
  ASSERT_EQ(forest->m_trees.size(), 1u);
  const GramTreeNode* s = forest->m_trees[0].get();
  ASSERT_TRUE(s);
  const int32_t S = g->FindProc("S"), NP = g->FindProc("NP"), VP = g->FindProc("VP");
  EXPECT_EQ(s->m_nSymbol, S);
  ASSERT_EQ(s->GetChildCount(), 2);
  const GramTreeNode* np = s->GetChild(0);
  const GramTreeNode* vp = s->GetChild(1);
  EXPECT_EQ(np->m_nSymbol, NP);
  EXPECT_EQ(vp->m_nSymbol, VP);
  ASSERT_EQ(np->GetChildCount(), 2);
  EXPECT_EQ(np->GetChild(0)->m_nSymbol, g->FindTerm("Det"));
  EXPECT_EQ(np->GetChild(0)->m_nPosition, 1);
  EXPECT_EQ(np->GetChild(1)->m_nPosition, 2);
  ASSERT_EQ(vp->GetChildCount(), 2);
  EXPECT_EQ(vp->GetChild(0)->m_nSymbol, g->FindTerm("V"));
  ASSERT_EQ(vp->GetChild(1)->GetChildCount(), 1);  // NP inside VP
  EXPECT_EQ(vp->GetChild(1)->m_nSymbol, NP);
  EXPECT_EQ(vp->GetChild(1)->GetChild(0)->m_nPosition, 4);
  EXPECT_FLOAT_EQ(forest->GetCompleteWay(0).m_fProbability, 1.0f);
}

TEST(Parse, ResultOutlivesUnloadAndReloadOfTheCompiledFiles) {
  ScriptedUi ui;
  WorkDir dir;
  auto g = sxtest::MakeNestedGrammar();
  ASSERT_TRUE(Compile(*g));
  auto forest = Parse(*g, {{{"Det"}}, {{"N"}}, {{"V"}}});
  ASSERT_EQ(forest->GetCompleteCount(), 1);
  g->UnloadBiChainSets();
  g->FreeCompilation();
  ASSERT_TRUE(g->LoadLookup());
  // The ways still hold their chains.
  for (int32_t w : forest->WayPath(forest->m_complete[0])) ASSERT_TRUE(forest->GetWay(w).GetChain());
  EXPECT_EQ(forest->GetCompleteWay(0).GetChain()->m_nEndClass, kClassEnd);
  // Loaded without a link base (as after opening the grammar): the trees
  // make it again.
  g->ResetLinkBase();
  auto again = Parse(*g, {{{"Det"}}, {{"N"}}, {{"V"}}});
  ASSERT_EQ(again->GetCompleteCount(), 1);
  ASSERT_TRUE(g->BuildGramTrees(nullptr, *again));
  ASSERT_TRUE(again->m_trees[0]);
  EXPECT_EQ(again->m_trees[0]->GetChildCount(), 2);

  // A grammar changed since: its links no longer fit the ways.
  auto forests = std::vector<std::unique_ptr<CParseForestDat>>();
  forests.push_back(Parse(*g, {{{"Det"}}, {{"N"}}, {{"V"}}}));
  forests.push_back(Parse(*g, {{{"N"}}, {{"V"}}}));
  g->m_phrases.resize(1);
  g->m_phrases[0].m_stations.assign(2, AtnStation());
  g->m_phrases[0].AddTransition(0, kClassBegin, 1);
  ASSERT_TRUE(g->CalculateLinkBase());
  for (auto& f : forests) {
    ui.Clear();
    ui.AnswerBox(IDOK);
    ASSERT_TRUE(g->BuildGramTrees(nullptr, *f));
    EXPECT_EQ(f->GetCompleteCount(), 0);
    EXPECT_EQ(ui.Boxes().size(), 1u);  // once per forest
  }
}

// FreeCompilation drops the TransId table; the compiler reads the TransIds
// of the transitions, so a compile after it writes the same files, and the
// parser works on them.  A table the consistency pass built is kept.
TEST(Parse, RecompileAfterFreeCompilationParsesAgain) {
  ScriptedUi ui;
  WorkDir dir;
  auto g = sxtest::MakeNestedGrammar();
  ASSERT_FALSE(g->m_transIdPhrases.empty());
  const std::vector<int32_t> transIds = g->m_transIdPhrases;
  ASSERT_TRUE(Compile(*g));
  EXPECT_EQ(g->m_transIdPhrases, transIds);
  const std::vector<uint8_t> chains = ReadBytes(dir.File(*g, ".bch"));
  const std::vector<uint8_t> lookup = ReadBytes(dir.File(*g, ".blu"));
  const std::vector<Word> sentence = {{{"Det"}}, {{"N"}}, {{"V"}}, {{"N"}}};
  auto before = Parse(*g, sentence);
  ASSERT_EQ(before->GetCompleteCount(), 1);

  g->FreeCompilation();
  EXPECT_TRUE(g->m_transIdPhrases.empty());
  EXPECT_EQ(g->GetLookupRowCount(), -1);
  g->ResetLinkBase();
  ASSERT_TRUE(Compile(*g));
  EXPECT_EQ(ReadBytes(dir.File(*g, ".bch")), chains);
  EXPECT_EQ(ReadBytes(dir.File(*g, ".blu")), lookup);
  auto after = Parse(*g, sentence);
  ASSERT_EQ(after->GetCompleteCount(), 1);
  EXPECT_FLOAT_EQ(after->GetCompleteWay(0).m_fProbability, before->GetCompleteWay(0).m_fProbability);
  ASSERT_TRUE(g->BuildGramTrees(nullptr, *after));
  ASSERT_TRUE(after->m_trees[0]);
  EXPECT_EQ(after->m_trees[0]->GetChildCount(), 2);
  // The first forest keeps its chains through the recompile.
  for (int32_t w : before->WayPath(before->m_complete[0])) EXPECT_TRUE(before->GetWay(w).GetChain());
  EXPECT_TRUE(ui.Boxes().empty());
  EXPECT_TRUE(ui.Questions().empty());
}

TEST(Parse, RejectingInstructionWithAndWithoutRejectBit) {
  WorkDir dir;
  // N's transition in NP accepts only "sg"; a plural reading fails it.
  CXuNode test(XU_EQUAL);
  test.AddChild(CXuNode::Feature(0, XU_FLAG_TARGET));
  test.AddChild(CXuNode::Value(0, 0));
  auto g = GrammarBuilder()
               .Classes({"N", "V"})
               .Feature("Num", {"sg", "pl"})
               .RelevantToClass("N", "Num")
               .RelevantToPhrase("NP", "Num")
               .Phrase("S").Path({"Begin", "NP", "V", "End"})
               .Phrase("NP").Path({"N"}).Tree(test.Share())
               .Build();
  ASSERT_TRUE(Compile(*g));
  const CQuickFeature& num = g->m_quickFeatures.GetFeature(0);
  const int32_t sg = static_cast<int32_t>(num.GetValue(0).m_nPattern);
  const int32_t pl = static_cast<int32_t>(num.GetValue(1).m_nPattern);
  ASSERT_NE(sg, pl);
  for (bool reject : {true, false}) {
    g->m_bRejectFailingWays = reject;
    for (int32_t bits : {sg, pl}) {
      ScriptedUi ui;
      auto forest = Parse(*g, {{{"N", 0.5f, bits}}, {{"V"}}});
      ASSERT_EQ(forest->GetCompleteCount(), 1);
      const bool fails = bits == pl;
      if (fails && !reject) ui.Answer("y");
      ASSERT_TRUE(g->BuildGramTrees(nullptr, *forest));
      if (fails && reject) {
        EXPECT_EQ(forest->GetCompleteCount(), 0);
        ASSERT_EQ(forest->m_trees.size(), 1u);
        EXPECT_FALSE(forest->m_trees[0]);
      } else {
        ASSERT_EQ(forest->GetCompleteCount(), 1);
        EXPECT_TRUE(forest->m_trees[0]);
        EXPECT_FLOAT_EQ(forest->GetCompleteWay(0).m_fProbability, 1.0f);
      }
      if (fails && !reject) {
        ASSERT_EQ(ui.Questions().size(), 1u);
        EXPECT_EQ(ui.Questions()[0], "ChainWay[0] should be rejected, but is kept.");
      } else {
        EXPECT_TRUE(ui.Questions().empty());
      }
    }
  }
}

TEST(Parse, ReadingWithoutTheTransitionsClassDropsTheWay) {
  ScriptedUi ui;
  WorkDir dir;
  auto g = sxtest::MakeSimpleGrammar();
  ASSERT_TRUE(Compile(*g));
  auto forest = Parse(*g, {{{"N"}}});
  ASSERT_EQ(forest->GetCompleteCount(), 1);
  // The way's entry lost its reading (a lexicon edited after the parse
  // would not do this: the way holds its own copy).
  auto stripped = std::make_shared<CLexEntry>("w1");
  for (int32_t w : forest->WayPath(forest->m_complete[0]))
    if (forest->m_ways[static_cast<size_t>(w)].m_pEntry) forest->m_ways[static_cast<size_t>(w)].m_pEntry = stripped;
  ui.Answer("y");
  ASSERT_TRUE(g->BuildGramTrees(nullptr, *forest));
  EXPECT_EQ(forest->GetCompleteCount(), 0);
  ASSERT_EQ(ui.Questions().size(), 1u);
  EXPECT_EQ(ui.Questions()[0], "Error: couldn't retrieve AlternativeNr for <<w1>>. Check in the Lexicon.");
}

TEST(Parse, CallStackPastItsCapacityIsRefusedAndReportedOnce) {
  ScriptedUi ui;
  WorkDir dir;
  auto g = NestingGrammar();
  ASSERT_TRUE(Compile(*g));
  // 31 open calls at most: no warning.
  auto shallow = Parse(*g, Nesting(31));
  EXPECT_EQ(shallow->GetCompleteCount(), 1);
  EXPECT_TRUE(ui.Questions().empty());
  // 33 fit the stack, with the warning.
  ui.Answer("y");
  auto full = Parse(*g, Nesting(33));
  EXPECT_EQ(full->GetCompleteCount(), 1);
  ASSERT_EQ(ui.Questions().size(), 1u);
  EXPECT_EQ(ui.Questions()[0], "Err: PROC_CALL_LEVEL_MAX transgressed");
  // 40 do not: refused, warned once in the parse.
  ui.Clear();
  ui.Answer("y");
  auto deep = Parse(*g, Nesting(40));
  EXPECT_EQ(deep->GetCompleteCount(), 0);
  EXPECT_EQ(ui.Questions().size(), 1u);
  for (const ChainWay& w : deep->m_ways) EXPECT_LE(w.m_nStackDepth, kWayStackCapacity);
}

TEST(Parse, WayCapStopsTheWalkWithEveryWayFilled) {
  ScriptedUi ui;
  WorkDir dir;
  // L: 0 -Ci-> 2 for ten classes, 2 -L-> 1, 2 -0-> 1: every word reads any class.
  GrammarBuilder b;
  std::vector<std::string> classes;
  for (int i = 0; i < 10; ++i) classes.push_back("C" + std::to_string(i));
  for (const std::string& c : classes) b.Class(c);
  b.Phrase("S").Path({"Begin", "L", "End"});
  b.Phrase("L", 3);
  for (const std::string& c : classes) b.Read(0, c, 2);
  b.Call(2, "L", 1).Zero(2, 1);
  auto g = b.Build();
  ASSERT_TRUE(Compile(*g));
  Word any;
  for (const std::string& c : classes) any.push_back({c.c_str(), 0.1f});
  ui.AnswerBox(IDOK);
  // No complete way can end on the unknown last word: the ways run out first.
  std::vector<Word> words(6, any);
  words.push_back({});
  auto forest = Parse(*g, words);
  EXPECT_EQ(forest->GetCompleteCount(), 0);
  EXPECT_EQ(forest->GetWayCount(), kMaxChainWays);
  for (const ChainWay& w : forest->m_ways) {
    EXPECT_TRUE(w.GetChain());
    EXPECT_GE(w.m_nDepth, 1);
  }
  ASSERT_EQ(ui.Boxes().size(), 1u);
  EXPECT_EQ(ui.Boxes()[0], "Too many possibilities while parsing the sentence. Parsing stopped.");
  EXPECT_EQ(ui.Shown_()[0].caption, "Grammar design problem");

  // The complete list stops the walk at max parses per forest.
  g->m_parseParams.m_nMaxParsesPerForest = 5;
  auto capped = Parse(*g, std::vector<Word>(3, any));
  EXPECT_EQ(capped->GetCompleteCount(), 5);
}

// The cap reached while the last position is joined to "End": a question,
// not the box, and the way that reached it is kept (complete here).
TEST(Parse, WayCapAtTheLastPositionAsksAndKeepsTheLastWay) {
  ScriptedUi ui;
  WorkDir dir;
  // S: 0 -Begin-> 2 -C-> 3, 9999 zero arrows 3 -> 4, 4 -End-> 1: one way
  // to the word, 9999 from it to "End".
  GrammarBuilder b;
  b.Class("C");
  b.Phrase("S", 5).Read(0, "Begin", 2).Read(2, "C", 3);
  for (int i = 0; i < kMaxChainWays - 1; ++i) b.Zero(3, 4);
  b.Read(4, "End", 1);
  auto g = b.Build();
  ASSERT_TRUE(Compile(*g));
  g->m_parseParams.m_nMaxParsesPerForest = kMaxChainWays;  // only the way cap stops the walk
  ui.Answer("y");
  auto forest = Parse(*g, {Word{{"C", 1.0f}}});
  EXPECT_EQ(forest->GetWayCount(), kMaxChainWays);
  EXPECT_EQ(forest->GetCompleteCount(), kMaxChainWays - 1);
  EXPECT_EQ(ui.Questions(), (std::vector<std::string>{"Too many possibilities while parsing"}));
  EXPECT_TRUE(ui.Boxes().empty());

  // One arrow fewer: no question, every way complete but the first.
  GrammarBuilder c;
  c.Class("C");
  c.Phrase("S", 5).Read(0, "Begin", 2).Read(2, "C", 3);
  for (int i = 0; i < kMaxChainWays - 2; ++i) c.Zero(3, 4);
  c.Read(4, "End", 1);
  auto h = c.Build();
  ASSERT_TRUE(Compile(*h));
  h->m_parseParams.m_nMaxParsesPerForest = kMaxChainWays;
  ui.Clear();
  auto below = Parse(*h, {Word{{"C", 1.0f}}});
  EXPECT_EQ(below->GetWayCount(), kMaxChainWays - 1);
  EXPECT_EQ(below->GetCompleteCount(), kMaxChainWays - 2);
  EXPECT_TRUE(ui.Questions().empty());
}

TEST(Parse, MalformedLatticeIsRefused) {
  ScriptedUi ui;
  WorkDir dir;
  auto g = sxtest::MakeSimpleGrammar();
  ASSERT_TRUE(Compile(*g));
  CWordLattice lattice;
  lattice.m_nPositionCount = 3;
  CLatticeArc arc;
  arc.m_nClass = g->FindTerm("N");
  arc.m_nFrom = 1;
  arc.m_nTo = 1;  // does not move forward
  lattice.m_arcs.push_back(arc);
  ui.AnswerBox(IDOK);
  std::unique_ptr<CParseForestDat> forest;
  EXPECT_FALSE(lattice.ParseByBiChains(*g, forest));
  EXPECT_FALSE(forest);
  EXPECT_EQ(ui.Boxes().size(), 1u);
  // An empty lattice parses to nothing.
  CWordLattice empty;
  EXPECT_TRUE(empty.ParseByBiChains(*g, forest));
  EXPECT_EQ(forest->GetWayCount(), 0);
}

TEST(Parse, ParsedChartMarksTheReadingsTheWaysUse) {
  ScriptedUi ui;
  WorkDir dir;
  auto g = sxtest::MakeNestedGrammar();
  ASSERT_TRUE(Compile(*g));
  // "N V N" with a second, unused Det reading on the last word.
  auto chart = MakeChart(*g, {{{"N"}}, {{"V"}}, {{"N"}, {"Det"}}});
  std::unique_ptr<CWordLattice> lattice;
  chart->BuildLattice(static_cast<const CMultiwordLexDat*>(nullptr), lattice);
  std::unique_ptr<CParseForestDat> forest;
  ASSERT_TRUE(lattice->ParseByBiChains(*g, forest));
  ASSERT_EQ(forest->GetCompleteCount(), 1);
  CWordChart parsed;
  EXPECT_TRUE(g->CopyParsedChart(*chart, forest.get(), parsed));
  ASSERT_EQ(parsed.GetPositionCount(), 5);
  EXPECT_EQ(parsed.Position(0).m_cells[0].m_bUsed, 1);  // Begin
  EXPECT_EQ(parsed.Position(1).m_cells[0].m_bUsed, 1);
  EXPECT_EQ(parsed.Position(2).m_cells[0].m_bUsed, 1);
  EXPECT_EQ(parsed.Position(3).m_cells[0].m_bUsed, 1);
  EXPECT_EQ(parsed.Position(3).m_cells[1].m_bUsed, 0);
  EXPECT_EQ(parsed.Position(4).m_cells[0].m_bUsed, 0);  // End
  CWordChart copy;
  EXPECT_FALSE(g->CopyParsedChart(*chart, nullptr, copy));
  ASSERT_EQ(copy.GetPositionCount(), 5);
  for (int32_t p = 0; p < copy.GetPositionCount(); ++p)
    for (const CChartCell& c : copy.Position(p).m_cells) EXPECT_EQ(c.m_bUsed, 0);
}

TEST(Parse, MultiwordArcIsNeverReadAsAGrammarClass) {
  ScriptedUi ui;
  WorkDir dir;
  // "Idiom" is the grammar's class 3; the multiword lexicon's class 3 is
  // its kind "Fixed Disordered Discontiguous".  The multiword's arc has no
  // reading, so only the word-by-word way parses.
  auto g = GrammarBuilder()
               .Classes({"Idiom", "V", "N", "P", "X"})
               .Phrase("S").Path({"Begin", "Idiom", "X", "End"}).Path({"Begin", "V", "N", "P", "X", "End"})
               .Build();
  ASSERT_EQ(g->FindTerm("Idiom"), 3);
  ASSERT_TRUE(Compile(*g));
  CSynLexDat words;
  for (auto [text, cls] : {std::pair{"take", "V"}, {"care", "N"}, {"of", "P"}, {"x", "X"}}) {
    CLexEntry e(text);
    e.m_alternatives.emplace_back(g->FindTerm(cls));
    words.AddEntry(std::move(e));
  }
  words.SortEntries();
  CMultiwordLexDat multiwords;
  CLexEntry idiom("take !care of");
  idiom.m_alternatives.emplace_back(3);
  multiwords.AddEntry(std::move(idiom));
  ASSERT_TRUE(multiwords.BuildMultiwordReferences(nullptr, &words));

  auto chart = std::make_unique<CWordChart>(4);
  int32_t pos = 1;
  for (const char* text : {"take", "care", "of", "x"}) {
    const int32_t e = words.FindEntryIndex(text);
    chart->SetWord(pos++, words.GetEntry(e), e);
  }
  std::unique_ptr<CWordLattice> lattice;
  ASSERT_TRUE(chart->BuildLattice(&multiwords, lattice));
  ASSERT_EQ(lattice->GetArcCount(), 5);  // four words and the multiword
  std::unique_ptr<CParseForestDat> forest;
  ASSERT_TRUE(lattice->ParseByBiChains(*g, forest));
  ASSERT_EQ(forest->GetCompleteCount(), 1);
  EXPECT_EQ(forest->GetCompleteWay(0).m_nDepth, 5);
  ASSERT_TRUE(g->BuildGramTrees(lattice.get(), *forest));
  ASSERT_EQ(forest->m_trees[0]->GetChildCount(), 4);
  for (int32_t c = 0; c < 4; ++c) EXPECT_NE(forest->m_trees[0]->GetChild(c)->m_nSymbol, g->FindTerm("Idiom"));
  CWordChart parsed;
  ASSERT_TRUE(g->CopyParsedChart(*chart, forest.get(), parsed));
  for (int32_t p = 0; p <= 4; ++p) EXPECT_EQ(parsed.Position(p).m_cells[0].m_bUsed, 1) << p;
  EXPECT_TRUE(ui.Shown_().empty());
}

TEST(Parse, CallTransitionTreeReadsTheFrameOfTheReturnedPhrase) {
  WorkDir dir;
  // NP copies its noun's number into its frame; S's call of NP accepts
  // only a singular NP.
  CXuNode copy(XU_ASSIGN);
  copy.AddChild(CXuNode::Feature(0));
  copy.AddChild(CXuNode::Feature(0, XU_FLAG_TARGET));
  CXuNode singular(XU_EQUAL);
  singular.AddChild(CXuNode::Feature(0, XU_FLAG_TARGET));
  singular.AddChild(CXuNode::Value(0, 0));
  auto g = GrammarBuilder()
               .Classes({"N", "V"})
               .Feature("Num", {"sg", "pl"})
               .RelevantToClass("N", "Num")
               .RelevantToPhrase("NP", "Num")
               .RelevantToPhrase("S", "Num")
               .Phrase("S", 5)
               .Read(0, "Begin", 2)
               .Call(2, "NP", 3).Tree(singular.Share())
               .Read(3, "V", 4)
               .Read(4, "End", 1)
               .Phrase("NP").Path({"N"}).Tree(copy.Share())
               .Build();
  ASSERT_TRUE(Compile(*g));
  const CQuickFeature& num = g->m_quickFeatures.GetFeature(0);
  const int32_t sg = static_cast<int32_t>(num.GetValue(0).m_nPattern);
  const int32_t pl = static_cast<int32_t>(num.GetValue(1).m_nPattern);
  g->m_bRejectFailingWays = true;
  for (auto [bits, survives] : {std::pair{sg, true}, {pl, false}}) {
    ScriptedUi ui;
    auto forest = Parse(*g, {{{"N", 1.0f, bits}}, {{"V"}}});
    ASSERT_EQ(forest->GetCompleteCount(), 1);
    ASSERT_TRUE(g->BuildGramTrees(nullptr, *forest));
    EXPECT_EQ(forest->GetCompleteCount(), survives ? 1 : 0);
    EXPECT_TRUE(ui.Questions().empty());
  }
}

// The tree builder runs a phrase's init tree, its class transition's tree,
// its exit tree and then the call transition's tree, in that order: the
// init sets NP's variable to 1, the others append a digit, and S's call
// copies the result.
TEST(Parse, InitClassExitAndCallTreesRunInOrder) {
  ScriptedUi ui;
  WorkDir dir;
  auto append = [](int32_t digit) {
    CXuNode assign(XU_ASSIGN);
    assign.AddChild(CXuNode::Variable(XU_NUM_VAR, 0));
    CXuNode& sum = assign.AddChild(CXuNode(XU_SUM));
    CXuNode& product = sum.AddChild(CXuNode(XU_PRODUCT));
    product.AddChild(CXuNode::Variable(XU_NUM_VAR, 0));
    product.AddChild(CXuNode(XU_INT_CONST, 10));
    sum.AddChild(CXuNode(XU_INT_CONST, digit));
    return assign.Share();
  };
  CXuNode set1(XU_ASSIGN);  // the init tree starts the number
  set1.AddChild(CXuNode::Variable(XU_NUM_VAR, 0));
  set1.AddChild(CXuNode(XU_INT_CONST, 1));
  CXuNode copy(XU_ASSIGN);
  copy.AddChild(CXuNode::Variable(XU_NUM_VAR, 0));
  copy.AddChild(CXuNode::Variable(XU_NUM_VAR, 0, XU_FLAG_TARGET));
  auto g = GrammarBuilder()
               .Classes({"N"})
               .Phrase("S", 4)
               .Variable(XU_NUM_VAR, "w", 0)
               .Read(0, "Begin", 2)
               .Call(2, "NP", 3).Tree(copy.Share())
               .Read(3, "End", 1)
               .Phrase("NP")
               .Variable(XU_NUM_VAR, "v", 0)
               .InitTree(set1.Share())
               .Path({"N"}).Tree(append(2))
               .Build();
  g->GetProc(g->FindProc("NP")).m_pProcDat->m_pExitTree = append(3);
  ASSERT_TRUE(Compile(*g));
  auto chart = MakeChart(*g, {{{"N"}}});
  std::unique_ptr<CWordLattice> lattice;
  chart->BuildLattice(static_cast<const CMultiwordLexDat*>(nullptr), lattice);
  std::unique_ptr<CParseForestDat> forest;
  ASSERT_TRUE(lattice->ParseByBiChains(*g, forest));
  ASSERT_EQ(forest->GetCompleteCount(), 1);
  ASSERT_TRUE(g->BuildGramTrees(lattice.get(), *forest));
  ASSERT_EQ(forest->GetCompleteCount(), 1);
  const CVariableFrame* root = forest->GetFrame(0);
  ASSERT_NE(root, nullptr);
  ASSERT_GE(root->VariableSlotCount(), 1);
  EXPECT_EQ(root->m_slots[0].m_nValue, 123);
  EXPECT_TRUE(ui.Shown_().empty());
}

// Two attachments of two prepositional phrases, and a second reading of
// the last noun (the noun's reading of `noun`): the walk pops and pushes
// back and forth, and steps after ways of other attachments with the same
// calls on top find the same chains again.
static std::vector<Word> TwoAttachmentsAndASecondReading(float noun = -1.0f) {
  std::vector<Word> words = OneReadingEach({"Det", "N", "V", "Det", "N", "P", "Det", "N", "P", "Det"});
  words.push_back({{"N", noun}, {"V", 0.5f}});
  return words;
}

// Every way of the parse, unweighted and with the last noun weighted: its
// depth, chain, probability and stack as its path makes them, and the
// complete ones those into End closing every call.
TEST(Parse, EveryWayOfALeftRecursiveParseKeepsTheWalksRules) {
  ScriptedUi ui;
  WorkDir dir;
  auto g = sxtest::MakeLeftRecursiveGrammar();
  ASSERT_TRUE(Compile(*g));
  for (float noun : {-1.0f, 0.8f}) {
    SCOPED_TRACE(noun);
    std::unique_ptr<CWordLattice> lattice;
    auto forest = Parse(*g, TwoAttachmentsAndASecondReading(noun), &lattice);
    EXPECT_EQ(forest->GetCompleteCount(), 5);
    ASSERT_GT(forest->GetWayCount(), 1000);
    EXPECT_TRUE(KeepsTheWalksRules(*g, *lattice, *forest));
  }
}

TEST(Parse, WaysIntoEndAfterOneChainEndPopTheCallsTheirOwnStacksHold) {
  ScriptedUi ui;
  WorkDir dir;
  // P is called from two paths of X: the ways over "A C" and "B C" reach
  // "End" after the same transition of P with a different call on top.
  auto g = GrammarBuilder()
               .Classes({"A", "B", "C"})
               .Phrase("S").Path({"Begin", "X", "End"})
               .Phrase("X").Path({"A", "P"}, 0.6f).Path({"B", "P"}, 0.4f)
               .Phrase("P").Path({"C"})
               .Build();
  ASSERT_TRUE(Compile(*g));
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    auto forest = Parse(*g, {{{"A"}, {"B"}}, {{"C"}}});
    ASSERT_EQ(forest->GetCompleteCount(), 2);
    EXPECT_FLOAT_EQ(forest->GetCompleteWay(0).m_fProbability, 0.6f * 0.6f);  // both transitions of the path
    EXPECT_FLOAT_EQ(forest->GetCompleteWay(1).m_fProbability, 0.4f * 0.4f);
    for (int32_t i = 0; i < forest->GetCompleteCount(); ++i) {
      int32_t stack[kWayStackCapacity + 8] = {}, next[kWayStackCapacity + 8] = {};
      int32_t depth = 0;
      for (int32_t step : forest->WayPath(forest->m_complete[static_cast<size_t>(i)])) {
        int32_t nextDepth = 0;
        ASSERT_TRUE(g->JoinChain(stack, depth, *forest->GetWay(step).GetChain(), next, nextDepth)) << i;
        std::copy_n(next, nextDepth, stack);
        depth = nextDepth;
      }
      EXPECT_EQ(depth, 0) << i;
    }
  }
}

TEST(Parse, WaysAreTheSameAfterLongerAndShorterParses) {
  ScriptedUi ui;
  WorkDir dir;
  auto g = sxtest::MakeLeftRecursiveGrammar();
  ASSERT_TRUE(Compile(*g));
  auto sentence = [](int pps) {
    std::vector<Word> words = OneReadingEach({"Det", "N", "V", "Det", "N"});
    for (int i = 0; i < pps; ++i)
      for (const Word& w : OneReadingEach({"P", "Det", "N"})) words.push_back(w);
    return words;
  };
  auto same = [](const CParseForestDat& a, const CParseForestDat& b) {
    ASSERT_EQ(a.GetWayCount(), b.GetWayCount());
    for (int32_t i = 0; i < a.GetWayCount(); ++i) {
      const ChainWay& x = a.GetWay(i);
      const ChainWay& y = b.GetWay(i);
      EXPECT_TRUE(x.m_nPrevious == y.m_nPrevious && x.m_nDepth == y.m_nDepth && x.GetChain() == y.GetChain() &&
                  x.m_fProbability == y.m_fProbability && x.m_nArcFrom == y.m_nArcFrom && x.m_nArcTo == y.m_nArcTo &&
                  x.m_nStackDepth == y.m_nStackDepth && !x.m_pEntry == !y.m_pEntry)
          << i;
    }
    EXPECT_EQ(a.m_complete, b.m_complete);
    EXPECT_EQ(a.m_completeDepths, b.m_completeDepths);
  };
  // The first long parse outgrows the forest's own table of ways as it
  // goes; the short one after it holds no more room than it needs, and the
  // long one again finds what the first found.
  auto shortFirst = Parse(*g, sentence(0));
  auto longFirst = Parse(*g, sentence(2));
  ASSERT_GT(longFirst->GetWayCount(), 600);
  auto shortAfter = Parse(*g, sentence(0));
  auto longAgain = Parse(*g, sentence(2));
  same(*shortFirst, *shortAfter);
  same(*longFirst, *longAgain);
  EXPECT_LE(shortAfter->m_ways.capacity(), std::max<size_t>(512, 4 * shortAfter->m_ways.size()));
}

TEST(Parse, ParsesAgainAfterTheChainsWereUnloadedFindTheSameWays) {
  ScriptedUi ui;
  WorkDir dir;
  auto g = sxtest::MakeLeftRecursiveGrammar();
  ASSERT_TRUE(Compile(*g));
  const std::vector<Word> words = OneReadingEach({"Det", "N", "V", "Det", "N", "P", "Det", "N"});
  // What a way shows of its chain, read again after the chains were
  // unloaded and loaded anew.
  auto ways = [](const CParseForestDat& f) {
    std::vector<std::tuple<int32_t, int32_t, float, int32_t, int32_t, std::vector<int32_t>>> shown;
    for (int32_t i = 0; i < f.GetWayCount(); ++i) {
      const ChainWay& w = f.GetWay(i);
      const CBiChain& c = *w.GetChain();
      shown.emplace_back(w.m_nPrevious, w.m_nStackDepth, c.m_fProbability, c.m_nEndClass, c.m_nEndTransId,
                         c.m_linkNumbers);
    }
    return shown;
  };
  auto first = Parse(*g, words);
  auto second = Parse(*g, words);  // finds its groups as the first left them
  ASSERT_GT(first->GetCompleteCount(), 0);
  const auto shown = ways(*first);
  EXPECT_EQ(ways(*second), shown);
  g->UnloadBiChainSets();
  auto third = Parse(*g, words);
  EXPECT_EQ(ways(*third), shown);
  // The earlier forests keep the chains they were made of.
  EXPECT_EQ(ways(*first), shown);
  EXPECT_EQ(ways(*second), shown);
  EXPECT_EQ(second->m_complete, first->m_complete);
  EXPECT_EQ(third->m_complete, first->m_complete);
}
