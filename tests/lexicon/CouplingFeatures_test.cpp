// Coupling a grammar with a real lexicon whose quick features differ: the
// readings keep their meaning in the united set.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "grammar/SynGramDoc.h"
#include "lexicon/DecodedQFeat.h"
#include "lexicon/LexiconDoc.h"
#include "tests/support/GrammarFixture.h"
#include "tests/support/ScriptedUi.h"

namespace {

// Values get their indexes in the order given, so that order is what makes two sets with the same
// names encode differently. The new feature is reached through the last index, which relies on the
// set appending it.
CQuickFeature& AddFeature(CQuickFeatureSet& set, const char* name, std::vector<const char*> values) {
  set.AddFeature(name);
  CQuickFeature& f = set.GetFeature(set.GetFeatureCount() - 1);
  for (const char* v : values) f.AddValue(v);
  return f;
}

// "feature=value" for every decoded value of "num" and "Gen", sorted (an
// index field left 0 reads as the feature's first value).
std::vector<std::string> Meaning(const CQuickFeatureSet& set, int32_t cls, int32_t bits) {
  // Works on a copy, because the set is const and assigning bits would change it. Names are still
  // looked up in the original, where the indexes are the same.
  CQuickFeatureSet withBits(set);
  if (!withBits.m_bBitsAssigned) withBits.AssignBits();
  CDecodedQFeatList decoded;
  DecodeQFeatBits(withBits, cls, static_cast<uint32_t>(bits), decoded);
  std::vector<std::string> out;
  // "case" is left out because only the grammar declares it. It would add a value to the united
  // reading that the lexicon's own reading cannot have.
  for (const CDecodedQFeat& f : decoded.m_features)
    for (int32_t v : f.m_values)
      if (set.GetFeature(f.m_nFeature).m_strName != "case")
        out.push_back(set.GetFeature(f.m_nFeature).m_strName + "=" + set.GetFeature(f.m_nFeature).GetValue(v).m_strName);
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

TEST(CouplingFeatures, ReadingsKeepTheirValuesInTheUnitedSet) {
  ScriptedUi ui;
  auto g = sxtest::GrammarBuilder()
               .Classes({"N"})
               .Feature("num", {"sg", "pl"})
               .Feature("case", {"nom", "acc"})
               .RelevantToClass("N", "num")
               .RelevantToClass("N", "case")
               .Phrase("S")
               .Path({"Begin", "N", "End"})
               .Build();
  CSynGramDoc grammar;
  grammar.Copy(*g);
  grammar.ResizePhraseTables();

  CSynLexDoc lexicon;
  auto list = std::make_unique<CClassNameList>();
  for (const char* name : {"O", "Begin", "End", "N"}) list->Add(name);
  lexicon.SetOwnClassList(std::move(list));
  auto set = std::make_unique<CQuickFeatureSet>();
  AddFeature(*set, "num", {"pl", "sg", "du"});
  AddFeature(*set, "Gen", {"m", "f"});
  // One mask per class index. Only N, index 3, has a nonzero one: 0x3 sets bits 0 and 1, for
  // features 0 (num) and 1 (Gen).
  set->m_classMasks = {0, 0, 0, 0x3};
  ASSERT_TRUE(set->AssignBits());
  // "dogs": num=pl, Gen=f; "sheep": num=du, a value the union drops.
  auto encode = [&](int numValue, int genValue) {
    CDecodedQFeatList d;
    d.m_features.push_back({0, {numValue}});
    if (genValue >= 0) d.m_features.push_back({1, {genValue}});
    return static_cast<int32_t>(EncodeQFeatBits(*set, d));
  };
  CLexEntry dogs("dogs");
  dogs.m_alternatives.push_back(CLexAlternative(3));
  dogs.m_alternatives[0].m_nQFeatBits = encode(0, 1);
  CLexEntry sheep("sheep");
  sheep.m_alternatives.push_back(CLexAlternative(3));
  sheep.m_alternatives[0].m_nQFeatBits = encode(2, -1);
  // Checks the encoding before any coupling, so that a later mismatch points at the coupling.
  ASSERT_EQ(Meaning(*set, 3, dogs.m_alternatives[0].m_nQFeatBits), (std::vector<std::string>{"Gen=f", "num=pl"}));
  lexicon.CLexiconDat::AddEntry(dogs);
  lexicon.CLexiconDat::AddEntry(sheep);
  lexicon.SetOwnQuickFeatureSet(std::move(set));

  // "du" is still used: the lexicon asks first; No leaves both as they were.
  ui.ExpectBox("You want to delete Value <du> of Feature <num>", IDNO);
  EXPECT_FALSE(grammar.CoupleWithLexicon(lexicon));
  // Still num and case: the refused coupling has not added Gen.
  EXPECT_EQ(grammar.m_quickFeatures.GetFeatureCount(), 2);
  ASSERT_NE(lexicon.GetOwnedQuickFeatureSet(), nullptr);
  EXPECT_EQ(Meaning(*lexicon.GetOwnedQuickFeatureSet(), 3, lexicon.GetEntry(0).m_alternatives[0].m_nQFeatBits),
            (std::vector<std::string>{"Gen=f", "num=pl"}));

  ui.ExpectBox("You want to delete Value <du> of Feature <num>", IDYES);
  EXPECT_TRUE(grammar.CoupleWithLexicon(lexicon));
  // The lexicon now points at the grammar's own member. The grammar is declared first and so
  // outlives it.
  EXPECT_EQ(lexicon.GetQuickFeatureSet(), &grammar.m_quickFeatures);
  EXPECT_EQ(lexicon.GetOwnedQuickFeatureSet(), nullptr);
  const CQuickFeatureSet& united = grammar.m_quickFeatures;
  // "pl" is value 0 in the lexicon's set but 1 in the grammar's, so bits carried over unchanged
  // could read as another number.
  EXPECT_EQ(Meaning(united, 3, lexicon.GetEntry(0).m_alternatives[0].m_nQFeatBits),
            (std::vector<std::string>{"Gen=f", "num=pl"}));
  EXPECT_EQ(lexicon.m_bCoupled, 1);
}
