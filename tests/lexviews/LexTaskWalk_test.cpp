/*
 * Checks the walk through the rows of a lexicon task, in which each approved row gets its value
 * and is raised to a target readiness. Begin picks the target, counts the rows and leaves the walk
 * before the first row. The first SetAndNext only moves to a row, and later calls approve the
 * current row before moving on. The column handed to the walk decides which value is written, and
 * the readiness is kept in each entry per task. Messages collect in one ScriptedUi per test, so
 * they are cleared before a check that needs an exact list.
 */
#include "lexviews/LexTaskWalk.h"

#include <gtest/gtest.h>

#include "lexviews/LexRows.h"
#include "tests/lexviews/LexFixture.h"
#include "tests/support/ScriptedUi.h"

namespace {

using S = std::vector<std::string>;
constexpr int32_t kNoun = 3, kVerb = 4, kAdj = 5;

class LexTaskWalkTest : public ::testing::Test {
 protected:
  // Six entries of one class keep rows and entries at the same index as long as no filter is set.
  // Two tasks exist, so that a test can take task 0 and find no states from task 1.
  void SetUp() override {
    SetTestClasses(doc);
    const char* words[] = {"a", "b", "c", "d", "e", "f"};
    for (const char* w : words) AddTestEntry(doc, w, {kNoun});
    doc.m_tasks.m_tasks.resize(2);
    columns.SetDefaultColumns();
    rows.Reset();
  }
  // Writes one state per given number, starting at entry 0. An empty list writes nothing and
  // leaves the entries without a state, which differs from readiness 0. The list must not be
  // longer than the entries.
  void SetReadiness(std::vector<int32_t> r, int32_t task = 1) {
    for (size_t e = 0; e < r.size(); ++e) doc.GetEntry(static_cast<int32_t>(e)).m_taskStates.Set(task, r[e], 0);
  }
  std::vector<int32_t> ReadinessOf(const CLexTaskWalk& w) const {
    std::vector<int32_t> out;
    for (int32_t r = 0; r < w.RowCount(); ++r) out.push_back(w.Readiness(r));
    return out;
  }
  CLexColumn Column(int32_t type, std::vector<int32_t> path = {}) {
    CLexColumn c;
    c.m_nType = type;
    c.m_path = std::move(path);
    return c;
  }
  ScriptedUi ui;
  CSynLexDoc doc;
  CLexColumnModel columns;
  CLexRowMap rows{doc, columns};
};

}  // namespace

TEST_F(LexTaskWalkTest, TheTargetAtTheStart) {
  struct Case {
    std::vector<int32_t> readiness;  // empty: the rows' entries have no state yet
    bool noRows;
    int32_t target;
    bool post;
    const char* flash;
  };
  // Missing states and all zeros lead to the same target, 2, and the other mixtures here to 1.
  // Without rows Begin returns false, so no first step is to be posted, and the target is 3.
  const Case table[] = {{{}, false, 2, true, "First: Set Target Readiness!!!"},
                        {{0, 0, 0, 0, 0, 0}, false, 2, true, "First: Set Target Readiness!!!"},
                        {{0, 3, 1, 0, 2, 3}, false, 1, true, "First: Set Target Readiness!!!"},
                        {{1, 1, 1, 1, 1, 1}, false, 1, true, "First: Set Target Readiness!!!"},
                        {{3, 3, 3, 3, 3, 3}, false, 1, true, "First: Set Target Readiness!!!"},
                        {{}, true, 3, false, "This Task is completely finished"}};
  const CLexColumn col = Column(kColAbsFreq);
  for (const Case& c : table) {
    // The cases share one document and Begin itself adds states, so the old ones have to go first.
    for (int32_t e = 0; e < doc.GetEntryCount(); ++e) doc.GetEntry(e).m_taskStates.Clear();
    SetReadiness(c.readiness);
    if (c.noRows) {
      // This filter is never taken back, so the case without rows has to be the last in the table.
      if (rows.ReadColumnFilter(0, "zzz")) rows.FilterEntries(0);
    }
    ui.Clear();
    CLexTaskWalk walk(doc, 1, rows, &col);
    EXPECT_EQ(walk.Begin(), c.post);
    EXPECT_EQ(walk.m_nTarget, c.target);
    EXPECT_EQ(walk.m_nRow, -1);
    EXPECT_EQ(ui.Flashes(), (S{c.flash}));
    if (!c.noRows) {
      // Every row has a state now; the counts are stored with the task.
      for (int32_t e = 0; e < doc.GetEntryCount(); ++e) EXPECT_GE(doc.GetEntry(e).m_taskStates.Find(1), 0);
      const auto& counts = doc.m_tasks.GetAt(1).m_readinessCounts;
      // The counts are indexed by readiness: 0, 3, 1, 0, 2, 3 gives 2, 1, 1, 2. At the start only
      // readiness 3 counts as done, whatever the target is, so that case has 2 done and 4 to do.
      EXPECT_EQ(counts[0] + counts[1] + counts[2] + counts[3], 6);
      EXPECT_EQ(walk.m_nDone, counts[3]);
      EXPECT_EQ(walk.m_nTodo, 6 - counts[3]);
    }
  }
}

TEST_F(LexTaskWalkTest, SetAndNextSkipsReadyRowsCountsAndApprovesTheLastRow) {
  SetReadiness({0, 3, 1, 0, 2, 0});
  const CLexColumn col = Column(kColAbsFreq);
  CLexTaskWalk walk(doc, 1, rows, &col);
  ASSERT_TRUE(walk.Begin());
  ASSERT_EQ(walk.m_nTarget, 1);
  EXPECT_EQ(walk.m_nTodo, 5);
  EXPECT_EQ(walk.m_nDone, 1);
  ASSERT_TRUE(walk.SetAndNext());  // the posted one: to the first row below the target
  EXPECT_EQ(walk.m_nRow, 0);
  // Moving to a row loads the entry's present value into the input, here its frequency.
  EXPECT_EQ(walk.m_strNumber, "0");
  walk.m_strNumber = "7";
  ASSERT_TRUE(walk.SetAndNext());
  // This call approves row 0: the 7 is stored, the readiness goes from 0 to 1, and one row moves
  // from to-do to done although 1 is below 3.
  EXPECT_EQ(doc.GetEntry(0).m_nAbsFreq, 7);
  EXPECT_EQ(walk.m_nRow, 3);  // rows 1 and 2 are at or above the target
  EXPECT_EQ(walk.m_nTodo, 4);
  EXPECT_EQ(walk.m_nDone, 2);
  ui.Clear();
  // -1 is the lowest number accepted, as the step after this loop shows. A refused input leaves
  // the walk on its row, so the user can correct it.
  for (const char* bad : {"-2", "x", "", "5x"}) {
    walk.m_strNumber = bad;
    EXPECT_FALSE(walk.SetAndNext()) << bad;
    EXPECT_EQ(walk.m_nRow, 3);
  }
  EXPECT_EQ(ui.Flashes(), (S{"Choose!", "Choose!", "Choose!", "Choose!"}));
  walk.m_strNumber = "-1";
  ASSERT_TRUE(walk.SetAndNext());
  // Row 4 has readiness 2, above the target of 1, and is passed over.
  EXPECT_EQ(walk.m_nRow, 5);
  walk.m_strNumber = "3";
  ASSERT_TRUE(walk.SetAndNext());  // the last row is approved, then the walk is past it
  EXPECT_EQ(walk.m_nRow, 6);
  EXPECT_EQ(doc.GetEntry(5).m_nAbsFreq, 3);
  EXPECT_FALSE(walk.SetAndNext());
  EXPECT_EQ(ReadinessOf(walk), (std::vector<int32_t>{1, 3, 1, 1, 2, 1}));
  // Three approvals, of rows 0, 3 and 5, took the to-do count from 5 to 2 and the done count from
  // 1 to 4.
  EXPECT_EQ(walk.m_nTodo, 2);  // rows 2 and 4 were at the target already
  EXPECT_EQ(walk.m_nDone, 4);
  EXPECT_TRUE(doc.IsModified());

  // Back: Set && Prev from past the end only moves; Skip keeps the entry.
  EXPECT_TRUE(walk.SetAndPrev());
  EXPECT_EQ(walk.m_nRow, 5);
  EXPECT_TRUE(walk.SkipPrev());
  // The skip steps go row by row and don't look at the readiness: row 4 was passed over above and
  // is shown here.
  EXPECT_EQ(walk.m_nRow, 4);
  EXPECT_EQ(walk.Readiness(4), 2);
  EXPECT_TRUE(walk.SkipNext());
  EXPECT_EQ(walk.m_nRow, 5);
  EXPECT_FALSE(walk.SkipNext());  // the last row
}

TEST_F(LexTaskWalkTest, TargetChangesSetForAllNextsAndReset) {
  SetReadiness({0, 3, 1, 0, 2, 0});
  const CLexColumn col = Column(kColAbsFreq);
  CLexTaskWalk walk(doc, 1, rows, &col);
  walk.Begin();
  EXPECT_TRUE(walk.SetTarget(3));
  // Changing the target counts anew: only row 1 has readiness 3, so one row is done and five are
  // left.
  EXPECT_EQ(walk.m_nTodo, 5);
  EXPECT_EQ(walk.m_nDone, 1);
  EXPECT_EQ(walk.m_nRow, 0);  // shown; the posted Set && Next approves it
  // Setting the target that is already in force is reported as no change.
  EXPECT_FALSE(walk.SetTarget(3));
  ui.Clear();
  walk.m_strNumber = "-3";
  // One message and not one for each row, because the run ends at the row that refuses the input.
  EXPECT_FALSE(walk.SetForAllNexts());  // stops at the first refusal
  EXPECT_EQ(ui.Flashes(), (S{"Choose!"}));
  walk.m_strNumber = "4";
  EXPECT_TRUE(walk.SetForAllNexts());
  EXPECT_EQ(ui.Flashes().back(), "Done");
  // Rows 2 and 4 began at 1 and 2 and are raised too, since the target is now 3.
  EXPECT_EQ(ReadinessOf(walk), (std::vector<int32_t>(6, 3)));
  EXPECT_EQ(walk.m_nTodo, 0);
  EXPECT_EQ(walk.m_nDone, 6);
  EXPECT_TRUE(walk.SetAllNotDone());
  // Row 1 falls back to 0 as well, although it was ready before the walk began.
  EXPECT_EQ(ReadinessOf(walk), (std::vector<int32_t>(6, 0)));
  EXPECT_EQ(walk.m_nRow, -1);
  EXPECT_EQ(walk.m_nTodo, 6);
  EXPECT_EQ(doc.m_tasks.GetAt(1).m_readinessCounts, (std::array<int32_t, 4>{6, 0, 0, 0}));
}

TEST_F(LexTaskWalkTest, ApprovalsByColumnType) {
  SetReadiness({0, 0, 0, 0, 0, 0});
  // Class: no class chosen is refused; the chosen classes replace the entry's.
  const CLexColumn cls = Column(kColClass, {0});
  CLexTaskWalk walk(doc, 1, rows, &cls);
  walk.Begin();
  // Only moves to row 0 and loads its classes, as the next line checks.
  walk.SetAndNext();
  EXPECT_EQ(walk.m_newClasses, (std::vector<int32_t>{kNoun}));
  walk.m_newClasses.clear();
  EXPECT_FALSE(walk.SetAndNext());
  EXPECT_EQ(walk.m_nRow, 0);
  walk.m_newClasses = {kVerb, kAdj};
  EXPECT_TRUE(walk.SetAndNext());
  ASSERT_EQ(doc.GetEntry(0).GetAlternativeCount(), 2);
  // The chosen classes replace the old ones: Noun isn't among them, so it is gone from the entry.
  EXPECT_EQ(doc.GetEntry(0).FindAlternative(kNoun), -1);
  EXPECT_EQ(walk.Readiness(0), walk.m_nTarget);

  // Origin: a valid origin must be chosen.
  doc.m_origins.m_origins.resize(2);
  const CLexColumn origin = Column(kColOrigin);
  // Uses task 0, for which no entry has a state, so the approvals made for task 1 don't matter
  // here.
  CLexTaskWalk o(doc, 0, rows, &origin);
  o.Begin();
  o.SetAndNext();
  EXPECT_EQ(o.WasText(), "Unknown Origin");
  // Only the indexes 0 and 1 exist after the resize, so 5 has to be refused.
  o.m_nNewOrigin = 5;
  EXPECT_FALSE(o.SetAndNext());
  o.m_nNewOrigin = 1;
  EXPECT_TRUE(o.SetAndNext());
  EXPECT_EQ(doc.GetEntry(0).m_origin.m_nIndex, 1);

  // Coword: moves on without changing the entry or its readiness.
  const CLexColumn coword = Column(kColCoword, {0, 0});
  CLexTaskWalk c(doc, 1, rows, &coword);
  c.Begin();
  c.SetAndNext();
  // Remembered because the next call moves on. The row is asked for and not assumed to be 0, since
  // the first walk has already approved that entry for task 1.
  const int32_t row = c.m_nRow;
  const int32_t before = c.Readiness(row);
  EXPECT_TRUE(c.SetAndNext());
  EXPECT_EQ(c.Readiness(row), before);

  // Quick feature without a feature: "No Feature selected", then "Choose!".
  const CLexColumn qf = Column(kColQuickFeature, {0, 0});
  CLexTaskWalk q(doc, 1, rows, &qf);
  q.Begin();
  q.SetAndNext();
  // Drops the messages of the earlier walks and of Begin, so that just the two of the refusal
  // remain.
  ui.Clear();
  EXPECT_FALSE(q.SetAndNext());
  EXPECT_EQ(ui.Flashes(), (S{"No Feature selected", "Choose!"}));
}
