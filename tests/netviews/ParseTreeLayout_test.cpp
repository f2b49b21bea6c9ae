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

// The frame fills the room with the tree, across and up at scales of
// their own: every label centred on its place and every sphere inside, the
// outermost touching the room's edges; a kept stretch fills one way; a
// room too small for the labels is filled by the spheres alone.
TEST(ParseTreeLayout, TheFrameFillsTheRoomWithEveryLabelOnItsNode) {
  auto grammar = Grammar();
  struct Extent {
    double left = 1e9, top = 1e9, right = -1e9, bottom = -1e9;
  };
  const auto extent = [](const ParseTreePlan& plan, const std::vector<ParseTreeLabelSize>& labels,
                         const ParseTreeFrame& frame, const ParseTreeRoom& room) {
    Extent e;
    for (size_t i = 0; i < plan.places.size(); ++i) {
      const double x = frame.ScreenX(plan.places[i], room.width), y = frame.ScreenY(plan.places[i], room.height);
      const double r = kParseTreeNodeRadius * frame.pixelsPerUnit;
      const double hw = std::max(labels[i].width / 2.0, r), hh = std::max(labels[i].height / 2.0, r);
      e.left = std::min(e.left, x - hw);
      e.right = std::max(e.right, x + hw);
      e.top = std::min(e.top, y - hh);
      e.bottom = std::max(e.bottom, y + hh);
    }
    return e;
  };
  for (int depth : {2, 3, 5, 8}) {
    int32_t position = 1;
    auto root = Balanced(depth, position);
    const ParseTreePlan plan = PlanParseTree(*root, position + 1, grammar.get());
    const std::vector<ParseTreeLabelSize> labels(plan.places.size(), ParseTreeLabelSize{24, 12});
    for (auto [w, h] : {std::pair{459, 130}, {459, 80}, {152, 158}, {300, 500}, {1268, 863}}) {
      SCOPED_TRACE(testing::Message() << "depth " << depth << " in " << w << "x" << h);
      ParseTreeRoom room;
      room.width = w;
      room.height = h;
      room.top = 12;
      room.bottom = 14;
      const double left = room.edge, right = w - room.edge, top = room.edge + room.top,
                   bottom = h - room.edge - room.bottom;
      const ParseTreeFrame frame = FitParseTree(plan.places, labels, room);
      ASSERT_GT(frame.pixelsPerUnit, 0.0f);
      const bool roomy = (bottom - top) >= 2 * 12 * depth && (right - left) >= 30 * (1 << (depth - 1));
      if (roomy) {
        EXPECT_TRUE(frame.labelsInside);
      }
      const std::vector<ParseTreeLabelSize> drawn =
          frame.labelsInside ? labels : std::vector<ParseTreeLabelSize>(labels.size());
      const Extent e = extent(plan, drawn, frame, room);
      EXPECT_GE(e.left, left - 0.01);
      EXPECT_LE(e.right, right + 0.01);
      EXPECT_GE(e.top, top - 0.01);
      EXPECT_LE(e.bottom, bottom + 0.01);
      // Filled both ways, within a pixel.
      EXPECT_LE(e.left - left + right - e.right, 1.0);
      EXPECT_LE(e.top - top + bottom - e.bottom, 1.0);
      // The root on top.
      for (size_t i = 1; i < plan.places.size(); ++i)
        EXPECT_LT(frame.ScreenY(plan.places[0], h), frame.ScreenY(plan.places[i], h));
      // The same stretch kept in a room twice as high: inside, one way filled.
      room.height = 2 * h;
      const ParseTreeFrame kept = FitParseTree(plan.places, drawn, room, frame.stretch);
      EXPECT_FLOAT_EQ(kept.stretch, frame.stretch);
      const Extent k = extent(plan, drawn, kept, room);
      EXPECT_GE(k.left, left - 0.01);
      EXPECT_LE(k.right, right + 0.01);
      EXPECT_GE(k.top, top - 0.01);
      EXPECT_LE(k.bottom, 2 * h - room.edge - room.bottom + 0.01);
      EXPECT_TRUE(k.left - left + right - k.right <= 1.0 || k.top - top + (2 * h - room.edge - room.bottom) - k.bottom <= 1.0);
    }
  }
  // Labels wider than the room: the spheres alone fill it.
  auto root = std::make_unique<GramTreeNode>();
  root->AddChild(Leaf(3, 1));
  root->AddChild(Leaf(4, 2));
  const ParseTreePlan plan = PlanParseTree(*root, 4, grammar.get());
  ParseTreeRoom narrow;
  narrow.width = 40;
  narrow.height = 200;
  const std::vector<ParseTreeLabelSize> wide(plan.places.size(), ParseTreeLabelSize{60, 12});
  const ParseTreeFrame shape = FitParseTree(plan.places, wide, narrow);
  EXPECT_FALSE(shape.labelsInside);
  EXPECT_GT(shape.pixelsPerUnit, 0.0f);
  // A lone node stands in the middle.
  const ParseTreePlan lone = PlanParseTree(*Leaf(3, 1), 3, grammar.get());
  const ParseTreeFrame one = FitParseTree(lone.places, {ParseTreeLabelSize{20, 10}}, narrow);
  EXPECT_TRUE(one.labelsInside);
  EXPECT_NEAR(one.ScreenX(lone.places[0], 40), 20.0f, 0.5f);
  EXPECT_NEAR(one.ScreenY(lone.places[0], 200), 100.0f, 0.5f);
}

// Labels centred on their places are apart in a roomy frame and not in a
// crowded one.
TEST(ParseTreeLayout, LabelsApart) {
  auto grammar = Grammar();
  int32_t position = 1;
  auto root = Balanced(4, position);
  const ParseTreePlan plan = PlanParseTree(*root, position + 1, grammar.get());
  const std::vector<ParseTreeLabelSize> labels(plan.places.size(), ParseTreeLabelSize{30, 14});
  ParseTreeRoom roomy;
  roomy.width = 800;
  roomy.height = 400;
  EXPECT_TRUE(ParseTreeLabelsApart(plan.places, labels, FitParseTree(plan.places, labels, roomy), roomy, 3));
  ParseTreeRoom crowded;
  crowded.width = 200;
  crowded.height = 100;
  EXPECT_FALSE(ParseTreeLabelsApart(plan.places, labels, FitParseTree(plan.places, labels, crowded), crowded, 3));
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
