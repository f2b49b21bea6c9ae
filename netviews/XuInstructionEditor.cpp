/*
 * Holds the logic for editing a transition's conditions and actions: it fills the left and right
 * lists, turns a selection into a stored entry, and writes stored entries out as text. Setup has
 * to run first, because the left list and LeftAt work from the feature lists it collects. LeftAt
 * resolves a left position, ValueChoices lists what may stand opposite it, and ReadCondition and
 * ReadAction pass the same left side to ReadValue for the right operand. ShowCondition and
 * ShowAction go the other way. MisfitDetail tests the lists against the check's context, and
 * RemapInstructionLists carries them over to renumbered quick features.
 */
#include "netviews/XuInstructionEditor.h"

#include "engine/QuickFeatureRemap.h"

#include "engine/AtnDat.h"
#include "engine/QuickFeature.h"
#include "engine/Variable.h"
#include "netviews/VarEditing.h"
#include "util/Messages.h"

// From the top, the 32 bits hold one bit for `t`, seven for the type, eight for the code and
// sixteen for the index. Type 3, code 101, `t` set and index 2 give 0x83650002. The masks cut
// wider values, so an index of -1 would come back from UnpackItemData as 65535.
uint32_t PackItemData(int32_t type, int32_t code, bool t, int32_t index) {
  return (static_cast<uint32_t>(index) & 0xFFFFu) | ((static_cast<uint32_t>(code) & 0xFFu) << 16) |
         ((static_cast<uint32_t>(type) & 0x7Fu) << 24) | (t ? 0x80000000u : 0u);
}

void UnpackItemData(uint32_t data, int32_t& type, int32_t& code, bool& t, int32_t& index) {
  index = static_cast<int32_t>(data & 0xFFFFu);
  code = static_cast<int32_t>((data >> 16) & 0xFFu);
  type = static_cast<int32_t>((data >> 24) & 0x7Fu);
  t = (data & 0x80000000u) != 0;
}

int32_t CXuInstructionEditorModel::FeatureCount() const {
  return m_pGrammar ? m_pGrammar->m_quickFeatures.GetFeatureCount() : 0;
}

// Value indices run on from the plain values into the combinations: with 3 values and 2
// combinations the span is 5, and index 4 is combination 1. Neither the grammar nor `f` is tested
// here, so `f` has to be a valid feature.
int32_t CXuInstructionEditorModel::ValueSpan(int32_t f) const {
  const CQuickFeature& q = m_pGrammar->m_quickFeatures.GetFeature(f);
  return q.GetValueCount() + q.GetCombinationCount();
}

std::string CXuInstructionEditorModel::FeatureName(int32_t f) const {
  return IsFeature(f) ? m_pGrammar->m_quickFeatures.GetFeature(f).m_strName : "?";
}

std::string CXuInstructionEditorModel::ValueName(int32_t f, int32_t v, bool combinTag) const {
  // An index outside the feature's values and combinations shows "?".
  if (!IsFeature(f) || v < 0 || v >= ValueSpan(f)) return "?";
  const CQuickFeature& q = m_pGrammar->m_quickFeatures.GetFeature(f);
  if (v < q.GetValueCount()) return q.GetValue(v).m_strName;
  return q.GetCombination(v - q.GetValueCount()).m_strName + (combinTag ? " (combin)" : "");
}

std::string CXuInstructionEditorModel::VariableName(bool t, int32_t v) const {
  const CVariableSet* set = SetOf(t);
  return set && v >= 0 && v < set->GetCount() ? set->GetVariable(v).m_strName : "?";
}

// -1 stands for a missing set or an index outside it. ShowCondition and ShowAction rely on this:
// once a real type comes back, they fetch the variable without further tests.
int32_t CXuInstructionEditorModel::VariableType(bool t, int32_t v) const {
  const CVariableSet* set = SetOf(t);
  return set && v >= 0 && v < set->GetCount() ? set->GetVariable(v).m_nType : -1;
}

// Both lists hold feature indices in ascending order. They are snapshots of the masks, so after a
// change of phrase or of the transition's mask Setup has to run again, or left positions resolve
// to the old features.
void CXuInstructionEditorModel::Setup() {
  m_own.clear();
  m_trans.clear();
  for (int32_t f = 0; f < FeatureCount(); ++f) {
    if (m_pGrammar->m_quickFeatures.GetPhraseMask(m_nPhrase) & QuickFeatureBit(f)) m_own.push_back(f);
    if (m_nTransFeatureMask & QuickFeatureBit(f)) m_trans.push_back(f);
  }
}

// LeftAt counts through the same four groups, so their order must match there. The "T." groups
// come last, which gives the phrase's own entries the same positions with and without them.
std::vector<std::string> CXuInstructionEditorModel::LeftEntries(bool withT) const {
  std::vector<std::string> out;
  for (int32_t f : m_own) out.push_back(FeatureName(f));
  if (m_pVariables)
    for (const CVariable& v : m_pVariables->m_variables) out.push_back(v.m_strName);
  if (!withT) return out;
  for (int32_t f : m_trans) out.push_back("T." + FeatureName(f));
  if (m_pTransVariables)
    for (const CVariable& v : m_pTransVariables->m_variables) out.push_back("T." + v.m_strName);
  return out;
}

// Subtracts the size of each group until the position falls inside one. With 2 own features, 3
// variables and a "T." feature, position 5 becomes 3, then 0, and names the first "T." feature. A
// position below 0 or past the last group returns the default left side.
XuLeftSide CXuInstructionEditorModel::LeftAt(int32_t pos, bool withT) const {
  XuLeftSide left;
  if (pos < 0) return left;
  const int32_t own = static_cast<int32_t>(m_own.size());
  const int32_t vars = m_pVariables ? m_pVariables->GetCount() : 0;
  const int32_t trans = withT ? static_cast<int32_t>(m_trans.size()) : 0;
  const int32_t tvars = withT && m_pTransVariables ? m_pTransVariables->GetCount() : 0;
  if (pos < own) return {XuLeftSide::kFeature, m_own[static_cast<size_t>(pos)], false, VAR_QFEATURE};
  pos -= own;
  if (pos < vars) return {XuLeftSide::kVariable, pos, false, VariableType(false, pos)};
  pos -= vars;
  if (pos < trans) return {XuLeftSide::kFeature, m_trans[static_cast<size_t>(pos)], true, VAR_QFEATURE};
  pos -= trans;
  if (pos < tvars) return {XuLeftSide::kVariable, pos, true, VariableType(true, pos)};
  return left;
}

namespace {
bool Contains(const std::vector<int32_t>& v, int32_t x) {
  for (int32_t e : v)
    if (e == x) return true;
  return false;
}
// Integer and time variables share XU_NUM_VAR, so the code does not tell them apart; where that
// matters, as when showing a constant, the variable's type is looked up.
int32_t CodeOfType(int32_t type) {
  switch (type) {
    case VAR_BOOLEAN: return XU_BOOL_VAR;
    case VAR_STRING: return XU_STRING_VAR;
    case VAR_QFEATURE: return XU_QFEATURE_VAR;
    default: return XU_NUM_VAR;
  }
}
}  // namespace

// ReadValue builds this list again and uses `choice` as a position in it. The feature lists and
// variable sets must therefore not change between filling the right list and reading the
// selection, or the position names another entry.
std::vector<XuValueChoice> CXuInstructionEditorModel::ValueChoices(const XuLeftSide& left) const {
  std::vector<XuValueChoice> out;
  // A quick feature variable keeps its feature in m_nInitValue, so only variables over `f` are
  // offered. `except` leaves out the variable that stands on the left, which would otherwise be
  // offered as its own value; -1 leaves out none.
  auto qfVariables = [&](int32_t f, bool t, int32_t except, const char* suffix) {
    if (const CVariableSet* set = SetOf(t))
      for (int32_t v = 0; v < set->GetCount(); ++v) {
        const CVariable& var = set->GetVariable(v);
        if (var.m_nType == VAR_QFEATURE && var.m_nInitValue == f && !(v == except))
          out.push_back({(t ? "T." : "") + var.m_strName + suffix, PackItemData(3, XU_QFEATURE_VAR, t, v)});
      }
  };
  auto values = [&](int32_t f, bool combinations, const char* valueSuffix) {
    const CQuickFeature& q = m_pGrammar->m_quickFeatures.GetFeature(f);
    for (int v = 0; v < q.GetValueCount(); ++v)
      out.push_back({q.GetValue(v).m_strName + valueSuffix, PackItemData(3, XU_VALUE, false, v)});
    // Combinations are packed with numbers that follow the plain values, as ValueName expects:
    // with 3 values, combination 0 becomes index 3.
    if (combinations && q.m_bCombinable)
      for (int k = 0; k < q.GetCombinationCount(); ++k)
        out.push_back({q.GetCombination(k).m_strName + " (combin)", PackItemData(3, XU_VALUE, false, q.GetValueCount() + k)});
  };
  if (left.m_kind == XuLeftSide::kFeature) {
    const int32_t f = left.m_nIndex;
    if (!IsFeature(f)) {
      FlashMessage(2000, "Invalid QFeat");
      return out;
    }
    values(f, true, " (VAL)");
    // The feature itself is offered from the opposite side only, and only when that side has it.
    const bool otherHas = left.m_bT ? Contains(m_own, f) : Contains(m_trans, f);
    if (otherHas)
      out.push_back({(left.m_bT ? "" : "T.") + FeatureName(f) + (m_pTransVariables ? " (inh VAR)" : " (lexical)"),
                     PackItemData(3, XU_FEATURE, !left.m_bT, f)});
    qfVariables(f, false, -1, "");
    qfVariables(f, true, -1, "");
    return out;
  }
  if (left.m_kind != XuLeftSide::kVariable) return out;
  const int32_t t = left.m_nType;
  // The left variable is left out of its own set only; the same index in the other set is a
  // different variable.
  const int32_t ownExcept = left.m_bT ? -1 : left.m_nIndex;
  const int32_t transExcept = left.m_bT ? left.m_nIndex : -1;
  if (t == VAR_QFEATURE) {
    const int32_t f = SetOf(left.m_bT)->GetVariable(left.m_nIndex).m_nInitValue;
    if (!IsFeature(f)) return out;
    if (Contains(m_own, f)) out.push_back({FeatureName(f) + " (inh. VAR)", PackItemData(3, XU_FEATURE, false, f)});
    values(f, false, " (VAL)");
    if (Contains(m_trans, f)) out.push_back({"T." + FeatureName(f) + " (inh. VAR)", PackItemData(3, XU_FEATURE, true, f)});
    qfVariables(f, false, ownExcept, " (VAR)");
    qfVariables(f, true, transExcept, " (VAR)");
    return out;
  }
  const int32_t code = CodeOfType(t);
  if (t == VAR_BOOLEAN) {
    out.push_back({"false", PackItemData(0, XU_BOOL_CONST, false, 0)});
    out.push_back({"true", PackItemData(0, XU_BOOL_CONST, false, 1)});
  }
  // Comparing the type and not the code keeps integers and times apart, since both would pass as
  // XU_NUM_VAR.
  for (bool tv : {false, true})
    if (const CVariableSet* set = SetOf(tv))
      for (int32_t v = 0; v < set->GetCount(); ++v)
        if (set->GetVariable(v).m_nType == t && v != (tv ? transExcept : ownExcept))
          out.push_back({(tv ? "T." : "") + set->GetVariable(v).m_strName + " (VAR)", PackItemData(t, code, tv, v)});
  return out;
}

// Produces the right operand and its display text in `shown`. Features and booleans come from the
// chosen item; integers, strings and times come from `text`. Outputs may already be partly written
// when it returns false, so callers copy them only after success.
bool CXuInstructionEditorModel::ReadValue(const XuLeftSide& left, int32_t choice, const std::string& text,
                                          int32_t& code, int32_t& index, int32_t& index2, bool& t, std::string& str,
                                          std::string& shown) const {
  const std::vector<XuValueChoice> choices = ValueChoices(left);
  const XuValueChoice* item =
      choice >= 0 && choice < static_cast<int32_t>(choices.size()) ? &choices[static_cast<size_t>(choice)] : nullptr;
  index2 = -1;
  str.clear();
  auto fromItem = [&]() {
    int32_t type = 0;
    UnpackItemData(item->m_nData, type, code, t, index);
  };
  // `inhTag` affects only the wording of `shown`; the operand itself comes out the same.
  auto featureItem = [&](int32_t f, bool inhTag) {
    if (!item) {
      FlashMessage(2000, "Nothing selected (right)");
      return false;
    }
    fromItem();
    if (code == XU_FEATURE) {
      if (!IsFeature(index)) {
        FlashMessage(2000, "Invalid QFeat");
        return false;
      }
      shown = FeatureName(index) + (inhTag ? " (inh VAR)" : "");
      return true;
    }
    if (code == XU_VALUE) {
      // An unpacked index is not negative, so the upper bound is enough. The feature goes along in
      // index2, because a value's number has no meaning without it; the Show methods name the
      // value by that feature.
      if (index >= ValueSpan(f)) {
        FlashMessage(2000, "Invalid Value");
        return false;
      }
      index2 = f;
      shown = inhTag ? ValueName(f, index, false) + " (VAL)" : ValueName(f, index, true);
      return true;
    }
    if (code == XU_QFEATURE_VAR) {
      shown = VariableName(t, index) + (inhTag ? " (VAR)" : "");
      return true;
    }
    return false;
  };
  if (left.m_kind == XuLeftSide::kFeature) {
    if (!IsFeature(left.m_nIndex)) {
      FlashMessage(2000, "Invalid QFeat");
      return false;
    }
    return featureItem(left.m_nIndex, false);
  }
  if (left.m_kind != XuLeftSide::kVariable) return false;
  // Typed constants belong to neither side. The branches that take an item overwrite this with the
  // item's own flag.
  t = false;
  switch (left.m_nType) {
    case VAR_BOOLEAN:
      if (!item) {
        FlashMessage(2000, "Nothing selected (right)");
        return false;
      }
      fromItem();
      if (code == XU_BOOL_CONST) {
        if (index != 0 && index != 1) {
          FlashMessage(2000, "Invalid Value");
          return false;
        }
        shown = index ? "true" : "false";
      } else {
        shown = VariableName(t, index) + " (VAR)";
      }
      return true;
    case VAR_INTEGER: {
      int32_t n = 0;
      const std::string typed = text.substr(0, 256);
      // No sign is allowed here, so "-5" has no leading digit and is refused, whereas an initial
      // value in CVarPhraseVariablesModel::Add may be negative.
      if (!VarParseNumber(typed, false, n)) {
        FlashMessage(3000, "%s is not a valid number. It should be like 65321", typed.c_str());
        return false;
      }
      code = XU_INT_CONST;
      index = n;
      shown = std::to_string(n);
      return true;
    }
    case VAR_STRING:
      if (text.empty()) {
        FlashMessage(2000, "No string filled out on the right");
        return false;
      }
      code = XU_STRING_CONST;
      index = -1;
      str = text.substr(0, 256);
      shown = str;
      return true;
    case VAR_QFEATURE:
      // The variable's feature needs no test here: for an invalid one ValueChoices has returned an
      // empty list, `item` is null, and featureItem refuses before it uses the index.
      return featureItem(SetOf(left.m_bT)->GetVariable(left.m_nIndex).m_nInitValue, true);
    case VAR_TIME: {
      int32_t minutes = 0;
      if (!VarParseTimeOfDay(text, minutes)) {
        FlashMessage(3000, "%s is not a valid time-of-day. It should be like 21:45", text.c_str());
        return false;
      }
      // A time is stored as an integer constant in minutes, 21:45 as 1305. Writing `shown` from
      // the minutes evens out the spelling: "7:5" becomes 07:05 and empty text becomes 00:00.
      code = XU_INT_CONST;
      index = minutes;
      shown = VarTimeText(minutes);
      return true;
    }
    default:
      return false;
  }
}

bool CXuInstructionEditorModel::ReadCondition(int32_t leftPos, int32_t logic, int32_t choice, const std::string& text,
                                              std::vector<TransitionCondition>& into) const {
  if (logic < 0 || logic > 3) {
    FlashMessage(2000, "Invalid LogicNr");
    return false;
  }
  // A condition may test either side, so `leftPos` counts in the list that includes the "T."
  // entries.
  const XuLeftSide left = LeftAt(leftPos, true);
  if (left.m_kind == XuLeftSide::kNone) return false;
  TransitionCondition c;
  c.m_nLogic = logic;
  c.m_nLeftIndex = left.m_nIndex;
  c.m_bLeftT = left.m_bT ? 1 : 0;
  c.m_nLeftCode = left.m_kind == XuLeftSide::kFeature ? XU_FEATURE : CodeOfType(left.m_nType);
  int32_t code = -1, index = -1, index2 = -1;
  bool t = false;
  std::string str, shown;
  if (!ReadValue(left, choice, text, code, index, index2, t, str, shown)) return false;
  c.m_nRightCode = code;
  c.m_nRightIndex = index;
  c.m_nRightIndex2 = index2;
  c.m_bRightT = t ? 1 : 0;
  c.m_strRightText = str;
  // The entry is appended only after all checks, so a refusal leaves `into` unchanged.
  into.push_back(std::move(c));
  return true;
}

bool CXuInstructionEditorModel::ReadAction(int32_t target, int32_t choice, const std::string& text,
                                           std::vector<TransitionAction>& into) const {
  // Only the phrase's own features and variables can be set. `target` counts in the list without
  // "T." entries, and a position past its end is refused as kNone, with no message.
  const XuLeftSide left = LeftAt(target, false);
  if (left.m_kind == XuLeftSide::kNone) return false;
  TransitionAction a;
  a.m_nTargetIndex = left.m_nIndex;
  a.m_nTargetCode = left.m_kind == XuLeftSide::kFeature ? XU_FEATURE : CodeOfType(left.m_nType);
  int32_t code = -1, index = -1, index2 = -1;
  bool t = false;
  std::string str, shown;
  if (!ReadValue(left, choice, text, code, index, index2, t, str, shown)) return false;
  a.m_nComplete = 1;
  a.m_nSourceCode = code;
  a.m_nSourceIndex = index;
  a.m_nSourceIndex2 = index2;
  a.m_bSourceT = t ? 1 : 0;
  a.m_strSourceText = str;
  into.push_back(std::move(a));
  return true;
}

// `leftFeature` and `leftIsTime` supply what a stored operand does not say about itself. A value's
// number needs a feature to be named by, and an integer constant may be minutes: 1305 opposite a
// time variable reads 21:45, otherwise 1305. A value on the left, or an unknown code, brings up
// the message, sets `ok` to false and returns empty text.
std::string CXuInstructionEditorModel::ShowOperand(int32_t code, int32_t index, bool t, const std::string& text,
                                                   int32_t leftFeature, bool leftIsTime, bool right, bool& ok) const {
  ok = true;
  const std::string prefix = t ? "T." : "";
  switch (code) {
    case XU_FEATURE: return prefix + FeatureName(index);
    case XU_VALUE:
      if (right) return ValueName(leftFeature, index, false);
      break;
    case 101: case 102: case 103: case 104: case 105: return prefix + VariableName(t, index);
    case XU_INT_CONST:
      return right && leftIsTime ? VarTimeText(index) : std::to_string(index);
    case XU_BOOL_CONST: return index ? "true" : "false";
    case XU_STRING_CONST: return text;
    default: break;
  }
  ok = false;
  PrGetch(right ? "Not (yet?) on the right side: %d" : "Not (yet?) on the left side: %d", code);
  return {};
}

std::optional<std::string> CXuInstructionEditorModel::ShowCondition(const TransitionCondition& c) const {
  bool ok = false;
  const std::string left = ShowOperand(c.m_nLeftCode, c.m_nLeftIndex, c.m_bLeftT, c.m_strLeftText, -1, false, false, ok);
  if (!ok) return std::nullopt;
  int32_t feature = -1;
  bool time = false;
  if (c.m_nLeftCode == XU_FEATURE) feature = c.m_nLeftIndex;
  if (c.m_nLeftCode == XU_QFEATURE_VAR && VariableType(c.m_bLeftT, c.m_nLeftIndex) == VAR_QFEATURE)
    feature = SetOf(c.m_bLeftT)->GetVariable(c.m_nLeftIndex).m_nInitValue;
  if (c.m_nLeftCode == XU_NUM_VAR) time = VariableType(c.m_bLeftT, c.m_nLeftIndex) == VAR_TIME;
  // The feature stored with the value takes precedence; the one found on the left is the fallback
  // when m_nRightIndex2 is negative.
  const std::string right = ShowOperand(c.m_nRightCode, c.m_nRightIndex, c.m_bRightT, c.m_strRightText,
                                        c.m_nRightCode == XU_VALUE && c.m_nRightIndex2 >= 0 ? c.m_nRightIndex2 : feature,
                                        time, true, ok);
  if (!ok) return std::nullopt;
  // kLogic is read at 0 to 3; any other stored number is shown as operator 0.
  const int32_t logic = c.m_nLogic >= 0 && c.m_nLogic < 4 ? c.m_nLogic : 0;
  return "IF " + left + " " + kLogic[logic] + " " + right;
}

std::optional<std::string> CXuInstructionEditorModel::ShowAction(const TransitionAction& a) const {
  // Constants and values cannot be targets. The codes that pass lead ShowOperand into its naming
  // branches, which leave `ok` true, so it is tested only after the source.
  if (a.m_nTargetCode != XU_FEATURE && !(a.m_nTargetCode >= 101 && a.m_nTargetCode <= 105)) {
    PrGetch("Not (yet?) on the left side: %d", a.m_nTargetCode);
    return std::nullopt;
  }
  bool ok = false;
  const std::string target = ShowOperand(a.m_nTargetCode, a.m_nTargetIndex, false, {}, -1, false, false, ok);
  int32_t feature = a.m_nTargetCode == XU_FEATURE ? a.m_nTargetIndex : -1;
  if (a.m_nTargetCode == XU_QFEATURE_VAR && VariableType(false, a.m_nTargetIndex) == VAR_QFEATURE)
    feature = m_pVariables->GetVariable(a.m_nTargetIndex).m_nInitValue;
  const bool time = a.m_nTargetCode == XU_NUM_VAR && VariableType(false, a.m_nTargetIndex) == VAR_TIME;
  const std::string source =
      ShowOperand(a.m_nSourceCode, a.m_nSourceIndex, a.m_bSourceT, a.m_strSourceText,
                  a.m_nSourceCode == XU_VALUE && a.m_nSourceIndex2 >= 0 ? a.m_nSourceIndex2 : feature, time, true, ok);
  if (!ok) return std::nullopt;
  return "SET " + target + " = " + source;
}

// A default result means there is nothing to report: no context or grammar, no instructions, or no
// misfit. For a quick feature, m_nOwnerKind tells where it would have to be relevant: 1 for a
// phrase, 0 for a class, -1 when the transition's label is 0.
XuEditorMisfit CXuInstructionEditorModel::MisfitDetail() const {
  if (!m_checkContext || !m_pGrammar) return {};
  if (m_lists.m_conditions.empty() && m_lists.m_actions.empty()) return {};
  const CXuNode tree = BuildInstructionTree(m_lists);
  const std::optional<XuCheckFailure> failure = tree.FirstMisfit(*m_checkContext, m_nTransition);
  if (!failure) return {};
  const std::string& phrase = m_checkContext->m_strPhraseName;
  const CXuNode* node = failure->m_pNode;
  const bool featureNode = node && (node->m_nType == XU_FEATURE || node->m_nType == XU_VALUE);
  // A feature node has the feature in m_nIndex; a value node has its own number there and the
  // feature in m_nSecondIndex. Other nodes, or no node, give -1 and end in the general text at the
  // bottom.
  const int32_t f = !featureNode ? -1 : node->m_nType == XU_FEATURE ? node->m_nIndex : node->m_nSecondIndex;
  XuEditorMisfit misfit;
  if (IsFeature(f)) {
    const std::string feature = FeatureName(f);
    // Where the feature must be known: the phrase, or what the transition
    // reads or calls.
    std::string owner = "phrase " + phrase;
    std::string ownerName = phrase;
    std::string used = feature;
    misfit.m_nOwnerKind = 1;
    misfit.m_nOwnerIndex = m_nPhrase;
    if (node->IsTarget()) {
      ownerName = m_strLabelName;
      owner = (m_strLabelKind == "Term" ? "class " : "phrase ") + ownerName;
      used = "T." + feature;
      const std::vector<int32_t>& labels = m_checkContext->m_arrowLabels;
      const int32_t label =
          m_nTransition >= 0 && static_cast<size_t>(m_nTransition) < labels.size() ? labels[static_cast<size_t>(m_nTransition)] : 0;
      misfit.m_nOwnerKind = label > 0 ? 0 : label < 0 ? 1 : -1;
      misfit.m_nOwnerIndex = label > 0 ? label : -1;
      if (label < 0) {
        // ~label runs on from phrases into pseudo-phrases. With 10 phrases, label -12 gives 11,
        // which is pseudo-phrase 1, and the owner becomes the phrase in its m_nProc. A
        // pseudo-phrase index past the end gives -1.
        int32_t called = ~label;
        if (called >= m_pGrammar->GetProcCount()) {
          const size_t k = static_cast<size_t>(called - m_pGrammar->GetProcCount());
          called = k < m_pGrammar->m_pseudoPhrases.size() ? m_pGrammar->m_pseudoPhrases[k].m_entry.m_nProc : -1;
        }
        misfit.m_nOwnerIndex = called;
      }
    } else if (node->m_nType == XU_VALUE) {
      used = "The value " + ValueName(f, node->m_nIndex, false) + " of " + feature;
    }
    misfit.m_strFeature = feature;
    misfit.m_strText = FormatMessageTextF(
        "%s does not fit: the quick feature %s is not relevant to %s, and the check would remove these "
        "instructions.\n\nMake %s relevant to %s (Edit Quick Features, in the grammar window), or leave %s out of "
        "these instructions.",
        used.c_str(), feature.c_str(), owner.c_str(), feature.c_str(), ownerName.c_str(), feature.c_str());
    return misfit;
  }
  misfit.m_strText = FormatMessageTextF(
      "These instructions do not fit phrase %s, and the check would remove them:\n%s\n\nChange them before OK.",
      phrase.c_str(), failure->m_strText.c_str());
  return misfit;
}

// Returns how many entries were dropped, so 0 means that all were kept.
int RemapInstructionLists(TransitionInstructionLists& lists, const CQuickFeatureRemap& remap) {
  auto remapTree = [&](CXuNode& tree) {
    // Value maps are looked up by a feature's number before the change, so values are converted
    // while the tree still carries those numbers. With RemapFeatures first, a feature that had
    // moved would get another feature's value map.
    for (int32_t i = remap.GetCount(); i-- > 0;)
      if (!tree.RemapFeatureValues(i, remap.ValueMap(i))) return false;
    return tree.RemapFeatures(remap.FeatureMap());
  };
  // Entry by entry, so that one that no longer fits goes alone.
  TransitionInstructionLists result;
  int dropped = 0;
  auto take = [&](TransitionInstructionLists one) {
    CXuNode tree = BuildInstructionTree(one);
    TransitionInstructionLists back;
    // An entry is kept only if its remapped tree can also be read back into list form.
    if (remapTree(tree) && TreeToInstructionLists(&tree, &back)) {
      for (TransitionCondition& c : back.m_conditions) result.m_conditions.push_back(std::move(c));
      for (TransitionAction& a : back.m_actions) result.m_actions.push_back(std::move(a));
    } else {
      ++dropped;
    }
  };
  for (const TransitionCondition& c : lists.m_conditions) {
    TransitionInstructionLists one;
    one.m_conditions.push_back(c);
    take(std::move(one));
  }
  for (const TransitionAction& a : lists.m_actions) {
    TransitionInstructionLists one;
    one.m_actions.push_back(a);
    take(std::move(one));
  }
  // Both loops read from `lists`, so it is replaced only after they are done. Surviving conditions
  // and actions keep their relative order.
  lists = std::move(result);
  return dropped;
}
