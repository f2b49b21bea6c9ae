/*
 * Builds, copies, archives, renumbers and counts instruction trees, recursing from a node into the
 * children it holds by value. On loading, a node returns its record version to its parent, which
 * then completes older value nodes from their siblings. Renumbering shares one walk, RemapWith,
 * which applies a test-and-change function and removes or passes up what no longer fits. A false
 * result can leave part of the tree already renumbered, so such a tree must be discarded.
 */
#include "engine/XuNode.h"

#include <algorithm>

namespace {

constexpr int32_t kOldestXuVersion = 256;
// Smallest stored node: version, type, flags, index, child count.
constexpr size_t kMinNodeBytes = 4 + 4 + 2 + 4 + 4;
// Children reserved ahead of loading them.
constexpr uint32_t kReservedChildren = 16;

}  // namespace

CXuNode CXuNode::StringConst(std::string text) {
  CXuNode node(XU_STRING_CONST);
  node.m_strText = std::move(text);
  return node;
}

CXuNode& CXuNode::AddChild(CXuNode child) {
  m_children.push_back(std::move(child));
  return m_children.back();
}

void CXuNode::Clear() {
  m_strText.clear();
  m_nType = XU_NONE;
  m_nFlags = 0;
  m_nIndex = -1;
  m_nSecondIndex = -1;
  m_children.clear();
}

void CXuNode::Copy(const CXuNode& other) {
  if (this == &other) return;
  CXuNode copy(other);  // first, in case `other` lies inside this tree
  *this = std::move(copy);
  // An archive keeps text for string constants alone, so the copied root drops it for other types
  // too.
  if (m_nType != XU_STRING_CONST) m_strText.clear();
}

void CXuNode::Serialize(CArchive& ar) { (void)SerializeAt(ar, 0); }

int32_t CXuNode::SerializeAt(CArchive& ar, int depth) {
  if (ar.IsStoring()) {
    ar << kXuTreeVersion << m_nType << static_cast<int16_t>(m_nFlags) << m_nIndex << m_nSecondIndex;
    ar << GetChildCount();
    for (auto& child : m_children) child.SerializeAt(ar, depth + 1);
    if (m_nType == XU_STRING_CONST) ar << m_strText;
    return kXuTreeVersion;
  }
  // The root is at depth 0, so depth 1000 still loads and 1001 fails.
  if (depth > kXuTreeMaxDepth) ar.Fail(CArchiveException::generic, "instruction tree nested too deeply");
  Clear();
  int32_t version = ar.ReadInt32();
  if (version < kOldestXuVersion) version = kOldestXuVersion;
  if (version > kXuTreeVersion) version = kXuTreeVersion;
  m_nType = ar.ReadInt32();
  m_nFlags = ar.ReadUInt16();
  m_nIndex = ar.ReadInt32();
  // For older records the second index stays at the -1 set by Clear until the parent fills it in.
  if (version >= 259) m_nSecondIndex = ar.ReadInt32();
  const uint32_t n = ar.ReadInt32Count(kMinNodeBytes);
  // The children grow as they load: a count only claims bytes still to be
  // read, and claims nested level by level must not add up to memory.
  m_children.reserve(std::min(n, kReservedChildren));
  std::vector<char> older;
  older.reserve(m_children.capacity());
  // The recursion grows the new child's own vector, not this one, so the reference from
  // emplace_back stays valid while it loads.
  for (uint32_t i = 0; i < n; ++i) older.push_back(m_children.emplace_back().SerializeAt(ar, depth + 1) < 259);
  // Version 256 ends with one more integer; it is read and dropped so that the next record starts
  // at the right byte.
  if (version == 256) (void)ar.ReadInt32();
  if (version >= 258 && m_nType == XU_STRING_CONST) ar >> m_strText;
  // Runs after the loop because the feature node may come after the value node.
  FillValueFeatures(older);
  return version;
}

// Records before version 259 do not store the feature of a value node.  The
// editor puts a value beside its feature (IS, SET): take it from there.
void CXuNode::FillValueFeatures(const std::vector<char>& older) {
  int32_t feature = -1;
  int features = 0;
  for (const auto& child : m_children)
    if (child.m_nType == XU_FEATURE) {
      feature = child.m_nIndex;
      ++features;
    }
  // With two features the owner is ambiguous, and with none there is nothing to take. One feature
  // 7 beside an older value node (2, -1) makes it (2, 7).
  if (features != 1) return;
  for (size_t i = 0; i < m_children.size(); ++i)
    if (older[i] && m_children[i].m_nType == XU_VALUE) m_children[i].m_nSecondIndex = feature;
}

template <class Fn>
bool CXuNode::RemapWith(Fn&& fn) {
  // The node is changed before its children, and a refusal here skips them.
  if (!fn(*this)) return false;
  // Goes from last to first, so an erase does not shift the children still to be visited.
  for (int32_t i = GetChildCount() - 1; i >= 0; --i) {
    if (m_children[static_cast<size_t>(i)].RemapWith(fn)) continue;
    // Other node types cannot lose an operand, so the failure climbs to the nearest sequence or
    // and node, which drops that whole branch.
    if (m_nType != XU_SEQUENCE && m_nType != XU_AND) return false;
    m_children.erase(m_children.begin() + i);
    // A list emptied by removals fails in turn; one that had no children from the start passes.
    if (m_children.empty()) return false;
  }
  return true;
}

bool CXuNode::RemapFeatures(const CIntList& featureMap) {
  const int32_t n = featureMap.GetCount();
  return RemapWith([&](CXuNode& node) {
    int32_t* slot = nullptr;
    if (node.m_nType == XU_FEATURE) slot = &node.m_nIndex;
    else if (node.m_nType == XU_VALUE) slot = &node.m_nSecondIndex;
    if (!slot) return true;
    // A value node whose feature is still -1 fails here as well.
    if (*slot < 0 || *slot >= n) return false;
    *slot = featureMap[*slot];
    return *slot >= 0;
  });
}

bool CXuNode::RemapFeatureValues(int32_t feature, const CIntList& valueMap, int32_t newValueCount) {
  const int32_t n = valueMap.GetCount();
  return RemapWith([&](CXuNode& node) {
    if (node.m_nType != XU_VALUE || node.m_nSecondIndex != feature) return true;
    if (node.m_nIndex < 0) return false;
    if (node.m_nIndex >= n) {
      // A named combination: its position follows the values.
      if (newValueCount >= 0) node.m_nIndex = node.m_nIndex - n + newValueCount;
      return true;
    }
    // A negative map entry marks a value that is gone: with the map 0, -1, 1, value 2 becomes 1
    // and value 1 makes the node fail.
    node.m_nIndex = valueMap[node.m_nIndex];
    return node.m_nIndex >= 0;
  });
}

int CXuNode::CountFeatureReferences(int32_t feature) const {
  // A value node counts for its feature too, so a feature node beside one of its values gives 2.
  int count = ((m_nType == XU_FEATURE && m_nIndex == feature) || (m_nType == XU_VALUE && m_nSecondIndex == feature))
                  ? 1
                  : 0;
  for (const auto& child : m_children) count += child.CountFeatureReferences(feature);
  return count;
}

int CXuNode::CountValueReferences(int32_t feature, int32_t value) const {
  int count = (m_nType == XU_VALUE && m_nSecondIndex == feature && m_nIndex == value) ? 1 : 0;
  for (const auto& child : m_children) count += child.CountValueReferences(feature, value);
  return count;
}

int CXuNode::CountLabelReferences(int32_t /*label*/) const { return 0; }

int CXuNode::CountNodes() const {
  int count = 1;
  for (const auto& child : m_children) count += child.CountNodes();
  return count;
}
