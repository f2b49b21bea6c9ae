/*
 * Checks how AssignBits packs quick features into 32-bit masks, and how CQuickFeatureRemap maps
 * old feature and value indices to new ones by name. Features linked directly or through others by
 * a class or phrase mask form a family, whose members get disjoint bits, while separate families
 * reuse the same bits from bit 0 up. A plain feature needs enough bits to number its values, and a
 * combinable one needs a bit per value so that values can be ORed together. The tests share only
 * constants and helpers: each builds its own sets, runs the call, then compares masks, patterns
 * and recorded messages.
 */
#include <gtest/gtest.h>

#include "engine/QuickFeature.h"
#include "engine/QuickFeatureRemap.h"
#include "tests/support/ScriptedUi.h"

namespace {

// Both messages are compared as whole strings with what the scripted UI recorded, so a change of
// wording in the engine must be repeated here. This one is expected when a 33rd family is needed.
const char* const kFamilyMessage = "AssignBits failed: Too many Quick Feature Families, maximum is 32";
// Expected when the members of one family need more than 32 bits in total, even if that family has
// a single feature.
const char* const kWidthMessage = "AssignBits failed: Error in grammar design: too many Quick Features/Values";

// Appends a feature of `values` values named v0, v1, ...; bypasses the
// 32-feature limit of AddFeature so that the bit layout can be tested alone.
CQuickFeature& Add(CQuickFeatureSet& set, const std::string& name, int values, bool combinable = false) {
  // Each feature is its own heap object, so the returned reference stays valid when later calls
  // grow m_features. The tests rely on this by keeping references to several features at once.
  set.m_features.push_back(std::make_unique<CQuickFeature>(name));
  CQuickFeature& f = *set.m_features.back();
  f.m_bCombinable = combinable;
  for (int k = 0; k < values; ++k) f.AddValue("v" + std::to_string(k));
  return f;
}

std::vector<uint32_t> Masks(const CQuickFeatureSet& set) {
  std::vector<uint32_t> masks;
  for (int i = 0; i < set.GetFeatureCount(); ++i) masks.push_back(set.GetFeature(i).m_nMask);
  return masks;
}

// Returns copies in value order, so a result taken before a second AssignBits call can serve as
// the expected state after it.
std::vector<uint32_t> Patterns(const CQuickFeature& f) {
  std::vector<uint32_t> patterns;
  for (int k = 0; k < f.GetValueCount(); ++k) patterns.push_back(f.GetValue(k).m_nPattern);
  return patterns;
}

TEST(AssignBits, Helpers) {
  // The result is the smallest b with 2^b >= n, and 0 for counts of one or less. Five values need
  // 3 bits because 4 < 5 <= 8, and 257 is the first count that needs 9.
  const std::pair<int, int> bits[] = {{-1, 0}, {0, 0}, {1, 0}, {2, 1}, {3, 2}, {4, 2}, {5, 3}, {256, 8}, {257, 9}};
  for (auto [n, expected] : bits) EXPECT_EQ(CQuickFeatureSet::BitsForValueCount(n), expected) << n;
  // Zero has no set bit and gives -1, so a caller must test for that before shifting by the
  // result. 12 is binary 1100, hence 2.
  const std::pair<uint32_t, int> lowest[] = {{0, -1}, {1, 0}, {12, 2}, {0x80000000u, 31}};
  for (auto [v, expected] : lowest) EXPECT_EQ(CQuickFeatureSet::LowestSetBit(v), expected) << v;

  CQuickFeatureFamily family;
  // AddMember reports whether the index was new; a repeated index returns false and leaves the
  // count at 1.
  EXPECT_TRUE(CQuickFeatureSet::AddMember(family, 4));
  EXPECT_FALSE(CQuickFeatureSet::AddMember(family, 4));
  EXPECT_EQ(family.GetCount(), 1);

  CQuickFeatureSet set;
  // Features 1 and 2 meet in 0x6, and 0 and 3 meet in 0x9. Features 0 and 1 each occur in some
  // mask but never in the same one, so they are not directly linked.
  set.m_classMasks = {0x1, 0x6};
  set.m_phraseMasks = {0x9};
  EXPECT_TRUE(set.FeaturesShareMask(1, 2));   // class mask
  EXPECT_TRUE(set.FeaturesShareMask(0, 3));   // phrase mask only
  EXPECT_FALSE(set.FeaturesShareMask(0, 1));
  EXPECT_TRUE(set.FeaturesShareMask(33, 2));  // bit 33 mod 32 = 1
}

// Class mask 3 joins F0 and F1, and mask 4 leaves F2 alone. F1 is last in its family and takes
// bits 0-1 (mask 3); F0 has three plain values, needs 2 bits and takes bits 2-3 (mask 12). F0's
// value k gets k << 2, and its default combination of values 1 and 2 gives 4 | 8 = 12.
TEST(AssignBits, WorkedExample) {
  ScriptedUi ui;
  CQuickFeatureSet set;
  CQuickFeature& f0 = Add(set, "F0", 3);
  CQuickFeature& f1 = Add(set, "F1", 2, true);
  Add(set, "F2", 2);
  set.m_classMasks = {3, 4};
  f0.m_defaultCombination.m_valueIndices = CIntList(std::vector<int32_t>{1, 2, 9});  // 9: stale, adds nothing
  f1.m_combinations.emplace_back();
  f1.m_combinations[0].m_valueIndices = CIntList(std::vector<int32_t>{0, 1});

  EXPECT_TRUE(set.AssignBits());
  EXPECT_TRUE(set.m_bBitsAssigned);
  EXPECT_EQ(Masks(set), (std::vector<uint32_t>{12, 3, 1}));
  EXPECT_EQ(Patterns(set.GetFeature(0)), (std::vector<uint32_t>{0, 4, 8}));
  EXPECT_EQ(Patterns(set.GetFeature(1)), (std::vector<uint32_t>{1, 2}));
  EXPECT_EQ(Patterns(set.GetFeature(2)), (std::vector<uint32_t>{0, 1}));
  EXPECT_EQ(set.GetFeature(0).m_defaultCombination.m_nPattern, 12u);
  EXPECT_EQ(set.GetFeature(1).GetCombination(0).m_nPattern, 3u);
  EXPECT_TRUE(ui.Questions().empty());
}

TEST(AssignBits, FamilyOrderIsTheDepthFirstSearch) {
  // Links F0-F3 (mask 9), F3-F1 (mask 10), F0-F2 (phrase mask 5): one family
  // gathered as [F0, F3, F1, F2]; the last member gets the lowest bit.
  CQuickFeatureSet set;
  for (int i = 0; i < 4; ++i) Add(set, "F" + std::to_string(i), 2);
  set.m_classMasks = {9, 10};
  set.m_phraseMasks = {5};
  CQuickFeatureFamily family;
  // The starting feature is put in by the caller; the expected list has it once, at the front.
  family.m_members = {0};
  EXPECT_TRUE(set.CollectFamily(0, family));
  // F3's own link to F1 is followed before the search returns to F0's link to F2. A breadth-first
  // search would give 0, 3, 2, 1 and swap the bits of F1 and F2 in the masks below.
  EXPECT_EQ(family.m_members, (std::vector<int32_t>{0, 3, 1, 2}));
  EXPECT_TRUE(set.AssignBits());
  EXPECT_EQ(Masks(set), (std::vector<uint32_t>{8, 2, 1, 4}));
}

TEST(AssignBits, FamiliesOverlapAndStartAtBitZero) {
  CQuickFeatureSet set;
  Add(set, "case", 5);            // 3 bits
  Add(set, "gen", 3, true);       // 3 bits
  Add(set, "num", 2);             // 1 bit
  Add(set, "single", 1);          // 0 bits
  set.m_classMasks = {0x1 | 0x4, 0x2};  // {case, num} and {gen}
  set.m_phraseMasks = {0x8};            // {single}
  EXPECT_TRUE(set.AssignBits());
  // Families opened: [case, num], [gen], [single]; each starts at bit 0.
  EXPECT_EQ(Masks(set), (std::vector<uint32_t>{0xE, 0x7, 0x1, 0x0}));
  // num holds bit 0, so case starts at bit 1 and its value k gets k << 1, up to 4 << 1 = 8.
  EXPECT_EQ(Patterns(set.GetFeature(0)), (std::vector<uint32_t>{0, 2, 4, 6, 8}));
  EXPECT_EQ(Patterns(set.GetFeature(1)), (std::vector<uint32_t>{1, 2, 4}));
  EXPECT_EQ(Patterns(set.GetFeature(3)), (std::vector<uint32_t>{0}));
}

// Tries both limits at the last size that fits and the first that does not. Plain features of 256
// values take 8 bits, so four fill the word exactly; a 257th value in one of them makes 33 bits.
// An empty set succeeds and still sets m_bBitsAssigned.
TEST(AssignBits, Limits) {
  struct Case {
    const char* what;
    std::vector<int> values;  // value count per feature
    bool combinable;
    bool shared;  // all features in one family
    bool ok;
    const char* message;
  };
  const Case cases[] = {
      {"no features", {}, false, false, true, nullptr},
      {"32 unrelated features", std::vector<int>(32, 2), false, false, true, nullptr},
      {"33 unrelated features", std::vector<int>(33, 2), false, false, false, kFamilyMessage},
      {"combinable, 32 values", {32}, true, false, true, nullptr},
      {"combinable, 33 values", {33}, true, false, false, kWidthMessage},
      {"combinable 16 + 16 in one family", {16, 16}, true, true, true, nullptr},
      {"combinable 16 + 17 in one family", {16, 17}, true, true, false, kWidthMessage},
      {"four plain of 256 values in one family", std::vector<int>(4, 256), false, true, true, nullptr},
      {"four plain of 256, 256, 256, 257 in one family", {256, 256, 256, 257}, false, true, false, kWidthMessage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedUi ui;
    // The reply has to be queued before AssignBits runs, since a failing call puts its message to
    // the user.
    if (c.message) ui.Answer("y");
    CQuickFeatureSet set;
    for (size_t i = 0; i < c.values.size(); ++i) Add(set, "F" + std::to_string(i), c.values[i], c.combinable);
    // With every bit set, this one mask links all the features. Without it each feature opens a
    // family of its own, which is what the unrelated cases count.
    if (c.shared) set.m_classMasks = {0xFFFFFFFFu};
    EXPECT_EQ(set.AssignBits(), c.ok);
    EXPECT_EQ(set.m_bBitsAssigned, c.ok);
    if (c.message) {
      EXPECT_EQ(ui.Questions(), (std::vector<std::string>{c.message}));
      for (int i = 0; i < set.GetFeatureCount(); ++i) EXPECT_EQ(set.GetFeature(i).m_nMask, 0u);
    } else {
      EXPECT_TRUE(ui.Questions().empty());
    }
  }
}

// A 32-bit field is the edge case for building masks, because shifting a 32-bit value by 32 is
// undefined in C++. The second set puts a 3-bit field below a 1-bit one, so the upper feature's
// value 1 becomes 1 << 3 = 8.
TEST(AssignBits, WidestCombinableAndPlainFields) {
  CQuickFeatureSet set;
  Add(set, "wide", 32, true);
  EXPECT_TRUE(set.AssignBits());
  EXPECT_EQ(set.GetFeature(0).m_nMask, 0xFFFFFFFFu);
  EXPECT_EQ(set.GetFeature(0).GetValue(31).m_nPattern, 0x80000000u);

  CQuickFeatureSet plain;
  Add(plain, "low", 2);
  Add(plain, "high", 5);
  plain.m_classMasks = {3};
  EXPECT_TRUE(plain.AssignBits());
  EXPECT_EQ(Masks(plain), (std::vector<uint32_t>{0x8, 0x7}));
  EXPECT_EQ(Patterns(plain.GetFeature(0)), (std::vector<uint32_t>{0, 8}));
}

TEST(AssignBits, AFailureChangesNothing) {
  for (bool assignedBefore : {true, false}) {
    SCOPED_TRACE(assignedBefore);
    ScriptedUi ui;
    ui.Answer("y");
    CQuickFeatureSet set;
    CQuickFeature& wide = Add(set, "wide", 3, true);  // opens the first family
    CQuickFeature& num = Add(set, "num", 2);          // a family of its own, handled first
    wide.m_defaultCombination.m_valueIndices.Add(1, true);
    ASSERT_TRUE(set.AssignBits());
    // The first call left the flag true. Running with both values shows that a failure neither
    // sets nor clears it.
    set.m_bBitsAssigned = assignedBefore;
    const auto masks = Masks(set);
    const auto widePatterns = Patterns(wide);
    const auto numPatterns = Patterns(num);
    const uint32_t defaultPattern = wide.m_defaultCombination.m_nPattern;

    for (int k = 3; k < 33; ++k) wide.AddValue("v" + std::to_string(k));  // 33 bits: cannot fit
    // Five values would widen num's mask from 1 to 7. As num is handled before wide fails, storing
    // results family by family would show up in the mask comparison.
    for (int k = 2; k < 5; ++k) num.AddValue("v" + std::to_string(k));    // would get 3 bits
    EXPECT_FALSE(set.AssignBits());
    EXPECT_EQ(ui.Questions(), (std::vector<std::string>{kWidthMessage}));
    EXPECT_EQ(Masks(set), masks);
    const auto wideAfter = Patterns(wide);
    const auto numAfter = Patterns(num);
    // The lists are longer now, so only the values that had patterns before are compared.
    EXPECT_EQ(std::vector<uint32_t>(wideAfter.begin(), wideAfter.begin() + 3), widePatterns);
    EXPECT_EQ(std::vector<uint32_t>(numAfter.begin(), numAfter.begin() + 2), numPatterns);
    // Value 5 was added after the successful call, so it must still have no pattern.
    EXPECT_EQ(wide.GetValue(5).m_nPattern, 0u);
    EXPECT_EQ(wide.m_defaultCombination.m_nPattern, defaultPattern);
    EXPECT_EQ(set.m_bBitsAssigned, assignedBefore);
  }
}

TEST(AssignBits, TooManyFamiliesChangesNothing) {
  ScriptedUi ui;
  ui.Answer("y");
  CQuickFeatureSet set;
  // No masks are set, so the 32 features make 32 families, the most allowed. Even indices are
  // combinable (mask 7) and odd ones plain (mask 3), so the state to be preserved covers both
  // kinds.
  for (int i = 0; i < 32; ++i) Add(set, "F" + std::to_string(i), 3, i % 2 == 0);
  set.GetFeature(5).m_defaultCombination.m_valueIndices.Add(2, true);
  ASSERT_TRUE(set.AssignBits());
  set.m_bBitsAssigned = false;
  const auto masks = Masks(set);
  const auto patterns = Patterns(set.GetFeature(5));
  const uint32_t defaultPattern = set.GetFeature(5).m_defaultCombination.m_nPattern;
  ASSERT_EQ(masks.size(), 32u);
  // Guards against a hollow pass: if the first call had stored nothing, the later comparisons
  // would only match zeros with zeros.
  ASSERT_NE(masks[0], 0u);

  Add(set, "F32", 2);  // a 33rd family
  set.GetFeature(5).AddValue("late");
  EXPECT_FALSE(set.AssignBits());
  EXPECT_EQ(ui.Questions(), (std::vector<std::string>{kFamilyMessage}));
  auto after = Masks(set);
  // F32 has no earlier mask to compare with, so it is dropped here and checked separately.
  after.pop_back();
  EXPECT_EQ(after, masks);
  EXPECT_EQ(set.GetFeature(32).m_nMask, 0u);
  const auto patternsAfter = Patterns(set.GetFeature(5));
  EXPECT_EQ(std::vector<uint32_t>(patternsAfter.begin(), patternsAfter.begin() + 3), patterns);
  EXPECT_EQ(set.GetFeature(5).m_defaultCombination.m_nPattern, defaultPattern);
  EXPECT_FALSE(set.m_bBitsAssigned);
}

TEST(AssignBits, EmptyFieldsGivePatternZeroOverStoredPatterns) {
  // Value patterns load as stored; a feature without a field (one value, or
  // none relevant) must still get 0, not keep what was loaded.
  CQuickFeatureSet set;
  CQuickFeature& single = Add(set, "single", 1);
  CQuickFeature& wide = Add(set, "wide", 1, true);
  // 0x40 lies outside any field these features can get, so a leftover is easy to tell from a
  // computed pattern.
  single.GetValue(0).m_nPattern = 0x40;
  wide.GetValue(0).m_nPattern = 0x40;
  single.m_defaultCombination.m_valueIndices.Add(0, true);
  single.m_defaultCombination.m_nPattern = 0x40;
  ASSERT_TRUE(set.AssignBits());
  EXPECT_EQ(single.m_nMask, 0u);
  EXPECT_EQ(Patterns(single), (std::vector<uint32_t>{0}));
  EXPECT_EQ(single.m_defaultCombination.m_nPattern, 0u);
  EXPECT_EQ(wide.m_nMask, 1u);  // combinable: one bit per value
  EXPECT_EQ(Patterns(wide), (std::vector<uint32_t>{1}));
}

// Builds a set with chosen value names, for matching by name; Add is called with 0 values so that
// no v0, v1 names are created.
CQuickFeatureSet SetOf(std::initializer_list<std::pair<const char*, std::vector<const char*>>> features) {
  CQuickFeatureSet set;
  for (const auto& [name, values] : features) {
    CQuickFeature& f = Add(set, name, 0);
    for (const char* v : values) f.m_values.push_back(std::make_unique<CQuickFeatureValue>(v));
  }
  return set;
}

TEST(QuickFeatureRemap, BuildByName) {
  const CQuickFeatureSet oldSet = SetOf({{"num", {"sg", "pl"}}, {"gen", {"m", "f", "n"}}, {"case", {"nom"}}, {"empty", {}}});
  const CQuickFeatureSet newSet =
      SetOf({{"gen", {"f", "m"}}, {"number", {"sg", "pl"}}, {"case", {"nom", "acc"}}, {"empty", {}}});
  CQuickFeatureRemap remap(oldSet.GetFeatureCount());
  remap.Build(oldSet, newSet);
  // Indexed by old feature, holding the new index or -1. num has no namesake because number is a
  // different name, and gen moved from 1 to 0.
  EXPECT_EQ(remap.FeatureMap().Vector(), (std::vector<int32_t>{-1, 0, 2, 3}));
  EXPECT_EQ(remap.ValueCount(0), 0);  // renamed feature: gone, no value map
  EXPECT_TRUE(remap.ValueMap(0).IsEmpty());
  EXPECT_EQ(remap.ValueMap(1).Vector(), (std::vector<int32_t>{1, 0, -1}));  // reordered, n gone
  EXPECT_EQ(remap.ValueMap(2).Vector(), (std::vector<int32_t>{0}));
  EXPECT_EQ(remap.ValueCount(3), 0);
  // Both num and empty report no values; only the feature index tells a removed feature (-1) from
  // a kept one without values (3).
  EXPECT_EQ(remap.NewFeatureIndex(3), 3);
  EXPECT_EQ(remap.NewValueIndex(1, 0), 1);
  // gen had values 0 to 2, so 3 is out of range. Bad indices give -1 or an empty map, the same
  // answers as for something removed.
  EXPECT_EQ(remap.NewValueIndex(1, 3), -1);
  EXPECT_EQ(remap.NewFeatureIndex(9), -1);
  EXPECT_TRUE(remap.ValueMap(-1).IsEmpty());
}

// When a name repeats in the new set, the highest index wins: gen maps to 2 rather than 0, and
// within it f maps to 2 rather than 0, while m is found at 1.
TEST(QuickFeatureRemap, LastSameNameWinsAndTheTableFitsTheOldSet) {
  const CQuickFeatureSet oldSet = SetOf({{"gen", {"m", "f"}}});
  const CQuickFeatureSet newSet = SetOf({{"gen", {"m"}}, {"Gen", {}}, {"gen", {"f", "m", "f"}}});
  CQuickFeatureRemap remap(5);  // wrong size: Build fits it to the old set
  remap.Build(oldSet, newSet);
  EXPECT_EQ(remap.GetCount(), 1);
  EXPECT_EQ(remap.FeatureMap().Vector(), (std::vector<int32_t>{2}));
  EXPECT_EQ(remap.ValueMap(0).Vector(), (std::vector<int32_t>{1, 2}));
}

}  // namespace
