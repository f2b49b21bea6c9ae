// Chains longer than max links per bi-swing are left out of the compiled
// grammar, and the grammar knows that it left some out: the compile notes
// it, and a grammar whose compiled files were loaded works it out from its
// link base to the same answer.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/engine/ParseTestSupport.h"
#include "tests/support/ScriptedUi.h"

using namespace parsetest;
using sxtest::GrammarBuilder;

// k nested PPs need a chain of 2k + 2 links from the last noun to the verb.
TEST(LinkLimit, NestedPrepositionalPhrasesParseUpToTheLimit) {
  WorkDir dir;
  ScriptedUi ui;
  struct Case {
    int32_t maxLinks;
    int deepest;  // PPs that still parse
  };
  for (const Case& c : {Case{7, 2}, Case{8, 3}, Case{10, 4}, Case{20, 9}}) {
    SCOPED_TRACE(c.maxLinks);
    auto g = NestedPPs(c.maxLinks, "pps");
    ASSERT_TRUE(Compile(*g));
    // Recursion always leaves longer chains out.
    EXPECT_EQ(g->m_nChainsLeftOut, 1);
    EXPECT_TRUE(g->LeftOutChainsAtLinkLimit());
    for (int pps = 0; pps <= c.deepest + 1; ++pps) {
      SCOPED_TRACE(pps);
      auto forest = Parse(*g, DogSentence(pps));
      ASSERT_TRUE(forest);
      EXPECT_EQ(forest->GetCompleteCount(), pps <= c.deepest ? 1 : 0);
    }
  }
}

// Grammars whose every chain fits leave nothing out; the same grammar
// with a limit below its longest chain does.
TEST(LinkLimit, GrammarsWithinTheLimitLeaveNothingOut) {
  WorkDir dir;
  ScriptedUi ui;
  struct Case {
    const char* name;
    std::unique_ptr<CAtnDat> g;
    int32_t maxLinks;
    bool leftOut;
  };
  Case cases[] = {
      {"nested", sxtest::MakeNestedGrammar(), 7, false},
      // Its longest chain: N -> exit NP -> exit VP -> End, 3 links.
      {"nested at 3", sxtest::MakeNestedGrammar(), 3, false},
      {"nested at 2", sxtest::MakeNestedGrammar(), 2, true},
      {"simple at 3", sxtest::MakeSimpleGrammar(), 3, false},
      {"recursive", sxtest::MakeRecursiveGrammar(), 7, true},
      {"nested PPs at 20", NestedPPs(20, "pps"), 20, true},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.g->m_parseParams.m_nMaxLinksPerBiSwing = c.maxLinks;
    ASSERT_TRUE(Compile(*c.g));
    EXPECT_EQ(c.g->m_nChainsLeftOut, c.leftOut ? 1 : 0);
  }
}

// Random grammars of calls and recursion at limits 2 to 8: what the
// compile noted is what the grammar works out from its link base, before
// and after its compiled files are loaded again; and a grammar noted to
// leave nothing out has no chain at the limit that one more link would
// have let grow.
TEST(LinkLimit, WorkedOutAsTheCompileNotedIt) {
  WorkDir dir;
  ScriptedUi ui;
  ui.SetLenient(true);
  std::mt19937 rng(8007u);
  auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  const float weights[] = {-1.0f, 0.5f, 0.0f, 1.0f};
  int leftOut = 0, kept = 0;
  for (int serial = 0; serial < 150; ++serial) {
    const int classes = 2 + pick(3), phrases = 1 + pick(3);
    GrammarBuilder b;
    b.Context("limit" + std::to_string(serial));
    for (int c = 0; c < classes; ++c) b.Class("c" + std::to_string(c));
    b.Phrase("S", 4).Read(0, "Begin", 2).Call(2, "P0", 3).Read(3, "End", 1);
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
          else if (kind < 9) b.Call(s, "P" + std::to_string(pick(phrases)), to, weights[pick(4)]);
          else b.Zero(s, to);
        }
        b.Read(s, "c" + std::to_string(pick(classes)), 1);
      }
    }
    auto g = b.Build();
    g->m_parseParams.m_nMaxLinksPerBiSwing = 2 + pick(7);
    SCOPED_TRACE(::testing::Message() << "grammar " << serial << " limit " << g->m_parseParams.m_nMaxLinksPerBiSwing);
    if (!Compile(*g)) continue;
    const int8_t noted = g->m_nChainsLeftOut;
    ASSERT_GE(noted, 0);
    (noted ? leftOut : kept)++;
    g->m_nChainsLeftOut = -1;
    EXPECT_EQ(g->LeftOutChainsAtLinkLimit(), noted == 1);
    g->FreeCompilation();
    EXPECT_EQ(g->m_nChainsLeftOut, -1);
    ASSERT_TRUE(g->LoadLookup());
    EXPECT_EQ(g->m_nChainsLeftOut, -1);
    EXPECT_EQ(g->LeftOutChainsAtLinkLimit(), noted == 1);
    // One more link: nothing left out means no chain more.
    if (noted == 0) {
      const uint64_t chains = std::filesystem::file_size(g->m_strChainFile);
      g->m_parseParams.m_nMaxLinksPerBiSwing += 1;
      ASSERT_TRUE(Compile(*g));
      EXPECT_EQ(std::filesystem::file_size(g->m_strChainFile), chains);
      EXPECT_EQ(g->m_nChainsLeftOut, 0);
    }
  }
  EXPECT_GT(leftOut, 20);
  EXPECT_GT(kept, 20);
}
