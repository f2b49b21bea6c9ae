// The consistency check of an instruction tree against its grammar and
// phrase.
#include <cstdarg>
#include <optional>

#include "engine/AtnDat.h"
#include "engine/Variable.h"
#include "engine/XuNode.h"
#include "util/Messages.h"

namespace {

// Keeps the first failure (text and node) when asked for; false.
bool Fail(XuCheckFailure* out, const CXuNode& node, const char* format, ...) SX_PRINTF(3, 4);
bool Fail(XuCheckFailure* out, const CXuNode& node, const char* format, ...) {
  if (!out || out->m_pNode) return false;
  va_list args;
  va_start(args, format);
  out->m_strText = FormatMessageText(format, args);
  va_end(args);
  out->m_pNode = &node;
  return false;
}

// Codes neither the check nor the evaluator implements.  The constants
// 111, 113 and 114 are built by the editor and run by the evaluator, so
// they pass.
bool IsNotImplemented(int32_t code) {
  switch (code) {
    case 81: case 92: case 93: case 102: case 106: case 108: case 109: case 118: case 119: case 130: case 131:
    case 135: case 136: case 140: case 145: case 146: case 160: case 170: case 171: case 172: case 200:
      return true;
    default:
      return false;
  }
}

bool IsRightOperand(int32_t code) {
  switch (code) {
    case XU_FEATURE: case XU_VALUE: case XU_NUM_VAR: case XU_BOOL_VAR: case XU_STRING_VAR: case XU_QFEATURE_VAR:
    case XU_INT_CONST: case XU_BOOL_CONST: case XU_STRING_CONST:
      return true;
    default:
      return false;
  }
}

bool IsLeftOperand(int32_t code) { return code == XU_FEATURE || (code >= XU_NUM_VAR && code <= XU_QFEATURE_VAR); }

const CVariable* VariableAt(const CVariableSet* set, int32_t index) {
  return set && index >= 0 && index < set->GetCount() ? &set->GetVariable(index) : nullptr;
}

}  // namespace

bool CXuNode::Check(const XuCheckContext& ctx, int32_t transition, bool show) const {
  if (!show) return CheckNode(ctx, transition, nullptr);
  XuCheckFailure failure;
  if (CheckNode(ctx, transition, &failure)) return true;
  if (failure.m_pNode) PrMessageBox("Repair comment", MB_OK, "%s", failure.m_strText.c_str());
  return false;
}

std::optional<XuCheckFailure> CXuNode::FirstMisfit(const XuCheckContext& ctx, int32_t transition) const {
  XuCheckFailure failure;
  if (CheckNode(ctx, transition, &failure)) return std::nullopt;
  return failure;
}

bool CXuNode::CheckNode(const XuCheckContext& ctx, int32_t transition, XuCheckFailure* out) const {
  const CAtnDat& g = *ctx.m_pGrammar;
  const int32_t count = GetChildCount();
  // The first failure is the one reported, wherever in the tree it lies.
  auto children = [&] {
    for (const CXuNode& child : m_children)
      if (!child.CheckNode(ctx, transition, out)) return false;
    return true;
  };
  const bool arrowKnown = transition >= 0 && static_cast<size_t>(transition) < ctx.m_arrowLabels.size();
  const int32_t arrowLabel = arrowKnown ? ctx.m_arrowLabels[static_cast<size_t>(transition)] : 0;

  switch (m_nType) {
    case XU_SEQUENCE: case XU_AND: case XU_OR: case XU_IF: case XU_IF_ROOT:
      return children();
    case XU_XOR:
      if (count < 2) return Fail(out, *this, "N-ary (N  at least 2) operation %d has %d operands", m_nType, count);
      return children();
    case XU_NOT: case XU_INCREMENT: case XU_DECREMENT:
      if (count != 1) return Fail(out, *this, "Unary operation %d has %d operands", m_nType, count);
      if (!children()) return false;
      if (m_nType != XU_NOT) return Fail(out, *this, "Xu Variable Type illegal or not yet implemented");
      return true;
    case XU_ASSIGN: case XU_EQUAL: case XU_LESS: case XU_GREATER: case XU_AT_MOST: case XU_AT_LEAST: {
      if (count == 0) return Fail(out, *this, "Binary operation %d has %d operands", m_nType, count);
      const CXuNode& left = GetChild(0);
      if (m_nType == XU_ASSIGN && left.IsTarget()) return Fail(out, *this, "Assignment operation has transition related operand");
      if (left.m_nIndex < 0)
        return Fail(out, *this, "Left elem. of assignment or comparison unknown in Proc %s", ctx.m_strPhraseName.c_str());
      if (count != 2) return Fail(out, *this, "Binary operation %d has %d operands", m_nType, count);
      if (!children()) return false;
      const CXuNode& right = GetChild(1);
      if (!IsRightOperand(right.m_nType))
        return Fail(out, *this, "Assignment or comparison has illegal right operand of type %d", right.m_nType);
      if (!IsLeftOperand(left.m_nType))
        return Fail(out, *this, "Assignment or comparison has illegal left operand of type %d", left.m_nType);
      return true;
    }
    case XU_FEATURE: case XU_VALUE: {
      const int32_t f = m_nType == XU_FEATURE ? m_nIndex : m_nSecondIndex;
      const CQuickFeatureSet& set = g.m_quickFeatures;
      if (f < 0 || f >= set.GetFeatureCount())
        return Fail(out, *this, "Reference by Type %d to nonexistant Feature %d", m_nType, f);
      const std::string& featureName = set.GetFeature(f).m_strName;
      if (!IsTarget()) {
        if (!set.IsRelevantToPhrase(f, ctx.m_nPhrase))
          return Fail(out, *this, "Reference by Inherent Feature or Value (Type=%d) to unknown Feature %d (unknown wrt Phrase)",
                      m_nType, f);
      } else {
        if (!arrowKnown) return Fail(out, *this, "Reference to illegal Transition %d", transition);
        const int32_t label = arrowLabel;
        if (label < 0) {
          // A pseudo-phrase call enters its base phrase.
          int32_t phrase = ~label;
          std::string shown = g.GetCallName(phrase);
          if (phrase >= g.GetProcCount()) {
            const int32_t k = phrase - g.GetProcCount();
            phrase = k < g.GetPseudoProcCount() ? g.m_pseudoPhrases[static_cast<size_t>(k)].m_entry.m_nProc : -1;
            if (phrase >= 0 && phrase < g.GetProcCount()) shown = g.GetProcName(phrase);
          }
          if (phrase < 0 || phrase >= g.GetProcCount() || !set.IsRelevantToPhrase(f, phrase))
            return Fail(out, *this, "Reference to an in the TransitionPhrase (%s) unknown Feature %s", shown.c_str(),
                        featureName.c_str());
        } else if (label == 0) {
          return Fail(out, *this, "Reference to a Transition related Feature %s when transition is neither Phrase nor Class labelled",
                      featureName.c_str());
        } else if (!set.IsRelevantToClass(f, label)) {
          return Fail(out, *this, "Reference to an in the TransitionClass (%s) unknown Feature %s",
                      g.GetClassName(label).c_str(), featureName.c_str());
        }
      }
      if (m_nType == XU_VALUE) {
        const CQuickFeature& feature = set.GetFeature(f);
        if (m_nIndex < 0 || m_nIndex >= feature.GetValueCount() + feature.GetCombinationCount())
          return Fail(out, *this, "Reference to a Transition related Feature (%s) Value (%d) that is out of range",
                      featureName.c_str(), m_nIndex);
      }
      return true;
    }
    case XU_NUM_VAR: case XU_BOOL_VAR: case XU_STRING_VAR: case XU_QFEATURE_VAR: {
      const CVariable* variable = nullptr;
      if (!IsTarget()) {
        variable = VariableAt(ctx.m_pVariables, m_nIndex);
        if (!variable) return Fail(out, *this, "Reference to an illegal Variable %d", m_nIndex);
      } else {
        if (!arrowKnown) return Fail(out, *this, "Reference to an illegal Variable %d", m_nIndex);
        if (!g.IsPhraseCall(arrowLabel))
          return Fail(out, *this, "Reference to a Transition related Variable when transition isn't a Phrase");
        const CVariableSet* called = ctx.m_phraseVariables ? ctx.m_phraseVariables(~arrowLabel) : nullptr;
        variable = VariableAt(called, m_nIndex);
        if (!variable) return Fail(out, *this, "Reference to a (Phrase)Transition related Variable that's illegal in that Phrase");
      }
      const int32_t type = variable->m_nType;
      switch (m_nType) {
        case XU_NUM_VAR:
          if (type != VAR_INTEGER && type != VAR_TIME)
            return Fail(out, *this, "Xu Variable Type (numerical) incompatible with Variable Type");
          break;
        case XU_BOOL_VAR:
          if (type != VAR_BOOLEAN) return Fail(out, *this, "Xu Variable Type (boolean) incompatible with Variable Type");
          break;
        case XU_STRING_VAR:
          if (type != VAR_STRING) return Fail(out, *this, "Xu Variable Type (string) incompatible with Variable Type");
          break;
        default:
          if (type != VAR_QFEATURE) return Fail(out, *this, "Xu Variable Type (feature) incompatible with Variable Type");
          break;
      }
      return true;
    }
    default:
      if (IsNotImplemented(m_nType)) return Fail(out, *this, "Xu Variable Type illegal or not yet implemented");
      return true;
  }
}
