// The forest view's pictures without a window (panel texts, the panel under
// the pointer, the 2D tree markers) and the ".pfr" record.
#include <gtest/gtest.h>

#include "engine/GramTreeNode.h"
#include "grammar/ParseForestDoc.h"
#include "netviews/ForestLayout.h"
#include "platform/core/Archive.h"
#include "tests/support/ByteBuilder.h"
#include "tests/support/ScriptedUi.h"

namespace {

std::unique_ptr<GramTreeNode> Node(std::initializer_list<GramTreeNode*> children = {}) {
  auto node = std::make_unique<GramTreeNode>();
  for (GramTreeNode* child : children) node->AddChild(std::unique_ptr<GramTreeNode>(child));
  return node;
}

}  // namespace

TEST(ForestPanelText, ProbabilityTextsSizesAndColours) {
  constexpr ForestColor green = ForestRgb(128, 196, 0), orange = ForestRgb(250, 190, 0), red = ForestRgb(255, 0, 0);
  constexpr ForestColor good = ForestRgb(25, 60, 0), poor = ForestRgb(60, 0, 0);
  struct Case {
    bool empty;
    float p;
    const char* text;
    int size;
    ForestColor colour, panel;
  } cases[] = {
      {false, 0.5f, "P=50.000%", 14, green, good},
      {false, 0.001f, "P= 0.100%", 14, green, poor},  // not above 0.001: the dark red panel
      {false, 0.0005f, "P=0.0500000007%", 10, orange, poor},
      {false, 1e-12f, "P=       1e-10%", 10, orange, poor},
      {false, 0.0f, "P=0%", 14, red, poor},
      {false, -1.0f, "P=0%", 14, red, poor},
      {true, 0.5f, "Disqualified", 12, green, poor},
  };
  for (const Case& c : cases) {
    const ForestPanelText t = PanelTextFor(c.empty, c.p);
    EXPECT_EQ(t.text, c.text) << c.p;
    EXPECT_EQ(t.pointSize, c.size) << c.p;
    EXPECT_EQ(t.textColor, c.colour) << c.p;
    EXPECT_EQ(t.panelColor, c.panel) << c.p;
  }
}

TEST(ForestParseAt, PanelUnderThePointerCountsTheMarginAndTheScroll) {
  EXPECT_EQ(ForestTotalWidth(3), 430);
  struct Case {
    int x, scroll, expected;
  } cases[] = {
      {290, 0, 2},   // the third panel's left edge
      {289, 0, 1},   // the gap after the second panel belongs to it
      {146, 0, 0},   // right part of panel 0: not panel 1
      {150, 0, 1},
      {9, 0, -1},    // left margin
      {430, 0, -1},  // past the last panel
      {150, 140, 2},
      {5, 140, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ForestParseAt(c.x, c.scroll, 3), c.expected) << c.x << " " << c.scroll;
}

TEST(ForestLayout, RootWithTwoLeaves) {
  auto root = Node({Node().release(), Node().release()});
  std::vector<ForestMarker> markers;
  const ForestLayoutResult r = LayoutForestTree(*root, 10, markers);
  EXPECT_EQ(r.depth, 1);
  EXPECT_FALSE(r.zeroDepth);
  EXPECT_FALSE(r.levelTooHigh);
  // Leaves at -1 and +1 units on radius 8.7; the root by the same rule at
  // depth 0: in the middle on radius 0.7, at the top of the fan.
  auto node = [](int x, int y) { return ForestMarker{ForestMarker::node, x, y, 0, 0, 3, 0}; };
  auto line = [](int x1, int y1, int x2, int y2) { return ForestMarker{ForestMarker::line, x1, y1, x2, y2, 0, 1}; };
  const std::vector<ForestMarker> expected = {node(80, 45), node(31, 132), line(80, 45, 31, 132), node(129, 132),
                                              line(80, 45, 129, 132)};
  EXPECT_EQ(markers, expected);
}

TEST(ForestLayout, LoneNodeDeepChainsAndManyMarkers) {
  std::vector<ForestMarker> markers;
  auto lone = Node();
  const ForestLayoutResult r = LayoutForestTree(*lone, 150, markers);
  EXPECT_TRUE(r.zeroDepth);  // reported, laid out as depth 1
  ASSERT_EQ(markers.size(), 1u);
  EXPECT_EQ(markers[0].x1, 150 + 70);

  // A chain of 40 levels: the levels past 31 are not descended.
  auto chain = Node();
  GramTreeNode* tip = chain.get();
  for (int i = 0; i < 40; ++i) tip = tip->AddChild(std::make_unique<GramTreeNode>());
  markers.clear();
  const ForestLayoutResult deep = LayoutForestTree(*chain, 10, markers);
  EXPECT_TRUE(deep.levelTooHigh);
  EXPECT_EQ(deep.depth, 31);
  EXPECT_EQ(markers.size(), 32u + 31u);

  // More than 4000 markers all have their places.
  auto wide = Node();
  for (int i = 0; i < 3000; ++i) wide->AddChild(std::make_unique<GramTreeNode>());
  markers.clear();
  LayoutForestTree(*wide, 10, markers);
  EXPECT_EQ(markers.size(), 6001u);
}

TEST(ParseForestArchive, ClassRecordOnlyAndAReadForestHasNoParses) {
  ScriptedUi ui;
  CParseForestDoc doc;
  CArchive out;
  doc.Serialize(out);
  const std::vector<uint8_t> record = ByteBuilder().ClassRecord("CParseForestDoc", 0x100);
  EXPECT_EQ(out.Bytes(), record);

  CParseForestDoc loaded;
  CArchive in(record);
  loaded.Serialize(in);
  EXPECT_EQ(loaded.GetCompleteCount(), 0);
  EXPECT_EQ(loaded.GetGrammarDoc(), nullptr);
  EXPECT_EQ(ui.StatusTexts(), (std::vector<std::string>{"Loading a CParseForestDoc...", "Done"}));

  // Another class record: the fallback.
  CArchive other(ByteBuilder().ClassRecord("CSomethingElse", 0x100));
  loaded.Serialize(other);
  EXPECT_EQ(ui.Flashes(), (std::vector<std::string>{"Loading older CParseForestDoc Format Version. Continuing..."}));
}
