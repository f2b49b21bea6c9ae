#include "netviews/ForestLayout.h"

#include <array>
#include <cmath>
#include <cstdio>

#include "engine/GramTreeNode.h"
#include "netviews/TreeLevels.h"

ForestPanelText PanelTextFor(bool emptySlot, float probability) {
  constexpr ForestColor green = ForestRgb(128, 196, 0), orange = ForestRgb(250, 190, 0), red = ForestRgb(255, 0, 0);
  ForestPanelText out;
  out.panelColor = probability > 0.001f ? ForestRgb(25, 60, 0) : ForestRgb(60, 0, 0);
  char buffer[64];
  if (emptySlot) {
    out.text = "Disqualified";
    out.pointSize = 12;
    out.textColor = green;
    out.panelColor = ForestRgb(60, 0, 0);
    return out;
  }
  // The percentage in single precision, as the record holds it.
  const double percent = 100.0f * probability;
  if (probability >= 0.001f) {
    std::snprintf(buffer, sizeof buffer, "P=%6.3f%%", percent);
    out.pointSize = 14;
    out.textColor = green;
  } else if (probability > 0 && percent >= 1e-9) {
    std::snprintf(buffer, sizeof buffer, "P=%12.10f%%", percent);
    out.pointSize = 10;
    out.textColor = orange;
  } else if (probability > 0) {
    std::snprintf(buffer, sizeof buffer, "P=%12g%%", percent);
    out.pointSize = 10;
    out.textColor = orange;
  } else {
    std::snprintf(buffer, sizeof buffer, "P=0%%");
    out.pointSize = 14;
    out.textColor = red;
  }
  out.text = buffer;
  return out;
}

int ForestParseAt(int x, int scroll, int parses) {
  const int offset = x + scroll - kForestMargin;
  if (offset < 0) return -1;
  const int n = offset / kForestPanelPitch;
  return n < parses ? n : -1;
}

namespace {

constexpr double kAngleUnit = 0.47123894;  // 27 degrees

struct Level {
  int count = 0;
  double width = 0;
  double step = 0;
  double next = 0;
  bool nextSet = false;
};

class Layout2D {
 public:
  Layout2D(int x0, std::vector<ForestMarker>& markers) : m_x0(x0), m_markers(markers) {}

  ForestLayoutResult Run(const GramTreeNode& root) {
    // Levels past the limit are neither counted nor laid out: the level
    // tables end there.
    const TreeLevels levels =
        WalkTreeLevels(root, {kForestMaxLevel, true}, [this](const GramTreeNode&, int32_t d) {
          Level& level = m_levels[static_cast<size_t>(d)];
          level.width += 0.6;
          if (d > 0) ++level.count;
        });
    m_result.levelTooHigh = levels.levelTooHigh;
    m_result.depth = levels.depth;
    for (int L = 1; L <= kForestMaxLevel && m_levels[static_cast<size_t>(L)].count != 0; ++L) {
      Level& level = m_levels[static_cast<size_t>(L)];
      level.step = (4.0 - level.width) / level.count;
    }
    int depth = m_result.depth;
    if (depth == 0) {
      m_result.zeroDepth = true;
      depth = 1;
    }
    m_spacing = 8.0 / depth;
    // The root stands where the rule of every other level puts depth 0
    // (radius offset 4 - 0 x spacing, in the middle of the spread): at the
    // top of its fan, below the panel's text.
    Place(root, 0.0, 4.0, 0);
    return m_result;
  }

 private:
  void Pixel(double a, double r, int& px, int& py) const {
    const double x = (4.7 - r) * std::sin(kAngleUnit * a);
    const double y = 4.0 - (4.7 - r) * std::cos(kAngleUnit * a);
    px = m_x0 + 70 + static_cast<int>(std::trunc(12.5 * x));
    py = 86 - static_cast<int>(std::trunc(12.5 * y));
  }

  void Place(const GramTreeNode& node, double a, double r, int d) {
    ForestMarker self;
    self.kind = ForestMarker::node;
    Pixel(a, r, self.x1, self.y1);
    self.radius = 3;
    m_markers.push_back(self);
    if (d + 1 > kForestMaxLevel) return;
    Level& level = m_levels[static_cast<size_t>(d + 1)];
    for (const auto& child : node.m_children) {
      const double m = level.nextSet ? level.step + level.next + 0.3 : level.step * 0.5 + 0.3 - 2.0;
      level.next = m + 0.3;
      level.nextSet = true;
      const double t = 4.0 - (d + 1) * m_spacing;
      Place(*child, m, t, d + 1);
      ForestMarker line;
      line.kind = ForestMarker::line;
      line.x1 = self.x1;
      line.y1 = self.y1;
      Pixel(m, t, line.x2, line.y2);
      line.penWidth = 1;
      m_markers.push_back(line);
    }
  }

  int m_x0;
  std::vector<ForestMarker>& m_markers;
  std::array<Level, kForestMaxLevel + 2> m_levels{};
  double m_spacing = 8.0;
  ForestLayoutResult m_result;
};

}  // namespace

ForestLayoutResult LayoutForestTree(const GramTreeNode& root, int x0, std::vector<ForestMarker>& markers) {
  Layout2D layout(x0, markers);
  return layout.Run(root);
}

void ForestNodesInOrder(const GramTreeNode& root, std::vector<const GramTreeNode*>& out) {
  // The order in which the layout adds node markers: a node, then its
  // children's subtrees, no deeper than the layout goes.
  struct Walk {
    std::vector<const GramTreeNode*>& out;
    void Visit(const GramTreeNode& node, int d) {
      out.push_back(&node);
      if (d + 1 > kForestMaxLevel) return;
      for (const auto& child : node.m_children) Visit(*child, d + 1);
    }
  } walk{out};
  walk.Visit(root, 0);
}
