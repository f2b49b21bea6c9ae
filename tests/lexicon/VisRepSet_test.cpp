/*
 * Checks how CVisRepSet keeps a repetition and a visible flag for 32 candidates and how it stores
 * them. The bytes are a leading 256, the number of pairs and then the pairs, all 32-bit numbers,
 * so pair k starts at byte 8 + 8k. A stored count other than 32 is read with a warning, while
 * bytes that run out or an impossible count throw CArchiveException.
 */
#include "lexicon/VisRepSet.h"

#include <gtest/gtest.h>

#include "tests/support/ScriptedUi.h"

namespace {

const char* const kWarning =
    "Warning: Col Candidates in File DIFFERENT from those in the program: Some Lexical Tasks may get ill defined.";

// Pair k gets repetition k + 2, so a misplaced pair is noticed, and visibleValue goes to candidate
// 3. A trailer of 0 or more is appended so that a test can see where reading stopped.
std::vector<uint8_t> SetBytes(int32_t n, int32_t visibleValue = 0, int32_t trailer = -1) {
  CArchive ar;
  ar << int32_t{256} << n;
  for (int32_t k = 0; k < n; ++k) ar << (k + 2) << (k == 3 ? visibleValue : 0);
  if (trailer >= 0) ar << trailer;
  return ar.TakeBytes();
}

}  // namespace

TEST(VisRepSet, DefaultAndRoundTrip) {
  ScriptedUi ui;
  CVisRepSet set;
  ASSERT_EQ(set.GetCount(), 32);
  for (int32_t k = 0; k < 32; ++k) {
    EXPECT_EQ(set.GetRepetition(k), 1);
    EXPECT_FALSE(set.IsVisible(k));
  }
  set.SetRepetition(10, 9);
  set.SetVisible(11, true);
  CArchive out;
  set.Serialize(out);
  const std::vector<uint8_t> bytes = out.TakeBytes();
  ASSERT_EQ(bytes.size(), 264u);
  // Low byte first: pair 10 starts at byte 88 with its repetition, and the flag of pair 11 starts
  // at 12 + 88 = 100.
  EXPECT_EQ(bytes[8 + 8 * 10], 9);
  EXPECT_EQ(bytes[12 + 8 * 11], 1);

  CVisRepSet loaded;
  CArchive in(bytes);
  loaded.Serialize(in);
  EXPECT_EQ(loaded, set);
  EXPECT_TRUE(ui.Flashes().empty());
  CVisRepSet copy;
  copy.Clear();
  copy.Copy(loaded);
  EXPECT_EQ(copy, set);
}

// Other candidate counts warn, keep the first 32 pairs and read all stored
// pairs, so that what follows the set still reads correctly.
TEST(VisRepSet, OtherCandidateCounts) {
  struct Case {
    int32_t n;
    bool warns;
  } cases[] = {{30, true}, {40, true}, {32, false}, {0, true}};
  for (const Case& c : cases) {
    ScriptedUi ui;
    CVisRepSet set;
    CArchive in(SetBytes(c.n, 5, 777));
    set.Serialize(in);
    // Finding the trailer next proves that exactly n pairs were consumed, including the eight
    // surplus ones when n is 40.
    EXPECT_EQ(in.ReadInt32(), 777) << c.n;
    EXPECT_EQ(ui.Flashes().size(), c.warns ? 1u : 0u) << c.n;
    if (c.warns) {
      EXPECT_EQ(ui.Flashes()[0], kWarning);
      EXPECT_EQ(ui.Shown_()[0].ms, 4000);
    }
    ASSERT_EQ(set.GetCount(), 32);
    for (int32_t k = 0; k < 32; ++k) {
      // Candidates without a stored pair have repetition 1: with n = 30, candidate 29 gets 31,
      // while 30 and 31 get 1.
      EXPECT_EQ(set.GetRepetition(k), k < c.n ? k + 2 : 1) << c.n << " " << k;
      EXPECT_EQ(set.IsVisible(k), k == 3 && k < c.n) << c.n << " " << k;
    }
  }

  // A stored visible value of 5 is written back as 1.
  ScriptedUi ui;
  CVisRepSet set;
  CArchive in(SetBytes(32, 5));
  set.Serialize(in);
  CArchive out;
  set.Serialize(out);
  EXPECT_EQ(out.Bytes()[12 + 8 * 3], 1);
}

TEST(VisRepSet, DamagedInputFailsCleanly) {
  ScriptedUi ui;
  ui.SetLenient(true);  // every damaged set is reported
  const std::vector<uint8_t> good = SetBytes(32);
  // Cut before anything, in the middle of the count, right after the count, and one byte short of
  // the end.
  for (size_t n : {size_t{0}, size_t{6}, size_t{8}, good.size() - 1}) {
    CVisRepSet set;
    CArchive in(std::vector<uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n)));
    EXPECT_THROW(set.Serialize(in), CArchiveException) << n;
  }
  CVisRepSet set;
  CArchive in([] {
    CArchive ar;
    // At 8 bytes a pair this count needs 2^33 bytes, a size that would wrap to 0 in 32 bits.
    ar << int32_t{256} << int32_t{0x40000000};
    return ar.TakeBytes();
  }());
  EXPECT_THROW(set.Serialize(in), CArchiveException);
  EXPECT_EQ(ui.Boxes().back(), "Incompatible in submodule CVisRepSet");
  EXPECT_EQ(ui.Shown_().back().caption, "Format error");
  EXPECT_EQ(ui.Shown_().back().type, MB_OK | MB_ICONWARNING);
}
