/*
 * Tests instruction trees of CXuNode: how they are built, stored, loaded, copied, remapped and
 * counted. Small helpers compose trees from feature and value pairs, and one larger tree serves
 * the tests of round trip, truncation, copying and counting. Record tests write bytes by hand and
 * pass them to Load, whose result is the number of bytes left unread. Damaged or too deeply nested
 * records must end in CArchiveException, and the counts they claim must not drive up memory.
 */
#include "engine/XuNode.h"

#include <gtest/gtest.h>

#include "tests/engine/QfTestBytes.h"
#include "tests/support/AllocationMeter.h"

namespace {

using qftest::ByteWriter;
using qftest::Bytes;
using qftest::Load;
using qftest::Store;

CXuNode Node(int32_t type, std::vector<CXuNode> children = {}) {
  CXuNode n(type);
  for (auto& c : children) n.AddChild(std::move(c));
  return n;
}

// The value node holds the value as its index and the feature as its second index, so the feature
// number is stored twice and both copies have to stay in step. The flags go to the feature node
// only.
CXuNode Is(int32_t feature, int32_t value, uint16_t flags = 0) {
  return Node(XU_EQUAL, {CXuNode::Feature(feature, flags), CXuNode::Value(feature, value)});
}

CXuNode Set(int32_t feature, int32_t value) {
  return Node(XU_ASSIGN, {CXuNode::Feature(feature), CXuNode::Value(feature, value)});
}

// The shape the instruction editor builds.
CXuNode EditorTree() {
  return Node(XU_IF_ROOT,
              {Node(XU_AND, {Is(1, 2, XU_FLAG_TARGET), Node(XU_NOT, {Is(0, 0)})}),
               Node(XU_SEQUENCE, {Set(2, 1),
                                  Node(XU_IF, {Is(3, 0, XU_FLAG_TARGET), Set(3, 1)}),
                                  Node(XU_ASSIGN, {CXuNode::Variable(XU_STRING_VAR, 0),
                                                   CXuNode::StringConst("wide ü")})})});
}

TEST(XuNode, EveryFieldIsDefined) {
  const CXuNode node;
  EXPECT_EQ(node.m_nType, -1);
  EXPECT_EQ(node.m_nFlags, 0);
  EXPECT_EQ(node.m_nIndex, -1);
  EXPECT_EQ(node.m_nSecondIndex, -1);
  EXPECT_TRUE(node.m_strText.empty());
  EXPECT_EQ(node.GetChildCount(), 0);

  CXuNode tree = EditorTree();
  tree.Clear();
  EXPECT_EQ(tree, CXuNode());
}

TEST(XuNode, CurrentRecordBytesAndRoundTrip) {
  CXuNode small = Node(XU_EQUAL, {CXuNode::Feature(3, XU_FLAG_TARGET), CXuNode::Value(3, 1)});
  // A record is version, type, 16-bit flags, index, second index and child count, 22 bytes,
  // followed by the children. Types 120, 90 and 91 write no text; type 114 does, as the version
  // table shows.
  const Bytes expected = ByteWriter()
                             .I32(259).I32(120).I16(0).I32(-1).I32(-1).I32(2)
                             .I32(259).I32(90).I16(1).I32(3).I32(-1).I32(0)
                             .I32(259).I32(91).I16(0).I32(1).I32(3).I32(0);
  EXPECT_EQ(Store(small), expected);

  const CXuNode tree = EditorTree();
  CXuNode writable = tree;
  const Bytes stored = Store(writable);
  CXuNode loaded(XU_SUM);  // loading replaces what was there
  loaded.AddChild(CXuNode(XU_FEATURE));
  EXPECT_EQ(Load(loaded, stored), 0u);
  EXPECT_EQ(loaded, tree);
  EXPECT_EQ(Store(loaded), stored);
}

TEST(XuNode, OlderRecordVersions) {
  const Bytes sentinel = ByteWriter().I32(0x5EA1);
  struct Case {
    const char* what;
    Bytes bytes;
    int32_t type;
    std::string text;
    int32_t childSecondIndex;
  };
  // Version 256 has one extra word after the children, text comes with 258 and the second index
  // with 259. Below 259 a value node beside a feature node takes its second index from that
  // feature's index, 4 or 6 in these rows. A -1 stored by 259 is taken as it is.
  const Case cases[] = {
      {"256: extra word after the children, no text",
       ByteWriter().I32(256).I32(114).I16(0).I32(7).I32(0).I32(99), 114, "", -1},
      {"below 256 reads as 256", ByteWriter().I32(17).I32(114).I16(0).I32(7).I32(0).I32(99), 114, "", -1},
      {"257: no extra word, no text", ByteWriter().I32(257).I32(114).I16(0).I32(7).I32(0), 114, "", -1},
      {"258: text, no second index", ByteWriter().I32(258).I32(114).I16(0).I32(7).I32(0).Str("abc"), 114, "abc", -1},
      {"above 259 reads as 259",
       ByteWriter().I32(400).I32(114).I16(0).I32(7).I32(5).I32(0).Str("abc"), 114, "abc", -1},
      {"258: a value takes the feature beside it",
       ByteWriter()
           .I32(258).I32(120).I16(0).I32(-1).I32(2)
           .I32(258).I32(90).I16(1).I32(4).I32(0)
           .I32(258).I32(91).I16(0).I32(1).I32(0),
       120, "", 4},
      {"256: a value takes the feature beside it",
       ByteWriter()
           .I32(256).I32(80).I16(0).I32(-1).I32(2)
           .I32(256).I32(90).I16(0).I32(6).I32(0).I32(0)
           .I32(256).I32(91).I16(0).I32(1).I32(0).I32(0)
           .I32(0),
       80, "", 6},
      {"259: a stored -1 stays",
       ByteWriter()
           .I32(259).I32(120).I16(0).I32(-1).I32(-1).I32(2)
           .I32(259).I32(90).I16(0).I32(4).I32(-1).I32(0)
           .I32(259).I32(91).I16(0).I32(1).I32(-1).I32(0),
       120, "", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes bytes = c.bytes;
    // Four bytes that belong to no record. A reader that takes too few or too many bytes for a
    // version leaves a count other than 4.
    bytes.insert(bytes.end(), sentinel.begin(), sentinel.end());
    CXuNode node;
    EXPECT_EQ(Load(node, bytes), 4u);
    EXPECT_EQ(node.m_nType, c.type);
    EXPECT_EQ(node.m_strText, c.text);
    // Only the rows with two children test childSecondIndex; the others have a lone node whose
    // index is 7.
    if (node.GetChildCount() == 2) {
      EXPECT_EQ(node.GetChild(1).m_nIndex, 1);
      EXPECT_EQ(node.GetChild(1).m_nSecondIndex, c.childSecondIndex);
    } else {
      EXPECT_EQ(node.m_nIndex, 7);
    }
  }
}

TEST(XuNode, DamagedRecordsFailCleanly) {
  CXuNode tree = EditorTree();
  const Bytes stored = Store(tree);
  EXPECT_EQ(qftest::CountCleanTruncationFailures<CXuNode>(stored), static_cast<int>(stored.size()));

  ByteWriter deep;
  // Each record promises a child and the last one has none, so this chain can fail for lack of
  // bytes as well as for depth. The nesting test below tells the two apart.
  for (int i = 0; i <= kXuTreeMaxDepth + 1; ++i) deep.I32(259).I32(4).I16(0).I32(-1).I32(-1).I32(1);
  const Bytes cases[] = {
      ByteWriter().I32(259).I32(4).I16(0).I32(-1).I32(-1).I32(0x7FFFFFFF),
      ByteWriter().I32(259).I32(4).I16(0).I32(-1).I32(-1).I32(-2),
      deep,
  };
  for (const Bytes& bytes : cases) {
    CXuNode node;
    EXPECT_THROW(Load(node, bytes), CArchiveException);
  }
}

// A complete chain of `levels` sequence nodes ending in a leaf.
Bytes Chain(int levels) {
  // The leaf counts as a level: Chain(3) is two sequence records and one leaf, 66 bytes.
  ByteWriter w;
  for (int i = 0; i < levels - 1; ++i) w.I32(259).I32(4).I16(0).I32(-1).I32(-1).I32(1);
  w.I32(259).I32(111).I16(0).I32(7).I32(-1).I32(0);
  return w;
}

TEST(XuNode, NestingIsBoundedForWellFormedRecords) {
  // The root is not counted against the limit, so kXuTreeMaxDepth + 1 levels still load.
  const Bytes deepest = Chain(kXuTreeMaxDepth + 1);
  CXuNode node;
  EXPECT_EQ(Load(node, deepest), 0u);
  EXPECT_EQ(node.CountNodes(), kXuTreeMaxDepth + 1);
  EXPECT_EQ(Store(node), deepest);

  // One level more is refused by the depth limit, not by running out of bytes.
  CXuNode tooDeep;
  try {
    Load(tooDeep, Chain(kXuTreeMaxDepth + 2));
    ADD_FAILURE() << "loaded";
  } catch (const CArchiveException& e) {
    EXPECT_EQ(e.m_cause, CArchiveException::generic);
    EXPECT_NE(std::string(e.what()).find("nested too deeply"), std::string::npos) << e.what();
  }
}

TEST(XuNode, NestedChildCountsClaimNoMemory) {
  // A chain in which every level claims as many children as the bytes left
  // could hold: the claims must not add up to memory level by level.
  const size_t total = 256 * 1024;
  ByteWriter w;
  for (int level = 0; level <= kXuTreeMaxDepth + 1; ++level) {
    // Records here take 22 bytes, and the shortest layout, version 257, takes 18. At level 0,
    // 262122 bytes are left, so the count claimed is 14562, the most that could fit.
    const size_t left = total - static_cast<size_t>(level + 1) * 22;
    w.I32(259).I32(4).I16(0).I32(-1).I32(-1).I32(static_cast<int64_t>(left / 18));
  }
  Bytes bytes = w;
  bytes.resize(total, 0);
  const sxtest::AllocationMeter meter;
  {
    CXuNode node;
    EXPECT_THROW(Load(node, bytes), CArchiveException);
  }
  // The bound is 4 MiB. Reserving room for the claimed children would cost thousands of nodes
  // again on each level.
  EXPECT_LT(meter.Peak(), 16 * total);
}

TEST(XuNode, CopyIsDeep) {
  auto source = std::make_shared<CXuNode>(EditorTree());
  CXuNode copy;
  copy.Copy(*source);
  XuTreePtr shared = CXuNode::CopyTree(source);
  // Reaches the string constant three levels down; a copy sharing any node on that path would show
  // the new text. Destroying the source then exposes borrowed nodes.
  source->GetChild(1).GetChild(2).GetChild(1).m_strText = "changed";
  source.reset();
  EXPECT_EQ(copy, EditorTree());
  EXPECT_EQ(*shared, EditorTree());
  EXPECT_EQ(CXuNode::CopyTree(nullptr), nullptr);

  // Copying a node's own subtree over it.
  CXuNode tree = EditorTree();
  // The source is part of the target here, so Copy must not release the old children before it has
  // taken what it needs from them.
  tree.Copy(tree.GetChild(1));
  EXPECT_EQ(tree, EditorTree().GetChild(1));
}

TEST(XuNode, RemapFeatures) {
  const CIntList map(std::vector<int32_t>{0, -1, 1});  // feature 1 gone, 2 becomes 1
  struct Case {
    const char* what;
    CXuNode tree;
    bool ok;
    CXuNode expected;
  };
  // A gone feature fails its equality. And-lists and sequences drop a failed child and fail only
  // once they are empty; an if-root fails with its child. In the first row Set(2, 1) becomes
  // Set(1, 1): the feature changes in both nodes and the value stays.
  const Case cases[] = {
      {"a gone condition leaves its and-list",
       Node(XU_SEQUENCE, {Node(XU_AND, {Is(0, 0), Is(1, 0)}), Set(2, 1)}), true,
       Node(XU_SEQUENCE, {Node(XU_AND, {Is(0, 0)}), Set(1, 1)})},
      {"an emptied and-list leaves its sequence",
       Node(XU_SEQUENCE, {Node(XU_AND, {Is(1, 0)}), Set(0, 1)}), true, Node(XU_SEQUENCE, {Set(0, 1)})},
      {"an emptied sequence fails the tree", Node(XU_SEQUENCE, {Node(XU_AND, {Is(1, 0)})}), false, CXuNode()},
      {"a failed equality fails its if-root",
       Node(XU_IF_ROOT, {Is(1, 0), Node(XU_SEQUENCE, {Set(0, 0)})}), false, CXuNode()},
      {"a gone feature at the root", CXuNode::Feature(1), false, CXuNode()},
      {"a feature index outside the map", Node(XU_SEQUENCE, {Is(0, 0), Is(3, 0)}), true,
       Node(XU_SEQUENCE, {Is(0, 0)})},
      {"no features at all", Node(XU_SUM, {CXuNode::Variable(XU_NUM_VAR, 2)}), true,
       Node(XU_SUM, {CXuNode::Variable(XU_NUM_VAR, 2)})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CXuNode tree = c.tree;
    EXPECT_EQ(tree.RemapFeatures(map), c.ok);
    if (c.ok) {
      EXPECT_EQ(tree, c.expected);
    }
  }
}

TEST(XuNode, RemapFeatureValues) {
  const CIntList map(std::vector<int32_t>{1, -1, 0});  // value 1 of feature 2 gone
  // Value 0 becomes 1, value 1 drops its condition, value 2 becomes 0, and feature 5 is untouched.
  CXuNode tree = Node(XU_SEQUENCE, {Node(XU_AND, {Is(2, 0), Is(2, 1), Is(5, 1)}), Set(2, 2), Set(2, 4)});
  EXPECT_TRUE(tree.RemapFeatureValues(2, map));
  // Value 4 names combination 1 (old value count 3): left as it is.
  EXPECT_EQ(tree, Node(XU_SEQUENCE, {Node(XU_AND, {Is(2, 1), Is(5, 1)}), Set(2, 0), Set(2, 4)}));

  CXuNode combination = Set(2, 4);
  EXPECT_TRUE(combination.RemapFeatureValues(2, map, 2));  // two values now: combination 1 is value 3
  EXPECT_EQ(combination, Set(2, 3));

  CXuNode gone = Set(2, 1);
  EXPECT_FALSE(gone.RemapFeatureValues(2, map));
  // A negative value is neither in the map nor a combination, and is treated like a gone one.
  CXuNode negative = Set(2, -3);
  EXPECT_FALSE(negative.RemapFeatureValues(2, map));
}

TEST(XuNode, CountReferences) {
  const CXuNode tree = EditorTree();
  EXPECT_EQ(tree.CountFeatureReferences(3), 4);  // two 90 nodes and two 91 nodes
  CXuNode valueOnly = CXuNode::Value(7, 0);
  valueOnly.m_nIndex = 7;  // counted by its second index, not its index
  EXPECT_EQ(valueOnly.CountFeatureReferences(7), 1);
  valueOnly.m_nSecondIndex = 1;
  EXPECT_EQ(valueOnly.CountFeatureReferences(7), 0);
  EXPECT_EQ(tree.CountValueReferences(3, 0), 1);
  EXPECT_EQ(tree.CountValueReferences(3, 1), 1);
  EXPECT_EQ(tree.CountValueReferences(1, 2), 1);
  EXPECT_EQ(tree.CountValueReferences(2, 2), 0);
  // Inner nodes keep the default index -1, which must not be taken for a label reference.
  EXPECT_EQ(tree.CountLabelReferences(-1), 0);
  // One root, 8 nodes in the and-list branch and 14 in the sequence branch.
  EXPECT_EQ(tree.CountNodes(), 23);
}

}  // namespace
