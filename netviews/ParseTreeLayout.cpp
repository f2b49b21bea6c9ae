#include "netviews/ParseTreeLayout.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <numbers>

#include "engine/AtnDat.h"
#include "engine/GramTreeNode.h"
#include "engine/SentenceAnalysis.h"
#include "grammar/AtnDoc.h"
#include "grammar/ParseForestDoc.h"
#include "grammar/ParseTreeDoc.h"
#include "netviews/TreeLevels.h"
#include "render3d/D3DFsm.h"

float ParseTreeDepthFactor(int32_t depth) {
  if (depth < 4) return 3.68f;
  if (depth <= 6) return 5.2f;
  return 6.8f;
}

std::string TreeNodeName(const GramTreeNode& node, const CAtnDat* grammar) {
  const int32_t s = node.m_nSymbol;
  if (grammar) {
    if (node.GetChildCount() == 0) {
      if (s >= 0 && s < grammar->GetClassCount()) return grammar->GetClassName(s);
    } else if (s >= 0 && s < grammar->GetProcCount()) {
      return grammar->GetProcName(s);
    } else if (s >= grammar->GetProcCount() && s - grammar->GetProcCount() < grammar->GetPseudoProcCount()) {
      return grammar->GetPseudoProcName(s - grammar->GetProcCount());
    }
  }
  return std::to_string(s);
}

namespace {

class Planner {
 public:
  Planner(int32_t words, const CAtnDat* grammar) : m_grammar(grammar) {
    m_span = 2.0f * static_cast<float>(words < 3 ? 3 : words) - 4.0f;
  }

  // Levels and angles: a leaf's from its word position, an inner node's
  // from the lowest and highest positions below it.
  void Measure(const GramTreeNode& root) {
    struct Open {
      size_t entry;
      int32_t lowest = INT_MAX, highest = -1;
    };
    std::vector<Open> open;
    auto widen = [&](int32_t lo, int32_t hi) {
      if (open.empty()) return;
      open.back().lowest = std::min(open.back().lowest, lo);
      open.back().highest = std::max(open.back().highest, hi);
    };
    const TreeLevels levels = WalkTreeLevels(
        root, {kParseTreeMaxLevel, false},
        [&](const GramTreeNode& node, int32_t d) {
          Entry entry{&node, d + 1, 0};
          if (node.GetChildCount() == 0) {
            const int32_t p = node.m_nPosition;
            widen(p, p);
            entry.angle = Angle(2.0f * static_cast<float>(p) - 2.0f + 1.0f);
          } else {
            open.push_back({m_entries.size()});
          }
          m_entries.push_back(entry);
        },
        [&](const GramTreeNode& node, int32_t) {
          if (node.GetChildCount() == 0) return;
          const Open done = open.back();
          open.pop_back();
          m_entries[done.entry].angle =
              Angle(static_cast<float>(done.lowest) + static_cast<float>(done.highest) - 2.0f + 1.0f);
          widen(done.lowest, done.highest);
        });
    m_plan.depth = levels.depth;
    m_plan.levelTooHigh = levels.levelTooHigh;
  }

  ParseTreePlan Run(const GramTreeNode& root) {
    Measure(root);
    m_depth = m_plan.depth;
    if (m_depth == 0) {
      m_plan.zeroDepth = true;
      m_depth = 1;
    }
    m_factor = ParseTreeDepthFactor(m_plan.depth);
    m_next = 0;
    Place(root, 0.0f);
    return std::move(m_plan);
  }

 private:
  struct Entry {
    const GramTreeNode* node;
    int32_t level;
    float angle;
  };

  float Angle(float numerator) const { return (numerator / m_span - 0.5f) * std::numbers::pi_v<float>; }

  int32_t Place(const GramTreeNode& node, float z) {
    const Entry& entry = m_entries[m_next++];
    ParseTreePlace place;
    place.node = &node;
    place.level = entry.level;
    place.angle = entry.angle;
    const float b = (static_cast<float>(entry.level) - 0.5f) * m_factor;
    const float rho = b / static_cast<float>(m_depth);
    const float psi = entry.angle * 0.7f;
    place.x = rho * std::sin(psi) * 0.8f;
    place.y = 3.44f - rho * std::cos(psi);
    place.z = z;
    place.label = TreeNodeName(node, m_grammar);
    if (node.GetChildCount() == 0) place.labelKind = LABEL_TERM;
    else place.labelKind = m_grammar && node.m_nSymbol >= m_grammar->GetProcCount() ? LABEL_PSEUDO_PROC : LABEL_PROC;
    const int32_t self = static_cast<int32_t>(m_plan.places.size());
    m_plan.places.push_back(std::move(place));
    for (const auto& child : node.m_children) {
      const int32_t c = Place(*child, z);
      m_plan.edges.push_back({self, c});
    }
    return self;
  }

  const CAtnDat* m_grammar;
  float m_span = 2.0f;
  int32_t m_depth = 1;
  float m_factor = 3.68f;
  size_t m_next = 0;
  std::vector<Entry> m_entries;
  ParseTreePlan m_plan;
};

// The text of the reading at leaf position `position` (from 1) on the
// tree's way in its forest; empty when it cannot be found.
std::string ReadingAt(const CParseTreeDoc& doc, int32_t position) {
  const CParseForestDoc* forest = doc.m_pOwnerForestDoc;
  if (!forest || position < 1) return {};
  // The word at the position in the sentence the forest parses.
  if (const CSentenceAnalysis* record = forest->m_pSentenceAnalysis;
      record && static_cast<size_t>(position) <= record->m_tokens.size() &&
      !record->m_tokens[static_cast<size_t>(position - 1)].empty())
    return record->m_tokens[static_cast<size_t>(position - 1)];
  if (doc.m_nTreeNumber < 0) return {};
  const CParseForestDat& dat = forest->m_forestDat;
  if (doc.m_nTreeNumber >= dat.GetCompleteCount()) return {};
  const int32_t way = dat.m_complete[static_cast<size_t>(doc.m_nTreeNumber)];
  const std::vector<int32_t> path = dat.WayPath(way);
  if (static_cast<size_t>(position) > path.size()) return {};
  const ChainWay& step = dat.GetWay(path[static_cast<size_t>(position - 1)]);
  return step.m_pEntry ? step.m_pEntry->m_strText : std::string();
}

}  // namespace

ParseTreePlan PlanParseTree(const GramTreeNode& root, int32_t words, const CAtnDat* grammar) {
  Planner planner(words, grammar);
  return planner.Run(root);
}

namespace {

// A place's reach from its centre on one axis, in pixels at `scale`: half
// its label, or its sphere's radius where that is larger.
double Reach(double half, double radius, double scale) { return std::max(half, radius * scale); }

// The pixels from the first to the last extent of the places at (c_i x
// scale) on one axis.
double Span(const std::vector<double>& c, const std::vector<double>& half, double radius, double scale, double& low,
            double& high) {
  low = high = 0;
  for (size_t i = 0; i < c.size(); ++i) {
    const double e = Reach(half[i], radius, scale);
    low = i ? std::min(low, c[i] * scale - e) : c[i] * scale - e;
    high = i ? std::max(high, c[i] * scale + e) : c[i] * scale + e;
  }
  return high - low;
}

// The largest scale up to `most` at which the places' extents on one axis
// take no more than `room` pixels; 0 when none does.
double LargestScale(const std::vector<double>& c, const std::vector<double>& half, double radius, double room,
                    double most) {
  double low = 0, high = 0;
  if (Span(c, half, radius, 0, low, high) > room) return 0;
  if (Span(c, half, radius, most, low, high) <= room) return most;
  double a = 0, b = most;
  for (int step = 0; step < 60; ++step) {
    const double m = (a + b) / 2;
    (Span(c, half, radius, m, low, high) <= room ? a : b) = m;
  }
  return a;
}

}  // namespace

ParseTreeFrame FitParseTree(const std::vector<ParseTreePlace>& places, const std::vector<ParseTreeLabelSize>& labels,
                            const ParseTreeRoom& room, float stretch) {
  ParseTreeFrame frame;
  if (places.empty()) return frame;
  const double across = std::max(1, room.width - 2 * room.edge);
  const double up = std::max(1, room.height - 2 * room.edge - room.top - room.bottom);
  const double r = kParseTreeNodeRadius;
  std::vector<double> x, down, halfW(places.size(), 0.0), halfH(places.size(), 0.0);
  double lowX = places.front().x, highX = lowX;
  for (const ParseTreePlace& p : places) {
    x.push_back(p.x);
    down.push_back(-p.y);
    lowX = std::min(lowX, double(p.x));
    highX = std::max(highX, double(p.x));
  }
  const auto fit = [&](bool withLabels) {
    for (size_t i = 0; i < places.size(); ++i) {
      const ParseTreeLabelSize size = withLabels && i < labels.size() ? labels[i] : ParseTreeLabelSize{};
      halfW[i] = size.width / 2.0;
      halfH[i] = size.height / 2.0;
    }
    // Up first: the spheres' size follows from it.
    double k = LargestScale(down, halfH, r, up, up / (2 * r));
    if (k <= 0) return false;
    double s = stretch;
    if (s <= 0 && highX - lowX > 1e-6) {
      // Across at its own scale, the spheres kept round.
      std::vector<double> reach(places.size());
      for (size_t i = 0; i < places.size(); ++i) reach[i] = Reach(halfW[i], r, k);
      const double kx = LargestScale(x, reach, 0, across, across / (highX - lowX));
      if (kx > 0 && kx / k >= 0.05) s = std::min(kx / k, 20.0);
    }
    if (s <= 0) s = 1;  // the spheres too wide for a stretch of their own
    {
      // Across at the scale up, less where the width asks for it.
      std::vector<double> wide(x);
      for (double& v : wide) v *= s;
      k = std::min(k, LargestScale(wide, halfW, r, across, across / (2 * r)));
      if (k <= 0) return false;
    }
    double low = 0, high = 0;
    std::vector<double> wide(x);
    for (double& v : wide) v *= s;
    Span(wide, halfW, r, k, low, high);
    frame.centreX = static_cast<float>((low + high) / 2 / k);
    Span(down, halfH, r, k, low, high);
    frame.centreY = static_cast<float>(((room.top - room.bottom) / 2.0 - (low + high) / 2) / k);
    frame.pixelsPerUnit = static_cast<float>(k);
    frame.stretch = static_cast<float>(s);
    return true;
  };
  frame.labelsInside = fit(true);
  if (!frame.labelsInside) fit(false);
  return frame;
}

bool ParseTreeLabelsApart(const std::vector<ParseTreePlace>& places, const std::vector<ParseTreeLabelSize>& labels,
                          const ParseTreeFrame& frame, const ParseTreeRoom& room, int32_t gap) {
  struct Box {
    long left, top, right, bottom;
  };
  std::vector<Box> boxes;
  for (size_t i = 0; i < places.size() && i < labels.size(); ++i) {
    const ParseTreeLabelSize& l = labels[i];
    if (l.width <= 0 || l.height <= 0) continue;
    const long left = std::lround(frame.ScreenX(places[i], room.width) - l.width / 2.0);
    const long top = std::lround(frame.ScreenY(places[i], room.height) - l.height / 2.0);
    boxes.push_back({left, top, left + l.width, top + l.height});
  }
  for (size_t i = 0; i < boxes.size(); ++i)
    for (size_t j = 0; j < i; ++j) {
      const Box &a = boxes[i], &b = boxes[j];
      if (a.left < b.right + gap && b.left < a.right + gap && a.top < b.bottom + gap && b.top < a.bottom + gap)
        return false;
    }
  return true;
}

std::string TreeNodeHoverText(const CParseTreeDoc& doc, const GramTreeNode& node, bool& status) {
  const CAtnDat* grammar = doc.m_pGrammar;
  std::string text = TreeNodeName(node, grammar);
  status = true;
  if (node.GetChildCount() > 0) {
    for (const CProcVarDecl& v : node.m_variables)
      text += " [" + v.m_strName + "=" + std::to_string(v.m_nInitValue) + "]";
    return text;
  }
  if (grammar && grammar->m_nKind == CAtnDat::kKindMorphological) {
    status = false;
    return text;
  }
  const std::string word = ReadingAt(doc, node.m_nPosition);
  if (!word.empty()) text += " <" + word + ">";
  return text;
}
