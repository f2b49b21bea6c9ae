/*
 * Tests the feature model on two sides: the byte records it stores and loads, and the edits that
 * must keep indices and masks consistent. Expected records are written out by hand with
 * ByteWriter, compared with what Store gives, then passed to Load, whose result is checked as the
 * number of bytes left unread. The sample builders feed each other: NumberFeature goes into
 * SampleSet, and SampleSet into SampleFeatureBytes, so changing a sample value means updating the
 * hand-written bytes and masks too. Tests that may raise a message box create a ScriptedUi first
 * and inspect the boxes it recorded.
 */
#include "engine/QuickFeature.h"

#include <gtest/gtest.h>

#include "tests/engine/QfTestBytes.h"
#include "tests/support/ScriptedUi.h"

namespace {

using qftest::ByteWriter;
using qftest::Bytes;
using qftest::Load;
using qftest::Store;

// The result of AddValue is ignored here, so a name repeated in the list is dropped silently and
// later values get lower indices than their place in the list suggests.
CQuickFeature MakeFeature(const std::string& name, std::initializer_list<const char*> values) {
  CQuickFeature f(name);
  for (const char* v : values) f.AddValue(v);
  return f;
}

std::vector<std::string> ValueNames(const CQuickFeature& f) {
  std::vector<std::string> names;
  for (int i = 0; i < f.GetValueCount(); ++i) names.push_back(f.GetValue(i).m_strName);
  return names;
}

// Covers the index list that combinations use to name their values, including its second role as a
// map from old to new indices.
TEST(IntList, AddFindAllocateAndMap) {
  CIntList list;
  EXPECT_EQ(list.Items(), nullptr);
  EXPECT_TRUE(list.Add(3, true));
  EXPECT_TRUE(list.Add(5, true));
  EXPECT_FALSE(list.Add(3, true));  // already listed
  EXPECT_TRUE(list.Add(3, false));  // duplicates allowed without the flag
  EXPECT_EQ(list.Vector(), (std::vector<int32_t>{3, 5, 3}));
  // After the third Add the list is {3, 5, 3}, so the search from the end gives position 2, not 0.
  EXPECT_EQ(list.FindLast(3), 2);
  EXPECT_EQ(list.FindLast(9), -1);

  // Allocate replaces the contents: the three old entries are gone and four zeros stand in their
  // place, not zeros appended to {3, 5, 3}.
  list.Allocate(4);
  EXPECT_EQ(list.Vector(), (std::vector<int32_t>{0, 0, 0, 0}));
  EXPECT_TRUE(list.RemoveAll());
  EXPECT_EQ(list.GetCount(), 0);

  // As a map, slot i holds the new index of old index i. The result -1 has two sources: a slot
  // that stores -1 (index 1 here) and an index outside the list (3 and -1 here), so a caller
  // cannot tell them apart.
  const CIntList map(std::vector<int32_t>{2, -1, 0});
  EXPECT_EQ(map.MapIndex(0), 2);
  EXPECT_EQ(map.MapIndex(1), -1);
  EXPECT_EQ(map.MapIndex(3), -1);
  EXPECT_EQ(map.MapIndex(-1), -1);
  EXPECT_EQ(CIntList::Identity(3).Vector(), (std::vector<int32_t>{0, 1, 2}));
}

TEST(QuickFeatureValue, DefaultsAndRecord) {
  CQuickFeatureValue value;
  EXPECT_EQ(value.m_strName, "Invalid");
  EXPECT_FALSE(value.m_bFlag);
  EXPECT_EQ(value.m_nPattern, 0u);

  // Any non-zero flag reads as true; the pattern loads as stored.
  const Bytes stored = ByteWriter().I32(256).Str("sg").I32(7).I32(0x80000001);
  EXPECT_EQ(Load(value, stored), 0u);
  EXPECT_EQ(value.m_strName, "sg");
  EXPECT_TRUE(value.m_bFlag);
  EXPECT_EQ(value.m_nPattern, 0x80000001u);
  // The flag was read from 7 but is written as 1, so loading and storing again does not always
  // reproduce the bytes. The pattern keeps its top bit on both ways.
  EXPECT_EQ(Store(value), (Bytes(ByteWriter().I32(256).Str("sg").I32(1).I32(0x80000001))));
}

TEST(QuickFeatureValueCombination, RecordHasNoPattern) {
  CQuickFeatureValueCombination comb;
  comb.m_strName = "pl-or-du";
  comb.m_valueIndices.Add(1, true);
  comb.m_valueIndices.Add(2, true);
  // A non-zero pattern, so that the comparison below would fail if the pattern were written into
  // the record.
  comb.m_nPattern = 0x30;
  const Bytes expected = ByteWriter().I32(256).Str("pl-or-du").I32(2).I32(1).I32(2);
  EXPECT_EQ(Store(comb), expected);

  CQuickFeatureValueCombination loaded;
  // Stale contents that loading must replace: the index 9 must not survive in front of {1, 2}, and
  // the pattern must return to 0 because the record has nothing to set it from.
  loaded.m_nPattern = 0xFF;
  loaded.m_valueIndices.Add(9, false);
  EXPECT_EQ(Load(loaded, expected), 0u);
  EXPECT_EQ(loaded.m_strName, "pl-or-du");
  EXPECT_EQ(loaded.m_valueIndices.Vector(), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(loaded.m_nPattern, 0u);
}

// A feature "num" {sg, du, pl}, combinable, default {0}, named "nsg" {1, 2}.
CQuickFeature NumberFeature() {
  CQuickFeature f = MakeFeature("num", {"sg", "du", "pl"});
  f.m_bCombinable = true;
  f.m_defaultCombination.m_valueIndices.Add(0, true);
  f.m_combinations.emplace_back();
  f.m_combinations[0].m_strName = "nsg";
  f.m_combinations[0].m_valueIndices.Add(1, true);
  f.m_combinations[0].m_valueIndices.Add(2, true);
  // One bit per value: 1, 2 and 4. The whole feature is then covered by 1 | 2 | 4 = 7 and the
  // combination "nsg" by 2 | 4 = 6, the numbers the round-trip test uses.
  f.GetValue(0).m_nPattern = 1;
  f.GetValue(1).m_nPattern = 2;
  f.GetValue(2).m_nPattern = 4;
  f.GetValue(1).m_bFlag = true;
  return f;
}

// The layout of one value record: version word, name, flag, pattern. Unlike a combination record
// it ends with the pattern.
Bytes ValueBytes(const std::string& name, int flag, uint32_t pattern) {
  return ByteWriter().I32(256).Str(name).I32(flag).I32(pattern);
}

// The value count followed by the records, which must agree in order, flags and patterns with what
// NumberFeature sets up. It is the common tail of the feature records of versions 256, 257 and
// 258.
Bytes NumberFeatureValues() {
  return ByteWriter().I32(3).Raw(ValueBytes("sg", 0, 1)).Raw(ValueBytes("du", 1, 2)).Raw(ValueBytes("pl", 0, 4));
}

TEST(QuickFeature, CurrentRecordRoundTrip) {
  CQuickFeature f = NumberFeature();
  // The mask and the two combination patterns are set although the expected bytes have no place
  // for them, which shows that storing leaves them out.
  f.m_nMask = 7;
  f.m_defaultCombination.m_nPattern = 1;
  f.m_combinations[0].m_nPattern = 6;
  const Bytes expected = ByteWriter()
                             .I32(258)
                             .Str("num")
                             .I32(256).Str("").I32(1).I32(0)         // default combination
                             .I32(1)                                 // one named combination
                             .I32(256).Str("nsg").I32(2).I32(1).I32(2)
                             .I32(1)                                 // combinable
                             .Raw(NumberFeatureValues());
  EXPECT_EQ(Store(f), expected);

  CQuickFeature loaded;
  // A leftover mask that loading must reset to 0, since the record carries none.
  loaded.m_nMask = 0xF0;
  EXPECT_EQ(Load(loaded, expected), 0u);
  EXPECT_EQ(loaded.m_strName, "num");
  EXPECT_TRUE(loaded.m_bCombinable);
  EXPECT_EQ(loaded.m_nMask, 0u);
  EXPECT_EQ(ValueNames(loaded), (std::vector<std::string>{"sg", "du", "pl"}));
  EXPECT_EQ(loaded.GetValue(2).m_nPattern, 4u);  // value patterns load as stored
  EXPECT_TRUE(loaded.GetValue(1).m_bFlag);
  EXPECT_EQ(loaded.m_defaultCombination.m_nPattern, 0u);  // combination patterns do not
  ASSERT_EQ(loaded.GetCombinationCount(), 1);
  EXPECT_EQ(loaded.GetCombination(0).m_nPattern, 0u);
  EXPECT_EQ(loaded.GetCombination(0).m_valueIndices.Vector(), (std::vector<int32_t>{1, 2}));
  // Storing again gives the same bytes even though the mask and combination patterns were lost,
  // because only fields outside the record changed.
  EXPECT_EQ(Store(loaded), expected);
}

TEST(QuickFeature, OlderRecordVersions) {
  // One extra word after the record. A reader that took a field too many would eat into it, and
  // one that stopped early would leave more than its 4 bytes.
  const Bytes sentinel = ByteWriter().I32(0x5EA1);
  struct Case {
    const char* what;
    Bytes bytes;
    int combinations;
  };
  const Case cases[] = {
      {"256: one skipped word, no combinations", ByteWriter().I32(256).Str("num").I32(12345).Raw(NumberFeatureValues()),
       0},
      {"257: combinations, no combinable word",
       ByteWriter()
           .I32(257)
           .Str("num")
           .I32(256).Str("").I32(1).I32(0)
           .I32(1)
           .I32(256).Str("nsg").I32(2).I32(1).I32(2)
           .Raw(NumberFeatureValues()),
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CQuickFeature loaded = NumberFeature();  // combinable before; loading replaces it
    Bytes bytes = c.bytes;
    bytes.insert(bytes.end(), sentinel.begin(), sentinel.end());
    EXPECT_EQ(Load(loaded, bytes), 4u);  // exactly one record consumed
    EXPECT_EQ(loaded.m_strName, "num");
    EXPECT_FALSE(loaded.m_bCombinable);
    EXPECT_EQ(loaded.GetCombinationCount(), c.combinations);
    EXPECT_EQ(ValueNames(loaded), (std::vector<std::string>{"sg", "du", "pl"}));
    // NumberFeature starts with the default {0}. Version 256 has no default combination in its
    // record, so the old one must be emptied, not carried over; version 257 stores {0} and brings
    // it back.
    if (c.combinations == 0) {
      EXPECT_TRUE(loaded.m_defaultCombination.m_valueIndices.IsEmpty());
    } else {
      EXPECT_EQ(loaded.m_defaultCombination.m_valueIndices.Vector(), (std::vector<int32_t>{0}));
    }
  }
}

TEST(QuickFeature, AddValueIsCaseSensitive) {
  CQuickFeature f = MakeFeature("gen", {"m", "f"});
  EXPECT_FALSE(f.AddValue("m"));
  EXPECT_EQ(f.GetValueCount(), 2);
  EXPECT_TRUE(f.AddValue("M"));
  EXPECT_EQ(ValueNames(f), (std::vector<std::string>{"m", "f", "M"}));
  EXPECT_EQ(f.GetValue(2).m_nPattern, 0u);
  EXPECT_FALSE(f.GetValue(2).m_bFlag);
}

// Combinations refer to values by position, so removing a value has to drop its index from each
// list and lower the higher ones by one. Otherwise the lists would name the wrong values.
TEST(QuickFeature, RemoveValueRenumbersNamedAndDefaultCombinations) {
  struct Case {
    const char* remove;
    std::vector<int32_t> named, defaults;
    std::vector<std::string> values;
    std::vector<int32_t> namedAfter, defaultsAfter;
  };
  // In the first case "b" is index 1: the named list {0, 2} keeps 0 and turns 2 into 1, giving {0,
  // 1}, while the default {1} loses its only entry and becomes empty. The last case shows that
  // order is kept and not sorted: {2, 0} becomes {1, 0}.
  const Case cases[] = {
      {"b", {0, 2}, {1}, {"a", "c"}, {0, 1}, {}},
      {"a", {0, 2}, {1}, {"b", "c"}, {1}, {0}},
      {"c", {0, 1, 2}, {2, 0}, {"a", "b"}, {0, 1}, {0}},
      {"b", {2, 0}, {0, 2}, {"a", "c"}, {1, 0}, {0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("remove ") + c.remove);
    CQuickFeature f = MakeFeature("x", {"a", "b", "c"});
    f.m_combinations.emplace_back();
    f.m_combinations[0].m_valueIndices = CIntList(c.named);
    f.m_defaultCombination.m_valueIndices = CIntList(c.defaults);
    EXPECT_TRUE(f.RemoveValue(c.remove));
    EXPECT_EQ(ValueNames(f), c.values);
    EXPECT_EQ(f.GetCombination(0).m_valueIndices.Vector(), c.namedAfter);
    EXPECT_EQ(f.m_defaultCombination.m_valueIndices.Vector(), c.defaultsAfter);
  }
  CQuickFeature f = MakeFeature("x", {"a"});
  // The name must match in case. A failed removal returns false and leaves the values as they
  // were.
  EXPECT_FALSE(f.RemoveValue("A"));
  EXPECT_EQ(f.GetValueCount(), 1);
}

TEST(QuickFeature, ClearKeepsTheDefaultAndCopyIsDeep) {
  CQuickFeature f = NumberFeature();
  f.m_nMask = 0x70;
  CQuickFeature copy;
  copy.Copy(f);
  // The source is altered after the copy, in a value, a combination and the default, so that
  // shared storage would show up in the checks on the copy below.
  f.GetValue(0).m_strName = "changed";
  f.m_combinations[0].m_valueIndices.Add(0, true);
  f.m_defaultCombination.m_strName = "changed";
  f.Clear();
  EXPECT_EQ(f.m_strName, "");  // not "Invalid"
  EXPECT_EQ(f.GetValueCount(), 0);
  EXPECT_EQ(f.GetCombinationCount(), 0);
  EXPECT_EQ(f.m_nMask, 0u);
  EXPECT_FALSE(f.m_bCombinable);
  EXPECT_EQ(f.m_defaultCombination.m_strName, "changed");  // the default stays

  EXPECT_EQ(copy.m_strName, "num");
  EXPECT_EQ(copy.m_nMask, 0x70u);
  EXPECT_TRUE(copy.m_bCombinable);
  EXPECT_EQ(ValueNames(copy), (std::vector<std::string>{"sg", "du", "pl"}));
  EXPECT_EQ(copy.GetCombination(0).m_valueIndices.Vector(), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(copy.m_defaultCombination.m_strName, "");
  EXPECT_TRUE(copy.GetValue(1).m_bFlag);
}

CQuickFeatureSet SampleSet() {
  CQuickFeatureSet set;
  set.m_strName = "Features";
  set.AddFeature("num");
  set.GetFeature(0).Copy(NumberFeature());
  set.AddFeature("gen");
  set.GetFeature(1).AddValue("m");
  // A mask has one bit per feature index: 3 is features 0 and 1, 0x80000000 is bit 31 alone. The
  // last one exercises the sign bit in the record, although the set has only two features.
  set.m_classMasks = {0, 3, 0x80000000u};
  set.m_phraseMasks = {2};
  return set;
}

// The two feature records back to back without a count, so a caller has to write the count 2 in
// front.
Bytes SampleFeatureBytes() {
  CQuickFeatureSet set = SampleSet();
  Bytes bytes = Store(set.GetFeature(0));
  const Bytes gen = Store(set.GetFeature(1));
  bytes.insert(bytes.end(), gen.begin(), gen.end());
  return bytes;
}

TEST(QuickFeatureSet, CurrentRecordRoundTrip) {
  ScriptedUi ui;
  CQuickFeatureSet set = SampleSet();
  // The flag is not part of the record: it is set on the stored set, and the loaded one must come
  // back with it false.
  set.m_bBitsAssigned = true;
  const Bytes expected = ByteWriter()
                             .I32(256)
                             .Str("Features")
                             .I32(2)
                             .Raw(SampleFeatureBytes())
                             .I32(3).I32(0).I32(3).I32(0x80000000)
                             .I32(1).I32(2);
  EXPECT_EQ(Store(set), expected);

  CQuickFeatureSet loaded;
  loaded.m_bBitsAssigned = true;
  EXPECT_EQ(Load(loaded, expected), 0u);
  EXPECT_FALSE(loaded.m_bBitsAssigned);
  EXPECT_EQ(loaded.m_strName, "Features");
  ASSERT_EQ(loaded.GetFeatureCount(), 2);
  EXPECT_EQ(loaded.GetFeature(1).m_strName, "gen");
  EXPECT_EQ(loaded.m_classMasks, (std::vector<uint32_t>{0, 3, 0x80000000u}));
  EXPECT_EQ(loaded.m_phraseMasks, (std::vector<uint32_t>{2}));
  EXPECT_EQ(Store(loaded), expected);
  EXPECT_TRUE(ui.Boxes().empty());
}

TEST(QuickFeatureSet, OlderRecordAndOldVersionModeHaveNoMasks) {
  ScriptedUi ui;
  // The body has no version word, so both blocks below can share it. It ends in a word that is not
  // a mask count: a reader that looked for masks would consume it, and the 4 bytes left over would
  // not match.
  const Bytes body = ByteWriter().Str("Old").I32(2).Raw(SampleFeatureBytes()).I32(0x5EA1);
  {
    // Starts from a set with three class masks and one phrase mask, so the zero counts below show
    // that loading an old record clears them.
    CQuickFeatureSet loaded = SampleSet();
    EXPECT_EQ(Load(loaded, ByteWriter().I32(153).Raw(body)), 4u);
    EXPECT_EQ(loaded.m_strName, "Old");
    EXPECT_EQ(loaded.GetFeatureCount(), 2);
    EXPECT_EQ(loaded.GetClassMaskCount(), 0);
    EXPECT_EQ(loaded.GetPhraseMaskCount(), 0);
  }
  {
    CQuickFeatureSet loaded;
    // With this flag set the reader takes the name as the first field. It has to be set before
    // Load, as the bytes give no hint of their age.
    loaded.m_bLoadOldVersion = true;
    const size_t left = Load(loaded, body);  // no version word at all
    EXPECT_EQ(left, 4u);
    EXPECT_EQ(loaded.m_strName, "Old");
    EXPECT_EQ(loaded.GetFeatureCount(), 2);
    EXPECT_EQ(loaded.GetClassMaskCount(), 0);
  }
}

TEST(QuickFeatureSet, DamagedRecordsFailWithTheSetReport) {
  CQuickFeatureSet good = SampleSet();
  const Bytes stored = Store(good);
  {
    ScriptedUi ui;
    EXPECT_EQ(qftest::CountCleanTruncationFailures<CQuickFeatureSet>(stored), static_cast<int>(stored.size()));
    // rfind with start position 0 can match only at the very beginning, so this tests that the box
    // text starts with the report.
    for (const std::string& box : ui.Boxes()) EXPECT_EQ(box.rfind("Incompatible in submodule CQuickFeatureSet", 0), 0u) << box;
  }
  // A feature record cut off just before its combination count. The cases below append that count,
  // or zeros for it and the combinable word followed by a value count.
  const Bytes feature = ByteWriter().I32(258).Str("f").I32(256).Str("").I32(0);
  struct Case {
    const char* what;
    Bytes bytes;
    CArchiveException::Cause cause;
  };
  // Counts are tried at each level: features, class masks, combinations and values. In the last
  // case a named combination refers to value 5 of a feature with one value, where only index 0 is
  // valid. The values follow the combinations in the record, so that range is known only later in
  // the load.
  const Case cases[] = {
      {"huge feature count", ByteWriter().I32(256).Str("s").I32(0x7FFFFFFF), CArchiveException::generic},
      {"negative feature count", ByteWriter().I32(256).Str("s").I32(-1), CArchiveException::generic},
      {"huge class-mask count", ByteWriter().I32(256).Str("s").I32(0).I32(0x10000000), CArchiveException::generic},
      {"huge combination count", ByteWriter().I32(256).Str("s").I32(1).Raw(feature).I32(0x40000000),
       CArchiveException::generic},
      {"huge value count", ByteWriter().I32(256).Str("s").I32(1).Raw(feature).I32(0).I32(0).I32(0x40000000),
       CArchiveException::generic},
      {"combination index out of range",
       ByteWriter()
           .I32(256).Str("s").I32(1)
           .I32(258).Str("f").I32(256).Str("").I32(0)
           .I32(1).I32(256).Str("c").I32(1).I32(5)   // names value 5
           .I32(0)
           .I32(1).Raw(ValueBytes("v", 0, 0))
           .I32(0).I32(0),
       CArchiveException::generic},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedUi ui;
    CQuickFeatureSet set;
    try {
      // A load that returns normally falls through to the failure below; one that throws skips it
      // and has its cause checked.
      Load(set, c.bytes);
      ADD_FAILURE() << "loaded";
    } catch (const CArchiveException& e) {
      EXPECT_EQ(e.m_cause, c.cause);
    }
    // Exactly one box per damaged record, however deep the damage lies. ASSERT is used because the
    // next lines read element 0.
    ASSERT_EQ(ui.Boxes().size(), 1u);
    EXPECT_EQ(ui.Shown_()[0].caption, "File Format error");
    EXPECT_EQ(ui.Boxes()[0],
              "Incompatible in submodule CQuickFeatureSet. You can probably load it but you must specify 'old "
              "version'");
  }
  // A stale default-combination index is kept (stored files may have one).
  ScriptedUi ui;
  CQuickFeatureSet set;
  // The default combination names value 7 while the feature has a single value. The same kind of
  // index in a named combination makes the load fail, so the two lists must not share one range
  // check.
  const Bytes staleDefault = ByteWriter()
                                 .I32(256).Str("s").I32(1)
                                 .I32(258).Str("f").I32(256).Str("").I32(1).I32(7)
                                 .I32(0).I32(0)
                                 .I32(1).Raw(ValueBytes("v", 0, 0))
                                 .I32(0).I32(0);
  EXPECT_EQ(Load(set, staleDefault), 0u);
  EXPECT_EQ(set.GetFeature(0).m_defaultCombination.m_valueIndices.Vector(), (std::vector<int32_t>{7}));
}

// Class and phrase masks are 32-bit words with a bit per feature, which leaves no bit for a 33rd
// feature.
TEST(QuickFeatureSet, AddFeatureAllowsDuplicatesButRefusesA33rd) {
  ScriptedUi ui;
  CQuickFeatureSet set;
  EXPECT_TRUE(set.AddFeature("num"));
  EXPECT_TRUE(set.AddFeature("num"));
  EXPECT_EQ(set.GetFeatureCount(), 2);
  EXPECT_EQ(set.GetFeature(1).m_strName, "num");
  EXPECT_EQ(set.FindFeature("num"), 0);
  EXPECT_EQ(set.FindFeatureLast("num"), 1);
  EXPECT_EQ(set.FindFeature("Num"), -1);
  // Two features exist already, so the 30 added here (f2 to f31) fill the set to exactly 32
  // without a message.
  for (int i = 2; i < 32; ++i) EXPECT_TRUE(set.AddFeature("f" + std::to_string(i)));
  EXPECT_TRUE(ui.Boxes().empty());
  EXPECT_FALSE(set.AddFeature("f32"));
  EXPECT_EQ(set.GetFeatureCount(), 32);
  ASSERT_EQ(ui.Boxes().size(), 1u);
  EXPECT_NE(ui.Boxes()[0].find("f32"), std::string::npos);
}

TEST(QuickFeatureSet, ClearAndCopy) {
  CQuickFeatureSet set = SampleSet();
  set.m_bBitsAssigned = true;
  CQuickFeatureSet copy;
  copy.Copy(set);
  // Changes made after the copy, one inside a nested value and one in a mask, must not reach the
  // copy.
  set.GetFeature(0).GetValue(0).m_strName = "changed";
  set.m_classMasks[1] = 0;
  set.Clear();
  // An emptied set is named "Invalid", whereas an emptied feature has an empty name.
  EXPECT_EQ(set.m_strName, "Invalid");
  EXPECT_EQ(set.GetFeatureCount(), 0);
  EXPECT_EQ(set.GetClassMaskCount(), 0);
  EXPECT_EQ(set.GetPhraseMaskCount(), 0);
  EXPECT_TRUE(set.m_bBitsAssigned);  // Clear leaves the flag

  EXPECT_TRUE(copy.m_bBitsAssigned);
  EXPECT_EQ(copy.m_strName, "Features");
  EXPECT_EQ(copy.GetFeature(0).GetValue(0).m_strName, "sg");
  EXPECT_EQ(copy.m_classMasks, (std::vector<uint32_t>{0, 3, 0x80000000u}));
  // The arguments are feature, then class. Class 1 has mask 3, so bit 1 is set; class 2 has only
  // bit 31. Feature 63 hits the same bit because 63 modulo 32 is 31.
  EXPECT_TRUE(copy.IsRelevantToClass(1, 1));
  EXPECT_TRUE(copy.IsRelevantToClass(31, 2));
  EXPECT_TRUE(copy.IsRelevantToClass(63, 2));  // feature 63 shares bit 31
  EXPECT_FALSE(copy.IsRelevantToClass(0, 7));  // no such class
  EXPECT_TRUE(copy.IsRelevantToPhrase(1, 0));
}

// Masks are stored by class and phrase position, which an edit of the name lists would shift.
// MasksToText ties them to the old names before the edit, and MasksFromText puts them back by the
// new names after it.
TEST(QuickFeatureSet, MasksFollowNamesAcrossAnEdit) {
  CQuickFeatureSet set;
  set.m_classMasks = {1, 2, 4, 8};
  set.m_phraseMasks = {16, 32};
  EXPECT_TRUE(set.MasksToText({"A", "B", "C", "two words"}, {"NP", "VP"}));
  EXPECT_TRUE(set.IsInTextState());
  // B deleted, D added, the blank-holding name moved to the front.
  EXPECT_TRUE(set.MasksFromText({"two words", "A", "C", "D"}, {"VP", "PP", "NP"}));
  EXPECT_FALSE(set.IsInTextState());
  // The remembered pairs are A=1, B=2, C=4 and "two words"=8. Read in the new order they give 8,
  // 1, 4, and D, which was not remembered, gets 0. B's mask is dropped.
  EXPECT_EQ(set.m_classMasks, (std::vector<uint32_t>{8, 1, 4, 0}));
  // Phrases follow the same rule with NP=16 and VP=32: the new order VP, PP, NP gives 32, 0 for
  // the unknown PP, then 16.
  EXPECT_EQ(set.m_phraseMasks, (std::vector<uint32_t>{32, 0, 16}));

  // Two remembered entries of one name: the later one wins.
  set.m_classMasks = {1, 2};
  set.MasksToText({"X", "X"}, {});
  set.MasksFromText({"X"}, {});
  // "X" was remembered first with 1 and then with 2, and the single new "X" receives 2.
  EXPECT_EQ(set.m_classMasks, (std::vector<uint32_t>{2}));
}

}  // namespace
