// Shared entry copies: handed out again while the entry is unchanged, made
// anew after any edit, and never changed once handed out.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/EntryCopies.h"
#include "engine/WordChart.h"

namespace {

// Two readings are needed: the first has strings and a coword, so edits can change existing ones;
// the second has neither, so edits can add to a reading that had none. Each call builds the same
// values, so a fresh result also serves as the reference for an unedited entry.
CLexEntry FullEntry() {
  CLexEntry e("house");
  e.m_strSecondText = "haus";
  e.m_nAbsFreq = 12;
  e.m_fRelFreq = 0.25f;
  e.m_origin.m_nIndex = 3;
  e.m_extraStrings = {"note"};
  e.m_multiwords = {4, 9};
  e.m_taskStates.Set(7, kPartial, 1000);
  CLexAlternative a(5);
  a.m_fProbability = 0.5f;
  a.m_nQFeatBits = 6;
  a.Strings() = {"x"};
  a.Cowords().push_back({"home", 4});
  e.m_alternatives.push_back(a);
  e.m_alternatives.emplace_back(6);
  return e;
}

}  // namespace

// Each edit assigns a value that differs from the one in FullEntry, for example task time 1001
// against 1000; an edit that repeated the old value would rightly give no new copy. A new field of
// the entry or of a reading needs its own row here, or nothing shows that its edits are noticed.
TEST(EntryCopies, UnchangedEntryKeepsItsCopyAndAnyEditMakesANewOne) {
  struct Edit {
    const char* what;
    void (*apply)(CLexEntry&);
  } edits[] = {
      {"text", [](CLexEntry& e) { e.m_strText = "houses"; }},
      {"second text", [](CLexEntry& e) { e.m_strSecondText = "-"; }},
      {"absolute frequency", [](CLexEntry& e) { e.m_nAbsFreq = 13; }},
      {"relative frequency", [](CLexEntry& e) { e.m_fRelFreq = 0.5f; }},
      {"origin", [](CLexEntry& e) { e.m_origin.m_nIndex = 4; }},
      {"extra strings", [](CLexEntry& e) { e.m_extraStrings.clear(); }},
      {"multiword back-list", [](CLexEntry& e) { e.m_multiwords.push_back(11); }},
      {"task state", [](CLexEntry& e) { e.m_taskStates.Set(7, kReady, 1000); }},
      {"task time", [](CLexEntry& e) { e.m_taskStates.Set(7, kPartial, 1001); }},
      {"reading class", [](CLexEntry& e) { e.m_alternatives[1].m_nClass = 7; }},
      {"reading weight", [](CLexEntry& e) { e.m_alternatives[0].m_fProbability = 0.75f; }},
      {"reading bits", [](CLexEntry& e) { e.m_alternatives[0].m_nQFeatBits = 1; }},
      {"reading strings", [](CLexEntry& e) { e.m_alternatives[0].Strings().push_back("y"); }},
      {"coword", [](CLexEntry& e) { e.m_alternatives[0].Cowords()[0].m_nClass = 5; }},
      {"reading added", [](CLexEntry& e) { e.m_alternatives.emplace_back(8); }},
      {"reading removed", [](CLexEntry& e) { e.m_alternatives.pop_back(); }},
      {"reading extra number", [](CLexEntry& e) { e.m_alternatives[1].m_nExtra = 2; }},
      {"reading extra float", [](CLexEntry& e) { e.m_alternatives[1].m_fExtra = 2.0f; }},
      {"reading check value", [](CLexEntry& e) { e.m_alternatives[1].m_nCheckValue = 1; }},
      {"reading unstored number", [](CLexEntry& e) { e.m_alternatives[1].m_nUnstored = 3; }},
      {"strings of a reading that had none", [](CLexEntry& e) { e.m_alternatives[1].Strings().push_back("z"); }},
      {"coword of a reading that had none", [](CLexEntry& e) { e.m_alternatives[1].Cowords().push_back({"x", 3}); }},
      {"coword text", [](CLexEntry& e) { e.m_alternatives[0].Cowords()[0].m_strText = "homes"; }},
      {"task id", [](CLexEntry& e) { e.m_taskStates.m_items[0].m_nTaskId = 8; }},
  };
  for (const Edit& edit : edits) {
    SCOPED_TRACE(edit.what);
    CLexEntry entry = FullEntry();
    const auto first = SharedEntryCopy(entry);
    EXPECT_TRUE(HoldsCopyOf(*first, entry));
    // Compares the pointers, not the contents: an equal but separate copy would fail.
    EXPECT_EQ(SharedEntryCopy(entry), first);  // nothing changed: no new copy
    edit.apply(entry);
    // The edits write straight into the members, with no setter that could flag a change, so the
    // difference has to be found by comparing values.
    EXPECT_FALSE(HoldsCopyOf(*first, entry));
    const auto second = SharedEntryCopy(entry);
    EXPECT_NE(second, first);
    EXPECT_TRUE(HoldsCopyOf(*second, entry));
    // The reference is built anew because entry has been edited by now; if the copy shared data
    // with the entry, the edit would show here.
    EXPECT_TRUE(HoldsCopyOf(*first, FullEntry()));  // the first copy stays as it was
  }
}

// The two charts are filled independently from the same two entries, so equal pointers at a
// position mean that the second SetWord was given the copy made for the first.
TEST(EntryCopies, ChartOfUnchangedWordsSharesTheirCopies) {
  CLexEntry dog("dog"), cat("cat");
  dog.m_alternatives.emplace_back(3);
  cat.m_alternatives.emplace_back(4);
  CWordChart a(2), b(2);
  a.SetWord(1, dog, 0);
  a.SetWord(2, cat, 1);
  b.SetWord(1, dog, 0);
  b.SetWord(2, cat, 1);
  EXPECT_EQ(a.Position(1).m_pEntry, b.Position(1).m_pEntry);
  EXPECT_EQ(a.Position(2).m_pEntry, b.Position(2).m_pEntry);
  // An edit shows in the next chart only.
  dog.m_alternatives[0].m_nClass = 5;
  // Chart a was filled while the class was 3 and must keep showing 3 after the entry moves on to
  // 5.
  CWordChart c(1);
  c.SetWord(1, dog, 0);
  EXPECT_NE(c.Position(1).m_pEntry, a.Position(1).m_pEntry);
  EXPECT_EQ(c.Position(1).m_pEntry->m_alternatives[0].m_nClass, 5);
  EXPECT_EQ(a.Position(1).m_pEntry->m_alternatives[0].m_nClass, 3);
}

// 0.0f == -0.0f holds in C++, so a comparison with == would miss this edit and hand out the old
// copy. The sign is checked with signbit for the same reason: an equality check would pass for
// either zero.
TEST(EntryCopies, AZeroOfTheOtherSignIsAnEdit) {
  CLexEntry entry = FullEntry();
  entry.m_fRelFreq = 0.0f;
  entry.m_alternatives[0].m_fProbability = 0.0f;
  const auto first = SharedEntryCopy(entry);
  entry.m_fRelFreq = -0.0f;
  const auto second = SharedEntryCopy(entry);
  ASSERT_NE(second, first);
  EXPECT_TRUE(std::signbit(second->m_fRelFreq));
  // The same rule for a float inside a reading, which is compared separately from the entry's own
  // fields.
  entry.m_alternatives[0].m_fProbability = -0.0f;
  const auto third = SharedEntryCopy(entry);
  ASSERT_NE(third, second);
  EXPECT_TRUE(std::signbit(third->m_alternatives[0].m_fProbability));
  // An unchanged NaN is the entry's own value: the copy is kept.
  entry.m_alternatives[0].m_fExtra = std::nanf("");
  // NaN is unequal to itself, so a comparison with == would see an edit in every call and never
  // reuse the copy.
  const auto fourth = SharedEntryCopy(entry);
  EXPECT_EQ(SharedEntryCopy(entry), fourth);
}
