/*
 * Follows the lexicon view's columns from choice to cell text. A CVisRepSet gives repetitions and
 * visible flags to the column model, which expands them into columns with a type, a title and a
 * path of zero-based indexes. GetCellText then takes such a column and an entry number and follows
 * the path through readings, features, values or cowords to the text. The tests cover the counting
 * of nested groups, the limit on columns, and what a cell shows when its data is absent, unset or
 * out of range.
 */
#include "lexviews/LexColumns.h"

#include <gtest/gtest.h>

#include "lexicon/VisRepSet.h"
#include "lexviews/LexCells.h"
#include "tests/lexviews/LexFixture.h"

TEST(LexColumnModel, DefaultColumns) {
  CLexColumnModel m;
  ASSERT_TRUE(m.SetDefaultColumns());
  // Entry, Index and AbsFreq, and then Class nine times.
  ASSERT_EQ(m.GetColumnCount(), 12);
  EXPECT_EQ(m.GetColumn(0).m_strTitle, "Entry");
  EXPECT_EQ(m.GetColumn(1).m_strTitle, "Index");
  EXPECT_EQ(m.GetColumn(1).m_nWidth, 40);
  EXPECT_EQ(m.GetColumn(1).m_nFormat, 1);
  EXPECT_EQ(m.GetColumn(2).m_strTitle, "AbsFreq");
  for (int k = 0; k < 9; ++k) {
    // Titles count from 1 and paths from 0, so "Class 1" has the path {0}.
    EXPECT_EQ(m.GetColumn(3 + k).m_strTitle, "Class " + std::to_string(k + 1));
    EXPECT_EQ(m.GetColumn(3 + k).m_path, std::vector<int32_t>{k});
  }
  EXPECT_EQ(m.CountColumns(), 12);
  EXPECT_TRUE(m.m_bReady);
}

// Count equals expansion for a table of choices; titles follow the groups.
TEST(LexColumnModel, CountEqualsExpansion) {
  struct Choice {
    std::vector<std::pair<int32_t, int32_t>> reps;  // type, repetition
    std::vector<int32_t> visible;
    int32_t expected;
    std::string lastTitle;
  };
  // Repetitions of nested groups multiply: 2 classes with 2 features of 3 values give 12 value
  // columns, the last titled 2.2.3. Types of the same group add up first: one class with one
  // coword class and 4 members gives 1 + 4 = 5. With 0 classes everything below them vanishes and
  // Entry alone remains.
  const std::vector<Choice> table = {
      {{{kColClasses, 9}}, {kColEntry, kColClass}, 10, "Class 9"},
      {{{kColClasses, 3}}, {kColClass, kColClassProb}, 6, "Prob"},
      {{{kColClasses, 0}}, {kColEntry, kColClass, kColClassProb, kColValue}, 1, "Entry"},
      {{{kColClasses, 2}, {kColQuickFeatures, 2}, {kColValues, 3}}, {kColValue}, 12, "Value 2.2.3"},
      {{{kColTasks, 2}}, {kColTask, kColReadiness, kColLastChange}, 6, "Last Change"},
      {{{kColClasses, 1}, {kColCowordclasses, 1}, {kColMembers, 4}}, {kColCoword, kColCowordclass}, 5, "Coword 1.1.4"},
      {{}, {kColRoot, kColClasses, kColTasks, kColEntry}, 1, "Entry"},  // groups never become columns
      {{{kColClasses, -5}}, {kColClass}, 0, ""},                         // negative counts as 0
  };
  for (const Choice& c : table) {
    CLexColumnModel m;
    CVisRepSet set;
    for (auto [t, r] : c.reps) set.SetRepetition(t, r);
    for (int32_t t : c.visible) set.SetVisible(t, true);
    ASSERT_TRUE(m.ApplyVisRepSet(set));
    EXPECT_EQ(m.CountColumns(), c.expected);
    ASSERT_EQ(m.GetColumnCount(), c.expected);
    // With no columns there is no last title to ask for, and the index would be -1.
    if (c.expected > 0) {
      EXPECT_EQ(m.GetColumn(c.expected - 1).m_strTitle, c.lastTitle);
    }
  }
}

TEST(LexColumnModel, ExpandedNumbersAreRightAligned) {
  CLexColumnModel m;
  CVisRepSet set;
  // No repetition is set, so each of these types yields a single column, six in all.
  for (int32_t t : {kColEntry, kColIndex, kColAbsFreq, kColRelFreq, kColClass, kColClassProb}) set.SetVisible(t, true);
  ASSERT_TRUE(m.ApplyVisRepSet(set));
  ASSERT_EQ(m.GetColumnCount(), 6);
  for (int32_t c = 0; c < m.GetColumnCount(); ++c)
    EXPECT_EQ(m.GetColumn(c).m_nFormat, IsNumericColumnType(m.GetColumn(c).m_nType) ? 1 : 0) << c;
  EXPECT_EQ(m.GetColumn(1).m_nFormat, 1);
}

TEST(LexColumnModel, HugeChoiceRefusedAndColumnsKept) {
  CLexColumnModel m;
  m.SetDefaultColumns();
  CVisRepSet set;
  // The product is 4 * 10^18, far beyond 32 bits, so a count kept in 32 bits could wrap to a small
  // number and be accepted.
  set.SetRepetition(kColClasses, 2000000000);
  set.SetRepetition(kColQuickFeatures, 2000000000);
  set.SetVisible(kColQuickFeature, true);
  EXPECT_FALSE(m.ApplyVisRepSet(set));
  EXPECT_EQ(m.GetColumnCount(), 12);
  // A refused choice leaves the candidates alone too: the default nine classes are still there,
  // not the two thousand million.
  EXPECT_EQ(m.m_candidates[kColClasses].m_nRepetition, 9);
  set.Reset();
  // 99 class columns still pass; making Entry visible as well brings the count to 100, which is
  // refused.
  set.SetRepetition(kColClasses, 99);
  set.SetVisible(kColClass, true);
  EXPECT_TRUE(m.ApplyVisRepSet(set));
  EXPECT_EQ(m.GetColumnCount(), 99);
  set.SetVisible(kColEntry, true);
  EXPECT_FALSE(m.ApplyVisRepSet(set));
}

namespace {

struct CellCase {
  int32_t type;
  std::vector<int32_t> path;
  std::string text;
};

}  // namespace

TEST(LexCells, EveryType) {
  CSynLexDoc doc;
  SetTestClasses(doc);
  // The set has no features, which is why the feature and value cells in the table are empty.
  auto qf = std::make_unique<CQuickFeatureSet>();
  doc.SetOwnQuickFeatureSet(std::move(qf));
  AddTestEntry(doc, "walk", {3, 4}, 7);
  CLexEntry& e = doc.GetEntry(0);
  e.m_fRelFreq = 1.5f;
  e.GetAlternative(0).m_fProbability = 0.25f;
  // 99 is no class of the list, so the cell falls back to the bare number.
  e.GetAlternative(1).m_nClass = 99;
  e.GetAlternative(1).Cowords().push_back(Coword{"up", 4});
  CEntryOrigin origin;
  origin.m_strText = "corpus";
  doc.m_origins.m_origins.push_back(origin);
  e.m_origin.m_nIndex = 0;
  CLexiconTask task;
  task.m_strName = "Check";
  doc.m_tasks.m_tasks.push_back(task);
  // Task 0 gets state 3 and time 0, shown as "Ready" and "Never".
  e.m_taskStates.Set(0, 3, 0);

  // The relative frequency is shown as it stands, 1.5 as " 1.500%", while the probability is a
  // fraction, 0.25 shown as "25.000%". A reading the entry lacks, path {2}, gives empty class
  // cells, but a task the lexicon lacks gives "-".
  const std::vector<CellCase> table = {
      {kColEntry, {}, "walk"},
      {kColIndex, {}, "0"},
      {kColAbsFreq, {}, "7"},
      {kColRelFreq, {}, " 1.500%"},
      {kColOrigin, {}, "corpus"},
      {kColTask, {0}, "Check"},
      {kColReadiness, {0}, "Ready"},
      {kColLastChange, {0}, "Never"},
      {kColTask, {1}, "-"},
      {kColClass, {0}, "Noun"},
      {kColClass, {1}, "99"},
      {kColClass, {2}, ""},
      {kColClassProb, {0}, "25.000%"},
      {kColClassProb, {2}, ""},
      {kColQuickFeature, {0, 0}, ""},
      {kColValue, {0, 0, 0}, ""},
      {kColCowordclass, {0, 0}, "-"},
      {kColCowordclass, {1, 0}, ""},
      {kColCoword, {1, 0, 0}, "up (Verb)"},
      {kColCoword, {1, 0, 1}, ""},
      {kColCoword, {1, 1, 0}, "-"},
      {kColInterpretation, {0, 0}, ""},
      {kColSemantics, {0, 0}, ""},
      {kColClasses, {}, "*"},
      {kColMembers, {}, "*"},
  };
  for (const CellCase& c : table) {
    CLexColumn col;
    col.m_nType = c.type;
    col.m_path = c.path;
    EXPECT_EQ(GetCellText(doc, col, 0), c.text) << "type " << c.type;
  }
  // Indexes and states that point nowhere must still give a text: the lexicon has one origin, and
  // 9 is no known state.
  e.m_origin.m_nIndex = 5;
  e.m_taskStates.Set(0, 9, 0);
  CLexColumn col;
  col.m_nType = kColOrigin;
  EXPECT_EQ(GetCellText(doc, col, 0), "Unknown Origin");
  col.m_nType = kColReadiness;
  col.m_path = {0};
  EXPECT_EQ(GetCellText(doc, col, 0), "??? (Illegal)");
  e.GetAlternative(0).m_nClass = -1;
  EXPECT_EQ(GetAlternativeClassName(doc, e, 0), "No Entry");
  doc.UseClassList(nullptr);
  EXPECT_EQ(GetAlternativeClassName(doc, e, 0), "???");
  EXPECT_EQ(GetAlternativeClassName(doc, e, 2), "");
  // Frequencies not counted yet show empty.
  AddTestEntry(doc, "new", {3});
  doc.GetEntry(1).m_nAbsFreq = -1;
  for (int32_t type : {kColAbsFreq, kColRelFreq}) {
    CLexColumn unset;
    unset.m_nType = type;
    EXPECT_EQ(GetCellText(doc, unset, 1), "") << "type " << type;
  }
}

// The value columns of a reading: its values, or "Not yet specified" once
// for a reading that never got any.
TEST(LexCells, ValuesOfSetAndUnsetReadings) {
  CSynLexDoc doc;
  SetTestClasses(doc);
  auto set = std::make_unique<CQuickFeatureSet>();
  set->AddFeature("Number");
  for (const char* v : {"Sg", "Pl"}) set->GetFeature(0).AddValue(v);
  set->AddFeature("Case");
  for (const char* v : {"nom", "acc"}) set->GetFeature(1).AddValue(v);
  set->GetFeature(1).m_bCombinable = true;
  // The masks are indexed by class. Class 3, which both entries use, has the two lowest bits set
  // and so gets both features.
  set->m_classMasks = {0, 0, 0, 0x3, 0, 0, 0};
  // The patterns read below exist only after the bits have been assigned.
  ASSERT_TRUE(set->AssignBits());
  const CQuickFeature& number = set->GetFeature(0);
  const CQuickFeature& cases = set->GetFeature(1);
  // One number holds the choice for both features, here Pl and acc joined by or. It is computed
  // before the set is handed over to the document.
  const int32_t plural = static_cast<int32_t>(number.GetValue(1).m_nPattern | cases.GetValue(1).m_nPattern);
  doc.SetOwnQuickFeatureSet(std::move(set));
  AddTestEntry(doc, "dogs", {3});
  AddTestEntry(doc, "cat", {3});
  doc.GetEntry(0).GetAlternative(0).m_nQFeatBits = plural;
  // A new reading has -1, the mark for values that were never given.
  ASSERT_EQ(doc.GetEntry(1).GetAlternative(0).m_nQFeatBits, -1);
  const struct {
    int32_t entry;
    std::vector<int32_t> path;  // reading, feature, value
    const char* text;
  } table[] = {
      {0, {0, 0, 0}, "Pl"},  {0, {0, 1, 0}, "acc"}, {0, {0, 1, 1}, ""},
      {1, {0, 0, 0}, "Not yet specified"}, {1, {0, 0, 1}, ""}, {1, {0, 1, 0}, "Not yet specified"},
  };
  // The value index counts the values chosen, not those defined: acc is the second value of Case
  // but appears in value column 0, and column 1 stays empty. For an unset reading each feature
  // says so once, in its column 0.
  for (const auto& c : table) {
    CLexColumn col;
    col.m_nType = kColValue;
    col.m_path = c.path;
    EXPECT_EQ(GetCellText(doc, col, c.entry), c.text) << c.entry << " " << c.path[1] << "." << c.path[2];
  }
  CLexColumn feature;
  feature.m_nType = kColQuickFeature;
  feature.m_path = {0, 1};
  // The feature's name depends on the class of the reading, not on its bits, so it appears for the
  // unset reading too.
  EXPECT_EQ(GetCellText(doc, feature, 1), "Case");
}

TEST(LexCells, LastChangeInEnglish) {
  const std::string s = FormatLastChangeTime(86400 * 365);  // early 1971
  EXPECT_NE(s.find("1971"), std::string::npos) << s;
  EXPECT_NE(s.find("January"), std::string::npos) << s;
}
