/*
 * Checks that lexicon edits and the row lists of open views stay in step. The view tests wrap a
 * small lexicon in ViewRows and change it by inserting, deleting or editing entries. Rows hold
 * entry indexes, so a change must be followed by RemapEntries with the map the edit returned, or
 * by ReapplyFilters after a re-sort or new content, before the rows are read again. The remaining
 * tests cover duplicate lookup, row search, the text form of task filters and the renumbering of
 * task states.
 */
#include "lexviews/LexEdit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "lexviews/LexRows.h"
#include "tests/lexviews/LexFixture.h"

namespace {

using S = std::vector<std::string>;

// One view's rows over the document: its own columns, filters and order.
struct ViewRows {
  // columns is declared before rows, so it is already constructed when rows receives it.
  explicit ViewRows(CLexiconDoc& doc) : rows(doc, columns) {
    columns.SetDefaultColumns();
    rows.Reset();
  }
  void Filter(int32_t c, const std::string& text) {
    if (rows.ReadColumnFilter(c, text)) rows.FilterEntries(c);
  }
  S Texts(const CLexiconDoc& doc) const {
    S out;
    for (int32_t e : rows.Rows()) out.push_back(doc.GetEntry(e).m_strText);
    return out;
  }
  // Every shown entry passes every filter, and every passing entry is shown once.
  void ExpectConsistent(CLexiconDoc& doc) {
    // A multiset keeps repeats, so an entry shown twice counts 2 and fails against the expected 1.
    std::multiset<int32_t> shown(rows.Rows().begin(), rows.Rows().end());
    for (int32_t e = 0; e < doc.GetEntryCount(); ++e) {
      bool passes = true;
      for (int32_t c : columns.m_filteredColumns)
        passes = passes && rows.PassesFilter(e, c, columns.GetColumn(c).m_strFilter);
      EXPECT_EQ(shown.count(e), passes ? 1u : 0u) << doc.GetEntry(e).m_strText;
      // A hidden entry must also carry a non-empty state, so the row list and the per-entry states
      // cannot drift apart unnoticed.
      EXPECT_EQ(rows.GetState(e).IsEmpty(), passes) << doc.GetEntry(e).m_strText;
    }
  }
  CLexColumnModel columns;
  CLexRowMap rows;
};

class LexEditTest : public ::testing::Test {
 protected:
  // The words go in alphabetically, so apple to eagle are entries 0 to 4, the indexes the tests
  // rely on.
  void SetUp() override {
    SetTestClasses(doc);
    AddTestEntry(doc, "apple", {3}, 5);
    AddTestEntry(doc, "bread", {4, 3}, 2);
    AddTestEntry(doc, "chair", {5}, 5);
    AddTestEntry(doc, "dance", {4}, 2);
    AddTestEntry(doc, "eagle", {3, 5}, 9);
    doc.SortEntries();
  }
  S All() const {
    S out;
    for (int32_t e = 0; e < doc.GetEntryCount(); ++e) out.push_back(doc.GetEntry(e).m_strText);
    return out;
  }
  CSynLexDoc doc;
};

S All(const CLexiconDoc& doc) {
  S out;
  for (int32_t e = 0; e < doc.GetEntryCount(); ++e) out.push_back(doc.GetEntry(e).m_strText);
  return out;
}

CLexEntry Entry(const std::string& text, int32_t cls) {
  CLexEntry e(text);
  e.AddAlternative(cls);
  return e;
}

}  // namespace

TEST_F(LexEditTest, InsertKeepsTheLexiconOrderAndTheRows) {
  struct Case {
    const char* text;
    int32_t at;
  };
  // Positions count the earlier inserts. Capitals sort before small letters, so Zebra lands at 0
  // and aardvark at 1; cat then follows Zebra, aardvark, apple and bread at 4.
  const Case table[] = {{"Zebra", 0}, {"aardvark", 1}, {"cat", 4}, {"zoo", 8}};
  ViewRows view(doc);
  for (const Case& c : table) {
    const S before = view.Texts(doc);
    const LexInsertResult r = InsertLexEntry(doc, Entry(c.text, 3));
    ASSERT_EQ(r.m_kind, LexInsertResult::kInserted) << c.text;
    EXPECT_EQ(r.m_nEntry, c.at) << c.text;
    EXPECT_TRUE(doc.CheckSorted());
    EXPECT_TRUE(doc.m_bSorted);
    // The rows still hold indexes from before the insert; unmapped, those from c.at on would name
    // the wrong entry.
    view.rows.RemapEntries(r.m_oldToNew);
    S expected = before;
    expected.insert(expected.begin() + c.at, c.text);
    EXPECT_EQ(view.Texts(doc), expected) << c.text;
    EXPECT_EQ(doc.FindEntryIndex(c.text), c.at);
  }
  EXPECT_TRUE(doc.IsModified());
}

TEST_F(LexEditTest, InsertRefusals) {
  for (const char* dup : {"apple", "APPLE", "Bread"}) {
    const LexInsertResult r = InsertLexEntry(doc, Entry(dup, 3));
    EXPECT_EQ(r.m_kind, LexInsertResult::kExists) << dup;
    // Only lengths are compared, since the duplicate check ignores case and the stored text may
    // differ from dup in it.
    EXPECT_EQ(doc.GetEntry(r.m_nEntry).m_strText.size(), std::string(dup).size());
  }
  EXPECT_EQ(InsertLexEntry(doc, Entry("", 3)).m_kind, LexInsertResult::kEmptyText);
  EXPECT_EQ(All(), (S{"apple", "bread", "chair", "dance", "eagle"}));
}

TEST(LexEditEmpty, InsertIntoAnEmptyLexiconAndAnUnsortedOne) {
  CSynLexDoc doc;
  SetTestClasses(doc);
  ViewRows view(doc);
  const LexInsertResult r = InsertLexEntry(doc, Entry("one", 3));
  ASSERT_EQ(r.m_kind, LexInsertResult::kInserted);
  EXPECT_EQ(r.m_nEntry, 0);
  view.rows.RemapEntries(r.m_oldToNew);
  EXPECT_EQ(view.Texts(doc), (S{"one"}));

  // An unsorted lexicon is put in order first; the rows keep showing
  // their entries, the new one after the entry before it.
  AddTestEntry(doc, "b", {3});
  AddTestEntry(doc, "a", {3});
  view.rows.Reset();
  // The entries are one, b, a at this point. Sorting them with c gives a, b, c, one, so old
  // indexes 0, 1, 2 become 3, 1, 0, and the row of c goes behind that of b, its predecessor in the
  // lexicon.
  const LexInsertResult r2 = InsertLexEntry(doc, Entry("c", 3));
  view.rows.RemapEntries(r2.m_oldToNew);
  EXPECT_TRUE(doc.CheckSorted());
  EXPECT_EQ(All(doc), (S{"a", "b", "c", "one"}));
  EXPECT_EQ(view.Texts(doc), (S{"one", "b", "c", "a"}));
}

TEST_F(LexEditTest, TwoViewsFollowInsertDeleteEditImportAndBlanc) {
  ViewRows a(doc);
  ViewRows b(doc);
  b.Filter(3, "Noun");  // the first class column
  // Descending order makes b's rows differ from the lexicon order, so the test notices a remap
  // that loses the view's own order.
  b.rows.SortRows(0, b.rows.GetRowCount() - 1, 0, true);
  const S bBefore = b.Texts(doc);
  ASSERT_EQ(bBefore, (S{"eagle", "bread", "apple"}));

  auto both = [&](const std::vector<int32_t>& map) {
    a.rows.RemapEntries(map);
    b.rows.RemapEntries(map);
    a.ExpectConsistent(doc);
    b.ExpectConsistent(doc);
  };
  // Insert: a Noun appears in b after the row of the entry before it.
  const LexInsertResult r = InsertLexEntry(doc, Entry("cat", 3));
  ASSERT_EQ(r.m_kind, LexInsertResult::kInserted);
  both(r.m_oldToNew);
  EXPECT_EQ(a.Texts(doc), (S{"apple", "bread", "cat", "chair", "dance", "eagle"}));
  // Descending order would put cat before bread; a remap places the new row but does not sort
  // again.
  EXPECT_EQ(b.Texts(doc), (S{"eagle", "bread", "cat", "apple"}));
  // An entry failing b's filter is not shown there.
  const LexInsertResult r2 = InsertLexEntry(doc, Entry("ant", 4));
  both(r2.m_oldToNew);
  EXPECT_EQ(b.Texts(doc), (S{"eagle", "bread", "cat", "apple"}));

  // Delete through a's rows 1 and 3 ("apple", "bread"... by entry).
  std::vector<int32_t> gone{a.rows.GetRowEntry(1), a.rows.GetRowEntry(3)};
  // The texts are read before the delete, because afterwards the indexes in gone no longer name
  // these entries.
  const S deleted{doc.GetEntry(gone[0]).m_strText, doc.GetEntry(gone[1]).m_strText};
  EXPECT_EQ(deleted, (S{"apple", "cat"}));
  both(DeleteLexEntries(doc, gone));
  EXPECT_EQ(a.Texts(doc), (S{"ant", "bread", "chair", "dance", "eagle"}));
  EXPECT_EQ(b.Texts(doc), (S{"eagle", "bread"}));

  // A text edit re-sorts: the views rebuild and filter again.
  CLexEntry edited;
  // Entry 0 is ant, a Verb. The copy gets Noun as well, so the edited entry newly passes b's
  // filter.
  edited.Copy(doc.GetEntry(0));
  edited.m_strText = "zulu";
  edited.AddAlternative(3);
  const LexEditResult er = ApplyEntryEdit(doc, 0, edited, true);
  EXPECT_TRUE(er.m_bResorted);
  EXPECT_EQ(doc.GetEntry(er.m_nEntry).m_strText, "zulu");
  a.rows.ReapplyFilters();
  b.rows.ReapplyFilters();
  a.ExpectConsistent(doc);
  b.ExpectConsistent(doc);
  // The rebuild starts from the lexicon order, so b's descending order is gone.
  EXPECT_EQ(b.Texts(doc), (S{"bread", "eagle", "zulu"}));

  // Import (new content) and Blanc (none) rebuild the rows the same way.
  AddTestEntry(doc, "apple", {3});
  doc.SortEntries();
  a.rows.ReapplyFilters();
  b.rows.ReapplyFilters();
  a.ExpectConsistent(doc);
  b.ExpectConsistent(doc);
  doc.DeleteContents();
  a.rows.ReapplyFilters();
  b.rows.ReapplyFilters();
  EXPECT_EQ(a.rows.GetRowCount(), 0);
  EXPECT_EQ(b.rows.GetRowCount(), 0);
}

TEST_F(LexEditTest, DeletingThreeRowsOfAClassSortedViewKeepsTheOthers) {
  // The first letter's character code picks the class: g (103) and i (105) are odd and give Noun,
  // f (102) and h (104) give Verb.
  for (const char* w : {"fig", "grape", "hazel", "iris"}) AddTestEntry(doc, w, {w[0] % 2 ? 3 : 4});
  doc.SortEntries();
  ViewRows view(doc);
  view.rows.SortRows(0, view.rows.GetRowCount() - 1, 3, false);
  const S before = view.Texts(doc);
  // Reject "chair" in the entry column's state, to see states follow.
  view.Filter(0, "#^[^c]");
  const S filtered = view.Texts(doc);
  // Which words these rows hold depends on the class sort, so their texts are collected before the
  // delete and the expected list is derived from them.
  std::vector<int32_t> gone{view.rows.GetRowEntry(0), view.rows.GetRowEntry(2), view.rows.GetRowEntry(4)};
  std::set<std::string> goneTexts;
  for (int32_t e : gone) goneTexts.insert(doc.GetEntry(e).m_strText);
  view.rows.RemapEntries(DeleteLexEntries(doc, gone));
  S expected;
  for (const std::string& t : filtered)
    if (!goneTexts.count(t)) expected.push_back(t);
  EXPECT_EQ(view.Texts(doc), expected);
  view.ExpectConsistent(doc);
  // Nine entries less three; chair is still counted, as the filter only hides it.
  EXPECT_EQ(doc.GetEntryCount(), 6);
  EXPECT_FALSE(before.empty());
  // All deleted: no array.
  std::vector<int32_t> rest;
  for (int32_t e = 0; e < doc.GetEntryCount(); ++e) rest.push_back(e);
  view.rows.RemapEntries(DeleteLexEntries(doc, rest));
  EXPECT_EQ(doc.GetCapacity(), -1);
  EXPECT_EQ(view.rows.GetRowCount(), 0);
}

TEST_F(LexEditTest, EditToAnotherEntrysTextUnitesThem) {
  // An entry is not its own duplicate, and unlike the check on insert this lookup is
  // case-sensitive.
  EXPECT_EQ(FindEditDuplicate(doc, 0, "chair"), 2);
  EXPECT_EQ(FindEditDuplicate(doc, 2, "chair"), -1);
  EXPECT_EQ(FindEditDuplicate(doc, 0, "Chair"), -1);
  CLexEntry edited;
  edited.Copy(doc.GetEntry(0));
  edited.m_strText = "chair";
  // apple with class 3 takes the text of chair with class 5. The united entry keeps both classes,
  // hence two alternatives, and five entries become four.
  const LexEditResult r = ApplyEntryEdit(doc, 0, edited, true);
  EXPECT_TRUE(r.m_bUnified);
  EXPECT_EQ(All(), (S{"bread", "chair", "dance", "eagle"}));
  EXPECT_EQ(doc.GetEntry(r.m_nEntry).m_strText, "chair");
  EXPECT_EQ(doc.GetEntry(r.m_nEntry).GetAlternativeCount(), 2);
  // Without a text change nothing moves.
  CLexEntry same;
  same.Copy(doc.GetEntry(3));
  same.m_nAbsFreq = 42;
  const LexEditResult r2 = ApplyEntryEdit(doc, 3, same, false);
  EXPECT_FALSE(r2.m_bResorted);
  EXPECT_EQ(doc.GetEntry(3).m_nAbsFreq, 42);
}

TEST_F(LexEditTest, SearchTable) {
  AddTestEntry(doc, "Apples", {3});
  AddTestEntry(doc, "app", {3});
  std::vector<int32_t> rows;
  for (int32_t e = 0; e < doc.GetEntryCount(); ++e) rows.push_back(e);
  // rows: apple bread chair dance eagle Apples app
  struct Case {
    const char* text;
    bool whole;
    bool caseSensitive;
    int32_t row;
  };
  // Where several rows match, the last one is expected: apple with neither flag set matches rows 0
  // and 5 and gives 5.
  const Case table[] = {{"app", true, true, 6},     {"app", false, true, 6},   {"apple", true, true, 0},
                        {"apple", false, true, 0},  {"apple", false, false, 5}, {"APPLE", true, false, 0},
                        {"APPLE", true, true, -1},  {"x", false, false, -1},    {"", false, false, -1},
                        {"Apples", true, true, 5}};
  for (const Case& c : table)
    EXPECT_EQ(SearchEntryRows(doc, rows, c.text, c.whole, c.caseSensitive), c.row)
        << c.text << " " << c.whole << c.caseSensitive;
}

TEST(TaskFilterText, ParseTable) {
  struct Case {
    const char* text;
    std::vector<TaskFilterItem> items;
    int32_t column;
  };
  // Columns count from 1 in the text and from 0 in the result, so 3:#x is column 2 and >2 is
  // column 1; without a > part the column is -1. A > also ends an item, and an item without a
  // readable number, such as x:a, is skipped.
  const Case table[] = {
      {"1:ab* 3:#x >2 ", {{0, "ab*"}, {2, "#x"}}, 1},
      {"2:a 4:b >3 ", {{1, "a"}, {3, "b"}}, 2},
      {" >5 ", {}, 4},
      {"1:ab", {{0, "ab"}}, -1},
      {"", {}, -1},
      {"1:a>2", {{0, "a"}}, 1},
      {"x:a 2::b >1", {{1, "b"}}, 0},
      {"1:a b >2 ", {{0, "a"}}, 1},  // the blank ends the item; "b" names no column
  };
  for (const Case& c : table) {
    const TaskFilterSpec spec = ParseTaskFilterText(c.text);
    EXPECT_EQ(spec.m_items, c.items) << c.text;
    EXPECT_EQ(spec.m_nTaskColumn, c.column) << c.text;
  }
  // An overlong filter is cut to 127 characters, not refused.
  const TaskFilterSpec longOne = ParseTaskFilterText("1:" + std::string(200, 'q') + " >1 ");
  ASSERT_EQ(longOne.m_items.size(), 1u);
  EXPECT_EQ(longOne.m_items[0].m_strFilter.size(), 127u);
}

TEST(TaskFilterText, FromCurrentReadsBackTheSameFiltersAndColumn) {
  CLexColumnModel columns;
  columns.SetDefaultColumns();
  ASSERT_GE(columns.GetColumnCount(), 3);
  // Starts as true so that the call has to write false itself.
  bool lossy = true;
  EXPECT_EQ(ComposeTaskFilterText(columns, 1, &lossy), " >2 ");
  EXPECT_FALSE(lossy);
  columns.GetColumn(0).m_strFilter = "ab*";
  columns.GetColumn(2).m_strFilter = "#x";
  const std::string text = ComposeTaskFilterText(columns, 1, &lossy);
  EXPECT_EQ(text, "1:ab* 3:#x >2 ");
  EXPECT_FALSE(lossy);
  const TaskFilterSpec spec = ParseTaskFilterText(text);
  EXPECT_EQ(spec.m_items, (std::vector<TaskFilterItem>{{0, "ab*"}, {2, "#x"}}));
  EXPECT_EQ(spec.m_nTaskColumn, 1);
  // A blank ends an item when the text is parsed, so this filter would not read back whole.
  columns.GetColumn(2).m_strFilter = "#a b";
  ComposeTaskFilterText(columns, 1, &lossy);
  EXPECT_TRUE(lossy);
}

TEST_F(LexEditTest, DeletingATaskRenumbersTheEntriesStates) {
  // Even entries get tasks 0 and 2 with readiness 1 and 3; odd entries get only task 1 with
  // readiness 2.
  for (int32_t e = 0; e < doc.GetEntryCount(); ++e)
    for (int32_t t = 0; t < 3; ++t)
      if ((e + t) % 2 == 0) doc.GetEntry(e).m_taskStates.Set(t, t + 1, 0);
  // Removing task 1 leaves the odd entries without states and moves task 2 of the even ones down
  // to 1.
  RemoveTaskStates(doc, 1, 3);
  for (int32_t e = 0; e < doc.GetEntryCount(); ++e) {
    const EntryTaskStates& s = doc.GetEntry(e).m_taskStates;
    EXPECT_EQ(s.Find(0) >= 0, e % 2 == 0);
    EXPECT_EQ(s.Find(1) >= 0, e % 2 == 0);  // the former task 2
    EXPECT_EQ(s.Find(2), -1);
    if (s.Find(1) >= 0) {
      // Find gives a position, which GetReadiness takes. Readiness 3 shows that the state came
      // from task 2, since the removed task had 2.
      EXPECT_EQ(s.GetReadiness(s.Find(1)).m_nReadiness, 3);
    }
  }
}
