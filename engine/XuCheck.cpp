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
// Formats nothing when `out` is null or already holds a failure, which a set m_pNode marks. The
// result is false in every case, so a caller can return it directly. The kept pointer leads into
// the checked tree and is good only while that tree stands unchanged.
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

// Narrower than the right side: values and constants cannot stand on the left. The range test
// relies on the variable codes lying together, from XU_NUM_VAR to XU_QFEATURE_VAR.
bool IsLeftOperand(int32_t code) { return code == XU_FEATURE || (code >= XU_NUM_VAR && code <= XU_QFEATURE_VAR); }

const CVariable* VariableAt(const CVariableSet* set, int32_t index) {
  return set && index >= 0 && index < set->GetCount() ? &set->GetVariable(index) : nullptr;
}

}  // namespace

namespace {

// The instructions as the editor shows them ("SET Pers = T.Pers",
// "IF Pers IS p3"); empty for what it cannot name.
class InstructionWords {
 public:
  // Labels above 0 are classes, labels below 0 the complement of a phrase number (-1 is phrase 0,
  // -4 is phrase 3). A transition outside the table leaves 0, which is neither.
  InstructionWords(const XuCheckContext& ctx, int32_t transition) : m_ctx(ctx) {
    if (transition >= 0 && static_cast<size_t>(transition) < ctx.m_arrowLabels.size())
      m_nLabel = ctx.m_arrowLabels[static_cast<size_t>(transition)];
  }

  std::string FeatureName(int32_t f) const {
    const CQuickFeatureSet& set = m_ctx.m_pGrammar->m_quickFeatures;
    return f >= 0 && f < set.GetFeatureCount() ? set.GetFeature(f).m_strName : std::string();
  }

  // An empty result makes Instruction give up its whole text, so an unknown name does not show up
  // as a gap. "T." marks target features and variables; values and constants go without it.
  std::string Operand(const CXuNode& n) const {
    const std::string t = n.IsTarget() ? "T." : "";
    switch (n.m_nType) {
      case XU_FEATURE: {
        const std::string name = FeatureName(n.m_nIndex);
        return name.empty() ? name : t + name;
      }
      case XU_VALUE: {
        const CQuickFeatureSet& set = m_ctx.m_pGrammar->m_quickFeatures;
        if (n.m_nSecondIndex < 0 || n.m_nSecondIndex >= set.GetFeatureCount()) return {};
        const CQuickFeature& f = set.GetFeature(n.m_nSecondIndex);
        if (n.m_nIndex >= 0 && n.m_nIndex < f.GetValueCount()) return f.GetValue(n.m_nIndex).m_strName;
        // Indexes past the plain values go on into the combinations: with 3 values, index 4 is
        // combination 1.
        const int32_t c = n.m_nIndex - f.GetValueCount();
        return c >= 0 && c < f.GetCombinationCount() ? f.GetCombination(c).m_strName : std::string();
      }
      case XU_NUM_VAR: case XU_BOOL_VAR: case XU_STRING_VAR: case XU_QFEATURE_VAR: {
        const CVariableSet* set = m_ctx.m_pVariables;
        // A target variable belongs to the phrase the arrow calls, so its name comes from that
        // phrase's set; under a class label there is no set to look in.
        if (n.IsTarget())
          set = m_nLabel < 0 && m_ctx.m_phraseVariables ? m_ctx.m_phraseVariables(~m_nLabel) : nullptr;
        const CVariable* v = VariableAt(set, n.m_nIndex);
        return v ? t + v->m_strName : std::string();
      }
      case XU_INT_CONST: return std::to_string(n.m_nIndex);
      case XU_BOOL_CONST: return n.m_nIndex ? "true" : "false";
      case XU_STRING_CONST: return n.m_strText;
      default: return {};
    }
  }

  // An assignment or comparison; `negated` when a NOT holds it.
  std::string Instruction(const CXuNode& n, bool negated) const {
    if (n.GetChildCount() != 2) return {};
    const std::string left = Operand(n.GetChild(0)), right = Operand(n.GetChild(1));
    if (left.empty() || right.empty()) return {};
    switch (n.m_nType) {
      case XU_ASSIGN: return "SET " + left + " = " + right;
      case XU_EQUAL: return "IF " + left + (negated ? " IS NOT " : " IS ") + right;
      case XU_LESS: return "IF " + left + (negated ? " NOT < " : " < ") + right;
      case XU_GREATER: return "IF " + left + (negated ? " NOT > " : " > ") + right;
      case XU_AT_MOST: return "IF " + left + (negated ? " NOT <= " : " <= ") + right;
      case XU_AT_LEAST: return "IF " + left + (negated ? " NOT >= " : " >= ") + right;
      default: return {};
    }
  }

  // Why a feature operand does not fit, when it is its relevance.
  std::string Relevance(const CXuNode& n) const {
    // Repeats the relevance tests of CheckNode and stays empty when they pass, so a misfit with
    // another cause gets no wrong reason. A call numbered at or past the phrase count gets none
    // either, as only CheckNode steps from a pseudo-phrase to its base phrase.
    if (n.m_nType != XU_FEATURE && n.m_nType != XU_VALUE) return {};
    const int32_t f = n.m_nType == XU_FEATURE ? n.m_nIndex : n.m_nSecondIndex;
    const std::string name = FeatureName(f);
    if (name.empty()) return {};
    const CAtnDat& g = *m_ctx.m_pGrammar;
    const CQuickFeatureSet& set = g.m_quickFeatures;
    if (!n.IsTarget())
      return set.IsRelevantToPhrase(f, m_ctx.m_nPhrase)
                 ? std::string()
                 : "the quick feature " + name + " is not relevant to phrase " + m_ctx.m_strPhraseName;
    if (m_nLabel > 0 && m_nLabel < g.GetClassCount() && !set.IsRelevantToClass(f, m_nLabel))
      return "the quick feature " + name + " is not relevant to class " + g.GetClassName(m_nLabel);
    if (m_nLabel < 0 && ~m_nLabel < g.GetProcCount() && !set.IsRelevantToPhrase(f, ~m_nLabel))
      return "the quick feature " + name + " is not relevant to phrase " + g.GetProcName(~m_nLabel);
    return {};
  }

 private:
  const XuCheckContext& m_ctx;
  int32_t m_nLabel = 0;
};

// The nodes from `root` down to `target`, both included; empty when absent.
bool PathTo(const CXuNode& root, const CXuNode* target, std::vector<const CXuNode*>& path) {
  // `path` grows on the way down, and a branch without the target takes its own node off again.
  // Nodes are compared by address, so the target must lie in this very tree, not in a copy.
  path.push_back(&root);
  if (&root == target) return true;
  for (const CXuNode& child : root.m_children)
    if (PathTo(child, target, path)) return true;
  path.pop_back();
  return false;
}

}  // namespace

// Words a failure as a sentence; root, context and transition must be those the check ran with. A
// feature Pers refused for a class N can give "T.Pers in IF T.Pers IS p3: the quick feature Pers
// is not relevant to class N." Empty when no instruction around the node can be named in full.
std::string DescribeMisfit(const CXuNode& root, const XuCheckFailure& failure, const XuCheckContext& ctx,
                           int32_t transition) {
  if (!failure.m_pNode || !ctx.m_pGrammar) return {};
  std::vector<const CXuNode*> path;
  if (!PathTo(root, failure.m_pNode, path)) return {};
  const InstructionWords words(ctx, transition);
  const CXuNode& node = *failure.m_pNode;
  // The innermost assignment or comparison that holds the node.
  std::string instruction;
  // Goes from the failed node outwards, so the first text found is the innermost. Only a NOT
  // directly above the instruction changes the wording; one further up, over an AND for example,
  // does not.
  for (size_t i = path.size(); i-- > 0 && instruction.empty();) {
    const bool negated = i > 0 && path[i - 1]->m_nType == XU_NOT;
    instruction = words.Instruction(*path[i], negated);
  }
  if (instruction.empty()) return {};
  const std::string operand = path.back() == &node ? words.Operand(node) : std::string();
  // When the assignment or comparison itself failed, there is no single operand to name and the
  // text opens with "In". The range test relies on the comparison codes lying together.
  const bool isInstruction = node.m_nType == XU_ASSIGN || (node.m_nType >= XU_EQUAL && node.m_nType <= XU_AT_LEAST);
  std::string text = operand.empty() || isInstruction ? "In " + instruction : operand + " in " + instruction;
  const std::string why = words.Relevance(node);
  if (!why.empty()) text += ": " + why;
  return text + ".";
}

bool CXuNode::Check(const XuCheckContext& ctx, int32_t transition, bool show) const {
  if (!show) return CheckNode(ctx, transition, nullptr);
  XuCheckFailure failure;
  if (CheckNode(ctx, transition, &failure)) return true;
  if (failure.m_pNode) PrMessageBox("Repair comment", MB_OK, "%s", failure.m_strText.c_str());
  return false;
}

// The result points at a node of this tree, so it must be used before the tree is changed or
// released.
std::optional<XuCheckFailure> CXuNode::FirstMisfit(const XuCheckContext& ctx, int32_t transition) const {
  XuCheckFailure failure;
  if (CheckNode(ctx, transition, &failure)) return std::nullopt;
  return failure;
}

// Walks depth first and stops at the first failure, so the order of the tests in each case decides
// which message is reported. ctx.m_pGrammar must be set; variable sets may be missing, and
// references to their variables then fail. `transition` is the arrow that target operands refer
// to, an index in m_arrowLabels.
bool CXuNode::CheckNode(const XuCheckContext& ctx, int32_t transition, XuCheckFailure* out) const {
  const CAtnDat& g = *ctx.m_pGrammar;
  const int32_t count = GetChildCount();
  // The first failure is the one reported, wherever in the tree it lies.
  auto children = [&] {
    for (const CXuNode& child : m_children)
      if (!child.CheckNode(ctx, transition, out)) return false;
    return true;
  };
  // Kept apart from the label, because 0 is also the label of an arrow that is neither class nor
  // phrase; only this flag tells such an arrow from a transition outside the table.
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
      // The operand is checked first, so a fault inside it is reported ahead of the refusal of
      // increment and decrement.
      if (!children()) return false;
      if (m_nType != XU_NOT) return Fail(out, *this, "Xu Variable Type illegal or not yet implemented");
      return true;
    case XU_ASSIGN: case XU_EQUAL: case XU_LESS: case XU_GREATER: case XU_AT_MOST: case XU_AT_LEAST: {
      // No operands must be ruled out before GetChild(0). The full count is tested only after the
      // left side, so a lone target operand under an assignment is reported as a target, not as a
      // wrong count.
      if (count == 0) return Fail(out, *this, "Binary operation %d has %d operands", m_nType, count);
      const CXuNode& left = GetChild(0);
      if (m_nType == XU_ASSIGN && left.IsTarget()) return Fail(out, *this, "Assignment operation has transition related operand");
      // Caught ahead of children(), so an unknown left side is reported on the instruction with
      // the phrase's name, not on the operand as an illegal feature or variable.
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
      // A value node keeps its feature in m_nSecondIndex, because m_nIndex holds the value.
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
          // Call numbers run through the phrases first, then the pseudo-phrases: with 10 phrases,
          // label -13 is call 12 and so pseudo-phrase 2, whose m_nProc is tested instead. A number
          // past both, or a base that is not a phrase number, fails below.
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
        // One range covers the plain values and the combinations after them: 3 values and 2
        // combinations allow 0 to 4.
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
        // The call number is handed over as it is, without the step to the base phrase made for
        // features. A missing function or a null set counts as an illegal variable.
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
      // Constants end here and pass, as does a code with no case above that is not in the list;
      // their children are not visited. A new node type needs its own case to have its operands
      // checked.
      if (IsNotImplemented(m_nType)) return Fail(out, *this, "Xu Variable Type illegal or not yet implemented");
      return true;
  }
}
