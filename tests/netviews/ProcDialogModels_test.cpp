// The dialogs' models without windows: the instruction editor's combos,
// value choices, typed values and summaries; the phrase-variables list and
// its refusals; the probability sliders in single precision.
#include <gtest/gtest.h>

#include "engine/AtnDat.h"
#include "engine/QuickFeature.h"
#include "netviews/ProcProbabilities.h"
#include "netviews/VarEditing.h"
#include "netviews/XuInstructionEditor.h"
#include "tests/support/GrammarFixture.h"
#include "tests/support/ScriptedUi.h"

namespace {

// Features are numbered in the order they are declared: Num 0, Gen 1, Case 2. Gen is made relevant
// to nothing, so that lists built for S must skip an index, and N alone among the classes carries
// Case.
std::unique_ptr<CAtnDat> FeatureGrammar() {
  return sxtest::GrammarBuilder()
      .Classes({"N", "V"})
      .Feature("Num", {"sg", "pl"})
      .Feature("Gen", {"m", "f"}, true)
      .Feature("Case", {"nom", "acc"})
      .Phrase("S").Path({"Begin", "NP", "End"})
      .Phrase("NP").Path({"N"})
      .RelevantToPhrase("S", "Num")
      .RelevantToPhrase("S", "Case")
      .RelevantToClass("N", "Case")
      .Build();
}

TEST(VarEditing, TypedValues) {
  int32_t n = 0;
  // The leading digits are read and the rest is dropped, so "42abc" gives 42, while a text that
  // starts with no digit is refused. The flag says whether a minus sign may stand in front.
  EXPECT_TRUE(VarParseNumber("42abc", false, n));
  EXPECT_EQ(n, 42);
  EXPECT_FALSE(VarParseNumber("-5", false, n));
  EXPECT_FALSE(VarParseNumber("abc", false, n));
  // 4294967296 is 2^32 and would wrap to 0 in 32 bits; 2147483648 is one more than int32_t holds.
  // Both must be refused rather than wrapped.
  EXPECT_FALSE(VarParseNumber("4294967296", false, n));
  EXPECT_FALSE(VarParseNumber("2147483648", false, n));
  EXPECT_TRUE(VarParseNumber("-5", true, n));
  EXPECT_EQ(n, -5);
  struct Case {
    const char* text;
    bool ok;
    // Minutes since midnight: 21 * 60 + 45 = 1305. An empty text counts as 0, and 24:00 is the
    // last value taken, so 24:30 is refused although its parts look like a time.
    int32_t minutes;
  } times[] = {{"21:45", true, 1305}, {"", true, 0}, {"24:00", true, 1440}, {"25:00", false, 0},
               {"10:60", false, 0},   {"24:30", false, 0}, {"7", false, 0}};
  for (const Case& c : times) {
    // Starts at -1 so that a parser that returned true without writing the result would fail on
    // the empty text, whose expected value is 0.
    int32_t m = -1;
    EXPECT_EQ(VarParseTimeOfDay(c.text, m), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(m, c.minutes) << c.text;
    }
  }
  EXPECT_EQ(VarTimeText(1305), "21:45");
}

TEST(VarEditing, PhraseVariablesList) {
  auto g = FeatureGrammar();
  ScriptedUi ui;
  CVariableSet vars;
  vars.Add(CVariable(VAR_BOOLEAN, "done"));
  CVarPhraseVariablesModel model(g.get(), 0, vars);
  ASSERT_EQ(model.InherentRows(), 2);
  // Row 1 stands for feature 2, since Gen is not relevant to S. A row number must therefore go
  // through InherentFeature before it is used as a feature index.
  EXPECT_EQ(model.InherentFeature(1), 2);
  EXPECT_EQ(model.FeatureValueNames(model.InherentFeature(1)), (std::vector<std::string>{"nom", "acc"}));
  // The inherent features come before the set's own variables, so own variable i sits in row 2 + i
  // here.
  EXPECT_EQ(model.Rows(), (std::vector<std::string>{"Num (inherent quick feature)", "Case (inherent quick feature)",
                                                    "done (boolean)"}));
  struct Add {
    const char* name;
    int32_t type, choice;
    const char* text;
    const char* flash;  // null: accepted
  } adds[] = {
      {"", VAR_BOOLEAN, 0, "", "Name???"},
      {"Num", VAR_BOOLEAN, 0, "", "Num Exists already as a (inherent) Quick Feature Variable"},
      {"done", VAR_BOOLEAN, 0, "", "done Exists already"},
      {"q", VAR_QFEATURE, -1, "", "Which Quick Feature?"},
      {"t", VAR_TIME, -1, "25:00", "25:00 is not a valid time-of-day. It should be like 21:45"},
      {"x", 7, -1, "", "Type???"},
      {"Done", VAR_BOOLEAN, -1, "", nullptr},
      {"at", VAR_TIME, -1, "12:00", nullptr},
  };
  for (const Add& a : adds) {
    // Taken before the call, so that a refusal is seen to add exactly one message. "Done" passes
    // beside "done": names are compared with regard to case.
    const size_t flashes = ui.Flashes().size();
    EXPECT_EQ(model.Add(a.name, a.type, a.choice, a.text), a.flash == nullptr) << a.name;
    if (a.flash) {
      ASSERT_EQ(ui.Flashes().size(), flashes + 1) << a.name;
      EXPECT_EQ(ui.Flashes().back(), a.flash);
    }
  }
  const CVariableSet& out = model.Variables();
  ASSERT_EQ(out.GetCount(), 3);
  EXPECT_EQ(out.GetVariable(1).m_nInitValue, 0);  // a boolean without choice is false
  // 12:00 is stored as 12 * 60 = 720 minutes.
  EXPECT_EQ(out.GetVariable(2).m_nInitValue, 720);
  // Inherent rows and no selection cannot be deleted.
  EXPECT_FALSE(model.Delete(0, ""));
  EXPECT_FALSE(model.Delete(-1, ""));
  // Row 2 is an own variable and could go, but a non-empty second argument refuses the deletion.
  EXPECT_FALSE(model.Delete(2, "phrase S"));
  EXPECT_EQ(vars.GetCount(), 1);  // the copy is edited, not the set
  // Row 2 less the two inherent rows is own variable 0, "done". "Done" then moves up from index 1
  // to index 0.
  ASSERT_TRUE(model.Delete(2, ""));
  // One entry for the one variable the model was given, with -1 for deleted. The variables added
  // during the edit have no entry.
  EXPECT_EQ(model.Renumbering(), (std::vector<int32_t>{-1}));
  EXPECT_EQ(model.Variables().GetVariable(0).m_strName, "Done");
}

TEST(XuInstructionEditor, CombosAndValueChoices) {
  auto g = FeatureGrammar();
  ScriptedUi ui;
  CVariableSet own, called;
  own.Add(CVariable(VAR_BOOLEAN, "b1"));
  own.Add(CVariable(VAR_BOOLEAN, "b2"));
  own.Add(CVariable(VAR_QFEATURE, "numVar", 0));
  called.Add(CVariable(VAR_INTEGER, "count"));
  CXuInstructionEditorModel m;
  m.m_pGrammar = g.get();
  m.m_nPhrase = 0;
  m.m_pVariables = &own;
  // Label 3 is class N, after O, Begin and End. Its mask holds Case alone, which is why a single
  // "T." entry shows up below.
  m.m_nTransFeatureMask = g->m_quickFeatures.GetClassMask(3);
  m.Setup();
  // The argument decides whether the "T." entries of the transition are appended. They come last,
  // so the positions of the other entries are the same in both lists.
  EXPECT_EQ(m.LeftEntries(true), (std::vector<std::string>{"Num", "Case", "b1", "b2", "numVar", "T.Case"}));
  EXPECT_EQ(m.LeftEntries(false), (std::vector<std::string>{"Num", "Case", "b1", "b2", "numVar"}));

  auto texts = [](const std::vector<XuValueChoice>& c) {
    std::vector<std::string> out;
    for (const XuValueChoice& v : c) out.push_back(v.m_strText);
    return out;
  };
  // A class transition: the "T." twin is lexical.
  EXPECT_EQ(texts(m.ValueChoices(m.LeftAt(1, true))),
            (std::vector<std::string>{"nom (VAL)", "acc (VAL)", "T.Case (lexical)"}));
  // Entry 2 is b1. It is not offered as a value for itself, while the other boolean, b2, is.
  EXPECT_EQ(texts(m.ValueChoices(m.LeftAt(2, true))), (std::vector<std::string>{"false", "true", "b2 (VAR)"}));
  // numVar is offered for Num because it was made over feature 0; Case above does not get it.
  EXPECT_EQ(texts(m.ValueChoices(m.LeftAt(0, true))), (std::vector<std::string>{"sg (VAL)", "pl (VAL)", "numVar"}));
  // A phrase call: inherited.
  m.m_pTransVariables = &called;
  // With a variable set for the transition the same left entry gets another last choice, so
  // choices must be asked for again once m_pTransVariables changes.
  EXPECT_EQ(texts(m.ValueChoices(m.LeftAt(1, true))).back(), "T.Case (inh VAR)");

  // 65535 fills all 16 bits of the index, so an overlap with the code or the flag would show when
  // the four parts are unpacked.
  const uint32_t data = PackItemData(3, 91, true, 65535);
  int32_t type, code, index;
  bool t;
  UnpackItemData(data, type, code, t, index);
  EXPECT_EQ(type, 3);
  EXPECT_EQ(code, 91);
  EXPECT_TRUE(t);
  EXPECT_EQ(index, 65535);
}

TEST(XuInstructionEditor, ReadingAndSummaries) {
  auto g = FeatureGrammar();
  ScriptedUi ui;
  CVariableSet own;
  own.Add(CVariable(VAR_INTEGER, "n"));
  own.Add(CVariable(VAR_TIME, "at"));
  own.Add(CVariable(VAR_STRING, "s"));
  CXuInstructionEditorModel m;
  m.m_pGrammar = g.get();
  m.m_nPhrase = 1;  // no own features
  m.m_pVariables = &own;
  m.Setup();
  std::vector<TransitionCondition> conds;
  // The arguments are left entry, logic, chosen value, typed text and the list to append to. With
  // -1 for the choice the typed text is read, here as a number because entry 0 is the integer n.
  EXPECT_FALSE(m.ReadCondition(0, 0, -1, "-5", conds));
  EXPECT_FALSE(m.ReadCondition(0, 0, -1, "abc", conds));
  EXPECT_FALSE(m.ReadCondition(0, 0, -1, "99999999999", conds));
  EXPECT_EQ(ui.Flashes()[0], "-5 is not a valid number. It should be like 65321");
  // Logic 0 is IS and 1 is IS NOT, as the summaries below show; 7 is neither and is refused before
  // anything is stored.
  EXPECT_FALSE(m.ReadCondition(0, 7, -1, "1", conds));
  EXPECT_EQ(ui.Flashes().back(), "Invalid LogicNr");
  EXPECT_FALSE(m.ReadCondition(1, 0, -1, "10:60", conds));
  EXPECT_FALSE(m.ReadCondition(2, 0, -1, "", conds));
  EXPECT_EQ(ui.Flashes().back(), "No string filled out on the right");
  // A refused reading appends nothing, so the caller's list stays usable after each message.
  EXPECT_TRUE(conds.empty());
  ASSERT_TRUE(m.ReadCondition(0, 1, -1, "42abc", conds));
  ASSERT_TRUE(m.ReadCondition(1, 0, -1, "21:45", conds));
  EXPECT_EQ(conds[1].m_nRightIndex, 1305);
  EXPECT_EQ(*m.ShowCondition(conds[0]), "IF n IS NOT 42");
  EXPECT_EQ(*m.ShowCondition(conds[1]), "IF at IS 21:45");
  std::vector<TransitionAction> acts;
  ASSERT_TRUE(m.ReadAction(2, -1, "hello", acts));
  EXPECT_EQ(*m.ShowAction(acts[0]), "SET s = hello");
  // An out-of-range value index shows "?".
  TransitionCondition bad;
  bad.m_nLeftCode = XU_FEATURE;
  bad.m_nLeftIndex = 0;
  bad.m_nLogic = 0;
  bad.m_nRightCode = XU_VALUE;
  // Num has the two values sg and pl, so index 9 names none of them.
  bad.m_nRightIndex = 9;
  bad.m_nRightIndex2 = 0;
  EXPECT_EQ(*m.ShowCondition(bad), "IF Num IS ?");
}

TEST(ProcProbabilities, SlidersInSinglePrecision) {
  CProcProbabilities two({0.5f, 0.5f});
  EXPECT_FALSE(two.Touched());
  two.Rebalance(0, 800);
  // In single precision 1 - 0.8f lies just below 0.2, so the slider comes to 199 while the field
  // reads 200. Neither number can be derived from the other.
  EXPECT_EQ(two.SliderPosition(1), 199);
  EXPECT_EQ(two.FieldValue(1), 200);
  const std::vector<float> ok = two.Accepted();
  EXPECT_NEAR(ok[0] + ok[1], 1.0f, 1e-6);
  EXPECT_NEAR(ok[1], 0.2f, 1e-6);

  CProcProbabilities three({0.5f, 0.3f, 0.2f});
  three.Rebalance(0, 600);
  // The 0.4 left over is shared in the old proportion 0.3 to 0.2: 0.4 * 0.6 = 0.24 and 0.4 * 0.4 =
  // 0.16.
  EXPECT_EQ(three.FieldValue(1), 240);
  EXPECT_EQ(three.FieldValue(2), 160);
  EXPECT_EQ(three.SliderPosition(1), 239);
  EXPECT_EQ(three.SliderPosition(2), 159);

  CProcProbabilities zeros({1.0f, 0.0f, 0.0f, 0.0f});
  zeros.Rebalance(0, 400);
  // The others are all 0 and have no proportion to keep, so the remaining 0.6 is split evenly into
  // three times 0.2.
  for (int32_t i = 1; i < 4; ++i) EXPECT_NEAR(zeros.Value(i), 0.2f, 1e-6);

  CProcProbabilities unset({-1.0f, -1.0f});
  // Negative values mean unset and are read as equal shares, 1 / 2 each for two entries.
  EXPECT_FLOAT_EQ(unset.Value(0), 0.5f);
}

}  // namespace
