/*
 * Runs small hand-built instruction trees through ExecuteXuTree and checks the returned value, the
 * slots left behind and the questions put to the user. The tree builders make the nodes, World
 * supplies the frames of two phrases and a reading, and RunCases prepares the own frame for the
 * wanted kind of run, evaluates the tree and compares both frames with snapshots updated by the
 * changes the case lists. A slot that changes without being listed therefore fails the case. Cases
 * run by RunCases get a new World each, so they cannot influence one another.
 */
#include "engine/ExecuteXuTree.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/ProcDat.h"
#include "engine/QuickFeature.h"
#include "engine/VariableFrame.h"
#include "engine/XuNode.h"
#include "tests/support/ScriptedUi.h"

namespace {

// Features (bits set by hand):
//   F0 Number, plain, mask 0x03: sg 0, pl 1, du 2; default {pl}
//   F1 Gender, combinable, mask 0x0C: m 4, f 8; named "any" {m, f} = 12; default {m}
//   F2 Case, combinable, mask 0x30: nom 16, acc 32; named "nomOnly" 16, "both" 48; default {acc}
// Phrase 0 selects F0 and F1, phrase 1 selects F1 and F2.
void AddFeature(CQuickFeatureSet& set, const char* name, bool combinable, uint32_t mask,
                std::vector<std::pair<const char*, uint32_t>> values,
                std::vector<std::pair<std::vector<int32_t>, uint32_t>> combinations, std::vector<int32_t> def,
                uint32_t defPattern) {
  // A failing ASSERT only leaves this helper, so the World constructor would carry on without the
  // feature.
  ASSERT_TRUE(set.AddFeature(name));
  // The new feature is taken to be the last one; the index it gets is the one that the F, V and TF
  // builders use.
  CQuickFeature& f = set.GetFeature(set.GetFeatureCount() - 1);
  f.m_bCombinable = combinable;
  f.m_nMask = mask;
  for (auto& [n, p] : values) {
    f.AddValue(n);
    f.GetValue(f.GetValueCount() - 1).m_nPattern = p;
  }
  // Each pattern is the union of the bits of the listed values: for Gender, values 0 and 1 give 4
  // | 8 = 12. Nothing here computes it, so indices and pattern have to be kept in step by hand.
  for (auto& [idx, p] : combinations) {
    CQuickFeatureValueCombination c;
    c.m_valueIndices = CIntList(idx);
    c.m_nPattern = p;
    f.m_combinations.push_back(c);
  }
  // Indices and pattern describe the same default twice and must agree, as with Case: index 1 is
  // acc, pattern 32.
  f.m_defaultCombination.m_valueIndices = CIntList(def);
  f.m_defaultCombination.m_nPattern = defPattern;
}

// The order must match the order in which World adds the variables, since the enumerators are used
// as slot indices.
enum Var { vB, vN, vS, vG, vT, vUnset, vG2 };  // phrase 0's variables
// Feature slots follow the variables, so the seven variables put F0 at 7 and F1 at 8. Adding a
// variable to phrase 0 shifts both, and also the number in the "Variable 7 does not exist"
// message.
constexpr int kF0Slot = 7, kF1Slot = 8;         // phrase 0's feature slots
enum CalledVar { cM, cH };                      // phrase 1's variables
// Phrase 1 has two variables, and its first selected feature is F1, not F0; hence F1 sits at 2 and
// F2 at 3.
constexpr int kCalledF1Slot = 2, kCalledF2Slot = 3;

// Holds the feature set, the frames of a calling and a called phrase, and one reading. The
// reading's bits differ from the default in every feature (du, f, nom against pl, m, acc), so a
// result shows whether a value came from the reading or from a slot.
struct World {
  CQuickFeatureSet features;
  CProcDat own, called;
  std::unique_ptr<CVariableFrame> ownFrame, calledFrame;
  CTermValue reading{5, 2u | 8u | 16u};  // du, f, nom

  World() {
    AddFeature(features, "Number", false, 0x03, {{"sg", 0}, {"pl", 1}, {"du", 2}}, {}, {1}, 1);
    AddFeature(features, "Gender", true, 0x0C, {{"m", 4}, {"f", 8}}, {{{0, 1}, 12}}, {0}, 4);
    AddFeature(features, "Case", true, 0x30, {{"nom", 16}, {"acc", 32}}, {{{0}, 16}, {{0, 1}, 48}}, {1}, 32);
    // Bit i selects feature i: 0x3 is F0 and F1, 0x6 is F1 and F2.
    features.m_phraseMasks = {0x3, 0x6};
    own.m_variables.Add(CVariable(VAR_BOOLEAN, "b", 1));
    own.m_variables.Add(CVariable(VAR_INTEGER, "n", 5));
    CVariable s(VAR_STRING, "s");
    s.m_strInitString = "abc";
    own.m_variables.Add(s);
    // The init value of a feature variable is a feature index, not a pattern: g names F1, g2 names
    // F0 and h in the called phrase names F2. Whether that feature is combinable decides how the
    // variable is compared.
    own.m_variables.Add(CVariable(VAR_QFEATURE, "g", 1));
    own.m_variables.Add(CVariable(VAR_TIME, "t", 90));
    own.m_variables.Add(CVariable(VAR_UNSET, "u"));
    own.m_variables.Add(CVariable(VAR_QFEATURE, "g2", 0));
    called.m_variables.Add(CVariable(VAR_INTEGER, "m", 7));
    called.m_variables.Add(CVariable(VAR_QFEATURE, "h", 2));
    // The frames come last because they are built from the features, the phrase masks and the
    // variables, which must be complete by then.
    ownFrame = own.BuildVariableFrame(features, 0);
    calledFrame = called.BuildVariableFrame(features, 1);
  }
};

// Tree builders.
CXuNode N(int32_t code, std::initializer_list<CXuNode> kids = {}) {
  CXuNode n(code);
  for (const auto& k : kids) n.AddChild(k);
  return n;
}
CXuNode I(int32_t v) { return CXuNode(XU_INT_CONST, v); }
CXuNode B(int32_t v) { return CXuNode(XU_BOOL_CONST, v); }
CXuNode S(const char* s) { return CXuNode::StringConst(s); }
CXuNode F(int32_t f) { return CXuNode::Feature(f); }
// The target flag makes the node refer to the other side of the run: the reading's bits in a
// reading run, the called phrase's slot in a call. As the left side of an assignment in a reading
// run it still means the own slot.
CXuNode TF(int32_t f) { return CXuNode::Feature(f, XU_FLAG_TARGET); }
CXuNode V(int32_t f, int32_t v) { return CXuNode::Value(f, v); }
CXuNode Num(int32_t i) { return CXuNode::Variable(XU_NUM_VAR, i); }
CXuNode TNum(int32_t i) { return CXuNode::Variable(XU_NUM_VAR, i, XU_FLAG_TARGET); }
CXuNode Bool(int32_t i) { return CXuNode::Variable(XU_BOOL_VAR, i); }
CXuNode Str(int32_t i) { return CXuNode::Variable(XU_STRING_VAR, i); }
CXuNode QF(int32_t i) { return CXuNode::Variable(XU_QFEATURE_VAR, i); }
CXuNode TQF(int32_t i) { return CXuNode::Variable(XU_QFEATURE_VAR, i, XU_FLAG_TARGET); }
CXuNode Set(CXuNode l, CXuNode r) { return N(XU_ASSIGN, {l, r}); }
CXuNode Is(CXuNode l, CXuNode r) { return N(XU_EQUAL, {l, r}); }

// Selects how the own frame is prepared, and thereby what a node with the target flag refers to.
enum class Run { plain, reading, initCode, call, callWithoutFrame };

// One expected slot change. The makers below fill either value or text; the other stays empty and
// is not applied.
struct Change {
  bool inCalled;
  int slot;
  std::optional<int32_t> value;
  std::optional<std::string> text;
};
Change Own(int slot, int32_t v) { return {false, slot, v, std::nullopt}; }
Change OwnText(int slot, const char* t) { return {false, slot, std::nullopt, t}; }
Change Called(int slot, int32_t v) { return {true, slot, v, std::nullopt}; }

struct Case {
  const char* name;
  CXuNode tree;
  int32_t result;
  std::vector<Change> changes = {};
  const char* message = nullptr;  // the one question expected, if any
  Run run = Run::plain;
  // Passed as the last argument of ExecuteXuTree, which some nodes hand back as their result. The
  // default 7 is neither 0 nor 1, so it stands apart from a truth value.
  int32_t second = 7;
  std::vector<std::pair<int, int32_t>> preset = {};  // own slots set before the run
};

// Takes the three fields that ExpectSlots compares; the result is independent of the frame, which
// goes on changing during the run.
std::vector<CVariableValue> Snapshot(const CVariableFrame& f) {
  std::vector<CVariableValue> out;
  for (const auto& s : f.m_slots) {
    CVariableValue v;
    v.m_nType = s.m_nType;
    v.m_nValue = s.m_nValue;
    v.m_strText = s.m_strText;
    out.push_back(v);
  }
  return out;
}

void ExpectSlots(const CVariableFrame& f, std::vector<CVariableValue> expected, const char* which,
                 const char* name) {
  // Without equal sizes the loop below could index past the end of the frame's slots.
  ASSERT_EQ(f.m_slots.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    // The type is compared too. Expected changes go through SetInt or SetString, so the evaluator
    // has to leave the same type behind as these do.
    EXPECT_EQ(f.m_slots[i].m_nType, expected[i].m_nType) << name << " " << which << " slot " << i;
    EXPECT_EQ(f.m_slots[i].m_nValue, expected[i].m_nValue) << name << " " << which << " slot " << i;
    EXPECT_EQ(f.m_slots[i].m_strText, expected[i].m_strText) << name << " " << which << " slot " << i;
  }
}

void RunCases(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    ScriptedUi ui;
    ui.SetLenient(true);
    World w;
    // Presets come before the snapshot, so they belong to the starting state and need not be
    // listed among the changes.
    for (auto [slot, v] : c.preset) w.ownFrame->m_slots[static_cast<size_t>(slot)].SetInt(v);
    // Taken before the frame is prepared, so a slot altered by the preparation itself would show
    // up as an unlisted change.
    auto ownBefore = Snapshot(*w.ownFrame);
    auto calledBefore = Snapshot(*w.calledFrame);
    switch (c.run) {
      case Run::plain: w.ownFrame->PrepareRun(CTermArg::None()); break;
      case Run::reading: w.ownFrame->PrepareRun(CTermArg::Reading(&w.reading)); break;
      case Run::initCode: w.ownFrame->PrepareRun(CTermArg::InitCode()); break;
      case Run::call: w.ownFrame->PrepareCallTransitionRun(w.calledFrame.get()); break;
      case Run::callWithoutFrame: w.ownFrame->PrepareCallTransitionRun(nullptr); break;
    }
    EXPECT_EQ(ExecuteXuTree(w.ownFrame.get(), &c.tree, c.second), c.result) << c.name;
    // Checked for failing cases as well: an evaluation that gives up with a message must still
    // bring the depth counter back.
    EXPECT_EQ(w.ownFrame->m_nDepth, -1) << c.name;
    for (const auto& ch : c.changes) {
      // Turns the snapshot into the expected end state. The reference matters: a copy would drop
      // the change, and the comparison below would expect the old value.
      auto& slot = (ch.inCalled ? calledBefore : ownBefore)[static_cast<size_t>(ch.slot)];
      if (ch.value) slot.SetInt(*ch.value);
      if (ch.text) slot.SetString(*ch.text);
    }
    ExpectSlots(*w.ownFrame, ownBefore, "own", c.name);
    // Compared in every kind of run, so a write that reaches the called phrase by mistake is
    // noticed outside calls too.
    ExpectSlots(*w.calledFrame, calledBefore, "called", c.name);
    const auto questions = ui.Questions();
    if (c.message) {
      // Guards the index below. Being fatal, a failure here leaves RunCases and skips the
      // remaining cases of the table.
      ASSERT_EQ(questions.size(), 1u) << c.name;
      EXPECT_EQ(questions[0], c.message) << c.name;
    } else {
      // The message part is evaluated only when the expectation fails, so front() is never called
      // on an empty list.
      EXPECT_TRUE(questions.empty()) << c.name << ": " << questions.front();
    }
  }
}

// The short-circuit cases end in an assignment of 9 that is not listed as a change, so evaluating
// it would fail the case. XU_XOR cannot stop early and counts non-zero children instead of
// combining bits: 1, 2, 3 are three, hence 1, while a bitwise xor would give 0. In the even case
// the increment yields 1 and joins the constant 1, which makes two, hence 0, and n goes from 5 to
// 6. XU_SEQUENCE ignores the results of its children.
TEST(ExecuteXuTree, LogicNodes) {
  RunCases({
      {"and of none", N(XU_AND), 1},
      {"and of non-zero", N(XU_AND, {I(1), I(-3)}), 1},
      {"and stops at 0", N(XU_AND, {I(1), I(0), Set(Num(vN), I(9))}), 0},
      {"or of none", N(XU_OR), 0},
      {"or stops at non-zero", N(XU_OR, {I(0), I(3), Set(Num(vN), I(9))}), 1},
      {"or of zeros", N(XU_OR, {I(0), I(0)}), 0},
      {"xor odd", N(XU_XOR, {I(1), I(2), I(3)}), 1},
      {"xor even runs all", N(XU_XOR, {I(1), I(0), N(XU_INCREMENT, {Num(vN)})}), 0, {Own(vN, 6)}},
      {"not 0", N(XU_NOT, {I(0)}), 1},
      {"not non-zero", N(XU_NOT, {I(5)}), 0},
      {"not without operand", N(XU_NOT), 0, {}, "ExecuteXuTree: Xu Type 14 has 0 operands"},
      {"sequence yields 1", N(XU_SEQUENCE, {I(0), Set(Num(vN), I(2))}), 1, {Own(vN, 2)}},
      {"empty sequence", N(XU_SEQUENCE), 1},
  });
}

// Fixes the results at the edges. A node without children yields the neutral element of its
// operation: -1 (all bits set) for bit and, 0 for sum, 1 for product. A shift count of 33 acts as
// 1. Sum and negation wrap, although signed overflow is undefined in C++, so plain int arithmetic
// would not do. Division by zero and INT_MIN / -1 have no int result; they have to be caught
// before dividing, and they ask a question and yield 0.
TEST(ExecuteXuTree, IntegerNodes) {
  RunCases({
      {"bit and of none", N(XU_BIT_AND), -1},
      {"bit and", N(XU_BIT_AND, {I(12), I(10)}), 8},
      {"bit or", N(XU_BIT_OR, {I(12), I(3)}), 15},
      {"bit xor", N(XU_BIT_XOR, {I(12), I(10)}), 6},
      {"45 is the complement", N(XU_45, {I(5)}), -6},
      {"shift right is arithmetic", N(XU_SHIFT_RIGHT, {I(-16), I(2)}), -4},
      {"shift count mod 32", N(XU_SHIFT_LEFT, {I(1), I(33)}), 2},
      {"shift left into the sign", N(XU_SHIFT_LEFT, {I(1), I(31)}), INT_MIN},
      {"sum of none", N(XU_SUM), 0},
      {"sum", N(XU_SUM, {I(1), I(2), I(3)}), 6},
      {"sum wraps", N(XU_SUM, {I(INT_MAX), I(1)}), INT_MIN},
      {"product of none", N(XU_PRODUCT), 1},
      {"product", N(XU_PRODUCT, {I(2), I(3), I(-4)}), -24},
      {"minus", N(XU_MINUS, {I(10), I(3)}), 7},
      {"divide truncates", N(XU_DIVIDE, {I(-7), I(2)}), -3},
      {"remainder takes the dividend's sign", N(XU_REMAINDER, {I(-7), I(2)}), -1},
      {"remainder of a negative divisor", N(XU_REMAINDER, {I(7), I(-2)}), 1},
      {"divide by zero", N(XU_DIVIDE, {I(5), I(0)}), 0, {}, "ExecuteXuTree: Xu Type 54: division by zero"},
      {"remainder by zero", N(XU_REMAINDER, {I(5), I(0)}), 0, {}, "ExecuteXuTree: Xu Type 55: division by zero"},
      {"INT_MIN / -1", N(XU_DIVIDE, {I(INT_MIN), I(-1)}), 0, {}, "ExecuteXuTree: Xu Type 54: division overflow"},
      {"INT_MIN % -1", N(XU_REMAINDER, {I(INT_MIN), I(-1)}), 0, {}, "ExecuteXuTree: Xu Type 55: division overflow"},
      {"negate", N(XU_NEGATE, {I(5)}), -5},
      {"negate INT_MIN", N(XU_NEGATE, {I(INT_MIN)}), INT_MIN},
      {"less", N(XU_LESS, {I(2), I(3)}), 1},
      {"greater", N(XU_GREATER, {I(2), I(3)}), 0},
      {"at most", N(XU_AT_MOST, {I(3), I(3)}), 1},
      {"at least is signed", N(XU_AT_LEAST, {I(-1), I(0)}), 0},
      {"minus without right operand", N(XU_MINUS, {I(1)}), 0, {}, "ExecuteXuTree: Xu Type 52 has 1 operands"},
  });
}

// Child 1 is evaluated before child 0: the assignment in child 1 shows in child 0.
TEST(ExecuteXuTree, RightOperandFirst) {
  // An assignment yields 1, so 1 is the right operand in the arithmetic cases. For "minus", n
  // becomes 2 first and 2 - 1 = 1; evaluating the left side first would give 5 - 1 = 4. In the
  // equality case the left side sets n to 1 and the right side then reads 1; in the opposite order
  // it would read 5 and the result would be 0.
  RunCases({
      {"minus", N(XU_MINUS, {Num(vN), Set(Num(vN), I(2))}), 1, {Own(vN, 2)}},
      {"divide", N(XU_DIVIDE, {Num(vN), Set(Num(vN), I(10))}), 10, {Own(vN, 10)}},
      {"remainder", N(XU_REMAINDER, {Num(vN), Set(Num(vN), I(9))}), 0, {Own(vN, 9)}},
      {"shift", N(XU_SHIFT_LEFT, {Num(vN), Set(Num(vN), I(3))}), 6, {Own(vN, 3)}},
      {"shift right", N(XU_SHIFT_RIGHT, {Num(vN), Set(Num(vN), I(8))}), 4, {Own(vN, 8)}},
      {"at least", N(XU_AT_LEAST, {Num(vN), Set(Num(vN), I(0))}), 0, {Own(vN, 0)}},
      {"less", N(XU_LESS, {Num(vN), Set(Num(vN), I(0))}), 1, {Own(vN, 0)}},
      // Equality reads the left operand first.
      {"equality left first", Is(N(XU_SUM, {Set(Num(vN), I(1))}), Num(vN)), 1, {Own(vN, 1)}},
  });
}

// Most operands are wrapped in a sum of one, which passes their value through. A feature slot is
// cut to its mask when read: 0x7D & 0x03 = 1. A value index that passes the single values runs on
// into the named combinations: Case has two values, so index 2 is "nomOnly" (16), 3 is "both"
// (48), and 4 fails. Unknown features and variables yield 0 with a question.
TEST(ExecuteXuTree, OperandsAndConstants) {
  RunCases({
      {"numeric variable", N(XU_SUM, {Num(vN)}), 5},
      {"time variable", N(XU_SUM, {Num(vT)}), 90},
      {"boolean variable", N(XU_AND, {Bool(vB)}), 1},
      {"feature slot within its field", N(XU_SUM, {F(0)}), 1, {}, nullptr, Run::plain, 7, {{kF0Slot, 0x7D}}},
      {"value pattern", N(XU_SUM, {V(1, 1)}), 8},
      {"named combination", N(XU_SUM, {V(2, 2)}), 16},
      {"second named combination", N(XU_SUM, {V(2, 3)}), 48},
      {"past the combinations", N(XU_SUM, {V(2, 4)}), 0, {}, "ExecuteXuTree: Value 4 of Feature 2 does not exist"},
      {"string variable reads 0", N(XU_SUM, {Str(vS)}), 0},
      {"integer constant", I(42), 42},
      {"boolean constant", B(1), 1},
      {"string constant reads 0", S("x"), 0},
      {"operand as root", Num(vN), 5},
      {"unknown feature", N(XU_SUM, {F(9)}), 0, {}, "ExecuteXuTree: Feature 9 does not exist"},
      {"feature the phrase does not select", N(XU_SUM, {F(2)}), 0, {},
       "ExecuteXuTree: Feature 2 is not a quick feature of Phrase 0"},
      // Slot 7 is the first feature slot, not a variable.
      {"variable past the variables", N(XU_SUM, {Num(kF0Slot)}), 0, {},
       "ExecuteXuTree: Variable 7 does not exist in Phrase 0"},
      {"negative variable", N(XU_SUM, {Num(-1)}), 0, {}, "ExecuteXuTree: Variable -1 does not exist in Phrase 0"},
  });
}

// A successful statement yields 1 whatever the last argument is, which the cases that pass 0 show.
// The right side is masked when it is a feature: 0x3B & 0x0C = 8. A statement that fails yields 0
// and leaves its target as it was, since these cases list no change. Index 2 of Gender is its
// named combination, so g receives 12. Increment wraps from INT_MAX to INT_MIN.
TEST(ExecuteXuTree, Statements) {
  RunCases({
      {"assign a value to a feature", Set(F(0), V(0, 2)), 1, {Own(kF0Slot, 2)}},
      {"assign a constant", Set(Num(vN), I(42)), 1, {Own(vN, 42)}},
      {"assign a string", Set(Str(vS), S("xy")), 1, {OwnText(vS, "xy")}},
      {"assign a string variable", Set(Str(vS), Str(vS)), 1},
      {"assign a named combination", Set(QF(vG), V(1, 2)), 1, {Own(vG, 12)}},
      {"assign an expression", Set(Num(vN), N(XU_SUM, {Num(vN), I(1)})), 1, {Own(vN, 6)}},
      {"feature right side is masked", Set(Num(vN), F(1)), 1, {Own(vN, 8)}, nullptr, Run::plain, 7,
       {{kF1Slot, 0x3B}}},
      {"left feature flag means the own slot", Set(TF(0), I(2)), 1, {Own(kF0Slot, 2)}, nullptr, Run::reading},
      {"assignment yields 1 in phrase 0", Set(Num(vN), I(1)), 1, {Own(vN, 1)}, nullptr, Run::plain, 0},
      {"assign to a typeless slot", Set(Num(vUnset), I(3)), 1, {Own(vUnset, 3)}},
      {"number into a string", Set(Str(vS), I(1)), 0, {}, "ExecuteXuTree: Xu Type 80: a string and a number are mixed"},
      {"string into a number", Set(Num(vN), Str(vS)), 0, {},
       "ExecuteXuTree: Xu Type 80: a string and a number are mixed"},
      {"assign to a value", Set(V(0, 1), I(1)), 0, {}, "ExecuteXuTree: Xu Type 91 cannot be assigned to"},
      {"assign to an unselected feature", Set(F(2), V(2, 0)), 0, {},
       "ExecuteXuTree: Feature 2 is not a quick feature of Phrase 0"},
      {"assign without right operand", N(XU_ASSIGN, {Num(vN)}), 0, {}, "ExecuteXuTree: Xu Type 80 has 1 operands"},
      {"increment", N(XU_INCREMENT, {Num(vN)}), 1, {Own(vN, 6)}},
      {"increment yields 1 in phrase 0", N(XU_INCREMENT, {Num(vN)}), 1, {Own(vN, 6)}, nullptr, Run::plain, 0},
      {"decrement a feature slot", N(XU_DECREMENT, {F(0)}), 1, {Own(kF0Slot, 0)}},
      {"increment wraps", N(XU_INCREMENT, {Num(vN)}), 1, {Own(vN, INT_MIN)}, nullptr, Run::plain, 7,
       {{vN, INT_MAX}}},
      {"increment a value", N(XU_INCREMENT, {V(0, 1)}), 0, {},
       "ExecuteXuTree: Xu Type 61: operand of Type 91 is no number"},
      {"decrement without operand", N(XU_DECREMENT), 0, {}, "ExecuteXuTree: Xu Type 62 has 0 operands"},
  });
}

// A combinable feature matches when a bit is shared: 12 & 8 is non-zero, while the default 4 & 8
// is 0. A plain feature must be equal: 3 and 1 share a bit but do not match. Plain values also
// need this because sg has pattern 0, which shares no bit with anything. For two feature variables
// the left one decides: 12 against 4 matches through g (F1, combinable) and fails through g2 (F0,
// plain). With an expression on the right, the last argument comes back even though 5 equals 5.
TEST(ExecuteXuTree, Equality) {
  RunCases({
      {"combinable feature shares a bit", N(XU_AND, {Set(F(1), V(1, 2)), Is(F(1), V(1, 1))}), 1, {Own(kF1Slot, 12)}},
      {"combinable feature without a shared bit", Is(F(1), V(1, 1)), 0},
      {"plain feature needs exact equality", N(XU_AND, {Set(F(0), I(3)), Is(F(0), V(0, 1))}), 0, {Own(kF0Slot, 3)}},
      {"plain feature equal", Is(F(0), V(0, 1)), 1},
      {"plain value 0", N(XU_AND, {Set(F(0), V(0, 0)), Is(F(0), V(0, 0))}), 1, {Own(kF0Slot, 0)}},
      {"feature right operand masked", Is(F(0), F(0)), 1, {}, nullptr, Run::plain, 7, {{kF0Slot, 0x41}}},
      {"number", Is(Num(vN), I(5)), 1},
      {"number unequal", Is(Num(vN), Num(vT)), 0},
      {"boolean", Is(Bool(vB), B(1)), 1},
      {"string", Is(Str(vS), S("abc")), 1},
      {"string unequal", Is(Str(vS), S("abd")), 0},
      // 105: the feature named by the left variable's init value decides.
      {"feature variables, left combinable", Is(QF(vG), QF(vG2)), 1, {}, nullptr, Run::plain, 7,
       {{vG, 12}, {vG2, 4}}},
      {"feature variables, left plain", Is(QF(vG2), QF(vG)), 0, {}, nullptr, Run::plain, 7, {{vG, 12}, {vG2, 4}}},
      {"other right operand yields the second argument", Is(Num(vN), N(XU_SUM, {I(5)})), 7},
      {"string against number", Is(Str(vS), I(1)), 0, {}, "ExecuteXuTree: Xu Type 120: a string and a number are mixed"},
      {"unselected feature", Is(F(2), V(2, 0)), 0, {}, "ExecuteXuTree: Feature 2 is not a quick feature of Phrase 0"},
      {"IS NOT", N(XU_NOT, {Is(F(0), V(0, 2))}), 1},
  });
}

// The children are condition, then and else. XU_IF is a statement: it yields 1 whichever branch
// runs, even with a false condition and no else. XU_IF_ROOT decides on acceptance: a false
// condition yields 0 and runs none of the following children, so its third child is no else
// branch.
TEST(ExecuteXuTree, IfNodes) {
  RunCases({
      {"150 condition only", N(XU_IF, {Set(Num(vN), I(1))}), 1, {Own(vN, 1)}},
      {"150 false without else", N(XU_IF, {I(0), Set(Num(vN), I(1))}), 1},
      {"150 true runs then", N(XU_IF, {I(1), Set(Num(vN), I(1)), Set(Num(vN), I(2))}), 1, {Own(vN, 1)}},
      {"150 false runs else", N(XU_IF, {I(0), Set(Num(vN), I(1)), Set(Num(vN), I(2))}), 1, {Own(vN, 2)}},
      {"150 in phrase 0 takes then", N(XU_IF, {I(1), Set(Num(vN), I(1)), Set(Num(vN), I(2))}), 1, {Own(vN, 1)},
       nullptr, Run::plain, 0},
      {"150 without children", N(XU_IF), 1},
      {"151 rejects on a false condition", N(XU_IF_ROOT, {I(0), Set(Num(vN), I(1)), Set(Num(vN), I(2))}), 0},
      {"151 runs its actions", N(XU_IF_ROOT, {I(1), Set(Num(vN), I(1))}), 1, {Own(vN, 1)}},
      {"151 condition only", N(XU_IF_ROOT, {I(1)}), 1},
  });
}

// The editor's shape: 151 { 11 {conditions}, 4 {actions} }.
CXuNode EditorTree() {
  // With the World's reading (du, f, nom), the first condition compares 2 with 2, and the second
  // finds no shared bit between f (8) and m (4), which the not turns into 1. The actions then copy
  // du into F0's slot and set F1's slot to 8. The last if is false, so n keeps its 5.
  return N(XU_IF_ROOT, {N(XU_AND, {Is(TF(0), V(0, 2)), N(XU_NOT, {Is(TF(1), V(1, 0))})}),
                        N(XU_SEQUENCE, {Set(F(0), TF(0)), N(XU_IF, {Is(TF(1), V(1, 1)), Set(F(1), V(1, 1))}),
                                        N(XU_IF, {Is(TF(1), V(1, 0)), Set(Num(vN), I(0))})})});
}

// The same target node gives different results per run. With the reading, whose bits are 26, F1
// gives 26 & 0x0C = 8, and F2 gives 26 & 0x30 = 16 although phrase 0 does not select it. In a
// plain run a target feature reads as -1, which F0's mask cuts to 3. Init code has no term: the
// node asks a question and the last argument comes back, 7 or 9 here, without an assignment. In a
// call the slots of phrase 1 are read and written, so F1 goes from its default 4 to 5, and
// features are checked against phrase 1's selection.
TEST(ExecuteXuTree, Modes) {
  RunCases({
      {"editor tree accepts the reading", EditorTree(), 1, {Own(kF0Slot, 2), Own(kF1Slot, 8)}, nullptr,
       Run::reading},
      {"reading bits within the feature's field", Set(Num(vN), TF(1)), 1, {Own(vN, 8)}, nullptr, Run::reading},
      {"reading of a feature the phrase does not select", Set(Num(vN), TF(2)), 1, {Own(vN, 16)}, nullptr,
       Run::reading},
      {"init tree refers to the term", Is(TF(0), V(0, 2)), 7, {}, "Zero (or Init/Exit) transition instructions refer to a Term???",
       Run::initCode},
      {"no assignment from a missing term", Set(Num(vN), TF(0)), 9, {},
       "Zero (or Init/Exit) transition instructions refer to a Term???", Run::initCode, 9},
      {"mode 3 target feature is -1", N(XU_SUM, {TF(0)}), 3},
      {"mode 3 target feature increments nothing", N(XU_INCREMENT, {TF(0)}), 1},
      {"call reads the called variable", Set(Num(vN), TNum(cM)), 1, {Own(vN, 7)}, nullptr, Run::call},
      {"call writes the called variable", Set(TNum(cM), I(3)), 1, {Called(cM, 3)}, nullptr, Run::call},
      {"call reads the called feature", Is(TF(2), V(2, 1)), 1, {}, nullptr, Run::call},
      {"call copies a feature up", Set(F(1), TF(1)), 1, {}, nullptr, Run::call},
      {"call increments the called feature", N(XU_INCREMENT, {TF(1)}), 1, {Called(kCalledF1Slot, 5)}, nullptr,
       Run::call},
      {"105 against the called phrase's variable", Is(TQF(cH), V(2, 1)), 1, {}, nullptr, Run::call},
      {"called phrase lacks the feature", N(XU_SUM, {TF(0)}), 0, {},
       "ExecuteXuTree: Feature 0 is not a quick feature of Phrase 1", Run::call},
      {"target variable outside a call", Set(Num(vN), TNum(cM)), 0, {},
       "ExecuteXuTree: Xu Type 101 refers to the called Phrase outside a call transition", Run::plain},
      {"target variable with a reading", Set(TNum(cM), I(1)), 0, {},
       "ExecuteXuTree: Xu Type 101 refers to the called Phrase outside a call transition", Run::reading},
      {"call without a called frame", N(XU_SUM, {TF(1)}), 0, {},
       "ExecuteXuTree: Xu Type 90 refers to the called Phrase outside a call transition", Run::callWithoutFrame},
  });
}

TEST(ExecuteXuTree, EditorTreeRejectsOtherReadings) {
  ScriptedUi ui;
  World w;
  const CXuNode tree = EditorTree();
  // F0 is plain, so pl (1) against du (2) is unequal and the and node stops at its first child.
  w.reading.m_nQuickFeatureBits = 1u | 8u;  // pl, f: the condition fails
  w.ownFrame->PrepareRun(CTermArg::Reading(&w.reading));
  // The last argument is 3, so a result of 0 can only be the rejection and not that argument
  // handed back.
  EXPECT_EQ(ExecuteXuTree(w.ownFrame.get(), &tree, 3), 0);
  EXPECT_EQ(w.ownFrame->m_slots[kF0Slot].m_nValue, 1);
  // Now du passes the first condition, and m shares bit 4 with the value compared, so the equality
  // yields 1 and the not makes it 0. The bits are changed in place, in the object whose address
  // the frame was prepared with.
  w.reading.m_nQuickFeatureBits = 2u | 4u;  // du, m: "IS NOT m" fails
  EXPECT_EQ(ExecuteXuTree(w.ownFrame.get(), &tree, 3), 0);
  // A rejected reading is a normal outcome and must not bother the user.
  EXPECT_TRUE(ui.Questions().empty());
}

// Code 92 and code 200 ask a question, while 999 and an unset node stay silent; all four hand back
// the last argument. Children are not evaluated: the assignments below 200 and 999 are not listed
// as changes.
TEST(ExecuteXuTree, UnimplementedAndUnknownCodes) {
  RunCases({
      {"not implemented", N(92), 7, {}, "ExecuteXuTree: Xu Type 92: not implemented"},
      {"not implemented in phrase 0", N(200, {Set(Num(vN), I(1))}), 0, {}, "ExecuteXuTree: Xu Type 200: not implemented",
       Run::plain, 0},
      {"unknown code", N(999, {Set(Num(vN), I(1))}), 7},
      {"unset node", CXuNode(), 7},
  });
}

TEST(ExecuteXuTree, DeepTreeFailsWithoutOverflow) {
  ScriptedUi ui;
  ui.SetLenient(true);
  World w;
  CXuNode tree = I(1);
  // Each round puts one more not node on top, so the constant ends up ten levels beyond the limit,
  // counted from the root.
  for (int i = 0; i < kXuEvaluationMaxDepth + 10; ++i) tree = N(XU_NOT, {tree});
  w.ownFrame->PrepareRun(CTermArg::None());
  // The value is not checked. What counts is that the evaluation returns, the depth counter is
  // back at -1, and the nesting message is the first question asked.
  ExecuteXuTree(w.ownFrame.get(), &tree, 7);
  EXPECT_EQ(w.ownFrame->m_nDepth, -1);
  ASSERT_FALSE(ui.Questions().empty());
  EXPECT_EQ(ui.Questions()[0], "ExecuteXuTree: instructions nested deeper than 2000 levels");
}

// The two missing arguments differ: without a frame the result is 0 and one question is asked,
// while a missing tree counts as accepted and yields 1, like a sequence without children.
TEST(ExecuteXuTree, NoFrameOrTree) {
  ScriptedUi ui;
  ui.SetLenient(true);
  const CXuNode tree = I(1);
  EXPECT_EQ(ExecuteXuTree(nullptr, &tree, 7), 0);
  EXPECT_EQ(ui.Questions().size(), 1u);
  World w;
  EXPECT_EQ(ExecuteXuTree(w.ownFrame.get(), nullptr, 7), 1);
}

}  // namespace
