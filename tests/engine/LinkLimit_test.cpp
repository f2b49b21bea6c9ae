// Chains longer than max links per bi-swing are left out of the compiled
// grammar, and the grammar knows that it left some out: the compile notes
// it, and a grammar whose compiled files were loaded works it out from its
// link base to the same answer.
#include <gtest/gtest.h>

#include <cmath>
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
  int leftOut = 0, kept = 0;
  for (int serial = 0; serial < 150; ++serial) {
    const int classes = 2 + pick(3), phrases = 1 + pick(3);
    auto g = RandomCallGrammar(rng, "limit" + std::to_string(serial), classes, phrases);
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

// Random grammars with recursion and a pseudo-phrase, compiled at a low
// limit and at a higher one, and every sentence of up to four words over
// their classes, and each of them with a word without a reading: the link
// base's chart reads a sentence exactly where a walk over the stations
// does, whatever chains either compile kept; every sentence either compile
// parses is read; none with a word without a reading is.
TEST(LinkLimit, TheNetworksReadWhatTheStationsRead) {
  WorkDir dir;
  ScriptedUi ui;
  ui.SetLenient(true);
  std::mt19937 rng(4711u);
  auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  const char* const kClassNames[] = {"c0", "c1", "c2"};
  int sentences = 0, read = 0, lost = 0, foundLonger = 0;
  for (int serial = 0; serial < 40; ++serial) {
    const int classes = 2 + pick(2), phrases = 1 + pick(3);
    const bool pseudo = pick(2) == 0;
    std::mt19937 same = rng;
    auto g = RandomCallGrammar(rng, "read" + std::to_string(serial), classes, phrases, pseudo);
    auto longer = RandomCallGrammar(same, "longer" + std::to_string(serial), classes, phrases, pseudo);
    g->m_parseParams.m_nMaxLinksPerBiSwing = 2 + pick(2);
    longer->m_parseParams.m_nMaxLinksPerBiSwing = g->m_parseParams.m_nMaxLinksPerBiSwing + 4;
    SCOPED_TRACE(::testing::Message() << "grammar " << serial << " limit " << g->m_parseParams.m_nMaxLinksPerBiSwing);
    if (!Compile(*g)) continue;
    const bool withLonger = Compile(*longer);
    for (int length = 1; length <= 4; ++length)
      for (int code = 0, codes = static_cast<int>(std::pow(classes, length)); code < codes; ++code)
        for (const bool unknown : {false, true}) {
          std::vector<Word> words;
          for (int w = 0, rest = code; w < length; ++w, rest /= classes) words.push_back({{kClassNames[rest % classes]}});
          if (unknown) words[static_cast<size_t>(code % length)].clear();
          std::string shown;
          for (const Word& w : words) shown += w.empty() ? " ?" : std::string(" ") + w[0].cls;
          SCOPED_TRACE(shown);
          std::unique_ptr<CWordLattice> lattice;
          auto forest = Parse(*g, words, &lattice);
          ASSERT_TRUE(forest);
          const bool reads = g->NetworksReadLattice(*lattice);
          EXPECT_EQ(reads, StationsReadWords(*g, words));
          EXPECT_FALSE(reads && unknown);
          const bool parsed = forest->GetCompleteCount() > 0;
          EXPECT_TRUE(reads || !parsed);
          if (withLonger) {
            auto more = Parse(*longer, words);
            ASSERT_TRUE(more);
            EXPECT_TRUE(reads || more->GetCompleteCount() == 0);
            if (!parsed && more->GetCompleteCount() > 0) ++foundLonger;
          }
          ++sentences;
          read += reads;
          lost += reads && !parsed;
        }
  }
  // Enough of every kind to tell.
  EXPECT_GT(read, 100);
  EXPECT_GT(sentences - read, 100);
  EXPECT_GT(lost, 30);
  EXPECT_GT(foundLonger, 20);
}
