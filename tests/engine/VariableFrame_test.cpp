/*
 * Checks how a procedure's variables and a phrase's selected quick features become the slots of a
 * run frame. BuildVariableFrame lays out one slot per variable in the order they were added, then
 * one per selected feature in ascending feature number. The maps between features and slots live
 * in the procedure's variable set, not in the frame, so a rebuild or a copy over that set changes
 * what an older frame answers. The last tests cover type changes of a single value and the mode a
 * frame takes before a run.
 */
#include "engine/VariableFrame.h"

#include <gtest/gtest.h>

#include "engine/AtnDat.h"
#include "engine/ProcDat.h"
#include "engine/QuickFeature.h"

namespace {

// Five features with default patterns 10, 11, 12, 13, 14; phrase 0 selects
// features 4, 1 and 3 (mask bits), phrase 1 none.
void FillFeatures(CQuickFeatureSet& set) {
  for (int f = 0; f < 5; ++f) {
    ASSERT_TRUE(set.AddFeature("F" + std::to_string(f)));
    set.GetFeature(f).m_defaultCombination.m_nPattern = static_cast<uint32_t>(10 + f);
  }
  // The mask is 16 + 2 + 8 = 26. Slots follow the bit numbers, so they come out as features 1, 3,
  // 4. With two masks, phrases 7 and -1 lie outside the table.
  set.m_phraseMasks = {(1u << 4) | (1u << 1) | (1u << 3), 0};
}

// The order of the calls fixes slots 0 to 6, which the expected rows below rely on.
void FillVariables(CProcDat& d) {
  d.m_variables.Add(CVariable(VAR_BOOLEAN, "b", 1));
  d.m_variables.Add(CVariable(VAR_INTEGER, "n", -42));
  CVariable s(VAR_STRING, "s");
  s.m_strInitString = "text";
  d.m_variables.Add(s);
  // For this type the init value is a feature number: 2 leads to that feature's default pattern,
  // 10 + 2 = 12.
  d.m_variables.Add(CVariable(VAR_QFEATURE, "q", 2));
  d.m_variables.Add(CVariable(VAR_TIME, "t", 615));
  d.m_variables.Add(CVariable(VAR_UNSET, "u"));
  // Index 9 is past the five features, and the slot is expected to hold 0.
  d.m_variables.Add(CVariable(VAR_QFEATURE, "bad", 9));  // no such feature
}

// Slot type 1 holds a number, 2 a text and -1 nothing; the value stays -1 for the last two.
struct Expected {
  int32_t type;
  int32_t value;
  const char* text;
};

TEST(VariableFrame, LayoutVariablesThenSelectedFeatures) {
  CQuickFeatureSet set;
  FillFeatures(set);
  CProcDat d;
  FillVariables(d);
  auto frame = d.BuildVariableFrame(set, 0);

  const Expected expected[] = {
      {1, 1, ""}, {1, -42, ""}, {2, -1, "text"}, {1, 12, ""}, {1, 615, ""}, {-1, -1, ""}, {1, 0, ""},
      {1, 11, ""},  // feature 1
      {1, 13, ""},  // feature 3
      {1, 14, ""},  // feature 4
  };
  ASSERT_EQ(frame->SlotCount(), 10);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(frame->m_slots[i].m_nType, expected[i].type) << i;
    EXPECT_EQ(frame->m_slots[i].m_nValue, expected[i].value) << i;
    EXPECT_EQ(frame->m_slots[i].m_strText, expected[i].text) << i;
  }
  EXPECT_EQ(frame->m_pProcDat, &d);
  EXPECT_EQ(frame->m_nPhrase, 0);
  EXPECT_EQ(frame->m_pQuickFeatures, &set);
  EXPECT_EQ(frame->m_pGrammar, nullptr);

  EXPECT_EQ(d.m_variables.m_nMaskedFeatureCount, 3);
  // Both maps count from the first feature slot. Feature 3 has index 1 here, and SlotOfFeature
  // adds the 7 variable slots to give 8.
  EXPECT_EQ(d.m_variables.m_slotToFeature, (std::vector<int32_t>{1, 3, 4}));
  EXPECT_EQ(d.m_variables.m_featureToSlot, (std::vector<int32_t>{-1, 0, -1, 1, 2}));

  EXPECT_EQ(frame->VariableSlotCount(), 7);
  EXPECT_EQ(frame->SlotOfFeature(1), 7);
  EXPECT_EQ(frame->SlotOfFeature(3), 8);
  EXPECT_EQ(frame->SlotOfFeature(4), 9);
  // Features 0 and 2 exist but are not selected, while 5 and -1 are out of range; the answer is
  // the same.
  for (int f : {0, 2, 5, -1}) EXPECT_EQ(frame->SlotOfFeature(f), -1) << f;
}

TEST(VariableFrame, RebuildReplacesTheMaps) {
  CQuickFeatureSet set;
  FillFeatures(set);
  CProcDat d;
  d.m_variables.Add(CVariable(VAR_INTEGER, "n", 3));
  auto first = d.BuildVariableFrame(set, 0);
  ASSERT_EQ(first->SlotCount(), 4);

  // Phrase 1 selects nothing; a phrase beyond the masks neither.
  for (int phrase : {1, 7, -1}) {
    auto frame = d.BuildVariableFrame(set, phrase);
    EXPECT_EQ(frame->SlotCount(), 1) << phrase;
    EXPECT_EQ(d.m_variables.m_nMaskedFeatureCount, 0) << phrase;
    EXPECT_TRUE(d.m_variables.m_slotToFeature.empty()) << phrase;
    // The map keeps one entry per feature even when none is selected.
    EXPECT_EQ(d.m_variables.m_featureToSlot, (std::vector<int32_t>(5, -1))) << phrase;
    EXPECT_EQ(frame->SlotOfFeature(1), -1) << phrase;
  }
  // The maps were cleared (a copy of the set), so the old frame has no feature slots any more.
  d.m_variables.Copy(CVariableSet(d.m_variables));
  EXPECT_EQ(first->SlotOfFeature(1), -1);
}

TEST(VariableFrame, WithoutFeaturesOrVariables) {
  CQuickFeatureSet set;
  CProcDat d;
  auto frame = d.BuildVariableFrame(set, 0);
  EXPECT_EQ(frame->SlotCount(), 0);
  EXPECT_EQ(frame->SlotOfFeature(0), -1);
  EXPECT_EQ(frame->VariableSlotCount(), 0);
}

TEST(VariableFrame, FromGrammar) {
  CAtnDat grammar;
  FillFeatures(grammar.m_quickFeatures);
  CProcDat d;
  FillVariables(d);
  auto frame = d.BuildVariableFrame(grammar, 0);
  EXPECT_EQ(frame->m_pGrammar, &grammar);
  EXPECT_EQ(frame->m_pQuickFeatures, &grammar.m_quickFeatures);
  EXPECT_EQ(frame->SlotCount(), 10);
  // Slot 9 is feature 4, so 10 + 4 = 14, as in the layout built from the bare feature set.
  EXPECT_EQ(frame->m_slots[9].m_nValue, 14);
}

TEST(VariableValue, TypeChanges) {
  CVariableValue v;
  EXPECT_EQ(v.m_nType, -1);
  EXPECT_EQ(v.m_nValue, -1);
  v.SetString("abc");
  EXPECT_EQ(v.m_nType, 2);
  EXPECT_EQ(v.m_nValue, -1);
  EXPECT_EQ(v.m_strText, "abc");
  v.SetInt(5);  // a string slot is cleared first
  EXPECT_EQ(v.m_nType, 1);
  EXPECT_EQ(v.m_nValue, 5);
  EXPECT_EQ(v.m_strText, "");
  v.SetString("x");  // an integer slot is cleared first
  EXPECT_EQ(v.m_nValue, -1);
  EXPECT_EQ(v.m_strText, "x");
  v.Clear();
  EXPECT_EQ(v.m_nType, -1);
  EXPECT_EQ(v.m_strText, "");
}

TEST(VariableFrame, PrepareRunSetsTheMode) {
  CVariableFrame frame, called;
  CTermValue reading{4, 8};
  struct Case {
    CTermArg term;
    int32_t mode;
  };
  const Case cases[] = {
      {CTermArg::None(), 3},
      {CTermArg::InitCode(), 2},
      {CTermArg::ExitCode(), 2},
      {CTermArg::Reading(&reading), 2},
  };
  for (const auto& c : cases) {
    // Stale values are set anew for each case, so that the reset in PrepareRun shows.
    frame.m_pCalledFrame = &called;
    frame.m_nDepth = 5;
    frame.PrepareRun(c.term);
    EXPECT_EQ(frame.m_nMode, c.mode);
    EXPECT_EQ(frame.m_pCalledFrame, nullptr);
    EXPECT_EQ(frame.m_nDepth, -1);
  }
  // The last case leaves its term in the frame, which refers to the caller's record itself, so
  // that record must outlive the use.
  EXPECT_EQ(frame.m_term.Record(), &reading);
  EXPECT_EQ(CTermArg::InitCode().Record(), nullptr);
  frame.PrepareCallTransitionRun(&called);
  EXPECT_EQ(frame.m_nMode, 1);
  EXPECT_EQ(frame.m_pCalledFrame, &called);
}

}  // namespace
