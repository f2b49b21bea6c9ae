// The word chart and its lattice: readings, unknown words, multiword arcs.
#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include "engine/MultiwordLexDat.h"
#include "engine/WordChart.h"
#include "tests/support/ScriptedUi.h"

namespace {

CLexEntry Entry(const std::string& text, std::vector<std::pair<int32_t, float>> readings) {
  CLexEntry e(text);
  for (auto [cls, p] : readings) {
    CLexAlternative alt(cls);
    alt.m_fProbability = p;
    e.m_alternatives.push_back(alt);
  }
  return e;
}

std::unique_ptr<CWordLattice> LatticeOf(const CWordChart& chart, const CMultiwordLexDat* mw = nullptr) {
  std::unique_ptr<CWordLattice> lattice;
  EXPECT_TRUE(chart.BuildLattice(mw, lattice));
  return lattice;
}

// The arcs of the multiword `text` as (from, to, class).
std::vector<std::tuple<int32_t, int32_t, int32_t>> MultiwordArcs(const CWordLattice& lattice, const std::string& text) {
  std::vector<std::tuple<int32_t, int32_t, int32_t>> arcs;
  for (const CLatticeArc& a : lattice.m_arcs)
    if (a.m_pEntry && a.m_pEntry->m_strText == text) arcs.emplace_back(a.m_nFrom, a.m_nTo, a.m_nClass);
  return arcs;
}

}  // namespace

TEST(WordChart, EmptyAndOneWordCharts) {
  CWordChart empty(0);
  EXPECT_EQ(empty.GetPositionCount(), 0);
  auto lattice = LatticeOf(empty);
  EXPECT_EQ(lattice->m_nPositionCount, 0);
  EXPECT_EQ(lattice->GetArcCount(), 0);

  CWordChart one(1);
  ASSERT_EQ(one.GetPositionCount(), 3);
  ASSERT_EQ(one.Position(0).GetCellCount(), 1);
  EXPECT_EQ(one.Position(0).m_cells[0].GetAlternative()->m_nClass, kClassBegin);
  EXPECT_EQ(one.Position(2).m_cells[0].GetAlternative()->m_nClass, kClassEnd);
  EXPECT_EQ(one.Position(1).GetCellCount(), 0);
  EXPECT_FALSE(one.Position(0).m_pEntry);
}

TEST(WordChart, LatticeHasOneArcPerReading) {
  CWordChart chart(2);
  chart.SetWord(1, Entry("dogs", {{3, 0.25f}, {4, -1.0f}}), 0);
  chart.SetUnknownWord(2, "zzz");
  auto lattice = LatticeOf(chart);
  EXPECT_EQ(lattice->m_nPositionCount, 3);
  ASSERT_EQ(lattice->GetArcCount(), 3);
  const CLatticeArc& a = lattice->m_arcs[0];
  EXPECT_EQ(std::tie(a.m_nClass, a.m_nFrom, a.m_nTo), std::make_tuple(3, 0, 1));
  EXPECT_FLOAT_EQ(a.m_fProbability, 0.25f);
  EXPECT_FLOAT_EQ(lattice->m_arcs[1].m_fProbability, 1.0f);  // unset weight
  ASSERT_TRUE(a.m_pEntry);
  EXPECT_EQ(a.m_pEntry->m_strText, "dogs");
  const CLatticeArc& u = lattice->m_arcs[2];
  EXPECT_EQ(std::tie(u.m_nClass, u.m_nFrom, u.m_nTo), std::make_tuple(-1, 1, 2));
  EXPECT_FLOAT_EQ(u.m_fProbability, 1.0f);
  EXPECT_FALSE(u.m_pEntry);
  EXPECT_TRUE(lattice->IsWellFormed());
}

TEST(WordChart, ChartOwnsCopiesOfItsEntries) {
  CSynLexDat lexicon;
  lexicon.AddEntry(Entry("cat", {{3, 1.0f}}));
  CWordChart chart(1);
  chart.SetWord(1, lexicon.GetEntry(0), 0);
  lexicon.RemoveAllEntries();
  auto lattice = LatticeOf(chart);
  ASSERT_EQ(lattice->GetArcCount(), 1);
  EXPECT_EQ(lattice->m_arcs[0].m_pEntry->m_strText, "cat");
  CWordChart copy;
  copy.CopyFrom(chart);
  EXPECT_EQ(copy.Position(1).m_cells[0].GetAlternative()->m_nClass, 3);
}

// Cells show the readings and text of the position's entry copy; they stay
// right when a position holds more readings than fit in place, when the
// chart is copied or destroyed, and when cells are removed.
TEST(WordChart, CellsShowTheirReadingsThroughCopiesAndRemovals) {
  auto classesAndTexts = [](const CChartPosition& p) {
    std::vector<std::pair<int32_t, std::string>> out;
    for (const CChartCell& c : p.m_cells)
      out.emplace_back(c.GetAlternative() ? c.GetAlternative()->m_nClass : -1, c.GetText() ? *c.GetText() : "-");
    return out;
  };
  using Cells = std::vector<std::pair<int32_t, std::string>>;
  const Cells five = {{3, "run"}, {4, "run"}, {5, "run"}, {6, "run"}, {7, "run"}};
  CWordChart copy;
  {
    auto chart = std::make_unique<CWordChart>(3);
    {
      CLexEntry run = Entry("run", {{3, 1.0f}, {4, 1.0f}, {5, 1.0f}, {6, 1.0f}, {7, 1.0f}});
      chart->SetWord(1, run, 0);
    }  // the lexicon's entry is gone; the chart keeps its copy
    chart->SetReadings(2, "a", {CLexAlternative(8)});
    chart->SetUnknownWord(3, "qq");
    EXPECT_EQ(classesAndTexts(chart->Position(1)), five);
    EXPECT_EQ(classesAndTexts(chart->Position(2)), (Cells{{8, "a"}}));
    EXPECT_EQ(classesAndTexts(chart->Position(3)), (Cells{{-1, "qq"}}));
    EXPECT_EQ(classesAndTexts(chart->Position(4)), (Cells{{kClassEnd, "-"}}));
    chart->Position(1).m_cells[2].m_bUsed = 1;
    copy.CopyFrom(*chart);
    // Cells copied one by one keep their mark, and own what the source owns.
    CChartCells cells = chart->Position(3).m_cells;
    cells.push_back(chart->Position(1).m_cells[2]);
    cells.push_back(cells[0]);
    chart.reset();
    ASSERT_EQ(cells.size(), 3u);
    EXPECT_EQ(*cells[0].GetText(), "qq");
    EXPECT_EQ(*cells[2].GetText(), "qq");
    EXPECT_NE(cells[0].GetText(), cells[2].GetText());
    EXPECT_EQ(cells[1].m_bUsed, 1);
  }
  EXPECT_EQ(classesAndTexts(copy.Position(1)), five);
  EXPECT_EQ(copy.Position(1).m_cells[2].m_bUsed, 0);
  EXPECT_EQ(classesAndTexts(copy.Position(3)), (Cells{{-1, "qq"}}));
  // Removing cells moves the later ones down, in place and on the heap.
  for (int32_t pos : {1, 2}) {
    CChartCells& cells = copy.Position(pos).m_cells;
    cells.erase(std::remove_if(cells.begin(), cells.end(),
                               [](const CChartCell& c) { return c.GetAlternative()->m_nClass % 2 == 0; }),
                cells.end());
  }
  EXPECT_EQ(classesAndTexts(copy.Position(1)), (Cells{{3, "run"}, {5, "run"}, {7, "run"}}));
  EXPECT_TRUE(copy.Position(2).m_cells.empty());
  // Moved charts keep their cells (in place and on the heap) pointing right.
  std::vector<CWordChart> moved;
  moved.push_back(std::move(copy));
  moved.emplace_back(1);
  EXPECT_EQ(classesAndTexts(moved[0].Position(1)), (Cells{{3, "run"}, {5, "run"}, {7, "run"}}));
  EXPECT_EQ(classesAndTexts(moved[0].Position(3)), (Cells{{-1, "qq"}}));
  EXPECT_EQ(classesAndTexts(moved[0].Position(0)), (Cells{{kClassBegin, "-"}}));
}

TEST(WordChart, MultiwordArcsWhereTheWordsStandTogether) {
  ScriptedUi ui;
  ui.SetLenient(true);
  // The multiword lexicon's classes are its kinds: kind 3 is "Fixed
  // Disordered Discontiguous", which must not be read as the grammar's
  // class 3 that every word here has.  Until a multiword carries a grammar
  // class, its arc has none (-1).
  constexpr int32_t kKind = 3;
  constexpr int32_t kNoReading = -1;
  CSynLexDat words;
  for (const char* w : {"take", "care", "of", "x", "unlisted"}) words.AddEntry(Entry(w, {{3, 1.0f}}));
  words.SortEntries();
  auto index = [&](const char* w) { return words.FindEntryIndex(w); };

  struct Case {
    const char* multiword;
    std::vector<const char*> sentence;
    std::vector<std::tuple<int32_t, int32_t, int32_t>> arcs;
  } cases[] = {
      {"take !care (of)", {"take", "care", "of"}, {{0, 3, kNoReading}}},
      {"take !care (of)", {"take", "care"}, {{0, 2, kNoReading}}},
      {"take !care (of)", {"x", "take", "care", "of", "x"}, {{1, 4, kNoReading}}},
      {"take !care (of)", {"care", "of"}, {}},
      {"take !care (of)", {"take", "x", "care"}, {}},
      {"(take) !care of", {"care", "of"}, {{0, 2, kNoReading}}},
      {"(take) !care of", {"take", "care", "of"}, {{0, 3, kNoReading}}},
      {"take !care (of)", {"take", "care", "x", "of"}, {{0, 2, kNoReading}}},
      {"nowhere !care", {"x", "care"}, {}},  // a word the word lexicon lacks
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.multiword);
    CMultiwordLexDat mw;
    mw.AddEntry(Entry(c.multiword, {{kKind, 0.5f}}));
    ASSERT_TRUE(mw.BuildMultiwordReferences(nullptr, &words));
    ASSERT_EQ(mw.GetClassCount(), kMultiwordKindCount);
    CWordChart chart(static_cast<int32_t>(c.sentence.size()));
    for (size_t i = 0; i < c.sentence.size(); ++i)
      chart.SetWord(static_cast<int32_t>(i) + 1, words.GetEntry(index(c.sentence[i])), index(c.sentence[i]));
    auto lattice = LatticeOf(chart, &mw);
    EXPECT_EQ(MultiwordArcs(*lattice, c.multiword), c.arcs);
    size_t readings = 0;
    for (const CLatticeArc& a : lattice->m_arcs) {
      if (a.m_pEntry && a.m_pEntry->m_strText == c.multiword) {
        EXPECT_FLOAT_EQ(a.m_fProbability, 1.0f);
        EXPECT_EQ(a.m_pEntry->GetAlternative(0).m_nClass, kKind);  // the entry keeps its kind
      } else {
        ++readings;
      }
    }
    EXPECT_EQ(readings, c.sentence.size());  // one word arc per reading, nothing else
    EXPECT_TRUE(lattice->IsWellFormed());
  }
}

TEST(WordChart, MalformedLatticesAreDetected) {
  CWordLattice lattice;
  lattice.m_nPositionCount = 3;
  CLatticeArc arc;
  arc.m_nFrom = 2;
  arc.m_nTo = 1;
  lattice.m_arcs.push_back(arc);
  std::string why;
  EXPECT_FALSE(lattice.IsWellFormed(&why));
  EXPECT_FALSE(why.empty());
  lattice.m_arcs[0].m_nFrom = 0;
  lattice.m_arcs[0].m_nTo = 3;  // past the last position
  EXPECT_FALSE(lattice.IsWellFormed());
  lattice.m_arcs[0].m_nTo = 2;
  EXPECT_TRUE(lattice.IsWellFormed());
}

TEST(WordChart, ArcsNameTheReadingTheyRead) {
  CWordChart chart(2);
  // Three readings, two of class 3; the first is taken out of the chart as
  // the tokeniser takes out readings of reserved classes.
  chart.SetWord(1, Entry("der", {{2, 1.0f}, {3, 0.5f}, {3, 0.25f}}), 0);
  CChartCells& cells = chart.Position(1).m_cells;
  cells.erase(cells.begin(), cells.begin() + 1);
  // A reading of no entry's own.
  chart.Position(2).m_cells.emplace_back().SetOwnAlternative(CLexAlternative(3));
  CWordChart copy;
  copy.CopyFrom(chart);
  for (const CWordChart* c : {&chart, &copy}) {
    auto lattice = LatticeOf(*c);
    ASSERT_EQ(lattice->GetArcCount(), 3);
    EXPECT_EQ(lattice->m_arcs[0].m_nAlternative, 1);
    EXPECT_EQ(lattice->m_arcs[1].m_nAlternative, 2);
    EXPECT_FLOAT_EQ(lattice->m_arcs[1].m_fProbability, 0.25f);
    EXPECT_EQ(lattice->m_arcs[2].m_nAlternative, -1);
    EXPECT_EQ(lattice->m_arcs[2].m_nClass, 3);
  }
}
