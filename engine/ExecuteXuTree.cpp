/*
 * Evaluates an instruction tree recursively against a variable frame and yields one integer, 0
 * standing for a condition that does not hold. Logic, arithmetic and control nodes run their
 * children through Eval, which counts the depth in the frame. Operand nodes go through Read, which
 * fetches a value, or Resolve, which finds the slot or term bits behind a feature or variable.
 * Assignments and steps write to those places, so effects outlast the call and the order in which
 * children run matters. Errors are reported as messages and turned into a result, and evaluation
 * of the surrounding nodes goes on.
 */
#include "engine/ExecuteXuTree.h"

#include <climits>
#include <string>

#include "engine/ProcDat.h"
#include "engine/QuickFeature.h"
#include "engine/VariableFrame.h"
#include "engine/XuNode.h"
#include "util/Messages.h"

namespace {

// Codes that the evaluator knows but does not implement.
bool IsNotImplemented(int32_t code) {
  switch (code) {
    case 81: case 92: case 93: case 102: case 106: case 108: case 109: case 118: case 119:
    case 130: case 131: case 135: case 136: case 140: case 145: case 146: case 160:
    case 170: case 171: case 172: case 200:
      return true;
    default:
      return false;
  }
}

bool IsVariableCode(int32_t code) {
  return code == XU_NUM_VAR || code == XU_BOOL_VAR || code == XU_STRING_VAR || code == XU_QFEATURE_VAR;
}

// Keeps the low 32 bits, so arithmetic done in 64 bits wraps instead of overflowing a signed int:
// 2147483647 + 1 gives 2147483648, which comes back as -2147483648.
int32_t Wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

// The outcome of reading or resolving an operand.
enum class Status {
  ok,
  failed,       // reported; the node yields 0
  termMissing,  // reported; the node yields the second argument
};

// A place an operand refers to: a frame slot or the term's feature bits.
struct Ref {
  // After a successful Resolve exactly one of slot, term or hasValue is set. Variables and
  // features of a frame give a slot, so callers that exclude the other two cases may use slot
  // without a test.
  CVariableValue* slot = nullptr;
  CTermValue* term = nullptr;
  bool hasValue = false;  // no place, only a value (a target feature in mode 3)
  int32_t value = 0;

  // Returns the raw bits of the place. Cutting a feature down to its own field is left to Read,
  // which knows the mask.
  int32_t Get() const {
    if (slot) return slot->m_nValue;
    if (term) return static_cast<int32_t>(term->m_nQuickFeatureBits);
    return value;
  }
};

// What an operand reads as: an integer or a string.
struct Value {
  bool isString = false;
  int32_t number = 0;
  std::string text;
};

class Evaluator {
 public:
  // The limit counts from the depth the frame already has, so an evaluation begun on a frame at
  // depth 5 may still nest the full number of levels.
  Evaluator(CVariableFrame& frame, int32_t second)
      : m_frame(frame), m_second(second), m_nDepthLimit(frame.m_nDepth + kXuEvaluationMaxDepth) {}

  int32_t Eval(const CXuNode& node);

 private:
  int32_t EvalNode(const CXuNode& node);
  int32_t Child(const CXuNode& node, int32_t i) { return Eval(node.GetChild(i)); }
  bool HasOperands(const CXuNode& node, int32_t n);
  // Both outcomes were reported where they arose, so no message is given here. Only a missing term
  // hands back the caller's second argument, which lets the caller choose what instructions about
  // an absent term yield.
  int32_t Fail(Status s) { return s == Status::termMissing ? m_second : 0; }

  int32_t Divide(const CXuNode& node);
  int32_t Assign(const CXuNode& node);
  int32_t Step(const CXuNode& node, int32_t delta);
  int32_t Equal(const CXuNode& node);
  int32_t IfNode(const CXuNode& node);
  int32_t OperandAsInteger(const CXuNode& node);

  Status Read(const CXuNode& node, Value& out);
  Status Resolve(const CXuNode& node, Ref& out);
  Status FeatureSlot(CVariableFrame& frame, int32_t feature, Ref& out);
  Status TargetFrame(const CXuNode& node, CVariableFrame*& out);
  Status CheckFeature(int32_t feature);
  Status Pattern(const CXuNode& node, int32_t& out);
  int32_t FeatureOfVariableOperand(const CXuNode& node);
  bool IsCombinable(int32_t feature) const;
  uint32_t MaskOf(int32_t feature) const;
  int32_t FeatureCount() const { return m_frame.m_pQuickFeatures ? m_frame.m_pQuickFeatures->GetFeatureCount() : 0; }

  CVariableFrame& m_frame;
  int32_t m_second;
  int32_t m_nDepthLimit;
};

// Each increment of the frame's depth is paired with a decrement on both ways out; an early return
// added without it would shrink the depth left for later nodes. A node that is too deep yields 0
// without running, and its parent carries on with that 0, so a NOT above it yields 1.
int32_t Evaluator::Eval(const CXuNode& node) {
  if (++m_frame.m_nDepth > m_nDepthLimit) {
    PrGetch("ExecuteXuTree: instructions nested deeper than %d levels", kXuEvaluationMaxDepth);
    --m_frame.m_nDepth;
    return 0;
  }
  const int32_t result = EvalNode(node);
  --m_frame.m_nDepth;
  return result;
}

// Called before any child runs, so a node with too few operands is reported and has no side
// effects.
bool Evaluator::HasOperands(const CXuNode& node, int32_t n) {
  if (node.GetChildCount() >= n) return true;
  PrGetch("ExecuteXuTree: Xu Type %d has %d operands", node.m_nType, node.GetChildCount());
  return false;
}

int32_t Evaluator::EvalNode(const CXuNode& node) {
  const int32_t n = node.GetChildCount();
  switch (node.m_nType) {
    case XU_SEQUENCE:
      // The children's results are dropped: a failing condition inside a sequence neither stops
      // the later children nor changes the 1.
      for (int32_t i = 0; i < n; ++i) Child(node, i);
      return 1;
    case XU_AND:
      // Stops at the first child that yields 0, so assignments in later children are not carried
      // out. Without children the node yields 1, whereas an empty OR yields 0.
      for (int32_t i = 0; i < n; ++i)
        if (!Child(node, i)) return 0;
      return 1;
    case XU_OR:
      for (int32_t i = 0; i < n; ++i)
        if (Child(node, i)) return 1;
      return 0;
    case XU_XOR: {
      int32_t odd = 0;
      // Runs all children, without a short cut, and holds when an odd number of them are nonzero:
      // values 4, 0, 7 give 0, and 4, 2, 7 give 1.
      for (int32_t i = 0; i < n; ++i) odd ^= Child(node, i) != 0 ? 1 : 0;
      return odd;
    }
    case XU_NOT:
      if (!HasOperands(node, 1)) return 0;
      return Child(node, 0) == 0 ? 1 : 0;
    case XU_BIT_AND: {
      // All bits set is the neutral start for AND, so one child passes through unchanged and a
      // node without children yields -1.
      int32_t v = -1;
      for (int32_t i = 0; i < n; ++i) v &= Child(node, i);
      return v;
    }
    case XU_BIT_OR: {
      int32_t v = 0;
      for (int32_t i = 0; i < n; ++i) v |= Child(node, i);
      return v;
    }
    case XU_BIT_XOR: {
      int32_t v = 0;
      for (int32_t i = 0; i < n; ++i) v ^= Child(node, i);
      return v;
    }
    case XU_45:  // bitwise complement
      if (!HasOperands(node, 1)) return 0;
      return ~Child(node, 0);
    case XU_SHIFT_RIGHT:
    case XU_SHIFT_LEFT: {
      if (!HasOperands(node, 2)) return 0;
      // Only the low five bits of the count are used, because shifting a 32-bit value by 32 or
      // more is undefined in C++: a count of 33 shifts by 1. The count, child 1, is evaluated
      // before the value, child 0.
      const uint32_t count = static_cast<uint32_t>(Child(node, 1)) & 31u;
      const int32_t v = Child(node, 0);
      if (node.m_nType == XU_SHIFT_RIGHT) return v >> count;
      // The shift is done unsigned so that bits pushed past the top are simply lost. The right
      // shift above stays signed and keeps the sign: -8 shifted by 1 gives -4.
      return static_cast<int32_t>(static_cast<uint32_t>(v) << count);
    }
    case XU_SUM: {
      int64_t v = 0;
      for (int32_t i = 0; i < n; ++i) v = Wrap(v + Child(node, i));
      return static_cast<int32_t>(v);
    }
    case XU_PRODUCT: {
      int32_t v = 1;
      for (int32_t i = 0; i < n; ++i)
        v = static_cast<int32_t>(static_cast<uint32_t>(v) * static_cast<uint32_t>(Child(node, i)));
      return v;
    }
    case XU_MINUS: {
      if (!HasOperands(node, 2)) return 0;
      // The right operand runs first, here as in division and the ordering comparisons. Swapping
      // the two lines would change the result when one operand assigns a variable that the other
      // reads.
      const int32_t b = Child(node, 1);
      const int32_t a = Child(node, 0);
      return Wrap(static_cast<int64_t>(a) - b);
    }
    case XU_DIVIDE:
    case XU_REMAINDER:
      return Divide(node);
    case XU_NEGATE:
      if (!HasOperands(node, 1)) return 0;
      // Widening first keeps the negation defined for INT_MIN, which wraps back to itself.
      return Wrap(-static_cast<int64_t>(Child(node, 0)));
    case XU_INCREMENT:
      return Step(node, 1);
    case XU_DECREMENT:
      return Step(node, -1);
    case XU_ASSIGN:
      return Assign(node);
    case XU_FEATURE:
    case XU_VALUE:
    case XU_NUM_VAR:
    case XU_BOOL_VAR:
    case XU_STRING_VAR:
    case XU_QFEATURE_VAR:
    case XU_INT_CONST:
    case XU_BOOL_CONST:
    case XU_STRING_CONST:
      // The node types listed here must each have their own case in Read. One that fell to Read's
      // default would come back through Eval to this line and recurse until the depth limit.
      return OperandAsInteger(node);
    case XU_EQUAL:
      return Equal(node);
    case XU_LESS:
    case XU_GREATER:
    case XU_AT_MOST:
    case XU_AT_LEAST: {
      if (!HasOperands(node, 2)) return 0;
      const int32_t b = Child(node, 1);
      const int32_t a = Child(node, 0);
      switch (node.m_nType) {
        case XU_LESS: return a < b ? 1 : 0;
        case XU_GREATER: return a > b ? 1 : 0;
        case XU_AT_MOST: return a <= b ? 1 : 0;
        default: return a >= b ? 1 : 0;
      }
    }
    case XU_IF:
    case XU_IF_ROOT:
      return IfNode(node);
    default:
      if (IsNotImplemented(node.m_nType)) PrGetch("ExecuteXuTree: Xu Type %d: not implemented", node.m_nType);
      // Unknown types yield the second argument silently; the codes listed in IsNotImplemented
      // yield the same but are reported first.
      return m_second;
  }
}

// Division and remainder truncate toward zero; the remainder takes the sign
// of the dividend.  A zero divisor and INT_MIN / -1 yield 0.
int32_t Evaluator::Divide(const CXuNode& node) {
  if (!HasOperands(node, 2)) return 0;
  const int32_t b = Child(node, 1);
  const int32_t a = Child(node, 0);
  if (b == 0) {
    PrGetch("ExecuteXuTree: Xu Type %d: division by zero", node.m_nType);
    return 0;
  }
  // The true quotient 2147483648 does not fit in 32 bits, and the C++ operators are undefined for
  // this pair, the remainder included, so both are caught before the division.
  if (a == INT32_MIN && b == -1) {
    PrGetch("ExecuteXuTree: Xu Type %d: division overflow", node.m_nType);
    return 0;
  }
  return node.m_nType == XU_DIVIDE ? a / b : a % b;
}

// If nodes.  Child 0 is the condition, child 1 runs when it holds, child 2
// when it does not.  A 150 node (an action "ONLY IF" a condition) always
// yields 1: a condition that does not hold only skips the action.  A 151
// node is the root of a transition's instructions (conditions, then
// actions): when its condition yields 0 it runs nothing else and yields 0,
// which rejects the transition; otherwise it runs child 1 and yields 1.
int32_t Evaluator::IfNode(const CXuNode& node) {
  const int32_t n = node.GetChildCount();
  // Without a condition there is nothing that could fail, so even a root node yields 1.
  if (n == 0) return 1;
  const bool holds = Child(node, 0) != 0;
  if (node.m_nType == XU_IF_ROOT) {
    if (!holds) return 0;
    if (n > 1) Child(node, 1);
    return 1;
  }
  if (holds) {
    if (n > 1) Child(node, 1);
  } else if (n > 2) {
    Child(node, 2);
  }
  return 1;
}

// An operand read as an integer: the slot's value (a feature's bits within
// its field), a pattern, a constant; a string reads as 0.
int32_t Evaluator::OperandAsInteger(const CXuNode& node) {
  Value v;
  const Status s = Read(node, v);
  if (s != Status::ok) return Fail(s);
  return v.isString ? 0 : v.number;
}

int32_t Evaluator::Assign(const CXuNode& node) {
  if (!HasOperands(node, 2)) return 0;
  const CXuNode& left = node.GetChild(0);
  Value v;
  // The right side is read in full before the target is looked up, so its side effects stand even
  // if the assignment then fails. A nested assignment yields 1, not the value stored: in a = (b =
  // 5), b gets 5 and a gets 1.
  Status s = Read(node.GetChild(1), v);
  if (s != Status::ok) return Fail(s);

  Ref target;
  switch (left.m_nType) {
    case XU_FEATURE:  // always the own frame's slot
      s = CheckFeature(left.m_nIndex);
      if (s == Status::ok) s = FeatureSlot(m_frame, left.m_nIndex, target);
      break;
    case XU_NUM_VAR:
    case XU_BOOL_VAR:
    case XU_QFEATURE_VAR:
    case XU_STRING_VAR:
      s = Resolve(left, target);
      break;
    default:
      PrGetch("ExecuteXuTree: Xu Type %d cannot be assigned to", left.m_nType);
      return 0;
  }
  if (s != Status::ok) return Fail(s);
  const bool wantsString = left.m_nType == XU_STRING_VAR;
  // Checked before anything is written, so a mismatch leaves the target as it was. Features and
  // the other non-string targets all take numbers.
  if (wantsString != v.isString) {
    PrGetch("ExecuteXuTree: Xu Type %d: a string and a number are mixed", node.m_nType);
    return 0;
  }
  // The slot is set whichever case above ran, since FeatureSlot and the variable part of Resolve
  // both fill it. Target features, which may resolve to term bits or a bare value, never get here
  // through Resolve.
  if (wantsString)
    target.slot->SetString(v.text);
  else
    target.slot->SetInt(v.number);
  return 1;
}

int32_t Evaluator::Step(const CXuNode& node, int32_t delta) {
  if (!HasOperands(node, 1)) return 0;
  const CXuNode& operand = node.GetChild(0);
  // String variables are refused here because Resolve would accept them and the step would then
  // work on their integer.
  if (operand.m_nType != XU_FEATURE && operand.m_nType != XU_NUM_VAR && operand.m_nType != XU_BOOL_VAR &&
      operand.m_nType != XU_QFEATURE_VAR) {
    PrGetch("ExecuteXuTree: Xu Type %d: operand of Type %d is no number", node.m_nType, operand.m_nType);
    return 0;
  }
  Ref ref;
  const Status s = Resolve(operand, ref);
  if (s != Status::ok) return Fail(s);
  const int32_t v = Wrap(static_cast<int64_t>(ref.Get()) + delta);
  if (ref.slot)
    ref.slot->SetInt(v);
  else if (ref.term)
    ref.term->m_nQuickFeatureBits = static_cast<uint32_t>(v);
  // The result says that the step was carried out; it is not the new value.
  return 1;  // a target feature in mode 3 has no place to change
}

int32_t Evaluator::Equal(const CXuNode& node) {
  if (!HasOperands(node, 2)) return 0;
  const CXuNode& left = node.GetChild(0);
  const CXuNode& right = node.GetChild(1);
  Value a, b;
  // Both sides are read before the right side's type is examined, so their side effects happen
  // even when the node then yields the second argument. Unlike the ordering comparisons, the left
  // side goes first.
  Status s = Read(left, a);
  if (s != Status::ok) return Fail(s);
  s = Read(right, b);
  if (s != Status::ok) return Fail(s);

  int32_t feature = -1;
  // The right operand decides which feature's rule applies. With -1, as for plain numbers,
  // IsCombinable is false and the comparison is exact.
  switch (right.m_nType) {
    case XU_FEATURE: feature = right.m_nIndex; break;
    case XU_VALUE: feature = right.m_nSecondIndex; break;
    case XU_QFEATURE_VAR: feature = FeatureOfVariableOperand(left); break;
    case XU_NUM_VAR: case XU_BOOL_VAR: case XU_INT_CONST: case XU_BOOL_CONST:
    case XU_STRING_VAR: case XU_STRING_CONST:
      break;
    default:
      return m_second;
  }
  if (a.isString != b.isString) {
    PrGetch("ExecuteXuTree: Xu Type %d: a string and a number are mixed", node.m_nType);
    return 0;
  }
  if (a.isString) return a.text == b.text ? 1 : 0;
  // For a combinable feature one shared bit is enough: 6 and 2 match because 6 & 2 is 2, while 6
  // and 1 do not. Two zeros share no bit and so do not match either.
  if (IsCombinable(feature)) return (a.number & b.number) != 0 ? 1 : 0;
  return a.number == b.number ? 1 : 0;
}

// The feature that the init value of a variable operand names (in the
// phrase the operand refers to); a feature operand's own feature; else -1.
int32_t Evaluator::FeatureOfVariableOperand(const CXuNode& node) {
  if (node.m_nType == XU_FEATURE) return node.m_nIndex;
  if (!IsVariableCode(node.m_nType)) return -1;
  const CVariableFrame* frame = &m_frame;
  if (node.IsTarget()) frame = m_frame.m_nMode == CVariableFrame::modeCallTransition ? m_frame.m_pCalledFrame : nullptr;
  if (!frame || !frame->m_pProcDat) return -1;
  const CVariableSet& vars = frame->m_pProcDat->m_variables;
  if (node.m_nIndex < 0 || node.m_nIndex >= vars.GetCount()) return -1;
  // The init value is returned unchecked; IsCombinable tests its range and treats a number that is
  // no feature as not combinable.
  return vars.GetVariable(node.m_nIndex).m_nInitValue;
}

bool Evaluator::IsCombinable(int32_t feature) const {
  return feature >= 0 && feature < FeatureCount() && m_frame.m_pQuickFeatures->GetFeature(feature).m_bCombinable;
}

uint32_t Evaluator::MaskOf(int32_t feature) const { return m_frame.m_pQuickFeatures->GetFeature(feature).m_nMask; }

// Reads an operand as the right side of an assignment: a feature's bits
// within its field, a pattern, a variable's integer or string, a constant,
// or what any other node yields.
Status Evaluator::Read(const CXuNode& node, Value& out) {
  out = Value{};
  switch (node.m_nType) {
    case XU_FEATURE: {
      Ref ref;
      const Status s = Resolve(node, ref);
      if (s != Status::ok) return s;
      // Resolve has already passed the index through CheckFeature, which is what allows MaskOf to
      // use the feature table without a test of its own. With mask 12, stored bits 13 read as 12.
      out.number = static_cast<int32_t>(static_cast<uint32_t>(ref.Get()) & MaskOf(node.m_nIndex));
      return Status::ok;
    }
    case XU_VALUE:
      return Pattern(node, out.number);
    case XU_NUM_VAR:
    case XU_BOOL_VAR:
    case XU_QFEATURE_VAR: {
      Ref ref;
      const Status s = Resolve(node, ref);
      if (s == Status::ok) out.number = ref.Get();
      return s;
    }
    case XU_STRING_VAR: {
      Ref ref;
      const Status s = Resolve(node, ref);
      if (s != Status::ok) return s;
      out.isString = true;
      out.text = ref.slot->m_strText;
      return Status::ok;
    }
    case XU_INT_CONST:
    case XU_BOOL_CONST:
      out.number = node.m_nIndex;
      return Status::ok;
    case XU_STRING_CONST:
      out.isString = true;
      out.text = node.m_strText;
      return Status::ok;
    default:
      out.number = Eval(node);
      return Status::ok;
  }
}

// The place a feature or variable operand refers to.
Status Evaluator::Resolve(const CXuNode& node, Ref& out) {
  out = Ref{};
  if (node.m_nType == XU_FEATURE) {
    Status s = CheckFeature(node.m_nIndex);
    if (s != Status::ok) return s;
    if (!node.IsTarget()) return FeatureSlot(m_frame, node.m_nIndex, out);
    switch (m_frame.m_nMode) {
      case CVariableFrame::modeCallTransition: {
        CVariableFrame* target = nullptr;
        s = TargetFrame(node, target);
        return s == Status::ok ? FeatureSlot(*target, node.m_nIndex, out) : s;
      }
      case CVariableFrame::modeTermValue:
        if (!m_frame.m_term.Record()) {
          PrGetch("Zero (or Init/Exit) transition instructions refer to a Term???");
          return Status::termMissing;
        }
        out.term = m_frame.m_term.Record();
        return Status::ok;
      default:
        out.hasValue = true;
        // With every bit set, the mask in Read turns this into the feature's whole field: mask 12
        // reads as 12. A combinable feature therefore matches any pattern that has a bit in its
        // field.
        out.value = -1;
        return Status::ok;
    }
  }
  // A variable: a slot of the own frame, or of the called phrase's frame.
  CVariableFrame* frame = &m_frame;
  if (node.IsTarget()) {
    const Status s = TargetFrame(node, frame);
    if (s != Status::ok) return s;
  }
  // The bound is the number of variable slots rather than the size of m_slots, because FeatureSlot
  // takes its slots from the same array.
  if (node.m_nIndex < 0 || node.m_nIndex >= frame->VariableSlotCount()) {
    PrGetch("ExecuteXuTree: Variable %d does not exist in Phrase %d", node.m_nIndex, frame->m_nPhrase);
    return Status::failed;
  }
  out.slot = &frame->m_slots[static_cast<size_t>(node.m_nIndex)];
  return Status::ok;
}

Status Evaluator::TargetFrame(const CXuNode& node, CVariableFrame*& out) {
  if (m_frame.m_nMode == CVariableFrame::modeCallTransition && m_frame.m_pCalledFrame) {
    out = m_frame.m_pCalledFrame;
    return Status::ok;
  }
  PrGetch("ExecuteXuTree: Xu Type %d refers to the called Phrase outside a call transition", node.m_nType);
  return Status::failed;
}

Status Evaluator::CheckFeature(int32_t feature) {
  // Without a feature table FeatureCount is 0, so every index is refused here and the table
  // pointer is not followed.
  if (feature >= 0 && feature < FeatureCount()) return Status::ok;
  PrGetch("ExecuteXuTree: Feature %d does not exist", feature);
  return Status::failed;
}

Status Evaluator::FeatureSlot(CVariableFrame& frame, int32_t feature, Ref& out) {
  const int32_t slot = frame.SlotOfFeature(feature);
  if (slot < 0) {
    PrGetch("ExecuteXuTree: Feature %d is not a quick feature of Phrase %d", feature, frame.m_nPhrase);
    return Status::failed;
  }
  out.slot = &frame.m_slots[static_cast<size_t>(slot)];
  return Status::ok;
}

// A value node: the value's pattern, or past the values the pattern of a
// named combination.
Status Evaluator::Pattern(const CXuNode& node, int32_t& out) {
  const int32_t f = node.m_nSecondIndex;
  const int32_t i = node.m_nIndex;
  if (f >= 0 && f < FeatureCount() && i >= 0) {
    const CQuickFeature& feature = m_frame.m_pQuickFeatures->GetFeature(f);
    if (i < feature.GetValueCount()) {
      out = static_cast<int32_t>(feature.GetValue(i).m_nPattern);
      return Status::ok;
    }
    // Indices run on from the values into the combinations: with 3 values and 2 combinations,
    // index 2 is the last value, 3 is combination 0, 4 is combination 1, and 5 is reported as
    // missing. The subtraction is done in 64 bits.
    const int64_t c = static_cast<int64_t>(i) - feature.GetValueCount();
    if (c < feature.GetCombinationCount()) {
      out = static_cast<int32_t>(feature.GetCombination(static_cast<int32_t>(c)).m_nPattern);
      return Status::ok;
    }
  }
  PrGetch("ExecuteXuTree: Value %d of Feature %d does not exist", i, f);
  return Status::failed;
}

}  // namespace

int32_t ExecuteXuTree(CVariableFrame* frame, const CXuNode* node, int32_t secondArgument) {
  // Tested before the frame, so an empty tree succeeds even without a frame, while a real tree
  // without one is reported and yields 0.
  if (!node) return 1;  // no instructions: nothing fails
  if (!frame) {
    PrGetch("ExecuteXuTree: no variable frame for Xu Type %d", node->m_nType);
    return 0;
  }
  Evaluator evaluator(*frame, secondArgument);
  return evaluator.Eval(*node);
}
