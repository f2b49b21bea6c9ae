// The transition-instruction editor without its window: the entries of the
// left combos (own quick features, own variables, then the "T." features
// and the called phrase's variables), the value choices of a left side with
// their packed item data, reading a condition or a setting from the
// controls' state into the lists, and the summary lines.  Refusals are
// flashed and leave the lists unchanged.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/XuNode.h"
#include "netviews/XuInstructionLists.h"

class CAtnDat;
class CQuickFeatureRemap;
class CVariableSet;

// Why the lists do not fit: the text for the user and, when a quick
// feature's relevance is the reason, the feature and the class (kind 0) or
// phrase (kind 1) it must be relevant to.
struct XuEditorMisfit {
  std::string m_strText;
  std::string m_strFeature;
  int32_t m_nOwnerKind = -1;
  int32_t m_nOwnerIndex = -1;
  bool IsRelevance() const { return !m_strFeature.empty() && m_nOwnerKind >= 0 && m_nOwnerIndex >= 0; }
};

// The lists renumbered after a change of the quick features; an entry that
// names a feature or value that is gone is left out.  How many were left
// out.
int RemapInstructionLists(TransitionInstructionLists& lists, const CQuickFeatureRemap& remap);

// Item data of the value combos: index bits 0-15, Xu code 16-23, variable
// type 24-30, "T." bit 31.
uint32_t PackItemData(int32_t type, int32_t code, bool t, int32_t index);
void UnpackItemData(uint32_t data, int32_t& type, int32_t& code, bool& t, int32_t& index);

struct XuValueChoice {
  std::string m_strText;
  uint32_t m_nData = 0;
};

// What a left combo position stands for.
struct XuLeftSide {
  enum Kind { kNone, kFeature, kVariable } m_kind = kNone;
  int32_t m_nIndex = -1;  // feature or variable number
  bool m_bT = false;
  int32_t m_nType = -1;   // 3 for a feature, else the variable's type
};

class CXuInstructionEditorModel {
 public:
  static constexpr const char* kLogic[4] = {"IS", "IS NOT", "ONE OF", "NOT ONE OF"};

  // Inputs as the openers set them.
  const CAtnDat* m_pGrammar = nullptr;
  int32_t m_nPhrase = -1;
  const CVariableSet* m_pVariables = nullptr;
  const CVariableSet* m_pTransVariables = nullptr;
  uint32_t m_nTransFeatureMask = 0;
  std::string m_strLabelName;
  std::string m_strLabelKind;
  TransitionInstructionLists m_lists;
  // The check the repair makes of the transition's (or init or exit) tree:
  // its context and the arrow index (-1 for init and exit).  Without a
  // context nothing is checked.
  std::optional<XuCheckContext> m_checkContext;
  int32_t m_nTransition = -1;

  // Builds the feature maps from the grammar and the masks.
  void Setup();
  // Entries of 1020 / 1016 (`withT`) or 1014.
  std::vector<std::string> LeftEntries(bool withT) const;
  XuLeftSide LeftAt(int32_t position, bool withT) const;
  // The value side's type and choices for a left side (empty for none).
  std::vector<XuValueChoice> ValueChoices(const XuLeftSide& left) const;

  // Reads a condition: `left` position in a "T." combo, `logic` position,
  // the value side's selected choice (index into ValueChoices, -1 none) and
  // typed text.  Appended to `into`; false (flashed) on a refusal.
  bool ReadCondition(int32_t left, int32_t logic, int32_t choice, const std::string& text,
                     std::vector<TransitionCondition>& into) const;
  // Reads a setting from target position `target` (combo 1014).
  bool ReadAction(int32_t target, int32_t choice, const std::string& text, std::vector<TransitionAction>& into) const;

  // Empty when the tree of the lists fits the check; else which feature
  // and phrase (or class) do not fit and what to do.
  std::string Misfit() const { return MisfitDetail().m_strText; }
  XuEditorMisfit MisfitDetail() const;

  // Summary lines; nullopt for a record that cannot be shown (reported).
  std::optional<std::string> ShowCondition(const TransitionCondition& c) const;
  std::optional<std::string> ShowAction(const TransitionAction& a) const;

  const std::vector<int32_t>& OwnFeatures() const { return m_own; }
  const std::vector<int32_t>& TransFeatures() const { return m_trans; }

 private:
  int32_t FeatureCount() const;
  bool IsFeature(int32_t f) const { return f >= 0 && f < FeatureCount(); }
  int32_t ValueSpan(int32_t f) const;  // values + combinations
  std::string ValueName(int32_t f, int32_t v, bool combinTag) const;
  std::string FeatureName(int32_t f) const;
  const CVariableSet* SetOf(bool t) const { return t ? m_pTransVariables : m_pVariables; }
  std::string VariableName(bool t, int32_t v) const;
  int32_t VariableType(bool t, int32_t v) const;
  // The right side of a condition (or a setting's source) for `left`.
  bool ReadValue(const XuLeftSide& left, int32_t choice, const std::string& text, int32_t& code, int32_t& index,
                 int32_t& index2, bool& t, std::string& str, std::string& shown) const;
  std::string ShowOperand(int32_t code, int32_t index, bool t, const std::string& text, int32_t leftFeature,
                          bool leftIsTime, bool right, bool& ok) const;

  std::vector<int32_t> m_own;
  std::vector<int32_t> m_trans;
};
