// (interface published)
// Instruction ("Xu") trees: a CXuNode root whose children are CXuNode
// values held inline.  Trees test and set a phrase's variables and quick
// features while a parse is built.
//
// Ownership: a node owns its children outright.  A whole tree that several
// structures refer to (a grammar's station table, the network arrow of its
// procedure) is held through XuTreePtr (shared ownership); Copy makes an
// independent deep copy.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/IntList.h"
#include "platform/core/Archive.h"

// Node codes.
enum XuCode : int32_t {
  XU_NONE = -1,
  XU_SEQUENCE = 4,
  XU_AND = 11,
  XU_OR = 12,
  XU_XOR = 13,
  XU_NOT = 14,
  XU_BIT_AND = 41,
  XU_BIT_OR = 42,
  XU_BIT_XOR = 43,
  XU_45 = 45,
  XU_SHIFT_RIGHT = 46,
  XU_SHIFT_LEFT = 47,
  XU_SUM = 51,
  XU_MINUS = 52,
  XU_PRODUCT = 53,
  XU_DIVIDE = 54,
  XU_REMAINDER = 55,
  XU_NEGATE = 60,
  XU_INCREMENT = 61,
  XU_DECREMENT = 62,
  XU_ASSIGN = 80,
  XU_FEATURE = 90,
  XU_VALUE = 91,
  XU_NUM_VAR = 101,
  XU_BOOL_VAR = 103,
  XU_STRING_VAR = 104,
  XU_QFEATURE_VAR = 105,
  XU_INT_CONST = 111,
  XU_BOOL_CONST = 113,
  XU_STRING_CONST = 114,
  XU_EQUAL = 120,
  XU_LESS = 121,
  XU_GREATER = 122,
  XU_AT_MOST = 123,
  XU_AT_LEAST = 124,
  XU_IF = 150,
  XU_IF_ROOT = 151,
};

// Flag bit 0: the operand refers to the transition's target ("T.").
constexpr uint16_t XU_FLAG_TARGET = 1;

// XuTreeRecord versions.
constexpr int32_t kXuTreeVersion = 259;
// Deepest tree a record may nest (damaged files).
constexpr int kXuTreeMaxDepth = 1000;

class CXuNode;
using XuTreePtr = std::shared_ptr<CXuNode>;
class CAtnDat;
class CVariableSet;

// What the instruction check needs of a phrase: the grammar data, the
// phrase, its variables, the labels of its network's arrows (by arrow
// index) and the variables of any other phrase (null when unknown).
struct XuCheckContext {
  const CAtnDat* m_pGrammar = nullptr;
  int32_t m_nPhrase = -1;
  std::string m_strPhraseName;
  const CVariableSet* m_pVariables = nullptr;
  std::vector<int32_t> m_arrowLabels;
  std::function<const CVariableSet*(int32_t phrase)> m_phraseVariables;
};

// The first failure of a check: its text and the node that failed (a node
// of the tree checked, valid while the tree is).
struct XuCheckFailure {
  std::string m_strText;
  const CXuNode* m_pNode = nullptr;
};
// The failure in the instruction editor's words: the operand and the
// instruction holding it ("Pers in SET Pers = T.Pers: the quick feature
// Pers is not relevant to phrase S."); empty when it cannot be named.
std::string DescribeMisfit(const CXuNode& root, const XuCheckFailure& failure, const XuCheckContext& context,
                           int32_t transition);

class CXuNode {
 public:
  CXuNode() = default;
  explicit CXuNode(int32_t type, int32_t index = -1, int32_t secondIndex = -1, uint16_t flags = 0)
      : m_nType(type), m_nFlags(flags), m_nIndex(index), m_nSecondIndex(secondIndex) {}
  CXuNode(const CXuNode&) = default;             // deep
  CXuNode& operator=(const CXuNode&) = default;  // deep
  CXuNode(CXuNode&&) noexcept = default;
  CXuNode& operator=(CXuNode&&) noexcept = default;
  ~CXuNode() = default;

  // --- building ---
  static CXuNode Feature(int32_t feature, uint16_t flags = 0) { return CXuNode(XU_FEATURE, feature, -1, flags); }
  // Value node: `value` below the feature's value count, or value count +
  // position of a named combination.
  static CXuNode Value(int32_t feature, int32_t value) { return CXuNode(XU_VALUE, value, feature); }
  static CXuNode Variable(int32_t code, int32_t variable, uint16_t flags = 0) {
    return CXuNode(code, variable, -1, flags);
  }
  static CXuNode StringConst(std::string text);
  // Appends a child and returns it.
  CXuNode& AddChild(CXuNode child);
  // Wraps a copy in shared ownership.
  XuTreePtr Share() const { return std::make_shared<CXuNode>(*this); }
  static XuTreePtr CopyTree(const XuTreePtr& tree) { return tree ? tree->Share() : nullptr; }

  // Type -1, flags 0, index -1, second index -1, no text, no children.
  void Clear();
  // Deep copy (safe when `other` lies inside this tree).
  void Copy(const CXuNode& other);
  // XuTreeRecord (writes version 259; reads 256 to 259, lower as 256,
  // higher as 259), recursive.  Counts and depth are bounded.
  void Serialize(CArchive& ar);

  int32_t GetChildCount() const { return static_cast<int32_t>(m_children.size()); }
  CXuNode& GetChild(int32_t i) { return m_children[static_cast<size_t>(i)]; }
  const CXuNode& GetChild(int32_t i) const { return m_children[static_cast<size_t>(i)]; }
  bool IsTarget() const { return (m_nFlags & XU_FLAG_TARGET) != 0; }

  // --- renumbering after a quick-feature edit ---
  // False when the whole tree no longer fits (the caller drops it).  Failed
  // children of sequence (4) and and (11) nodes are removed.
  bool RemapFeatures(const CIntList& featureMap);
  // Value nodes of `feature`: index through `valueMap`.  A value node that
  // names a named combination (index at or above the old value count) is
  // moved by the change of the value count when `newValueCount` is given
  // (0 or more), and left as it is otherwise.
  bool RemapFeatureValues(int32_t feature, const CIntList& valueMap, int32_t newValueCount = -1);

  // --- references ---
  int CountFeatureReferences(int32_t feature) const;
  int CountValueReferences(int32_t feature, int32_t value) const;
  int CountLabelReferences(int32_t label) const;  // always 0
  // Number of nodes in the tree.
  int CountNodes() const;

  bool operator==(const CXuNode& other) const = default;

  // ---- instruction check and evaluation ----
  // Whether the tree still fits its grammar and phrase (XuCheck.cpp).
  // `transition` is the arrow index in the phrase's network, -1 for init
  // and exit trees.  With `showMessages` the first failure is shown under
  // "Repair comment", wherever in the tree it lies.
  bool Check(const struct XuCheckContext& context, int32_t transition, bool showMessages) const;
  // The first failure, or nothing when the tree fits.
  std::optional<XuCheckFailure> FirstMisfit(const struct XuCheckContext& context, int32_t transition) const;
  bool CheckQuiet(const struct XuCheckContext& context, int32_t transition) const {
    return Check(context, transition, false);
  }
  // ---- end instruction check and evaluation ----

  int32_t m_nType = XU_NONE;
  uint16_t m_nFlags = 0;
  int32_t m_nIndex = -1;
  int32_t m_nSecondIndex = -1;  // feature of a value node (91)
  std::string m_strText;        // string constant (114) only
  std::vector<CXuNode> m_children;

 private:
  int32_t SerializeAt(CArchive& ar, int depth);  // the version read
  bool CheckNode(const struct XuCheckContext& context, int32_t transition, XuCheckFailure* failure) const;
  void FillValueFeatures(const std::vector<char>& olderChildren);
  template <class Fn>
  bool RemapWith(Fn&& fn);
};
