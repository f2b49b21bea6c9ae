// Instruction trees read into the editor's condition and setting lists and
// built back: the shapes the editor writes, the trees it cannot hold, the
// conditional action over a sequence, and random lists round-tripped.
#include <gtest/gtest.h>

#include <random>

#include "netviews/XuInstructionLists.h"

namespace {

// Sets what the shape tests need and leaves second indices, T flags and texts at their defaults.
// Logic 1 negates the comparison.
TransitionCondition Cond(int32_t leftCode, int32_t leftIndex, int32_t rightCode, int32_t rightIndex, int logic = 0) {
  TransitionCondition c;
  c.m_nLeftCode = leftCode;
  c.m_nLeftIndex = leftIndex;
  c.m_nRightCode = rightCode;
  c.m_nRightIndex = rightIndex;
  c.m_nLogic = logic;
  return c;
}

// The action starts without conditions of its own; a test that wants a guarded one fills
// m_conditions afterwards.
TransitionAction Act(int32_t targetCode, int32_t target, int32_t sourceCode, int32_t source) {
  TransitionAction a;
  a.m_nTargetCode = targetCode;
  a.m_nTargetIndex = target;
  a.m_nComplete = 1;
  a.m_nSourceCode = sourceCode;
  a.m_nSourceIndex = source;
  return a;
}

// The node codes of a tree in preorder.
std::string Shape(const CXuNode& n) {
  std::string s = std::to_string(n.m_nType);
  // A comparison is printed as its bare code without operands. The shape therefore shows structure
  // alone, and which variables and values are meant has to be checked by reading the tree back.
  if (n.m_nType == XU_EQUAL || n.GetChildCount() == 0) return s;
  s += "{";
  for (int32_t i = 0; i < n.GetChildCount(); ++i) s += (i ? "," : "") + Shape(n.GetChild(i));
  return s + "}";
}

TEST(XuInstructionLists, ShapesOfTheBuiltTrees) {
  const TransitionCondition c1 = Cond(XU_BOOL_VAR, 0, XU_BOOL_CONST, 1);
  const TransitionCondition c2 = Cond(XU_FEATURE, 2, XU_VALUE, 1, 1);
  const TransitionAction a = Act(XU_NUM_VAR, 1, XU_INT_CONST, 42);
  TransitionAction guarded = a;
  guarded.m_conditions = {c1, c2};
  TransitionAction guarded1 = a;
  guarded1.m_conditions = {c1};
  // c2 has logic 1, so its comparison 120 is wrapped in 14, and two conditions are joined by 11.
  // An action's own conditions put it under 150, while conditions on the whole transition put the
  // actions under 151, with 4 as the sequence when there are several.
  struct Case {
    TransitionInstructionLists lists;
    std::string shape;
  } cases[] = {
      {{{c1}, {}}, "120"},
      {{{c2}, {}}, "14{120}"},
      {{{c1, c2}, {}}, "11{120,14{120}}"},
      {{{}, {guarded}}, "150{11{120,14{120}},80{101,111}}"},
      {{{}, {guarded1}}, "150{120,80{101,111}}"},
      {{{c1}, {a, a}}, "151{120,4{80{101,111},80{101,111}}}"},
  };
  for (const Case& c : cases) {
    XuTreePtr tree;
    ASSERT_TRUE(InstructionListsToTree(c.lists, tree));
    ASSERT_TRUE(tree);
    EXPECT_EQ(Shape(*tree), c.shape);
    TransitionInstructionLists back;
    ASSERT_TRUE(TreeToInstructionLists(tree.get(), &back)) << c.shape;
    EXPECT_EQ(back, c.lists) << c.shape;
  }
  // Empty lists drop the tree.
  XuTreePtr tree = CXuNode(XU_SEQUENCE).Share();
  InstructionListsToTree({}, tree);
  EXPECT_FALSE(tree);
  TransitionInstructionLists none;
  // No tree is a valid input and means no conditions and no actions, not a failure.
  EXPECT_TRUE(TreeToInstructionLists(nullptr, &none));
  EXPECT_TRUE(none.IsEmpty());
}

TEST(XuInstructionLists, TreesTheListsCannotHold) {
  auto eq = [](CXuNode l, CXuNode r) {
    CXuNode e(XU_EQUAL);
    e.AddChild(std::move(l));
    e.AddChild(std::move(r));
    return e;
  };
  // The same assignment without XU_FLAG_TARGET can be held; the flag on the assigned variable is
  // what makes this one fail.
  CXuNode targetT(XU_ASSIGN);
  targetT.AddChild(CXuNode::Variable(XU_NUM_VAR, 0, XU_FLAG_TARGET));
  targetT.AddChild(CXuNode(XU_INT_CONST, 3));
  CXuNode orNode(XU_OR);
  orNode.AddChild(eq(CXuNode(XU_BOOL_VAR, 0), CXuNode(XU_BOOL_CONST, 1)));
  CXuNode less(XU_LESS);
  less.AddChild(CXuNode(XU_NUM_VAR, 0));
  less.AddChild(CXuNode(XU_INT_CONST, 1));
  CXuNode badOperand = eq(CXuNode(XU_SUM), CXuNode(XU_INT_CONST, 1));
  // The logic of a condition negates one comparison, so a negation over a conjunction has no place
  // in the lists.
  CXuNode notOverAnd(XU_NOT);
  notOverAnd.AddChild(CXuNode(XU_AND));
  for (const CXuNode* tree : {&targetT, &orNode, &less, &badOperand, &notOverAnd}) {
    // A null result pointer asks just whether the tree fits; the answer must be the same as when
    // lists are passed.
    EXPECT_FALSE(TreeToInstructionLists(tree, nullptr)) << tree->m_nType;
    TransitionInstructionLists lists;
    EXPECT_FALSE(TreeToInstructionLists(tree, &lists));
    EXPECT_TRUE(lists.IsEmpty());
  }
}

TEST(XuInstructionLists, ConditionalActionOverASequenceGuardsEveryAction) {
  // 150{C, 4{a1, 150{D, a2}}}: a1 under C, a2 under C and D.
  auto cond = [](int32_t var) {
    CXuNode e(XU_EQUAL);
    e.AddChild(CXuNode(XU_BOOL_VAR, var));
    e.AddChild(CXuNode(XU_BOOL_CONST, 1));
    return e;
  };
  auto assign = [](int32_t var, int32_t value) {
    CXuNode a(XU_ASSIGN);
    a.AddChild(CXuNode(XU_NUM_VAR, var));
    a.AddChild(CXuNode(XU_INT_CONST, value));
    return a;
  };
  // Built from the inside out, because each finished node is moved into its parent and must not be
  // changed through the old name afterwards.
  CXuNode inner(XU_IF);
  inner.AddChild(cond(1));
  inner.AddChild(assign(3, 2));
  CXuNode seq(XU_SEQUENCE);
  seq.AddChild(assign(2, 1));
  seq.AddChild(std::move(inner));
  CXuNode root(XU_IF);
  root.AddChild(cond(0));
  root.AddChild(std::move(seq));
  TransitionInstructionLists lists;
  ASSERT_TRUE(TreeToInstructionLists(&root, &lists));
  ASSERT_EQ(lists.m_actions.size(), 2u);
  ASSERT_EQ(lists.m_actions[0].m_conditions.size(), 1u);
  EXPECT_EQ(lists.m_actions[0].m_conditions[0].m_nLeftIndex, 0);
  ASSERT_EQ(lists.m_actions[1].m_conditions.size(), 2u);
  // Outer conditions come before inner ones, so a2 has C first and then D.
  EXPECT_EQ(lists.m_actions[1].m_conditions[0].m_nLeftIndex, 0);
  EXPECT_EQ(lists.m_actions[1].m_conditions[1].m_nLeftIndex, 1);
  // Written back, nothing runs unguarded.
  XuTreePtr tree;
  InstructionListsToTree(lists, tree);
  // The nesting is flattened: C is written once for each action, and a2 gets C and D joined by 11.
  // The tree differs from the one read, but each action keeps its guards.
  EXPECT_EQ(Shape(*tree), "4{150{120,80{101,111}},150{11{120,120},80{101,111}}}");
}

TEST(XuInstructionLists, RandomListsSurviveTheTree) {
  // A fixed seed, and a plain remainder instead of a library distribution, give the same lists on
  // every run, so a failing round number can be repeated.
  std::mt19937 rng(7);
  auto pick = [&](int n) { return static_cast<int32_t>(rng() % static_cast<unsigned>(n)); };
  const int32_t operandCodes[] = {90, 91, 101, 103, 104, 105, 111, 113, 114};
  const int32_t targetCodes[] = {90, 101, 103, 104, 105};
  auto operand = [&](int32_t& code, int32_t& index, int32_t& index2, uint8_t& t, std::string& text) {
    code = operandCodes[pick(9)];
    // A string constant has its text and no index, and the second index is used for XU_VALUE
    // alone. The T flag is drawn for every code, so the tree has to carry it for constants too.
    index = code == XU_STRING_CONST ? -1 : pick(50);
    index2 = code == XU_VALUE ? pick(5) : -1;
    t = static_cast<uint8_t>(pick(2));
    text = code == XU_STRING_CONST ? "s" + std::to_string(pick(100)) : "";
  };
  auto condition = [&] {
    TransitionCondition c;
    operand(c.m_nLeftCode, c.m_nLeftIndex, c.m_nLeftIndex2, c.m_bLeftT, c.m_strLeftText);
    operand(c.m_nRightCode, c.m_nRightIndex, c.m_nRightIndex2, c.m_bRightT, c.m_strRightText);
    c.m_nLogic = pick(2);
    return c;
  };
  for (int round = 0; round < 500; ++round) {
    TransitionInstructionLists lists;
    // pick is called once, in the initialiser, so this adds 0 to 3 conditions. Both lists can come
    // out empty, in which case the null tree has to read back as empty lists.
    for (int i = pick(4); i-- > 0;) lists.m_conditions.push_back(condition());
    for (int i = pick(4); i-- > 0;) {
      TransitionAction a;
      a.m_nTargetCode = targetCodes[pick(5)];
      a.m_nTargetIndex = pick(50);
      a.m_nComplete = 1;
      operand(a.m_nSourceCode, a.m_nSourceIndex, a.m_nSourceIndex2, a.m_bSourceT, a.m_strSourceText);
      for (int k = pick(3); k-- > 0;) a.m_conditions.push_back(condition());
      lists.m_actions.push_back(std::move(a));
    }
    XuTreePtr tree;
    InstructionListsToTree(lists, tree);
    TransitionInstructionLists back;
    ASSERT_TRUE(TreeToInstructionLists(tree.get(), &back)) << round;
    ASSERT_EQ(back, lists) << round;
  }
}

}  // namespace
