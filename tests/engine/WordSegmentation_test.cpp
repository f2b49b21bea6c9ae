// Segmenting a word into morphemes and the lattice of covering segments.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "engine/LexiconDat.h"
#include "engine/WordChart.h"
#include "engine/WordSegmentation.h"

namespace {

// Builds a lexicon in which each text gets one reading of class `cls`. Ownership goes to the
// caller, so a test can destroy the lexicon while a lattice is still in use.
std::unique_ptr<CMorphLexDat> Morphemes(std::initializer_list<const char*> texts, int32_t cls = 3) {
  auto lex = std::make_unique<CMorphLexDat>();
  for (const char* t : texts) {
    CLexEntry e(t);
    e.m_alternatives.emplace_back(cls);
    lex->AddEntry(std::move(e));
  }
  // Segments name their entries by index, so sorting has to be finished before Segment runs.
  lex->SortEntries();
  return lex;
}

using Span = std::tuple<std::string, int32_t, int32_t>;

// Keeps the order in which segments were found and resolves each entry index through `lex`, which
// must be the lexicon that was searched.
std::vector<Span> Segments(const CWordSegmentation& s, const CLexiconDat& lex) {
  std::vector<Span> spans;
  for (int32_t i = 0; i < s.GetSegmentCount(); ++i)
    spans.emplace_back(lex.GetEntry(s.GetSegment(i).m_nEntry).m_strText, s.GetSegment(i).m_nStart,
                       s.GetSegment(i).m_nEnd);
  return spans;
}

// Reads the text through the arc's own entry pointer, so no lexicon is needed. Sorting frees the
// expected values from the order in which arcs are built.
std::vector<std::tuple<int32_t, int32_t, std::string>> Arcs(const CWordLattice& lattice) {
  std::vector<std::tuple<int32_t, int32_t, std::string>> arcs;
  for (const CLatticeArc& a : lattice.m_arcs) arcs.emplace_back(a.m_nFrom, a.m_nTo, a.m_pEntry->m_strText);
  std::sort(arcs.begin(), arcs.end());
  return arcs;
}

}  // namespace

TEST(WordSegmentation, Table) {
  struct Case {
    const char* what;
    std::vector<const char*> lexicon;
    const char* word;
    bool reachedEnd;
    std::vector<Span> segments;  // in the order found
    // Counts the word boundaries on covering paths, renumbered without gaps: "walking" is cut at
    // offsets 0, 4 and 7, which become positions 0, 1 and 2. A word without a cover keeps 2
    // positions and no arcs.
    int32_t positions;
    std::vector<std::tuple<int32_t, int32_t, std::string>> arcs;
  } cases[] = {
      {"one letter: no candidates", {"a"}, "a", false, {}, 2, {}},
      {"the word itself is no segment", {"walk", "wa", "lk"}, "walk", true,
       {{"wa", 0, 2}, {"lk", 2, 4}}, 3, {{0, 1, "wa"}, {1, 2, "lk"}}},
      {"a forward find is not recorded backwards", {"walk", "ing"}, "walking", true,
       {{"walk", 0, 4}, {"ing", 4, 7}}, 3, {{0, 1, "walk"}, {1, 2, "ing"}}},
      {"dead segments are pruned", {"ab", "cd", "bcd"}, "abcd", true,
       {{"ab", 0, 2}, {"cd", 2, 4}, {"bcd", 1, 4}}, 3, {{0, 1, "ab"}, {1, 2, "cd"}}},
      {"a segment found twice gives its reading once", {"a", "b", "ab", "c"}, "abc", true,
       {{"ab", 0, 2}, {"c", 2, 3}, {"a", 0, 1}, {"b", 1, 2}, {"c", 2, 3}}, 4,
       {{0, 1, "a"}, {0, 2, "ab"}, {1, 2, "b"}, {2, 3, "c"}}},
      {"not covered", {"ab", "x"}, "abc", false, {{"ab", 0, 2}}, 2, {}},
      {"backward only", {"bc", "zz"}, "abc", false, {{"bc", 1, 3}}, 2, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto lex = std::make_unique<CMorphLexDat>();
    for (const char* t : c.lexicon) {
      CLexEntry e(t);
      e.m_alternatives.emplace_back(3);
      lex->AddEntry(std::move(e));
    }
    lex->SortEntries();
    CWordSegmentation s;
    // Segment also succeeds for a word it cannot cover; m_bReachedEnd tells the two outcomes
    // apart.
    EXPECT_TRUE(s.Segment(c.word, lex.get()));
    EXPECT_EQ(s.m_bReachedEnd != 0, c.reachedEnd);
    EXPECT_EQ(s.m_bOverflow, 0);
    EXPECT_EQ(Segments(s, *lex), c.segments);
    CWordLattice lattice;
    EXPECT_TRUE(s.BuildLattice(lattice));
    EXPECT_EQ(lattice.m_nPositionCount, c.positions);
    EXPECT_EQ(Arcs(lattice), c.arcs);
    EXPECT_TRUE(lattice.IsWellFormed());
  }
}

TEST(WordSegmentation, OverflowStopsBothSearches) {
  auto lex = Morphemes({"a", "aa"});
  CWordSegmentation s;
  // With "a" and "aa", 24 letters can be covered in 75025 ways, so the search runs into the
  // segment limit.
  EXPECT_FALSE(s.Segment(std::string(24, 'a'), lex.get()));
  EXPECT_EQ(s.m_bOverflow, 1);
  EXPECT_EQ(s.GetSegmentCount(), CWordSegmentation::kMaxSegments);
  CWordLattice lattice;
  // A segment list cut off at the limit must still give a well-formed lattice.
  EXPECT_TRUE(s.BuildLattice(lattice));
  EXPECT_TRUE(lattice.IsWellFormed());
}

TEST(WordSegmentation, LongWordsGetTablesOfTheirSize) {
  // Longer than the 255 positions a fixed table would hold.
  std::string word;
  // This gives 300 letters and 100 segments, hence 101 boundaries and one arc between neighbours.
  for (int i = 0; i < 100; ++i) word += "xyz";
  auto lex = Morphemes({"xyz"});
  CWordSegmentation s;
  EXPECT_TRUE(s.Segment(word, lex.get()));
  EXPECT_EQ(s.m_bReachedEnd, 1);
  CWordLattice lattice;
  EXPECT_TRUE(s.BuildLattice(lattice));
  EXPECT_EQ(lattice.m_nPositionCount, 101);
  EXPECT_EQ(lattice.GetArcCount(), 100);
  EXPECT_TRUE(lattice.IsWellFormed());
}

TEST(WordSegmentation, ArcsKeepTheirEntriesAfterTheLexiconChanges) {
  auto lex = Morphemes({"walk", "ing"});
  CWordSegmentation s;
  ASSERT_TRUE(s.Segment("walking", lex.get()));
  CWordLattice lattice;
  s.BuildLattice(lattice);
  // Arcs must hold on to their entries themselves; a borrowed pointer would dangle from here on.
  lex.reset();
  ASSERT_EQ(lattice.GetArcCount(), 2);
  EXPECT_EQ(Arcs(lattice)[0], std::make_tuple(0, 1, std::string("walk")));
}

TEST(WordSegmentation, EveryReadingOfASegmentFoundTwiceIsOneArc) {
  // "c" is reached after "ab" and after "a" "b"; it has two readings of
  // class 3 and one of class 4.
  auto lex = Morphemes({"a", "b", "ab"});
  CLexEntry c("c");
  for (int32_t cls : {3, 4, 3}) {
    CLexAlternative alt(cls);
    // Gives 30, 41 and 32, so the two readings of class 3 differ in their bits and cannot pass for
    // one.
    alt.m_nQFeatBits = cls * 10 + static_cast<int32_t>(c.m_alternatives.size());
    c.m_alternatives.push_back(alt);
  }
  lex->AddEntry(std::move(c));
  lex->SortEntries();
  CWordSegmentation s;
  ASSERT_TRUE(s.Segment("abc", lex.get()));
  CWordLattice lattice;
  ASSERT_TRUE(s.BuildLattice(lattice));
  std::vector<std::tuple<int32_t, int32_t>> readings;  // class, reading
  for (const CLatticeArc& a : lattice.m_arcs) {
    if (a.m_pEntry->m_strText != "c") continue;
    // The offsets 0 to 3 are all boundaries in this word, so positions equal letter offsets.
    EXPECT_EQ(a.m_nFrom, 2);
    EXPECT_EQ(a.m_nTo, 3);
    ASSERT_GE(a.m_nAlternative, 0);
    EXPECT_EQ(a.m_pEntry->GetAlternative(a.m_nAlternative).m_nClass, a.m_nClass);
    readings.emplace_back(a.m_nClass, a.m_nAlternative);
  }
  std::sort(readings.begin(), readings.end());
  // "c" is found twice with three readings, six candidates in all, yet each reading may appear
  // once: numbers 0 and 2 for class 3, number 1 for class 4.
  EXPECT_EQ(readings, (std::vector<std::tuple<int32_t, int32_t>>{{3, 0}, {3, 2}, {4, 1}}));
}
