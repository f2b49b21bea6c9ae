// The instruction editor's flat form of an instruction tree: conditions
// that must hold for the transition ("IF left IS / IS NOT right") and
// settings ("SET target = source"), each setting with specific conditions
// of its own.  TreeToInstructionLists reads a tree into the lists (or tells
// that the lists cannot hold it); InstructionListsToTree builds the tree.
// A tree built here always reads back into the same lists.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/XuNode.h"

struct TransitionCondition {
  int32_t m_nLeftIndex = -1;
  int32_t m_nLeftIndex2 = -1;
  uint8_t m_bLeftT = 0;
  int32_t m_nLeftCode = -1;
  std::string m_strLeftText;  // string constants (114) only
  int32_t m_nLogic = -1;      // 0 IS, 1 IS NOT
  int32_t m_nRightIndex = -1;
  int32_t m_nRightIndex2 = -1;
  uint8_t m_bRightT = 0;
  int32_t m_nRightCode = -1;
  std::string m_strRightText;
  bool operator==(const TransitionCondition&) const = default;
};

struct TransitionAction {
  int32_t m_nTargetIndex = -1;
  int32_t m_nTargetIndex2 = -1;
  int32_t m_nTargetCode = -1;  // 90 or 101 to 105; never "T."
  int32_t m_nComplete = -1;    // 1 when target and source are set
  int32_t m_nSourceIndex = -1;
  int32_t m_nSourceIndex2 = -1;
  uint8_t m_bSourceT = 0;
  int32_t m_nSourceCode = -1;
  std::string m_strSourceText;
  std::vector<TransitionCondition> m_conditions;  // the specific conditions
  bool operator==(const TransitionAction&) const = default;
};

struct TransitionInstructionLists {
  std::vector<TransitionCondition> m_conditions;
  std::vector<TransitionAction> m_actions;
  void Clear() {
    m_conditions.clear();
    m_actions.clear();
  }
  bool IsEmpty() const { return m_conditions.empty() && m_actions.empty(); }
  bool operator==(const TransitionInstructionLists&) const = default;
};

// True when `tree` (or no tree) fits the lists; with `lists` given (empty)
// they are filled.  A conditional action over a sequence gives every
// action of the sequence its conditions, and nested conditional actions
// join their conditions, so writing the lists back keeps the meaning.
bool TreeToInstructionLists(const CXuNode* tree, TransitionInstructionLists* lists);
// The tree at `tree` is replaced by the one built from the lists, or
// dropped when both lists are empty.  True.
bool InstructionListsToTree(const TransitionInstructionLists& lists, XuTreePtr& tree);
// The tree alone (a XU_NONE node for empty lists).
CXuNode BuildInstructionTree(const TransitionInstructionLists& lists);
