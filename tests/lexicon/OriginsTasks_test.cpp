/*
 * Pins the stored byte layout of entry origins and lexicon tasks. The expected bytes are built by
 * hand, compared with what Serialize writes, and then fed back through Serialize to rebuild an
 * equal list. Both lists store their elements last first, and a task does the same with its
 * periods, so the order of the expected records matters. Further tests cover deep copies, damaged
 * counts and records, and the older task versions with fewer fields.
 */
#include <gtest/gtest.h>

#include "lexicon/EntryOrigin.h"
#include "lexicon/LexiconTask.h"
#include "tests/support/ByteBuilder.h"
#include "tests/support/ScriptedUi.h"

namespace {

CEntryOrigin Origin(const std::string& text, int64_t first, int64_t last, int32_t count, bool counted) {
  CEntryOrigin o;
  o.m_strText = text;
  o.m_tFirstTap = first;
  o.m_tLastTap = last;
  o.m_nEntryCount = count;
  o.m_bCounted = counted ? 1 : 0;
  return o;
}

// The two times are 64 bits wide in memory but take 32 bits each in the record, and the counted
// flag takes a full 32-bit number as well.
ByteBuilder& OriginBytes(ByteBuilder& b, const std::string& text, int64_t first, int64_t last, int32_t count,
                         int32_t counted) {
  return b.I32(256).Str(text).I32(first).I32(last).I32(count).I32(counted);
}

// After the count of 32 comes one pair for each candidate, repetition and then visible flag. With
// 4 the fifth pair becomes 1, 1; with -1 no k matches and no candidate is visible.
ByteBuilder VisRepBytes(int32_t visibleCandidate) {
  ByteBuilder b;
  b.I32(256).I32(32);
  for (int32_t k = 0; k < 32; ++k) b.I32(1).I32(k == visibleCandidate ? 1 : 0);
  return b;
}

}  // namespace

// Three origins are written as the count and the origins 2, 1, 0, and read
// back in the same places.
TEST(EntryOriginList, StoredLastFirstAndReadBack) {
  CEntryOriginList list;
  list.Add(Origin("zero", 100, 200, 7, true));
  list.Add(Origin("one", 0, 0, 0, false));
  // Edge values: 0x7FFFFFFF is the largest time a signed 32-bit slot can hold, and a count of -1
  // must keep its sign.
  list.Add(Origin("two", 300, 0x7FFFFFFF, -1, true));

  ByteBuilder expected;
  expected.I32(3);
  OriginBytes(expected, "two", 300, 0x7FFFFFFF, -1, 1);
  OriginBytes(expected, "one", 0, 0, 0, 0);
  OriginBytes(expected, "zero", 100, 200, 7, 1);

  CArchive out;
  list.Serialize(out);
  EXPECT_EQ(out.Bytes(), expected.bytes());

  CEntryOriginList loaded;
  // Loading must replace what the list held; if it appended, the stale origin would make the
  // comparison fail.
  loaded.Add(Origin("stale", 1, 1, 1, true));
  CArchive in(expected.bytes());
  loaded.Serialize(in);
  EXPECT_EQ(loaded, list);
  EXPECT_EQ(in.Remaining(), 0u);

  CEntryOriginList copy;
  copy.Copy(list);
  // The copy must own its origins: a change to its text may not show in the source list.
  copy.GetAt(0).m_strText = "changed";
  EXPECT_EQ(list.GetAt(0).m_strText, "zero");
}

// A count the bytes cannot hold fails as an archive error before anything
// is allocated for it; a truncated record fails too.
TEST(EntryOriginList, DamagedBytesFail) {
  ScriptedUi ui;
  // A million records announced with no bytes behind them, a negative count, and a single record
  // that ends after its first time, with the last time, the count and the flag missing.
  for (std::vector<uint8_t> bytes : {ByteBuilder().I32(1000000).bytes(), ByteBuilder().I32(-1).bytes(),
                                     ByteBuilder().I32(1).I32(256).Str("cut").I32(5).bytes()}) {
    CEntryOriginList list;
    CArchive in(bytes);
    EXPECT_THROW(list.Serialize(in), CArchiveException);
  }
}

TEST(LexiconTaskList, StoredLastFirstWithPeriodsAndReadBack) {
  ScriptedUi ui;
  CLexiconTaskList list;
  list.m_tTime = 1'800'000'000;
  list.m_nUnstored = 9;
  list.m_tasks.resize(2);
  CLexiconTask& first = list.m_tasks[0];
  first.m_strName = "check nouns";
  first.m_strFilter = "1:ab* >2 ";
  first.m_visibleColumns.SetVisible(4, true);
  first.m_readinessCounts = {5, 6, 7, 8};
  // The two periods are stored as the count 2, then 30, 40, then 10, 20.
  first.m_periods = {{10, 20}, {30, 40}};
  list.m_tasks[1].m_strName = "second";

  ByteBuilder expected;
  expected.I32(256).I32(1'800'000'000).I32(2);
  // Task 1, then task 0 with its periods 1, 0.
  expected.I32(258).Str("second").Str("").Add(VisRepBytes(-1)).I32(0).I32(0).I32(0).I32(0).I32(0);
  expected.I32(258).Str("check nouns").Str("1:ab* >2 ").Add(VisRepBytes(4)).I32(5).I32(6).I32(7).I32(8);
  expected.I32(2).I32(30).I32(40).I32(10).I32(20);

  CArchive out;
  list.Serialize(out);
  EXPECT_EQ(out.Bytes(), expected.bytes());

  CLexiconTaskList loaded;
  CArchive in(expected.bytes());
  loaded.Serialize(in);
  EXPECT_EQ(loaded.m_nUnstored, 3);  // not stored: keeps its value
  // Loading left 3 here, so the field gets the source's 9 before the two lists are compared as a
  // whole.
  loaded.m_nUnstored = 9;
  EXPECT_EQ(loaded, list);

  CLexiconTaskList copy;
  copy.Copy(list);
  EXPECT_EQ(copy, list);
  // The periods and the column set lie one level deeper than the tasks, so a copy that shared
  // either of them would show up here.
  copy.m_tasks[0].m_periods[0].m_tBegin = 99;
  copy.m_tasks[0].m_visibleColumns.SetVisible(5, true);
  EXPECT_EQ(list.m_tasks[0].m_periods[0].m_tBegin, 10);
  EXPECT_FALSE(list.m_tasks[0].m_visibleColumns.IsVisible(5));
  // The stored column sets hold 32 candidates, the number the program has, so reading them raises
  // no warning.
  EXPECT_TRUE(ui.Flashes().empty());
}

// Older task records read into a fresh task: 256 has no filter and no
// column set, 257 a filter, 258 both.
TEST(LexiconTask, OlderRecordsIntoAFreshTask) {
  ScriptedUi ui;
  for (int32_t version : {256, 257, 258}) {
    ByteBuilder b;
    b.I32(version).Str("name");
    if (version > 256) b.Str("flt");
    if (version > 257) b.Add(VisRepBytes(2));
    b.I32(1).I32(2).I32(3).I32(4).I32(1).I32(50).I32(60);
    CLexiconTask task;
    // Three old periods against one stored: reading must replace them, not append or leave a tail.
    task.m_periods = {{1, 2}, {3, 4}, {5, 6}};
    CArchive in(b.bytes());
    task.Serialize(in);
    EXPECT_EQ(in.Remaining(), 0u) << version;
    EXPECT_EQ(task.m_strName, "name");
    EXPECT_EQ(task.m_strFilter, version > 256 ? "flt" : "") << version;
    EXPECT_EQ(task.m_visibleColumns.IsVisible(2), version > 257) << version;
    // Comparing with a whole set shows more than the visible flag of candidate 2: the other
    // candidates must still be at their defaults, also for versions 256 and 257, which store no
    // set.
    EXPECT_EQ(task.m_visibleColumns, [&] {
      CVisRepSet set;
      if (version > 257) set.SetVisible(2, true);
      return set;
    }());
    EXPECT_EQ(task.m_readinessCounts, (std::array<int32_t, 4>{1, 2, 3, 4}));
    EXPECT_EQ(task.m_periods, (std::vector<WorkPeriod>{{50, 60}})) << version;
  }
}
