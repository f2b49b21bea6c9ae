// The parse-tree view's layout and texts: depth factors, angles and places,
// one-node and short trees, pseudo-phrase names, hover texts.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "engine/GramTreeNode.h"
#include "netviews/ParseTreeLayout.h"
#include "render3d/D3DFsm.h"
#include "tests/netviews/ui/NetViewsFixture.h"
#include "tests/support/ScriptedUi.h"

namespace {

std::unique_ptr<GramTreeNode> Leaf(int32_t cls, int32_t position) {
  auto leaf = std::make_unique<GramTreeNode>();
  leaf->m_nSymbol = cls;
  leaf->m_nPosition = position;
  return leaf;
}

std::unique_ptr<CSynGramDoc> Grammar() {
  auto doc = std::make_unique<CSynGramDoc>();
  doc->Copy(*sxtest::GrammarBuilder().Classes({"N", "V"}).Phrase("S").Path({"Begin", "N", "End"}).Build());
  doc->AppendPseudoPhrase("PS", 0, 3);
  return doc;
}

}  // namespace

TEST(ParseTreeLayout, DepthFactors) {
  for (auto [depth, factor] : {std::pair{1, 3.68f}, {3, 3.68f}, {4, 5.2f}, {6, 5.2f}, {7, 6.8f}, {20, 6.8f}})
    EXPECT_FLOAT_EQ(ParseTreeDepthFactor(depth), factor) << depth;
}

TEST(ParseTreeLayout, RootWithTwoLeaves) {
  auto grammar = Grammar();
  auto root = std::make_unique<GramTreeNode>();
  root->AddChild(Leaf(3, 1));
  root->AddChild(Leaf(4, 2));
  const ParseTreePlan plan = PlanParseTree(*root, 4, grammar.get());
  EXPECT_EQ(plan.depth, 1);
  EXPECT_FALSE(plan.zeroDepth);
  ASSERT_EQ(plan.places.size(), 3u);
  const float quarter = std::numbers::pi_v<float> / 4;
  EXPECT_FLOAT_EQ(plan.places[0].angle, 0.0f);  // between its lowest and highest position
  EXPECT_FLOAT_EQ(plan.places[1].angle, -quarter);
  EXPECT_FLOAT_EQ(plan.places[2].angle, quarter);
  EXPECT_EQ(plan.places[0].level, 1);
  EXPECT_EQ(plan.places[1].level, 2);
  EXPECT_NEAR(plan.places[0].x, 0.0f, 1e-6);
  EXPECT_NEAR(plan.places[0].y, 3.44f - 0.5f * 3.68f, 1e-5);
  EXPECT_NEAR(plan.places[1].x, 1.5f * 3.68f * std::sin(-quarter * 0.7f) * 0.8f, 1e-5);
  EXPECT_NEAR(plan.places[1].y, 3.44f - 1.5f * 3.68f * std::cos(quarter * 0.7f), 1e-5);
  EXPECT_EQ(plan.places[0].label, "S");
  EXPECT_EQ(plan.places[0].labelKind, LABEL_PROC);
  EXPECT_EQ(plan.places[1].label, "N");
  EXPECT_EQ(plan.places[2].label, "V");
  EXPECT_EQ(plan.places[2].labelKind, LABEL_TERM);
  ASSERT_EQ(plan.edges.size(), 2u);
  EXPECT_EQ(plan.edges[0].from, 0);
  EXPECT_EQ(plan.edges[1].to, 2);
  // The tree's own fields are not touched by the layout.
  EXPECT_EQ(root->m_nReserved1, -1);
  EXPECT_EQ(root->m_fProbability, -1.0f);
}

TEST(ParseTreeLayout, LoneNodesShortSentencesAndPseudoPhrases) {
  auto grammar = Grammar();
  auto lone = Leaf(3, 1);
  ParseTreePlan plan = PlanParseTree(*lone, 2, grammar.get());  // two words count as three
  EXPECT_TRUE(plan.zeroDepth);
  ASSERT_EQ(plan.places.size(), 1u);
  EXPECT_TRUE(std::isfinite(plan.places[0].x));
  EXPECT_TRUE(std::isfinite(plan.places[0].y));

  auto pseudo = std::make_unique<GramTreeNode>();
  pseudo->m_nSymbol = grammar->GetProcCount();  // pseudo-phrase 0
  pseudo->AddChild(Leaf(3, 1));
  plan = PlanParseTree(*pseudo, 0, grammar.get());
  EXPECT_EQ(plan.places[0].label, "PS");
  EXPECT_EQ(plan.places[0].labelKind, LABEL_PSEUDO_PROC);
  pseudo->m_nSymbol = 40;  // past both tables
  EXPECT_EQ(TreeNodeName(*pseudo, grammar.get()), "40");
  EXPECT_EQ(TreeNodeName(*pseudo, nullptr), "40");

  // Deeper than 31 levels: reported, laid out all the same.
  auto chain = std::make_unique<GramTreeNode>();
  GramTreeNode* tip = chain.get();
  for (int i = 0; i < 35; ++i) tip = tip->AddChild(std::make_unique<GramTreeNode>());
  tip->AddChild(Leaf(3, 1));
  plan = PlanParseTree(*chain, 3, grammar.get());
  EXPECT_TRUE(plan.levelTooHigh);
  EXPECT_EQ(plan.places.size(), 37u);
}

// A balanced tree of `depth` levels over 2^(depth - 1) words.
std::unique_ptr<GramTreeNode> Balanced(int depth, int32_t& position) {
  if (depth <= 1) return Leaf(3, position++);
  auto node = std::make_unique<GramTreeNode>();
  node->AddChild(Balanced(depth - 1, position));
  node->AddChild(Balanced(depth - 1, position));
  return node;
}

TEST(ParseTreeLayout, TheCameraFramesTheWholeTreeAtEverySize) {
  auto grammar = Grammar();
  for (int depth : {2, 3, 5, 8}) {
    int32_t position = 1;
    auto root = Balanced(depth, position);
    const ParseTreePlan plan = PlanParseTree(*root, position + 1, grammar.get());
    for (auto [w, h] : {std::pair{400, 300}, {300, 500}, {31, 281}, {1268, 863}, {160, 100}}) {
      SCOPED_TRACE(testing::Message() << "depth " << depth << " in " << w << "x" << h);
      const ParseTreeCamera camera = FrameParseTree(plan.places, w, h);
      EXPECT_GE(camera.distance, 7.0f);
      for (const ParseTreePlace& p : plan.places) {
        // The scene's projection: h / 2 pixels per unit at distance 2.
        const float z = p.z + camera.distance;
        const float sx = w / 2.0f + p.x * h / z, sy = h / 2.0f - (p.y - camera.height) * h / z;
        const float reach = 0.3f * h / z;  // the sphere's radius on the screen
        EXPECT_GE(sx - reach, 0.0f);
        EXPECT_LE(sx + reach, static_cast<float>(w));
        EXPECT_GE(sy - reach, 0.0f);
        EXPECT_LE(sy + reach, static_cast<float>(h));
      }
    }
  }
  // A small tree that fits keeps the scene's own camera.
  auto root = std::make_unique<GramTreeNode>();
  root->AddChild(Leaf(3, 1));
  root->AddChild(Leaf(4, 2));
  EXPECT_EQ(FrameParseTree(PlanParseTree(*root, 4, grammar.get()).places, 640, 480), ParseTreeCamera{});
}

TEST(ParseTreeLayout, HoverTexts) {
  ScriptedUi ui;
  netviewtest::TwoWayTree parsed;
  CParseForestDoc* forest = parsed.forest;
  ASSERT_TRUE(forest);
  CParseTreeDoc* doc = parsed.doc;
  ASSERT_TRUE(doc && doc->m_pTree);
  const GramTreeNode* leaf = doc->m_pTree;
  while (leaf->GetChildCount() > 0) leaf = leaf->GetChild(0);
  bool status = false;
  const std::string cls = parsed.g.doc.GetClassName(leaf->m_nSymbol);
  const std::string text = TreeNodeHoverText(*doc, *leaf, status);
  EXPECT_TRUE(status);
  ASSERT_GT(text.size(), cls.size() + 3) << text;
  EXPECT_EQ(text.substr(0, cls.size() + 2), cls + " <") << text;
  EXPECT_EQ(text.back(), '>');

  // An inner node with variables.
  GramTreeNode inner;
  inner.m_nSymbol = 0;
  inner.AddChild(Leaf(3, 1));
  inner.m_variables = {CProcVarDecl(CProcVarDecl::kNum, "x", 1), CProcVarDecl(CProcVarDecl::kNum, "y", -1)};
  EXPECT_EQ(TreeNodeHoverText(*doc, inner, status), "S [x=1] [y=-1]");
  EXPECT_TRUE(status);

  // Without its forest (a tree read from a file), or at a position the way
  // does not have: the class alone.
  CParseTreeDoc alone;
  alone.m_pGrammar = &parsed.g.doc;
  auto free = Leaf(3, 1);
  EXPECT_EQ(TreeNodeHoverText(alone, *free, status), "N");
  free->m_nPosition = 99;
  EXPECT_EQ(TreeNodeHoverText(*doc, *free, status), "N");

  // A morphological grammar: the class, not in the status pane.
  parsed.g.doc.m_nKind = CAtnDat::kKindMorphological;
  EXPECT_EQ(TreeNodeHoverText(*doc, *free, status), "N");
  EXPECT_FALSE(status);
  parsed.g.doc.m_nKind = CAtnDat::kKindSyntactic;
  forest->OnCloseDocument();
}
