/*
 * Turns an instruction tree into the editor's flat lists of conditions and settings, and back.
 * Reading goes down from the root node; a shape the lists have no place for makes the readers
 * return false up to TreeToInstructionLists, which then leaves the caller's lists alone. Building
 * works the other way and wraps as little as possible: a single entry stands alone, several get an
 * And or a sequence node, and conditions together with settings get a XU_IF_ROOT.
 */
#include "netviews/XuInstructionLists.h"

namespace {

// Only leaves may be a side of a condition or the source of a setting. A nested node such as a
// XU_EQUAL fails here, and with it the whole tree.
bool IsOperandCode(int32_t code) {
  return code == XU_FEATURE || code == XU_VALUE || (code >= 101 && code <= 105) || code == XU_INT_CONST ||
         code == XU_BOOL_CONST || code == XU_STRING_CONST;
}

struct Operand {
  int32_t index = -1, index2 = -1, code = -1;
  uint8_t t = 0;
  std::string text;
};

bool ReadOperand(const CXuNode& node, Operand& op) {
  if (!IsOperandCode(node.m_nType)) return false;
  op.code = node.m_nType;
  op.index = node.m_nIndex;
  op.index2 = node.m_nSecondIndex;
  op.t = node.IsTarget() ? 1 : 0;
  // Only a string constant carries text. Its index becomes -1, as OperandNode writes it, so lists
  // that are built and read again compare equal.
  if (op.code == XU_STRING_CONST) {
    op.index = -1;
    op.text = node.m_strText;
  }
  return true;
}

// Accepts XU_EQUAL (logic 0) or a XU_NOT directly around one XU_EQUAL (logic 1). On false `c` may
// be half filled; the callers then drop it.
bool ReadCondition(const CXuNode& node, TransitionCondition& c) {
  const CXuNode* eq = &node;
  c.m_nLogic = 0;
  if (node.m_nType == XU_NOT) {
    if (node.GetChildCount() != 1 || node.GetChild(0).m_nType != XU_EQUAL) return false;
    eq = &node.GetChild(0);
    c.m_nLogic = 1;
  } else if (node.m_nType != XU_EQUAL) {
    return false;
  }
  if (eq->GetChildCount() != 2) return false;
  Operand l, r;
  if (!ReadOperand(eq->GetChild(0), l) || !ReadOperand(eq->GetChild(1), r)) return false;
  c.m_nLeftIndex = l.index;
  c.m_nLeftIndex2 = l.index2;
  c.m_bLeftT = l.t;
  c.m_nLeftCode = l.code;
  c.m_strLeftText = l.text;
  c.m_nRightIndex = r.index;
  c.m_nRightIndex2 = r.index2;
  c.m_bRightT = r.t;
  c.m_nRightCode = r.code;
  c.m_strRightText = r.text;
  return true;
}

// An and node gives one condition per child, anything else one condition.
bool ReadConditionPart(const CXuNode& node, std::vector<TransitionCondition>& out) {
  if (node.m_nType == XU_AND) {
    if (node.GetChildCount() == 0) return false;
    for (const CXuNode& child : node.m_children) {
      TransitionCondition c;
      if (!ReadCondition(child, c)) return false;
      out.push_back(std::move(c));
    }
    return true;
  }
  TransitionCondition c;
  if (!ReadCondition(node, c)) return false;
  out.push_back(std::move(c));
  return true;
}

// `guards` holds the conditions of the conditionals passed on the way down: IF a over IF b over x
// = 1 gives one setting with the conditions a and b. Settings appended before a failure stay in
// `out`, so the caller must discard it on false.
bool ReadAction(const CXuNode& node, const std::vector<TransitionCondition>& guards,
                std::vector<TransitionAction>& out) {
  if (node.m_nType == XU_ASSIGN) {
    if (node.GetChildCount() != 2) return false;
    const CXuNode& target = node.GetChild(0);
    const int32_t tc = target.m_nType;
    // TransitionAction has no field for a "T." mark on the target, so a marked target is refused
    // rather than losing its mark.
    if (!(tc == XU_FEATURE || (tc >= 101 && tc <= 105)) || target.IsTarget()) return false;
    Operand src;
    if (!ReadOperand(node.GetChild(1), src)) return false;
    TransitionAction a;
    a.m_nTargetIndex = target.m_nIndex;
    a.m_nTargetIndex2 = target.m_nSecondIndex;
    a.m_nTargetCode = tc;
    a.m_nComplete = 1;
    a.m_nSourceIndex = src.index;
    a.m_nSourceIndex2 = src.index2;
    a.m_bSourceT = src.t;
    a.m_nSourceCode = src.code;
    a.m_strSourceText = src.text;
    a.m_conditions = guards;
    out.push_back(std::move(a));
    return true;
  }
  if (node.m_nType == XU_IF) {
    if (node.GetChildCount() != 2) return false;
    // A copy, so that these conditions do not spread to the settings that follow this conditional
    // in an outer sequence.
    std::vector<TransitionCondition> joined = guards;
    if (!ReadConditionPart(node.GetChild(0), joined)) return false;
    const CXuNode& part = node.GetChild(1);
    if (part.m_nType == XU_SEQUENCE) {
      if (part.GetChildCount() == 0) return false;
      for (const CXuNode& child : part.m_children)
        if (!ReadAction(child, joined, out)) return false;
      return true;
    }
    return ReadAction(part, joined, out);
  }
  return false;
}

bool ReadActionPart(const CXuNode& node, std::vector<TransitionAction>& out) {
  if (node.m_nType == XU_SEQUENCE) {
    if (node.GetChildCount() == 0) return false;
    for (const CXuNode& child : node.m_children)
      if (!ReadAction(child, {}, out)) return false;
    return true;
  }
  return ReadAction(node, {}, out);
}

CXuNode OperandNode(int32_t code, int32_t index, int32_t index2, uint8_t t, const std::string& text) {
  CXuNode node(code, code == XU_STRING_CONST ? -1 : index, index2, t ? XU_FLAG_TARGET : 0);
  if (code == XU_STRING_CONST) node.m_strText = text;
  return node;
}

CXuNode ConditionNode(const TransitionCondition& c) {
  CXuNode eq(XU_EQUAL);
  eq.AddChild(OperandNode(c.m_nLeftCode, c.m_nLeftIndex, c.m_nLeftIndex2, c.m_bLeftT, c.m_strLeftText));
  eq.AddChild(OperandNode(c.m_nRightCode, c.m_nRightIndex, c.m_nRightIndex2, c.m_bRightT, c.m_strRightText));
  if (c.m_nLogic != 1) return eq;
  CXuNode no(XU_NOT);
  no.AddChild(std::move(eq));
  return no;
}

// Needs at least one condition: an empty And is refused by ReadConditionPart. Both callers test
// for that first.
CXuNode ConditionPart(const std::vector<TransitionCondition>& conditions) {
  if (conditions.size() == 1) return ConditionNode(conditions[0]);
  CXuNode all(XU_AND);
  for (const TransitionCondition& c : conditions) all.AddChild(ConditionNode(c));
  return all;
}

CXuNode ActionNode(const TransitionAction& a) {
  CXuNode assign(XU_ASSIGN);
  assign.AddChild(CXuNode(a.m_nTargetCode, a.m_nTargetIndex, a.m_nTargetIndex2));
  assign.AddChild(OperandNode(a.m_nSourceCode, a.m_nSourceIndex, a.m_nSourceIndex2, a.m_bSourceT, a.m_strSourceText));
  if (a.m_conditions.empty()) return assign;
  CXuNode guarded(XU_IF);
  guarded.AddChild(ConditionPart(a.m_conditions));
  guarded.AddChild(std::move(assign));
  return guarded;
}

}  // namespace

// Reads into a local first, so `lists` changes only on success. No tree reads as empty lists, and
// a null `lists` makes this a mere test of fit.
bool TreeToInstructionLists(const CXuNode* tree, TransitionInstructionLists* lists) {
  TransitionInstructionLists read;
  if (tree) {
    bool ok = false;
    switch (tree->m_nType) {
      case XU_SEQUENCE:
      case XU_ASSIGN:
      case XU_IF:
        ok = ReadActionPart(*tree, read.m_actions);
        break;
      case XU_AND:
      case XU_NOT:
      case XU_EQUAL:
        ok = ReadConditionPart(*tree, read.m_conditions);
        break;
      // The root conditional holds the transition's own conditions; a plain XU_IF belongs to
      // single settings and is read as an action above.
      case XU_IF_ROOT:
        ok = tree->GetChildCount() == 2 && ReadConditionPart(tree->GetChild(0), read.m_conditions) &&
             ReadActionPart(tree->GetChild(1), read.m_actions);
        break;
      default:
        break;
    }
    if (!ok) return false;
  }
  if (lists) *lists = std::move(read);
  return true;
}

// Two conditions and one setting give XU_IF_ROOT(XU_AND(c1, c2), setting); without the setting
// only the XU_AND is left.
CXuNode BuildInstructionTree(const TransitionInstructionLists& lists) {
  const bool conds = !lists.m_conditions.empty(), acts = !lists.m_actions.empty();
  if (!conds && !acts) return CXuNode();
  CXuNode actionPart;
  if (acts) {
    if (lists.m_actions.size() == 1) {
      actionPart = ActionNode(lists.m_actions[0]);
    } else {
      actionPart = CXuNode(XU_SEQUENCE);
      for (const TransitionAction& a : lists.m_actions) actionPart.AddChild(ActionNode(a));
    }
  }
  if (!conds) return actionPart;
  CXuNode conditionPart = ConditionPart(lists.m_conditions);
  if (!acts) return conditionPart;
  CXuNode root(XU_IF_ROOT);
  root.AddChild(std::move(conditionPart));
  root.AddChild(std::move(actionPart));
  return root;
}

bool InstructionListsToTree(const TransitionInstructionLists& lists, XuTreePtr& tree) {
  // Empty lists must drop the tree: a lone XU_NONE node would not read back.
  if (lists.IsEmpty()) {
    tree.reset();
    return true;
  }
  tree = BuildInstructionTree(lists).Share();
  return true;
}
