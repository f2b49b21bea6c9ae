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

ParseTreeCamera FrameParseTree(const std::vector<ParseTreePlace>& places, int32_t width, int32_t height,
                               int32_t marginX, int32_t marginY) {
  ParseTreeCamera camera;
  if (places.empty() || width <= 0 || height <= 0) return camera;
  // A node's sphere and its label reach this far from its centre; a few
  // pixels stay free at the edges.
  constexpr float kReach = 0.45f;
  constexpr float kEdge = 4.0f;
  const float w = static_cast<float>(width), h = static_cast<float>(height);
  const float halfW = std::max(1.0f, w / 2 - kEdge - static_cast<float>(std::max(0, marginX)));
  const float halfH = std::max(1.0f, h / 2 - kEdge - static_cast<float>(std::max(0, marginY)));
  // With the projection, a point (x, y, z) seen from distance d lies
  // x h / (z + d) pixels beside the centre.
  const auto needed = [&](float lookAt) {
    float d = 0;
    for (const ParseTreePlace& p : places) {
      d = std::max(d, (std::fabs(p.x) + kReach) * h / halfW - p.z);
      d = std::max(d, (std::fabs(p.y - lookAt) + kReach) * h / halfH - p.z);
    }
    return d;
  };
  if (needed(0.0f) <= camera.distance) return camera;
  float low = places.front().y, high = low;
  for (const ParseTreePlace& p : places) {
    low = std::min(low, p.y);
    high = std::max(high, p.y);
  }
  camera.height = (low + high) / 2;
  camera.distance = std::max(camera.distance, needed(camera.height));
  return camera;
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
