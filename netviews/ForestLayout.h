// The parse-forest view's pictures without a window: one 140-pixel panel
// per parse with its probability text, and a small 2D drawing of the
// parse's grammar tree as node and line markers in panel pixels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class GramTreeNode;

// Panel geometry of the forest view.
constexpr int kForestPanelPitch = 140;  // panel width plus the gap
constexpr int kForestPanelWidth = 135;
constexpr int kForestMargin = 10;       // left of the first panel
// Deepest level the 2D layout descends to.
constexpr int kForestMaxLevel = 31;

// 0x00BBGGRR, as the drawing helpers take them.
using ForestColor = uint32_t;
constexpr ForestColor ForestRgb(int r, int g, int b) {
  return static_cast<ForestColor>((r & 0xff) | ((g & 0xff) << 8) | ((b & 0xff) << 16));
}

// What a panel shows of its parse's probability.
struct ForestPanelText {
  std::string text;
  int pointSize = 0;
  ForestColor textColor = 0;
  ForestColor panelColor = 0;
};
// `emptySlot` for a parse without a way (text "Disqualified").
ForestPanelText PanelTextFor(bool emptySlot, float probability);

// The parse whose panel holds x (client pixels) with the view scrolled by
// `scroll`: (x + scroll - 10) / 140, or -1 left of the first panel or past
// the last of `parses`.
int ForestParseAt(int x, int scroll, int parses);
// The scroll width for `parses` panels.
inline int ForestTotalWidth(int parses) { return kForestMargin + kForestPanelPitch * parses; }

struct ForestMarker {
  enum Kind : int { node = 0, line = 1 };
  int kind = node;
  int x1 = 0, y1 = 0;
  int x2 = 0, y2 = 0;  // lines
  int radius = 0;      // nodes: 3
  int penWidth = 0;    // lines: 1
  bool operator==(const ForestMarker&) const = default;
};

// What the layout of one tree reported.
struct ForestLayoutResult {
  bool levelTooHigh = false;  // a level past 31 was not descended
  bool zeroDepth = false;     // a tree of one node (laid out as depth 1)
  int depth = 0;              // D as counted
};

// Lays the tree of the panel starting at x0 out and appends its markers
// (lines and nodes, in the order the layout makes them).
ForestLayoutResult LayoutForestTree(const GramTreeNode& root, int x0, std::vector<ForestMarker>& markers);
// The tree's nodes in the order of their node markers.
void ForestNodesInOrder(const GramTreeNode& root, std::vector<const GramTreeNode*>& out);
