// The chain file a grammar keeps open for its parses: changes on disk
// between two parses are noticed, a damaged group is reported in every
// parse that needs it, and the results stay those of a fresh parse.
#include <gtest/gtest.h>

#include <chrono>
#include <numeric>
#include <thread>

#include "engine/BiChainParse.h"
#include "tests/engine/ParseTestSupport.h"
#include "tests/support/ScriptedUi.h"

using namespace parsetest;
using sxtest::GrammarBuilder;

namespace {

// A compiled nested grammar loaded from its compiled files, as the
// preparation for a parse does.
struct Loaded {
  Loaded() : g(sxtest::MakeNestedGrammar()) {
    EXPECT_TRUE(Compile(*g));
    g->FreeCompilation();
    EXPECT_TRUE(g->LoadLookup());
  }
  WorkDir dir;
  std::unique_ptr<CAtnDat> g;
};

// Long enough for a parse to look at the kept file again.
void LetTheKeptFileBeLookedAt() {
  std::this_thread::sleep_for(std::chrono::milliseconds(3 * kChainFileCheckMilliseconds));
}

// Every record's start class byte names a class the grammar does not have.
void SpoilRecords(const fs::path& chainFile, int32_t classCount) {
  auto b = ReadBytes(chainFile);
  for (size_t at = 0; at + kBiChainHeaderBytes <= b.size();) {
    const size_t links = b[at + 6], stack = size_t(b[at + 11]) + b[at + 12];
    b[at + 4] = static_cast<uint8_t>(classCount + 7);
    at += BiChainRecordBytes(links, stack, 0);
  }
  WriteBytes(chainFile, b);
}

const std::vector<Word> kNV = {{{"N"}}, {{"V"}}};
const std::vector<Word> kDetNV = {{{"Det"}}, {{"N"}}, {{"V"}}};

}  // namespace

TEST(ChainFile, ChangesBetweenTwoParsesAreNoticed) {
  struct Case {
    const char* what;
    void (*change)(Loaded&);
    bool parses;  // the second parse gives a forest (else the open fails)
  } cases[] = {
      {"deleted", [](Loaded& c) { fs::remove(c.dir.File(*c.g, ".bch")); }, false},
      // Same file, same size: the kept file's buffered bytes are stale.
      {"rewritten in place",
       [](Loaded& c) {
         const fs::path bch = c.dir.File(*c.g, ".bch");
         const auto stamp = fs::last_write_time(bch);
         SpoilRecords(bch, c.g->GetClassCount());
         fs::last_write_time(bch, stamp + std::chrono::seconds(1));
       },
       true},
      // Another grammar of the same context and kind compiles over the files.
      {"recompiled by another grammar",
       [](Loaded&) {
         auto other = GrammarBuilder()
                          .Classes({"V", "N", "Det"})
                          .Phrase("S").Path({"Begin", "V", "N", "Det", "End"})
                          .Build();
         ASSERT_TRUE(Compile(*other));
       },
       true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    ScriptedUi ui;
    Loaded c;
    // The first parse reads the groups of "N V" (and with them the whole
    // small file into the kept file's buffer).
    auto first = Parse(*c.g, kNV);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->GetCompleteCount(), 1);
    k.change(c);
    LetTheKeptFileBeLookedAt();
    ui.Clear();
    if (!k.parses) {
      ui.AnswerBox(IDABORT);
      auto chart = MakeChart(*c.g, kDetNV);
      std::unique_ptr<CWordLattice> lattice;
      chart->BuildLattice(static_cast<const CMultiwordLexDat*>(nullptr), lattice);
      std::unique_ptr<CParseForestDat> forest;
      EXPECT_FALSE(lattice->ParseByBiChains(*c.g, forest));
      EXPECT_FALSE(forest);
      ASSERT_EQ(ui.Boxes().size(), 1u);
      EXPECT_NE(ui.Boxes()[0].find("opening file <<" + c.dir.File(*c.g, ".bch").string() + ">>"),
                std::string::npos)
          << ui.Boxes()[0];
      continue;
    }
    // "Det" needs a group that was not loaded: it is read from the file as
    // it is now, which no longer fits the loaded lookup table.
    ui.AnswerBox(IDOK);
    auto second = Parse(*c.g, kDetNV);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->GetCompleteCount(), 0);
    ASSERT_EQ(ui.Boxes().size(), 1u);
    EXPECT_NE(ui.Boxes()[0].find("Compile the grammar again."), std::string::npos) << ui.Boxes()[0];
    EXPECT_EQ(c.g->m_bCompiled, 0);
  }
}

TEST(ChainFile, RecompiledGrammarParsesWithItsNewChains) {
  ScriptedUi ui;
  WorkDir dir;
  auto g = sxtest::MakeNestedGrammar();
  ASSERT_TRUE(Compile(*g));
  auto before = Parse(*g, kDetNV);
  ASSERT_EQ(before->GetCompleteCount(), 1);
  EXPECT_FLOAT_EQ(before->GetCompleteWay(0).m_fProbability, 0.75f * 0.75f * 0.5f);
  // NP: Det N now weighs 0.5 on each of its transitions.
  for (AtnStation& station : g->GetProc(g->FindProc("NP")).m_stations)
    for (AtnTransition& t : station.m_transitions)
      if (t.m_fProbability == 0.75f) t.m_fProbability = 0.5f;
  ASSERT_TRUE(Compile(*g));
  auto after = Parse(*g, kDetNV);
  ASSERT_EQ(after->GetCompleteCount(), 1);
  EXPECT_FLOAT_EQ(after->GetCompleteWay(0).m_fProbability, 0.5f * 0.5f * 0.5f);
  // The first forest keeps the chains it was made with.
  EXPECT_FLOAT_EQ(before->GetCompleteWay(0).m_fProbability, 0.75f * 0.75f * 0.5f);
  for (int32_t w : before->WayPath(before->m_complete[0])) EXPECT_TRUE(before->GetWay(w).GetChain());
  EXPECT_TRUE(ui.Boxes().empty());
}

TEST(ChainFile, DamagedGroupIsReportedInEveryParseAndUncompilesTheGrammar) {
  Loaded c;
  ASSERT_EQ(c.g->m_bCompiled, 1);
  SpoilRecords(c.dir.File(*c.g, ".bch"), c.g->GetClassCount());
  for (int parse = 0; parse < 2; ++parse) {
    SCOPED_TRACE(parse);
    ScriptedUi ui;
    ui.AnswerBox(IDOK);
    auto forest = Parse(*c.g, kDetNV);
    ASSERT_TRUE(forest);
    EXPECT_EQ(forest->GetCompleteCount(), 0);
    ASSERT_EQ(ui.Boxes().size(), 1u);
    EXPECT_NE(ui.Boxes()[0].find("Compile the grammar again."), std::string::npos);
    EXPECT_EQ(c.g->m_bCompiled, 0);
  }
  // A fresh load reads the groups again and finds them damaged again.
  ScriptedUi ui;
  ASSERT_TRUE(c.g->LoadLookup());
  EXPECT_EQ(c.g->m_bCompiled, 1);
  ui.AnswerBox(IDOK);
  EXPECT_EQ(Parse(*c.g, kNV)->GetCompleteCount(), 0);
  EXPECT_EQ(ui.Boxes().size(), 1u);
  EXPECT_EQ(c.g->m_bCompiled, 0);
}

// Parses that reuse the kept file and the parse buffers give what the first
// parse gave, also with ways of other lengths in between.
TEST(ChainFile, RepeatedParsesGiveTheSameWays) {
  ScriptedUi ui;
  WorkDir dir;
  auto g = sxtest::MakeRecursiveGrammar();
  g->m_parseParams.m_nMaxParsesPerForest = 1000;
  ASSERT_TRUE(Compile(*g));
  const std::vector<Word> longer = {{{"Adj"}}, {{"N"}, {"Adj"}}, {{"Adj"}, {"N"}}, {{"P"}}, {{"N"}}};
  const std::vector<Word> shorter = {{{"N"}}, {{"P"}}, {{"N"}}};
  auto describe = [](const CParseForestDat& f) {
    std::vector<std::tuple<int32_t, int32_t, int32_t, float, const CBiChain*, int32_t>> ways;
    for (const ChainWay& w : f.m_ways)
      ways.emplace_back(w.m_nPrevious, w.m_nDepth, w.m_nStackDepth, w.m_fProbability, w.GetChain(), w.m_nArcTo);
    return std::make_pair(ways, f.m_complete);
  };
  auto first = Parse(*g, longer);
  ASSERT_GT(first->GetCompleteCount(), 0);
  for (int round = 0; round < 3; ++round) {
    EXPECT_EQ(describe(*Parse(*g, shorter)).second.size(), 1u);
    EXPECT_EQ(describe(*Parse(*g, longer)), describe(*first));
  }
  EXPECT_TRUE(ui.Boxes().empty());
}

TEST(ChainFile, ManyCompleteParsesSortStablyByProbability) {
  CParseForestDat forest;
  for (int i = 0; i < 40; ++i) {
    ChainWay w;
    w.m_fProbability = static_cast<float>(i % 3) / 4.0f;
    forest.m_ways.push_back(w);
    forest.m_complete.push_back(i);
    forest.m_completeDepths.push_back(100 + i);
  }
  CParseForestDat few;
  for (int i = 0; i < 12; ++i) {
    few.m_ways.push_back(forest.m_ways[static_cast<size_t>(i)]);
    few.m_complete.push_back(i);
    few.m_completeDepths.push_back(100 + i);
  }
  for (CParseForestDat* f : {&forest, &few}) {
    f->SortParses();
    std::vector<int32_t> expected(f->m_complete.size());
    std::iota(expected.begin(), expected.end(), 0);
    std::stable_sort(expected.begin(), expected.end(),
                     [&](int32_t a, int32_t b) { return a % 3 > b % 3; });
    EXPECT_EQ(f->m_complete, expected);
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(f->m_completeDepths[i], 100 + expected[i]);
  }
}
