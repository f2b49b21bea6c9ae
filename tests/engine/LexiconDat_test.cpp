/*
 * Drives a CLexiconDat and its entries, readings and cells through ordering, weight arithmetic,
 * validity checks, deep copying and archiving. The archive tests send one Serialize method both
 * ways: Store lets it write into an empty CArchive, and Load lets it read bytes that come from
 * Store or are built by hand with ByteBuilder. Comparing with hand-built bytes pins the file
 * layout itself, which a round trip alone could not do. A ScriptedUi in scope records the messages
 * that loading and storing raise, so the tests can check their wording as well as the data.
 */
#include "engine/LexiconDat.h"

#include "engine/LanguageDat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <set>

#include "tests/support/ByteBuilder.h"
#include "tests/support/ScriptedUi.h"

namespace {

using Bytes = ByteBuilder;

// Storing also changes the lexicon's state: a consistent one ends with m_bLoaded at 1, an
// inconsistent one raises a flash message and still yields its bytes.
std::vector<uint8_t> Store(CLexiconDat& lex) {
  CArchive ar;
  lex.Serialize(ar);
  return ar.TakeBytes();
}

// The check on the remaining bytes catches a reader that stops short of the stored layout, which
// field comparisons alone could miss. Input that ends too early shows up differently, as a
// CArchiveException out of Serialize.
void Load(CLexiconDat& lex, std::vector<uint8_t> bytes) {
  CArchive ar(std::move(bytes));
  lex.Serialize(ar);
  EXPECT_EQ(ar.Remaining(), 0u);
}

template <class T>
std::vector<uint8_t> StoreRecord(T& record) {
  CArchive ar;
  record.Serialize(ar);
  return ar.TakeBytes();
}

template <class T>
void LoadRecord(T& record, std::vector<uint8_t> bytes) {
  CArchive ar(std::move(bytes));
  record.Serialize(ar);
  EXPECT_EQ(ar.Remaining(), 0u);
}

// The lexicon of the golden fixture below.
void FillSample(CLexiconDat& lex) {
  // The first three names are the reserved ones, so "Noun" at index 3 is the lowest class an entry
  // may use. The reading and its coword below both refer to that 3.
  auto list = std::make_unique<CClassNameList>();
  list->m_names = {"O", "Begin", "End", "Noun"};
  lex.SetOwnClassList(std::move(list));
  CLexEntry e("cat");
  e.m_nAbsFreq = 7;
  e.m_fRelFreq = 0.5f;
  e.m_extraStrings = {"x"};
  CLexAlternative a(3);
  a.m_fProbability = 1.0f;
  a.m_nQFeatBits = 5;
  a.Cowords().push_back({"mouse", 3});
  e.m_alternatives.push_back(a);
  e.m_taskStates.Set(10, kReady, 1000);
  e.m_taskStates.Set(11, kPartial, 2000);
  e.m_origin.m_nIndex = 2;
  lex.AddEntry(std::move(e));
  lex.m_bSorted = 1;
}

// Built without any engine code, so a change of field order or width in Serialize shows up as a
// byte difference. In order: both texts, entry version 258, the two frequencies, extra strings,
// readings, task states and the origin index.
Bytes SampleEntryBytes() {
  Bytes e;
  e.Str("cat").Str("-").I32(258).I32(7).F32(0.5f);
  e.I32(1).Str("x");
  // One reading in layout 259: probability, the two extra values, class 3 and feature bits 5. The
  // word 12345678 before the counts is what this layout has beyond 258, whose records go from the
  // feature bits straight to the counts.
  e.I32(1).I32(259).F32(1.0f).I32(-1).F32(-1.0f).I32(3).I32(5).I32(12345678).I32(0);
  // The last of the three counts is that of the cowords. A coword carries its own version, 256,
  // ahead of its text and class.
  e.I32(0).I32(1).I32(256).Str("mouse").I32(3);
  e.I32(2).I32(11).I32(kPartial).I32(2000).I32(10).I32(kReady).I32(1000);  // last state first
  e.I32(2);
  return e;
}

// The class names appear three times: with a 16-bit count before the entries, with a 32-bit count
// after them, and inside the own class list near the end. All three must agree with FillSample for
// the golden comparison to hold.
Bytes SampleLexiconBytes() {
  Bytes f;
  f.I32(263).U16(4).Strs({"O", "Begin", "End", "Noun"});
  f.I32(1).Add(SampleEntryBytes());
  f.I32(4).Strs({"O", "Begin", "End", "Noun"});
  f.I32(0);                                                    // no own quick features
  f.I32(1).I32(256).I32(4).Strs({"O", "Begin", "End", "Noun"});  // own class list
  f.I32(1).I32(0);                                             // sorted, coupled
  return f;
}

// Reads the stored probabilities and not GetWeight(), so an unset -1 left behind by a merge stays
// visible to the caller.
std::vector<float> Weights(const CLexEntry& e) {
  std::vector<float> w;
  for (const CLexAlternative& a : e.m_alternatives) w.push_back(a.m_fProbability);
  return w;
}

// Pushes the readings directly instead of through AddAlternative, which would rescale the weights
// and refuse a class that is already there. Tests can therefore start from unset weights, sums
// other than 1 and repeated classes.
CLexEntry EntryWith(std::initializer_list<std::pair<int32_t, float>> alts) {
  CLexEntry e("w");
  for (auto [cls, p] : alts) {
    CLexAlternative a(cls);
    a.m_fProbability = p;
    e.m_alternatives.push_back(a);
  }
  return e;
}

// The count is asserted first because the loop indexes the readings by the expected size. The
// tolerance of 1e-4 lets callers write four-digit values such as 0.4615.
void ExpectWeights(const CLexEntry& e, std::vector<float> expected) {
  ASSERT_EQ(e.GetAlternativeCount(), static_cast<int32_t>(expected.size()));
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(e.m_alternatives[i].m_fProbability, expected[i], 1e-4) << i;
}

}  // namespace

// The byte 0x80 is 128 and must sort after "z" (122); compared as signed char it would be -128 and
// come first. "B" (66) before "a" (97) shows that case is not folded.
TEST(LexiconOrder, CompareTextsByUnsignedBytesPrefixFirst) {
  struct Case {
    std::string a, b;
    int sign;
  } cases[] = {
      {"ab", "abc", -1}, {"abc", "ab", 1}, {"ab", "ab", 0}, {"", "a", -1},
      {"\x80", "z", 1},  {"z\xff", "z\x01", 1}, {"B", "a", -1},
  };
  for (const Case& c : cases) {
    // Only the sign of the result is part of the contract, so it is reduced to -1, 0 or 1 before
    // the comparison.
    const int r = CompareLexTexts(c.a, c.b);
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " / " << c.b;
  }
}

// Random texts (bytes above 127, prefixes and duplicates included), added
// in every way the lexicon offers; every search agrees with brute force.
TEST(LexiconOrder, SortSearchAndInsertAgreeWithBruteForce) {
  // The fixed seed makes each run use the same texts, so a failure can be repeated.
  std::mt19937 rng(7);
  const char alphabet[] = {'a', 'b', 'c', '\x80', '\xe9'};
  auto randomText = [&] {
    std::string s;
    // Lengths run from 1 to 4 over five letters. About a quarter of the draws are single letters,
    // so 300 draws are bound to give many duplicates and prefixes.
    const int len = 1 + static_cast<int>(rng() % 4);
    for (int i = 0; i < len; ++i) s += alphabet[rng() % sizeof(alphabet)];
    return s;
  };
  CLexiconDat lex;
  for (int i = 0; i < 300; ++i) lex.AddEntry(CLexEntry(randomText()));
  lex.SortEntries();
  ASSERT_TRUE(lex.CheckSorted());
  for (int i = 0; i < 300; ++i) {
    const std::string t = randomText();
    // The returned index is checked at once, since a later insertion in front of it would shift
    // the entry.
    const int32_t at = lex.InsertEntrySorted(CLexEntry(t));
    ASSERT_EQ(lex.GetEntry(at).m_strText, t);
  }
  EXPECT_TRUE(lex.m_bSorted);
  ASSERT_TRUE(lex.CheckSorted());

  std::set<std::string> present;
  for (int32_t i = 0; i < lex.GetEntryCount(); ++i) present.insert(lex.GetEntry(i).m_strText);
  for (int q = 0; q < 2000; ++q) {
    // The letter "z" is not in the alphabet, so every fifth query is certain to miss. The others
    // hit or miss by chance.
    const std::string t = randomText() + (q % 5 == 0 ? "z" : "");
    const int32_t found = lex.FindEntryIndex(t);
    int32_t less = 0;
    // The lower bound equals the number of entries that sort before the text. That count also
    // holds with duplicates, where it gives the first of the equal entries, and for a text past
    // the end, where it gives the entry count.
    for (int32_t i = 0; i < lex.GetEntryCount(); ++i) less += CompareLexTexts(lex.GetEntry(i).m_strText, t) < 0;
    EXPECT_EQ(lex.LowerBound(t), less) << t;
    if (present.count(t)) {
      ASSERT_GE(found, 0) << t;
      // With duplicates the search may return any of the equal entries, so the text is compared
      // and not the index.
      EXPECT_EQ(lex.GetEntry(found).m_strText, t);
    } else {
      EXPECT_EQ(found, -1) << t;
    }
    EXPECT_EQ(lex.FindEntryIndexAnyOrder(t) >= 0, present.count(t) == 1);
  }

  // An insertion out of order clears the flag; one that keeps it does not.
  lex.AddEntry(CLexEntry("\xff\xff\xff\xff\xff"));
  EXPECT_TRUE(lex.m_bSorted);
  lex.AddEntry(CLexEntry("a"));
  EXPECT_FALSE(lex.m_bSorted);
}

// Callers may keep a reference to an entry while the lexicon grows and is reordered, so entries
// must keep their addresses. Here "m" moves from index 0 to 5001, behind 5000 number texts and
// "a", yet remains the same object. Holding the entries by value in one growing array would break
// this.
TEST(LexiconOrder, EntryReferencesSurviveInsertionAndSorting) {
  CLexiconDat lex;
  lex.AddEntry(CLexEntry("m"));
  CLexEntry& m = lex.GetEntry(0);
  for (int i = 0; i < 5000; ++i) lex.AddEntry(CLexEntry(std::to_string(i)));
  lex.SortEntries();
  lex.InsertEntrySorted(CLexEntry("a"));
  EXPECT_EQ(m.m_strText, "m");
  EXPECT_EQ(&lex.GetEntry(lex.FindEntryIndex("m")), &m);
}

// A text edited in place (keeping the order) is still found, and so are
// its neighbours.
TEST(LexiconOrder, SearchAfterATextWasEditedInPlace) {
  // After the edits the texts read apple, banana, blueberry, date, elder, which is still
  // ascending. Anything a search keeps from the earlier texts must not mislead it: "cherry" has to
  // be gone, and the lower bound of "c" is 3 because three texts now sort before it.
  CLexiconDat lex;
  for (const char* w : {"apple", "banana", "cherry", "damson", "elder"}) lex.AddEntry(CLexEntry(w));
  lex.SortEntries();
  lex.GetEntry(2).m_strText = "blueberry";
  lex.GetEntry(3).m_strText = "date";
  for (int32_t i = 0; i < lex.GetEntryCount(); ++i) EXPECT_EQ(lex.FindEntryIndex(lex.GetEntry(i).m_strText), i);
  EXPECT_EQ(lex.FindEntryIndex("cherry"), -1);
  EXPECT_EQ(lex.LowerBound("c"), 3);
}

TEST(LexiconOrder, LookupReadingsCopiesTheReadings) {
  CLexiconDat lex;
  CLexEntry a = EntryWith({{3, 0.25f}, {4, 0.75f}});
  a.m_strText = "dog";
  a.m_alternatives[0].m_nQFeatBits = 9;
  lex.AddEntry(a);
  CLexEntry b = EntryWith({{5, 1.0f}});
  b.m_strText = "dog";
  lex.AddEntry(b);

  // Unsorted: the last of equal words.
  WordAnalysisCell cell;
  ASSERT_TRUE(lex.LookupReadings("dog", cell));
  EXPECT_EQ(cell.m_nEntry, 1);
  ASSERT_EQ(cell.GetCount(), 1);
  EXPECT_EQ(cell.m_alternatives[0].m_nClass, 5);

  lex.SortEntries();
  // The cell still holds the reading from the first lookup, so it is emptied before it is used
  // again.
  cell.Free();
  ASSERT_TRUE(lex.LookupReadings("dog", cell));
  EXPECT_EQ(cell.m_bFound, 1);
  // Once sorted, either "dog" may be the one found, so the cell is compared with whichever entry
  // it names.
  const CLexEntry& e = lex.GetEntry(cell.m_nEntry);
  ASSERT_EQ(cell.GetCount(), e.GetAlternativeCount());

  WordAnalysisCell missing;
  // A preset index shows that a miss leaves m_nEntry alone. Callers must go by the return value or
  // m_bFound, since the index may be left over from an earlier word.
  missing.m_nEntry = 4;
  EXPECT_FALSE(lex.LookupReadings("cat", missing));
  EXPECT_EQ(missing.m_bFound, 0);
  EXPECT_EQ(missing.m_nEntry, 4);
}

TEST(LexiconWeights, AddRemoveAndMerge) {
  {
    CLexEntry e = EntryWith({{3, 1.0f}});
    EXPECT_TRUE(e.AddAlternative(4));
    ExpectWeights(e, {0.5f, 0.5f});
    EXPECT_FALSE(e.AddAlternative(4));
  }
  {
    CLexEntry e = EntryWith({{3, -1.0f}, {4, -1.0f}});
    EXPECT_TRUE(e.AddAlternative(5));
    ExpectWeights(e, {1 / 3.0f, 1 / 3.0f, 1 / 3.0f});
  }
  {
    // Removal scales the remaining weights back to a sum of 1: 0.5 and 0.3 add up to 0.8, giving
    // 0.5 / 0.8 = 0.625 and 0.3 / 0.8 = 0.375. A class that is no longer there returns false, and
    // the last reading can go too, leaving an empty entry.
    CLexEntry e = EntryWith({{3, 0.5f}, {4, 0.3f}, {5, 0.2f}});
    EXPECT_TRUE(e.RemoveAlternative(5));
    ExpectWeights(e, {0.625f, 0.375f});
    EXPECT_FALSE(e.RemoveAlternative(5));
    EXPECT_TRUE(e.RemoveAlternative(3));
    EXPECT_TRUE(e.RemoveAlternative(4));
    EXPECT_EQ(e.GetAlternativeCount(), 0);
  }
  {
    // The expected weights are 0.6, 0.4 and 0.3, each divided by their sum 1.3. The merged class
    // thus counts less than the 1.0 it had in its own entry, and it brings its feature bits along.
    CLexEntry e = EntryWith({{3, 0.6f}, {4, 0.4f}});
    CLexEntry other = EntryWith({{5, 1.0f}});
    other.m_alternatives[0].m_nQFeatBits = 12;
    EXPECT_TRUE(e.MergeAlternatives(other));
    ExpectWeights(e, {0.4615f, 0.3077f, 0.2308f});
    EXPECT_EQ(e.m_alternatives[2].m_nQFeatBits, 12);
  }
}

// Unset weights on either side never give a negative or unset result.
TEST(LexiconWeights, MergeWithUnsetWeightsStaysAProperDistribution) {
  const CLexEntry cases[][2] = {
      {EntryWith({{3, -1.0f}, {4, -1.0f}}), EntryWith({{5, -1.0f}})},
      {EntryWith({{3, -1.0f}}), EntryWith({{3, 0.2f}})},
      {EntryWith({{3, 0.7f}, {4, -1.0f}}), EntryWith({{5, 0.9f}, {6, -1.0f}})},
      {EntryWith({}), EntryWith({{5, -1.0f}})},
  };
  // The pairs cover weights unset on both sides, the same class on both sides, set and unset
  // weights mixed, and an empty target. Each merge must end with weights in 0..1 that sum to 1.
  for (const auto& c : cases) {
    CLexEntry e;
    e.Copy(c[0]);
    ASSERT_TRUE(e.MergeAlternatives(c[1]));
    double sum = 0;
    for (float w : Weights(e)) {
      EXPECT_GE(w, 0.0f);
      EXPECT_LE(w, 1.0f);
      sum += w;
    }
    EXPECT_NEAR(sum, 1.0, 1e-5);
  }
  // Merging nothing into nothing has no reading to weigh and reports false.
  CLexEntry empty;
  EXPECT_FALSE(empty.MergeAlternatives(CLexEntry()));
}

// The function returns true when it appends a new class and false when it adds to one already
// present. Adding 0.7 twice gives 1.4, which is capped at 1. An unset weight added to an unset one
// stays unset, so -1 is not summed as if it were a number.
TEST(LexiconWeights, AccumulateInAnalysisCell) {
  WordAnalysisCell cell;
  CLexAlternative a(3);
  a.m_fProbability = 0.7f;
  EXPECT_TRUE(AddOrAccumulateAlternative(cell, a));
  EXPECT_FALSE(AddOrAccumulateAlternative(cell, a));
  EXPECT_FLOAT_EQ(cell.m_alternatives[0].m_fProbability, 1.0f);
  CLexAlternative b(4);
  EXPECT_TRUE(AddOrAccumulateAlternative(cell, b));
  EXPECT_FALSE(AddOrAccumulateAlternative(cell, b));
  EXPECT_FALSE(cell.m_alternatives[1].IsProbabilitySet());
  EXPECT_EQ(cell.GetCount(), 2);
}

// An inconsistent file is loaded as it is, so a probability outside 0..1
// that the validity check did not reach stays; the weight given to a
// lookup never goes below 0 or above 1.
TEST(LexiconWeights, OutOfRangeProbabilitiesLeftByALoadWeighAsUnset) {
  ScriptedUi ui;
  // Builds one entry in the current layout with a single reading and neither cowords, task states
  // nor origin, so that only text, probability and class vary.
  auto entry = [](const char* text, float p, int32_t cls) {
    Bytes e;
    e.Str(text).Str("-").I32(258).I32(-1).F32(-1.0f).I32(0);
    e.I32(1).I32(259).F32(p).I32(-1).F32(-1.0f).I32(cls).I32(-1).I32(12345678).I32(0).I32(0).I32(0);
    return e.I32(0).I32(-1);
  };
  Bytes f;
  f.I32(263).U16(4).Strs({"O", "Begin", "End", "N"});
  // Checked from the last entry: "z" fails first, so the weights of the
  // others are never looked at (class 2 is in the list but no user class).
  f.I32(3).Add(entry("a", -0.5f, 3)).Add(entry("b", 7.0f, 3)).Add(entry("z", 1.0f, 2));
  // The tail holds no quick features and no own class list, so the class list comes from the names
  // stored just before. The sorted flag of 1 fits the order a, b, z.
  f.I32(4).Strs({"O", "Begin", "End", "N"}).I32(0).I32(0).I32(1).I32(0);
  CLexiconDat lex;
  Load(lex, f.b);
  EXPECT_EQ(ui.Flashes(), std::vector<std::string>{"Loaded Lexicon not consistent!"});
  EXPECT_FLOAT_EQ(lex.GetEntry(0).GetAlternative(0).m_fProbability, -0.5f);  // kept as stored

  for (const char* word : {"a", "b"}) {
    WordAnalysisCell cell;
    ASSERT_TRUE(lex.LookupReadings(word, cell)) << word;
    EXPECT_FLOAT_EQ(cell.m_alternatives[0].GetWeight(), 1.0f) << word;
    // The class is already in the cell, so this adds to the existing reading and appends nothing.
    // The sum must stay in range even though the file held -0.5 or 7.
    AddOrAccumulateAlternative(cell, cell.m_alternatives[0]);
    EXPECT_GE(cell.m_alternatives[0].m_fProbability, 0.0f) << word;
    EXPECT_LE(cell.m_alternatives[0].m_fProbability, 1.0f) << word;
  }
  // A stored 0 is a real weight and stays 0, while anything outside 0..1 counts as 1, the same as
  // unset. NaN needs its own case because ordered comparisons with it are false, so a test for
  // "below 0 or above 1" would let it pass.
  struct Case {
    float p, weight;
  } cases[] = {{-1.0f, 1.0f}, {0.0f, 0.0f}, {0.25f, 0.25f}, {1.0f, 1.0f}, {-0.01f, 1.0f}, {1.01f, 1.0f},
               {std::nanf(""), 1.0f}};
  for (const Case& c : cases) {
    CLexAlternative a(3);
    a.m_fProbability = c.p;
    EXPECT_FLOAT_EQ(a.GetWeight(), c.weight) << c.p;
  }
}

// An empty or all-zero vector has no sum to divide by, so Normalize reports false. With 1, 0 and 3
// the sum is 4, giving 0.25, 0 and 0.75.
TEST(LexiconWeights, FloatVectorNormalize) {
  FloatVector v;
  EXPECT_FALSE(v.Normalize());
  v.AllocZeroed(3);
  EXPECT_FALSE(v.Normalize());
  v[0] = 1.0f;
  v[2] = 3.0f;
  EXPECT_TRUE(v.Normalize());
  EXPECT_FLOAT_EQ(v[0], 0.25f);
  EXPECT_FLOAT_EQ(v[1], 0.0f);
  EXPECT_FLOAT_EQ(v[2], 0.75f);
}

// A class must lie from the first allowed index up to one below the class count: with count 10 and
// first 3, classes 3 to 9 pass. A count of -1 means that no list is known, and then 100 is still
// accepted and 101 is not.
TEST(LexiconValidity, AlternativesAndEntries) {
  struct Case {
    int32_t cls, classCount, first;
    bool valid;
  } cases[] = {
      {100, -1, 3, true}, {101, -1, 3, false}, {2, 10, 3, false}, {3, 10, 3, true},
      {10, 10, 3, false}, {0, 6, 0, true},     {5, 6, 0, true},  {-1, 6, 0, false},
  };
  for (const Case& c : cases) {
    CLexAlternative a(c.cls);
    EXPECT_EQ(a.IsValid(c.classCount, c.first), c.valid) << c.cls << " of " << c.classCount;
  }
  // IsValid also repairs: a probability out of range does not make the reading invalid but is
  // reset to unset, so the call changes the object.
  for (float p : {1.5f, -0.5f, std::nanf("")}) {
    CLexAlternative a(3);
    a.m_fProbability = p;
    EXPECT_TRUE(a.IsValid(5));
    EXPECT_FALSE(a.IsProbabilitySet()) << p;
  }

  CLexEntry e = EntryWith({{3, 1.0f}});
  // One empty string among the extra strings discards the whole list, including the good ones,
  // while the entry itself stays valid. An empty or overlong main text does make it invalid.
  e.m_extraStrings = {"ok", "", "fine"};
  EXPECT_TRUE(e.IsValid(5));
  EXPECT_TRUE(e.m_extraStrings.empty());
  e.m_strText = std::string(257, 'a');
  EXPECT_FALSE(e.IsValid(5));
  e.m_strText = "";
  EXPECT_FALSE(e.IsValid(5));
}

TEST(LexiconClasses, FindClassAndConsistency) {
  CLexiconDat lex;
  EXPECT_FALSE(lex.IsConsistent());  // no class list
  EXPECT_EQ(lex.GetClassCount(), -1);
  auto list = std::make_unique<CClassNameList>();
  list->m_names = {"O", "Begin", "End", "Noun", "Noun"};
  lex.SetOwnClassList(std::move(list));
  // With the name at both 3 and 4 the later index is returned. Upper and lower case must match.
  EXPECT_EQ(lex.FindClass("Noun"), 4);
  EXPECT_EQ(lex.FindClass("noun"), -1);
  EXPECT_TRUE(lex.IsConsistent());
  // The reserved names are checked by position, so renaming index 1 is enough to make the lexicon
  // inconsistent, and restoring the name makes it consistent again.
  lex.GetClassList()->m_names[1] = "Start";
  EXPECT_FALSE(lex.IsConsistent());
  lex.GetClassList()->m_names[1] = "Begin";
  CLexEntry e = EntryWith({{5, 1.0f}});
  lex.AddEntry(e);
  EXPECT_FALSE(lex.IsConsistent());  // class 5 outside the list

  // A borrowed list is used, not owned.
  CClassNameList grammarList;
  // This list is declared after the lexicon and so is destroyed before it. The lexicon's
  // destructor must therefore leave a borrowed list untouched.
  grammarList.ResetToReserved();
  lex.DeleteOwnClassList();
  lex.UseClassList(&grammarList);
  EXPECT_EQ(lex.GetClassCount(), 3);
  EXPECT_EQ(lex.GetOwnedClassList(), nullptr);
}

TEST(LexiconCopy, DeepCopyOfOwnedPartsSharedBorrowedOnes) {
  ScriptedUi ui;
  CLexiconDat lex;
  FillSample(lex);
  auto set = std::make_unique<CQuickFeatureSet>();
  set->AddFeature("Number");
  lex.SetOwnQuickFeatureSet(std::move(set));
  // Set so that the copy can be seen to drop it: the coupled flag does not carry over, whereas the
  // sorted flag and the kind do.
  lex.m_bCoupled = 1;
  lex.m_nKind = 0;

  CLexiconDat copy;
  copy.Copy(lex);
  EXPECT_EQ(copy.m_bCoupled, 0);
  EXPECT_EQ(copy.m_bSorted, 1);
  EXPECT_EQ(copy.m_nKind, 0);
  EXPECT_EQ(copy.GetCapacity(), 1);
  ASSERT_NE(copy.GetClassList(), lex.GetClassList());
  EXPECT_EQ(copy.GetClassList()->m_names, lex.GetClassList()->m_names);
  ASSERT_NE(copy.GetQuickFeatureSet(), lex.GetQuickFeatureSet());
  EXPECT_EQ(copy.GetQuickFeatureSet()->GetFeatureCount(), 1);
  const CLexEntry& c = copy.GetEntry(0);
  EXPECT_NE(&c, &lex.GetEntry(0));
  EXPECT_EQ(c.m_nAbsFreq, 7);  // frequencies are kept
  EXPECT_FLOAT_EQ(c.m_fRelFreq, 0.5f);
  EXPECT_EQ(c.m_alternatives[0].Cowords()[0].m_strText, "mouse");
  EXPECT_EQ(c.m_taskStates.GetCount(), 2);
  EXPECT_EQ(c.m_origin.m_nIndex, 2);
  // Changing the source after the copy shows that the deepest owned level, the cowords inside a
  // reading, is not shared.
  lex.GetEntry(0).m_alternatives[0].Cowords()[0].m_strText = "rat";
  EXPECT_EQ(c.m_alternatives[0].Cowords()[0].m_strText, "mouse");

  CClassNameList grammarList;
  CLexiconDat borrowing;
  borrowing.UseClassList(&grammarList);
  CLexiconDat copy2;
  copy2.Copy(borrowing);
  EXPECT_EQ(copy2.GetClassList(), &grammarList);
}

// The golden fixture of the current layout: stored bytes equal the
// hand-built ones, and loading them gives the lexicon back.
TEST(LexiconArchive, CurrentLayoutMatchesHandBuiltBytes) {
  ScriptedUi ui;
  CLexiconDat lex;
  FillSample(lex);
  const std::vector<uint8_t> golden = SampleLexiconBytes().b;
  EXPECT_EQ(Store(lex), golden);
  // Storing a consistent lexicon sets m_bLoaded as loading does.
  EXPECT_EQ(lex.m_bLoaded, 1);

  CLexiconDat loaded;
  // The kind is not part of the file, so a value set before loading has to survive it.
  loaded.m_nKind = 0;
  Load(loaded, golden);
  EXPECT_TRUE(ui.Flashes().empty());
  EXPECT_EQ(ui.StatusTexts().back(), "Done");
  EXPECT_EQ(loaded.m_nKind, 0);
  EXPECT_EQ(loaded.m_bSorted, 1);
  EXPECT_EQ(loaded.m_bLoaded, 1);
  EXPECT_EQ(loaded.GetCapacity(), 1);
  ASSERT_EQ(loaded.GetEntryCount(), 1);
  const CLexEntry& e = loaded.GetEntry(0);
  EXPECT_EQ(e.m_strText, "cat");
  EXPECT_EQ(e.m_nAbsFreq, 7);
  ASSERT_EQ(e.m_taskStates.GetCount(), 2);
  // Task states are stored last first, 11 before 10, and loading restores the original order.
  // Without that the second store below would not match the golden bytes.
  EXPECT_EQ(e.m_taskStates.GetTaskId(0), 10);
  EXPECT_EQ(e.m_taskStates.GetReadiness(1).m_tLastReadinessChangeTime, 2000);
  EXPECT_EQ(e.m_alternatives[0].Cowords()[0].m_nClass, 3);
  EXPECT_EQ(Store(loaded), golden);
}

TEST(LexiconArchive, RoundTripWithQuickFeaturesGivesIdenticalBytes) {
  ScriptedUi ui;
  CLexiconDat lex;
  FillSample(lex);
  auto set = std::make_unique<CQuickFeatureSet>();
  set->AddFeature("Number");
  set->GetFeature(0).AddValue("sg");
  set->GetFeature(0).AddValue("pl");
  set->m_classMasks = {0, 0, 0, 1};
  lex.SetOwnQuickFeatureSet(std::move(set));
  // Two readings of the same class must both survive the round trip; loading does not merge them.
  CLexEntry e = EntryWith({{3, 0.25f}, {3, 0.75f}});
  e.m_strText = "dog";
  e.m_nVersion = 257;  // stored without task states and origin
  e.m_taskStates.Set(1, kReady, 5);
  lex.AddEntry(e);
  lex.m_bCoupled = 1;

  std::vector<uint8_t> first = Store(lex);
  CLexiconDat loaded;
  Load(loaded, first);
  EXPECT_EQ(loaded.m_bCoupled, 0);
  ASSERT_NE(loaded.GetQuickFeatureSet(), nullptr);
  EXPECT_EQ(loaded.GetQuickFeatureSet(), loaded.GetOwnedQuickFeatureSet());
  EXPECT_EQ(loaded.GetQuickFeatureSet()->GetFeature(0).GetValueCount(), 2);
  EXPECT_EQ(loaded.GetEntry(1).m_nVersion, 257);
  EXPECT_EQ(loaded.GetEntry(1).m_taskStates.GetCount(), 0);
  EXPECT_EQ(loaded.GetEntry(1).m_origin.m_nIndex, -1);

  std::vector<uint8_t> second = Store(loaded);
  // Only the coupled flag (the last field) differs: it is never kept.
  ASSERT_EQ(second.size(), first.size());
  // Integers are stored low byte first, so the flag's value sits in the first of the last four
  // bytes. Clearing that byte makes the two files comparable as a whole.
  EXPECT_EQ(first[first.size() - 4], 1);
  first[first.size() - 4] = 0;
  EXPECT_EQ(second, first);
}

// Older layouts: a version-257 lexicon (no quick-feature or class-list
// flags, no coupled flag) holding an old-layout entry, an empty-text entry,
// a version-257 entry and alternatives of every older layout.
TEST(LexiconArchive, OlderLayoutsLoad) {
  ScriptedUi ui;
  Bytes f;
  f.I32(257).U16(5).Strs({"O", "Begin", "End", "N", "V"});
  f.I32(4);
  // Old-layout entry: empty second text, no version/frequencies; keeps the
  // constructed version 258 and so reads task states and origin.
  f.Str("alpha").Str("").I32(0);
  f.I32(3);
  // These three readings show how the record grew. The oldest has no version word, 256 has one,
  // and 257 puts the two extra values (42 and 2.5) ahead of the class.
  f.I32(5).I32(3).I32(-1).I32(0);  // oldest alternative: probability 5 (reset by the check)
  f.I32(256).F32(0.5f).I32(4).I32(7).I32(0).I32(0).I32(1).Str("bare");  // v256: coword as bare string
  f.I32(257).F32(0.5f).I32(42).F32(2.5f).I32(3).I32(-1).I32(0).I32(0).I32(0);
  f.I32(0).I32(-1);  // task states, origin
  // An entry with an empty text is dropped.
  f.Str("").Str("-").I32(258).I32(1).F32(1.0f).I32(0).I32(0).I32(0).I32(0);
  // Version-257 entry: no task states or origin.
  f.Str("beta").Str("s").I32(257).I32(3).F32(0.25f).I32(0);
  f.I32(1).I32(258).F32(1.0f).I32(-1).F32(-1.0f).I32(4).I32(2).I32(0).I32(0).I32(1).I32(256).Str("co").I32(4);
  // Current entry after it.
  f.Str("gamma").Str("-").I32(258).I32(-1).F32(-1.0f).I32(0).I32(0).I32(0).I32(5);
  // A version-257 file ends with the class names and the sorted flag. Reading any later tail field
  // here would run past the end.
  f.I32(5).Strs({"O", "Begin", "End", "N", "V"});
  f.I32(1);  // sorted

  CLexiconDat lex;
  Load(lex, f.b);
  EXPECT_TRUE(ui.Flashes().empty());
  // Four entries are stored and three remain. The dropped one must still be read in full, or
  // "beta" would start at the wrong byte.
  ASSERT_EQ(lex.GetEntryCount(), 3);
  EXPECT_EQ(lex.GetCapacity(), 3);
  const CLexEntry& a = lex.GetEntry(0);
  EXPECT_EQ(a.m_strSecondText, "-");
  EXPECT_EQ(a.m_nVersion, 258);
  EXPECT_EQ(a.m_nAbsFreq, -1);
  ASSERT_EQ(a.GetAlternativeCount(), 3);
  EXPECT_FALSE(a.GetAlternative(0).IsProbabilitySet());  // 5.0 is out of range
  EXPECT_EQ(a.GetAlternative(0).m_nClass, 3);
  EXPECT_TRUE(a.GetAlternative(0).Cowords().empty());
  EXPECT_EQ(a.GetAlternative(1).m_nQFeatBits, 7);
  EXPECT_EQ(a.GetAlternative(1).m_nExtra, -1);
  ASSERT_EQ(a.GetAlternative(1).Cowords().size(), 1u);
  EXPECT_EQ(a.GetAlternative(1).Cowords()[0].m_strText, "bare");
  // A bare coword has no class in the file and gets 3. It does not take over the class of its
  // reading, which is 4.
  EXPECT_EQ(a.GetAlternative(1).Cowords()[0].m_nClass, 3);
  EXPECT_EQ(a.GetAlternative(2).m_nExtra, 42);
  EXPECT_FLOAT_EQ(a.GetAlternative(2).m_fExtra, 2.5f);
  EXPECT_EQ(a.GetAlternative(2).m_nCheckValue, kLexAlternativeCheckValue);
  const CLexEntry& b = lex.GetEntry(1);
  EXPECT_EQ(b.m_strText, "beta");
  EXPECT_EQ(b.m_nVersion, 257);
  EXPECT_EQ(b.m_nAbsFreq, 3);
  EXPECT_EQ(b.GetAlternative(0).Cowords()[0].m_nClass, 4);
  EXPECT_EQ(lex.GetEntry(2).m_origin.m_nIndex, 5);
  EXPECT_EQ(lex.m_bSorted, 1);
  EXPECT_EQ(lex.GetQuickFeatureSet(), nullptr);
}

TEST(LexiconArchive, OldestAlternativeRecordReadsItsFirstWordAsProbability) {
  CLexAlternative a;
  LoadRecord(a, Bytes().I32(5).I32(4).I32(9).I32(77).b);
  EXPECT_FLOAT_EQ(a.m_fProbability, 5.0f);
  EXPECT_EQ(a.m_nClass, 4);
  EXPECT_EQ(a.m_nQFeatBits, 9);
  EXPECT_TRUE(a.Strings().empty());
}

// Versions 258 (quick features), 262 (coupled flag) and 263 (class list).
TEST(LexiconArchive, VersionedTailFields) {
  ScriptedUi ui;
  CQuickFeatureSet set;
  set.m_strName = "Q";
  // Taking these bytes from the set's own Serialize keeps this test independent of that layout;
  // the name "Q" is enough to recognise the set after loading.
  const std::vector<uint8_t> setBytes = StoreRecord(set);
  Bytes head;
  head.U16(4).Strs({"O", "Begin", "End", "N"}).I32(0).I32(4).Strs({"O", "Begin", "End", "N"});
  struct Case {
    int32_t version;
    bool withSet, coupledField;
  } cases[] = {{258, true, false}, {261, false, false}, {262, true, true}, {263, true, true}};
  for (const Case& c : cases) {
    Bytes f;
    f.I32(c.version).Add(head);
    if (c.withSet) {
      f.I32(1);
      f.b.insert(f.b.end(), setBytes.begin(), setBytes.end());
    } else {
      f.I32(0);
    }
    // The own list has five names and the one before it four, so the class count tells which was
    // used: from version 263 on, the own list wins.
    if (c.version >= 263) f.I32(1).I32(256).I32(5).Strs({"O", "Begin", "End", "N", "V"});
    f.I32(0);
    if (c.coupledField) f.I32(1);
    CLexiconDat lex;
    Load(lex, f.b);
    EXPECT_EQ(lex.GetQuickFeatureSet() != nullptr, c.withSet) << c.version;
    if (c.withSet) {
      EXPECT_EQ(lex.GetQuickFeatureSet()->m_strName, "Q");
    }
    EXPECT_EQ(lex.GetClassCount(), c.version >= 263 ? 5 : 4) << c.version;
    // Holds for the files with a stored coupled flag of 1 too: the field is read to keep the
    // position right, and its value is dropped.
    EXPECT_EQ(lex.m_bCoupled, 0);
  }
}

// With a paired grammar the lexicon's own quick features and class list
// are not stored: they come from the grammar.
TEST(LexiconArchive, PairedGrammarKeepsOwnPartsOutOfTheFile) {
  ScriptedUi ui;
  CLanguageDat language(std::make_unique<CAtnDat>(), std::make_unique<CAtnDat>());
  struct Case {
    int32_t kind;
    bool paired;
  } cases[] = {{0, true}, {1, true}, {2, false}, {-1, false}};
  for (const Case& c : cases) {
    CLexiconDat lex;
    FillSample(lex);
    lex.SetOwnQuickFeatureSet(std::make_unique<CQuickFeatureSet>());
    lex.m_pOwner = &language;
    lex.m_nKind = c.kind;
    EXPECT_EQ(lex.GetPairedGrammar(),
              c.kind == 0 ? language.m_pSynGrammar.get() : c.kind == 1 ? language.m_pMorphGrammar.get() : nullptr);
    // This lexicon has no owner, so a quick-feature set can reach it only through the bytes. The
    // class count stays 4 in every case because the class names after the entries are stored with
    // or without a grammar.
    CLexiconDat loaded;
    Load(loaded, Store(lex));
    EXPECT_EQ(loaded.GetQuickFeatureSet() == nullptr, c.paired) << c.kind;
    EXPECT_EQ(loaded.GetClassCount(), 4);
  }
}

TEST(LexiconArchive, InconsistentDataIsReportedAndKept) {
  ScriptedUi ui;
  CLexiconDat lex;
  FillSample(lex);
  lex.GetEntry(0).m_alternatives[0].m_nClass = 1;  // in the list, no user class
  const std::vector<uint8_t> bytes = Store(lex);
  EXPECT_EQ(ui.Flashes(), std::vector<std::string>{"Lexicon not consistent!"});
  EXPECT_EQ(ui.Shown_().back().ms, 3000);
  EXPECT_EQ(lex.m_bLoaded, 0);
  CLexiconDat loaded;
  Load(loaded, bytes);
  EXPECT_EQ(ui.Flashes().back(), "Loaded Lexicon not consistent!");
  EXPECT_EQ(loaded.GetEntry(0).m_alternatives[0].m_nClass, 1);

  // A class outside the list indexes no class table: the load drops it.
  ui.Clear();
  // Class 9 lies outside the four names and is dropped on loading, while the reserved class 1
  // above was only reported. The entry itself stays, one reading shorter.
  lex.GetEntry(0).m_alternatives[0].m_nClass = 9;
  const size_t readings = lex.GetEntry(0).m_alternatives.size();
  CLexiconDat dropped;
  Load(dropped, Store(lex));
  EXPECT_EQ(ui.Flashes().back(), "Damaged lexicon: 1 class possibilities of classes outside the class list dropped");
  EXPECT_EQ(dropped.GetEntry(0).m_alternatives.size(), readings - 1);

  // Without any class list an empty list is written.
  ui.Clear();
  CLexiconDat bare;
  bare.AddEntry(CLexEntry("x"));
  CLexiconDat back;
  Load(back, Store(bare));
  // The count is 0 and not the -1 of a lexicon without a list, because loading creates a list even
  // when no names were stored.
  EXPECT_EQ(back.GetClassCount(), 0);
  EXPECT_EQ(back.GetEntryCount(), 1);
}

TEST(LexiconArchive, DamagedInputFailsCleanly) {
  ScriptedUi ui;
  const std::vector<uint8_t> good = SampleLexiconBytes().b;
  // Every truncation is an archive error.
  for (size_t n = 0; n < good.size(); ++n) {
    CLexiconDat lex;
    CArchive ar(std::vector<uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n)));
    EXPECT_THROW(lex.Serialize(ar), CArchiveException) << n;
  }
  EXPECT_EQ(ui.Boxes().back(), "Incompatible in submodule CLexiconDat");
  EXPECT_EQ(ui.Shown_().back().caption, "File format error");

  struct Patch {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<Patch> patches;
  // Huge and negative entry counts, a class count larger than the file, a
  // huge possibility count.
  Bytes hugeEntries;
  // No data follows these counts, so a reader has to reject them against the bytes left. Reserving
  // memory for 2147483647 entries first could end in another exception type, which would fail the
  // test.
  hugeEntries.I32(263).U16(0).I32(0x7FFFFFFF);
  patches.push_back({"entries", hugeEntries.b});
  Bytes negative;
  negative.I32(263).U16(0).I32(-3);
  patches.push_back({"negative", negative.b});
  Bytes classes;
  classes.I32(263).U16(0).I32(0).I32(1000000);
  patches.push_back({"classes", classes.b});
  Bytes alts;
  // The entry is well formed up to its reading count, so the check must also work inside a nested
  // record.
  alts.I32(263).U16(0).I32(1).Str("a").Str("-").I32(258).I32(0).F32(0).I32(0).I32(50000000);
  patches.push_back({"alternatives", alts.b});
  for (Patch& p : patches) {
    CLexiconDat lex;
    CArchive ar(p.bytes);
    EXPECT_THROW(lex.Serialize(ar), CArchiveException) << p.what;
  }
  // The boxes of the truncated files are still recorded, so this covers both kinds of damage.
  for (const std::string& box : ui.Boxes()) EXPECT_EQ(box, "Incompatible in submodule CLexiconDat");
}

// An entry without readings gets class 3 with weight 1, and a single reading of class 0 is changed
// to class 3. Of two readings, a class 0 stays as it is.
TEST(LexiconArchive, RepairGivesMissingClassesClassThree) {
  CLexiconDat lex;
  auto list = std::make_unique<CClassNameList>();
  list->m_names = {"O", "Begin", "End", "N"};
  lex.SetOwnClassList(std::move(list));
  lex.AddEntry(CLexEntry("a"));
  lex.AddEntry(EntryWith({{0, 1.0f}}));
  lex.AddEntry(EntryWith({{0, 0.5f}, {1, 0.5f}}));
  EXPECT_TRUE(lex.RepairMissingClasses());
  EXPECT_EQ(lex.GetEntry(0).GetAlternative(0).m_nClass, 3);
  EXPECT_FLOAT_EQ(lex.GetEntry(0).GetAlternative(0).m_fProbability, 1.0f);
  EXPECT_EQ(lex.GetEntry(1).GetAlternative(0).m_nClass, 3);
  EXPECT_EQ(lex.GetEntry(2).GetAlternative(0).m_nClass, 0);

  // Only the three reserved names are left, so class 3 does not exist and the repair has to report
  // false.
  lex.GetClassList()->ResetToReserved();
  lex.AddEntry(CLexEntry("b"));
  EXPECT_FALSE(lex.RepairMissingClasses());
}
