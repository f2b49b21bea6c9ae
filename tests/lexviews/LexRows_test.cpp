/*
 * Checks which lexicon entries stay visible, and in which order, when column filters and sorts are
 * applied. Filters go through two steps: ReadColumnFilter stores the text in the column model,
 * then FilterEntries brings the row map up to date. The small tests use five fixed entries whose
 * expected rows can be worked out by hand. The last test runs random filter changes and compares
 * the updated rows with a full pass over all entries.
 */
#include "lexviews/LexRows.h"

#include <gtest/gtest.h>

#include <random>

#include "lexviews/LexCells.h"
#include "tests/lexviews/LexFixture.h"

namespace {

class LexRowsTest : public ::testing::Test {
 protected:
  // The entries get indexes 0 to 4 in this order. Class ids 3, 4, 5 and 6 are Noun, Verb, Adj and
  // Adv, so "ABC" is a Verb first and a Noun second. The columns have to be set up before Reset
  // fills the rows.
  void SetUp() override {
    SetTestClasses(doc);
    AddTestEntry(doc, "abc", {3}, 5);
    AddTestEntry(doc, "ABC", {4, 3}, 2);
    AddTestEntry(doc, "abd", {5}, 5);
    AddTestEntry(doc, "bcd", {4}, 2);
    AddTestEntry(doc, "xyz", {6, 5, 4}, 9);
    columns.SetDefaultColumns();
    rows.Reset();
  }
  std::vector<std::string> Shown() {
    std::vector<std::string> out;
    for (int32_t e : rows.Rows()) out.push_back(doc.GetEntry(e).m_strText);
    return out;
  }
  // FilterEntries runs only when ReadColumnFilter reports that there is something to do. The text
  // replaces the earlier filter of that column, and filters of other columns stay in force.
  void Filter(int32_t c, const std::string& text) {
    if (rows.ReadColumnFilter(c, text)) rows.FilterEntries(c);
  }
  CSynLexDoc doc;
  CLexColumnModel columns;
  // Declared last because it is built from the document and the columns, which must exist before
  // it and outlive it.
  CLexRowMap rows{doc, columns};
};

using S = std::vector<std::string>;

}  // namespace

TEST(MatchWildcards, Table) {
  struct Case {
    const char* pattern;
    const char* text;
    bool match;
  };
  // "?" needs exactly one character, so "a?c" fails on "ac", while "*" may stand for none. "*ab"
  // on "aab" needs a second try: with "*" empty the "b" meets an "a", and only "*" taken as "a"
  // lets the rest match.
  const Case table[] = {{"a*", "abc", true},   {"a*", "ABC", false}, {"*c", "abc", true},  {"a?c", "abc", true},
                        {"a?c", "ac", false},  {"*", "", true},      {"", "", true},       {"", "a", false},
                        {"a*b*c", "aXbYc", true}, {"a*b*c", "aXbY", false}, {"*ab", "aab", true}, {"Noun", "Noun", true},
                        {"Noun", "Nouns", false}, {"**a", "ba", true}};
  for (const Case& c : table) EXPECT_EQ(MatchWildcards(c.pattern, c.text), c.match) << c.pattern << " " << c.text;
}

TEST_F(LexRowsTest, CaseRulesOfTheThreeKinds) {
  // A regular expression after "#" ignores case, and so does plain text. A wildcard pattern
  // doesn't, which is why "a*" below loses "ABC".
  Filter(0, "#^a.c$");
  EXPECT_EQ(Shown(), (S{"abc", "ABC"}));
  Filter(0, "Ab");
  EXPECT_EQ(Shown(), (S{"abc", "ABC", "abd"}));
  Filter(0, "a*");
  EXPECT_EQ(Shown(), (S{"abc", "abd"}));
  Filter(0, "#(");  // cannot compile: no row
  EXPECT_EQ(Shown(), S{});
  rows.m_bCaseSensitive = true;
  // The flag now makes plain text strict as well, and no entry is spelled with "Ab".
  Filter(0, "Ab");
  EXPECT_EQ(Shown(), S{});
}

TEST_F(LexRowsTest, ClassFiltersLookAtEveryClassColumn) {
  // "abc" has a single class and nothing in the second class column, yet it is shown: a filter on
  // one class column is tested against all classes of the entry.
  Filter(4, "Noun");  // the second class column
  EXPECT_EQ(Shown(), (S{"abc", "ABC"}));
  Filter(4, "A*");
  EXPECT_EQ(Shown(), (S{"abd", "xyz"}));
  // Filters combine: "abc" and "ABC" fit the text but have no class starting with "A".
  Filter(0, "a");
  EXPECT_EQ(Shown(), (S{"abd"}));
  Filter(0, "");  // every entry passing the class filter, in entry order
  EXPECT_EQ(Shown(), (S{"abd", "xyz"}));
}

TEST_F(LexRowsTest, HiddenEntryReturnsWhenItsFilterGoes) {
  Filter(0, "x");       // only xyz
  Filter(3, "Noun");    // added while xyz is shown: xyz rejected too
  EXPECT_EQ(Shown(), S{});
  // "abd" and "bcd" fit the empty entry filter too, but they have no Noun and must stay hidden
  // until the class filter is cleared.
  Filter(0, "");        // abc and ABC come back, tested on the class filter
  EXPECT_EQ(Shown(), (S{"abc", "ABC"}));
  Filter(3, "");
  EXPECT_EQ(Shown(), (S{"abc", "ABC", "abd", "bcd", "xyz"}));
}

TEST_F(LexRowsTest, ClearAllEmptiesEveryFilter) {
  Filter(0, "a");
  Filter(3, "Noun");
  rows.ClearAllFilters();
  EXPECT_EQ(rows.GetRowCount(), 5);
  for (const CLexColumn& c : columns.m_columns) EXPECT_TRUE(c.m_strFilter.empty());
  EXPECT_TRUE(columns.m_filteredColumns.empty());
  EXPECT_TRUE(columns.GetColumn(0).m_bChanged);
}

TEST_F(LexRowsTest, LongFilterCut) {
  EXPECT_TRUE(rows.ReadColumnFilter(0, std::string(300, 'a')));
  // Of the 300 characters 127 are kept. The column is listed as filtered as soon as the text is
  // read, before any FilterEntries call.
  EXPECT_EQ(columns.GetColumn(0).m_strFilter.size(), 127u);
  EXPECT_EQ(columns.m_filteredColumns, std::vector<int32_t>{0});
}

TEST_F(LexRowsTest, SortsAndRuns) {
  // Both ends of the row range are included. The order is that of the class names and not of their
  // ids: by id, Noun (3) would come before Adj (5).
  rows.SortRows(0, rows.GetRowCount() - 1, 3, false);  // first class, by name
  EXPECT_EQ(Shown(), (S{"abd", "xyz", "abc", "ABC", "bcd"}));  // Adj Adv Noun Verb Verb
  // Each key has its own direction flag, true for descending. The frequencies 9, 5, 5, 2, 2 come
  // first, and the class settles the ties: Adj before Noun puts "abd" ahead of "abc".
  rows.SortByKeys({2, 3}, {true, false});  // AbsFreq descending, then class
  EXPECT_EQ(Shown(), (S{"xyz", "abd", "abc", "ABC", "bcd"}));
  rows.SortByKeys({2, 0}, {false, false});
  EXPECT_EQ(Shown(), (S{"ABC", "bcd", "abc", "abd", "xyz"}));
  // The frequencies now read 2, 2, 5, 5, 9. The value changes at rows 2 and 4, and row 0 isn't
  // reported.
  EXPECT_EQ(rows.FindSortRuns(2), (std::vector<int32_t>{2, 4}));
  rows.SortRows(0, 4, 1, true);  // Index as a number
  EXPECT_EQ(Shown(), (S{"xyz", "bcd", "abd", "ABC", "abc"}));
}

// Random add, lengthen, change and remove steps on three columns against
// the brute-force rows.
TEST(LexRowsOracle, RandomSequences) {
  CSynLexDoc doc;
  SetTestClasses(doc);
  // The fixed seed gives the same sequence on each run, so a failing step can be repeated.
  std::mt19937 rng(7);
  const char letters[] = "abAB";
  for (int i = 0; i < 400; ++i) {
    std::string t;
    for (int k = 0, n = 1 + static_cast<int>(rng() % 4); k < n; ++k) t += letters[rng() % 4];
    std::vector<int32_t> cls;
    for (int k = 0, n = 1 + static_cast<int>(rng() % 3); k < n; ++k) cls.push_back(3 + static_cast<int32_t>(rng() % 4));
    AddTestEntry(doc, t, cls, static_cast<int32_t>(rng() % 5));
  }
  CLexColumnModel columns;
  columns.SetDefaultColumns();
  CLexRowMap rows(doc, columns);
  rows.Reset();
  // Runs parallel to the choices below: list k holds the filters for column cols[k].
  const int32_t cols[] = {0, 2, 4};
  const std::vector<std::vector<std::string>> choices = {
      {"", "a", "ab", "a*", "#b$", "?b*", "#("}, {"", "1", "2", "*", "#[13]"}, {"", "Noun", "V*", "*e*", "#^A"}};
  for (int step = 0; step < 300; ++step) {
    const int k = static_cast<int>(rng() % 3);
    const int32_t c = cols[k];
    const std::string& prev = columns.GetColumn(c).m_strFilter;
    std::string next = choices[static_cast<size_t>(k)][rng() % choices[static_cast<size_t>(k)].size()];
    // Makes some steps extend the filter in force, such as "ab" to "aba", so that narrowing is
    // tested besides replacing. Expressions after "#" are left out. The new text is built before
    // ReadColumnFilter, because prev refers to the stored filter itself.
    if (rng() % 4 == 0 && !prev.empty() && prev[0] != '#') next = prev + letters[rng() % 2];  // lengthen
    if (rows.ReadColumnFilter(c, next)) rows.FilterEntries(c);
    std::vector<int32_t> expected;
    for (int32_t e = 0; e < doc.GetEntryCount(); ++e) {
      bool pass = true;
      // The expected rows are computed from nothing but the stored filter texts, so they don't
      // depend on the steps that came before.
      for (int32_t o : cols) pass = pass && rows.PassesFilter(e, o, columns.GetColumn(o).m_strFilter);
      if (pass) expected.push_back(e);
    }
    std::vector<int32_t> got = rows.Rows();
    // Only the set of rows is compared. The expected list is in entry order, so a copy of the
    // shown rows is sorted to match it.
    std::sort(got.begin(), got.end());
    // Stops at the first difference, since the later steps build on the same row map.
    ASSERT_EQ(got, expected) << "step " << step << " column " << c << " filter '" << next << "'";
  }
}
