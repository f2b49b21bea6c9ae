/*
 * Checks how a grammar tree node is built, stored, loaded and freed. BuildTree makes a small tree
 * through AddChild, and Golden holds the bytes that tree must store, parent before children. A
 * loaded tree lacks the parent links and variable lists of a built one but must store the same
 * bytes. The later tests cover the limits: nesting depth, child counts that the input cannot hold,
 * and records cut short.
 */
#include "engine/GramTreeNode.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/AllocationMeter.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Writes the low byte first. The value is made unsigned before shifting, so -1 becomes four FF
// bytes.
void I32(Bytes& b, int32_t v) {
  const auto u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(u >> (8 * i)));
}
// Takes the bit pattern instead of a float, so the expected bytes do not depend on any conversion.
void F32(Bytes& b, uint32_t bits) { I32(b, static_cast<int32_t>(bits)); }
constexpr uint32_t kMinusOne = 0xBF800000u;  // -1.0f
constexpr uint32_t kHalf = 0x3F000000u;      // 0.5f

// Node header: symbol, second reserved, variable count, first reserved,
// probability, child count.
void Header(Bytes& b, int32_t symbol, int32_t reserved2, int32_t vars, int32_t reserved1, uint32_t prob,
            int32_t children) {
  // Six words make 24 bytes, the smallest space a child can take; the nesting test divides by this
  // size.
  I32(b, symbol);
  I32(b, reserved2);
  I32(b, vars);
  I32(b, reserved1);
  F32(b, prob);
  I32(b, children);
}

// root(phrase 0) { NP(phrase 3, two variables) { leaf class 5 at 1 }, leaf class 6 at 2 }
std::unique_ptr<GramTreeNode> BuildTree() {
  auto root = std::make_unique<GramTreeNode>();
  auto np = std::make_unique<GramTreeNode>();
  np->m_nSymbol = 3;
  np->m_nReserved1 = 7;
  np->m_fProbability = 0.5f;
  // The last arguments, 4 and 9, are not expected to survive: the built tree's variables are
  // compared with declarations that have -1 there.
  np->SetVariables({CProcVarDecl(CProcVarDecl::kNum, "n", 4), CProcVarDecl(CProcVarDecl::kFeat, "f", 9)});
  auto leaf1 = std::make_unique<GramTreeNode>();
  leaf1->m_nSymbol = 5;
  leaf1->m_nPosition = 1;
  // AddChild takes ownership, so np is empty afterwards. The returned pointer is the way to reach
  // the node, which the root now owns.
  GramTreeNode* npp = root->AddChild(std::move(np));
  npp->AddChild(std::move(leaf1));
  auto leaf2 = std::make_unique<GramTreeNode>();
  leaf2->m_nSymbol = 6;
  leaf2->m_nPosition = 2;
  root->AddChild(std::move(leaf2));
  return root;
}

// A position follows the header only where the child count is 0. The NP stores its variable count
// 2 but nothing about the variables themselves. Four headers and two positions make 104 bytes.
Bytes Golden() {
  Bytes b;
  Header(b, 0, -1, 0, -1, kMinusOne, 2);
  Header(b, 3, -1, 2, 7, kHalf, 1);
  Header(b, 5, -1, 0, -1, kMinusOne, 0);
  I32(b, 1);
  Header(b, 6, -1, 0, -1, kMinusOne, 0);
  I32(b, 2);
  return b;
}

Bytes Store(GramTreeNode& node) {
  CArchive ar;
  node.Serialize(ar);
  return ar.TakeBytes();
}

TEST(GramTreeNode, Constructed) {
  GramTreeNode n;
  EXPECT_EQ(n.m_pParent, nullptr);
  EXPECT_EQ(n.GetChildCount(), 0);
  EXPECT_EQ(n.m_nPosition, -1);
  EXPECT_EQ(n.m_nReserved1, -1);
  EXPECT_EQ(n.m_fProbability, -1.0f);
  EXPECT_EQ(n.m_nSymbol, 0);
  EXPECT_EQ(n.m_nReserved2, -1);
  EXPECT_EQ(n.GetVariableCount(), 0);
}

TEST(GramTreeNode, BuiltTreeStoresTheGoldenBytes) {
  auto root = BuildTree();
  const GramTreeNode* np = root->GetChild(0);
  EXPECT_EQ(np->m_pParent, root.get());
  EXPECT_EQ(np->GetChild(0)->m_pParent, np);
  ASSERT_EQ(np->GetVariableCount(), 2);
  EXPECT_EQ(np->m_variables[0], CProcVarDecl(CProcVarDecl::kNum, "n", -1));
  EXPECT_EQ(np->m_variables[1], CProcVarDecl(CProcVarDecl::kFeat, "f", -1));
  EXPECT_EQ(Store(*root), Golden());
}

TEST(GramTreeNode, LoadsWithoutParentsOrVariablesAndStoresAgain) {
  CArchive in(Golden());
  GramTreeNode root;
  root.Serialize(in);
  EXPECT_EQ(in.Remaining(), 0u);

  ASSERT_EQ(root.GetChildCount(), 2);
  const GramTreeNode* np = root.GetChild(0);
  const GramTreeNode* leaf2 = root.GetChild(1);
  ASSERT_EQ(np->GetChildCount(), 1);
  const GramTreeNode* leaf1 = np->GetChild(0);
  EXPECT_EQ(np->m_nSymbol, 3);
  EXPECT_EQ(np->m_nReserved1, 7);
  EXPECT_EQ(np->m_fProbability, 0.5f);
  EXPECT_EQ(np->m_nPosition, -1);
  EXPECT_EQ(np->GetVariableCount(), 0);  // no variable list in memory
  // The count from the record is kept apart from the empty list, so storing again can write the 2
  // back into the header.
  EXPECT_EQ(np->GetStoredVariableCount(), 2);
  EXPECT_EQ(leaf1->m_nSymbol, 5);
  EXPECT_EQ(leaf1->m_nPosition, 1);
  EXPECT_EQ(leaf2->m_nSymbol, 6);
  EXPECT_EQ(leaf2->m_nPosition, 2);
  // After a load the tree can only be walked downwards: children are owned, but none knows its
  // parent.
  for (const GramTreeNode* n : {np, leaf1, leaf2}) EXPECT_EQ(n->m_pParent, nullptr);

  EXPECT_EQ(Store(root), Golden());
}

TEST(GramTreeNode, LoadingReplacesTheNode) {
  auto root = BuildTree();
  Bytes leaf;
  // The two reserved fields get different values, 4 and 3, so swapping them on load would be
  // noticed.
  Header(leaf, 9, 4, 0, 3, kHalf, 0);
  I32(leaf, 6);
  CArchive in(leaf);
  root->Serialize(in);
  EXPECT_EQ(root->GetChildCount(), 0);
  EXPECT_EQ(root->m_nSymbol, 9);
  EXPECT_EQ(root->m_nReserved2, 4);
  EXPECT_EQ(root->m_nReserved1, 3);
  EXPECT_EQ(root->m_nPosition, 6);
  EXPECT_EQ(Store(*root), leaf);
}

TEST(GramTreeNode, FreeKeepsTheFirstReservedFieldAndProbability) {
  auto root = BuildTree();
  GramTreeNode* np = root->GetChild(0);
  // Free empties the node in place. The root still owns it, so np stays valid although its parent
  // link is cleared.
  np->Free();
  EXPECT_EQ(np->GetChildCount(), 0);
  EXPECT_EQ(np->GetVariableCount(), 0);
  EXPECT_EQ(np->GetStoredVariableCount(), 0);
  EXPECT_EQ(np->m_pParent, nullptr);
  EXPECT_EQ(np->m_nSymbol, 0);
  EXPECT_EQ(np->m_nReserved2, -1);
  EXPECT_EQ(np->m_nPosition, -1);
  EXPECT_EQ(np->m_nReserved1, 7);
  EXPECT_EQ(np->m_fProbability, 0.5f);
}

// Makes levels - 1 nodes with one child each and a leaf at the bottom. Chain(3) has headers 0, 1
// and 99 and then the position, 76 bytes.
Bytes Chain(int levels) {
  Bytes b;
  for (int i = 0; i < levels - 1; ++i) Header(b, i, -1, 0, -1, kMinusOne, 1);
  Header(b, 99, -1, 0, -1, kMinusOne, 0);
  I32(b, 1);
  return b;
}

TEST(GramTreeNode, NestingIsBounded) {
  {
    // The root counts as a level: a chain of exactly the maximum loads, and one level more is
    // refused.
    CArchive in(Chain(kGramTreeMaxDepth));
    GramTreeNode root;
    root.Serialize(in);
    EXPECT_EQ(in.Remaining(), 0u);
    EXPECT_EQ(Store(root), Chain(kGramTreeMaxDepth));
  }
  {
    CArchive in(Chain(kGramTreeMaxDepth + 1));
    GramTreeNode root;
    EXPECT_THROW(root.Serialize(in), CArchiveException);
    // The levels read before the refusal are not left hanging on the root.
    EXPECT_EQ(root.GetChildCount(), 0);
  }
  // A tree too deep to load back is not stored either.
  GramTreeNode root;
  GramTreeNode* n = &root;
  // This many additions below the root give one level more than allowed. AddChild accepts them;
  // the limit is applied when storing.
  for (int i = 0; i < kGramTreeMaxDepth; ++i) n = n->AddChild(std::make_unique<GramTreeNode>());
  CArchive out;
  EXPECT_THROW(root.Serialize(out), CArchiveException);
}

TEST(GramTreeNode, NestedChildCountsClaimNoMemory) {
  // Every level claims as many children as the bytes left could hold.
  const size_t total = 1024 * 1024;
  Bytes b;
  for (int level = 0; level <= kGramTreeMaxDepth; ++level) {
    // The bytes left after this level's own header. At level 0 that is 1048576 - 24 = 1048552,
    // room for 43689 children, so no single count looks too large for the input.
    const size_t left = total - static_cast<size_t>(level + 1) * 24;
    Header(b, level, -1, 0, -1, kMinusOne, static_cast<int32_t>(left / 24));
  }
  // Zero padding brings the input up to the size the counts were worked out from.
  b.resize(total, 0);
  const sxtest::AllocationMeter meter;
  {
    CArchive in(b);
    GramTreeNode root;
    EXPECT_THROW(root.Serialize(in), CArchiveException);
  }
  // Reserving space by the claimed counts would add up level by level; memory has to grow with the
  // children really read.
  EXPECT_LT(meter.Peak(), 4 * total);
}

TEST(GramTreeNode, DamagedRecordsFailCleanly) {
  struct Case {
    const char* name;
    Bytes bytes;
  };
  std::vector<Case> cases;
  {
    Bytes b;
    Header(b, 0, -1, 0, -1, kMinusOne, -1);
    cases.push_back({"negative child count", b});
  }
  {
    Bytes b;
    Header(b, 0, -1, 0, -1, kMinusOne, 0x7FFFFFFF);
    cases.push_back({"huge child count", b});
  }
  {
    Bytes b;
    // The two leaves below take 28 bytes each. 56 bytes hold at most two headers of 24, so a count
    // of 3 cannot be true.
    Header(b, 0, -1, 0, -1, kMinusOne, 3);  // room for two children only
    for (int i = 0; i < 2; ++i) {
      Header(b, 5, -1, 0, -1, kMinusOne, 0);
      I32(b, 1);
    }
    cases.push_back({"child count larger than the file", b});
  }
  {
    Bytes b;
    Header(b, 0, -1, -3, -1, kMinusOne, 0);
    I32(b, 1);
    cases.push_back({"negative variable count", b});
  }
  {
    Bytes b = Golden();
    // Leaves two of the four bytes of the last leaf's position.
    b.resize(b.size() - 2);
    cases.push_back({"truncated position", b});
  }
  {
    Bytes b = Golden();
    // The root header takes 24 bytes, so the cut falls six bytes into the header of the first
    // child.
    b.resize(30);
    cases.push_back({"truncated inside a child", b});
  }
  cases.push_back({"empty", {}});
  for (const auto& c : cases) {
    CArchive in(c.bytes);
    // Loading starts from a full tree, so the check after the failure shows that the old children
    // are gone as well.
    auto root = BuildTree();
    try {
      root->Serialize(in);
      ADD_FAILURE() << c.name << ": loaded";
    } catch (const CArchiveException&) {
    }
    EXPECT_EQ(root->GetChildCount(), 0) << c.name;
    EXPECT_EQ(root->m_nSymbol, 0) << c.name;
  }
}

}  // namespace
