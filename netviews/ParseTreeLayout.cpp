/*
 * Turns a parse tree into a picture: places in abstract units first, then pixels in a given room,
 * with labels, spheres and arrows kept apart. PlanParseTree measures the tree in one walk and
 * places its nodes in a second, the root as place 0. DrawParseTree tries the fan that FitParseTree
 * scales, then the levels laid out in rows, at one label size after another, and takes the first
 * picture that ParseTreePictureReads accepts. If none does, it squeezes the rows with the last
 * size and may leave labels out. Span and LargestScale do the fitting throughout.
 */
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

// A leaf's symbol counts word classes; an inner node's counts procedures and, past their end,
// pseudo-procedures: with 10 procedures, symbol 12 names pseudo-procedure 2. Without a grammar, or
// out of range, the number itself is the name.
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
    // At least 3 words are assumed, as 2 would make the span 0 and Angle divide by it. With 5
    // words the span is 6.
    m_span = 2.0f * static_cast<float>(words < 3 ? 3 : words) - 4.0f;
  }

  // Levels and angles: a leaf's from its word position, an inner node's
  // from the lowest and highest positions below it.
  void Measure(const GramTreeNode& root) {
    // An inner node whose children are still being walked, with the range of word positions found
    // below it so far. It keeps an index, not a pointer, because m_entries grows during the walk.
    struct Open {
      size_t entry;
      int32_t lowest = INT_MAX, highest = -1;
    };
    std::vector<Open> open;
    // Only the innermost open node is widened; on leaving, a node hands its range on to its
    // parent, so a leaf's position reaches all its ancestors.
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
          // The middle of the range: positions 1 to 3 give the numerator 1 + 3 - 1 = 3, the same
          // as a leaf at position 2, which with a span of 6 is angle 0.
          m_entries[done.entry].angle =
              Angle(static_cast<float>(done.lowest) + static_cast<float>(done.highest) - 2.0f + 1.0f);
          widen(done.lowest, done.highest);
        });
    m_plan.depth = levels.depth;
    m_plan.levelTooHigh = levels.levelTooHigh;
  }

  // Runs once per Planner, since the plan is moved out at the end. Place takes m_entries in the
  // order Measure filled them, so both have to visit parents before children and the children in
  // the same order.
  ParseTreePlan Run(const GramTreeNode& root) {
    Measure(root);
    m_depth = m_plan.depth;
    if (m_depth == 0) {
      m_plan.zeroDepth = true;
      // Place divides by m_depth, so it may not be 0; the plan's own depth stays 0 and is flagged.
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
    // The distance from the fan's centre grows with the level: at depth 5 the factor is 5.2, so
    // level 3 lies at 2.5 x 5.2 / 5 = 2.6. Angle 0 points straight down, and the angles are
    // narrowed to 0.7 of their size.
    const float b = (static_cast<float>(entry.level) - 0.5f) * m_factor;
    const float rho = b / static_cast<float>(m_depth);
    const float psi = entry.angle * 0.7f;
    place.x = rho * std::sin(psi) * 0.8f;
    place.y = 3.44f - rho * std::cos(psi);
    place.z = z;
    place.label = TreeNodeName(node, m_grammar);
    if (node.GetChildCount() == 0) place.labelKind = LABEL_TERM;
    else place.labelKind = m_grammar && node.m_nSymbol >= m_grammar->GetProcCount() ? LABEL_PSEUDO_PROC : LABEL_PROC;
    // The index is taken before the children are placed, so a parent's index is smaller than its
    // children's and the root's is 0.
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
  // Without a token, the word is looked up in the forest: the tree's number picks a complete way,
  // and the step at the position on that way's path names an entry.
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
  // At scale 0 the centres coincide and only the largest entry of `half` counts; if that is too
  // wide, no scale helps.
  if (Span(c, half, radius, 0, low, high) > room) return 0;
  if (Span(c, half, radius, most, low, high) <= room) return most;
  // The span never shrinks as the scale grows, so halving works: a always fits and b never does,
  // and returning a keeps the result within the room.
  double a = 0, b = most;
  for (int step = 0; step < 60; ++step) {
    const double m = (a + b) / 2;
    (Span(c, half, radius, m, low, high) <= room ? a : b) = m;
  }
  return a;
}

}  // namespace

// A `stretch` above 0 is used as it is; otherwise one is worked out so that the picture fills the
// width as well as the height. No places give the default frame.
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
      // The reaches already hold the sphere radius at scale k, so the radius passed is 0. If the
      // height gives k = 40 and the width kx = 100, the stretch is 2.5; above 20 it is cut to 20,
      // below 0.05 it is dropped.
      const double kx = LargestScale(x, reach, 0, across, across / (highX - lowX));
      if (kx > 0 && kx / k >= 0.05) s = std::min(kx / k, 20.0);
    }
    if (s <= 0) s = 1;  // the spheres too wide for a stretch of their own
    {
      // Across at the scale up, less where the width asks for it.
      std::vector<double> wide(x);
      for (double& v : wide) v *= s;
      // With a stretch that was passed in, or 1, the width can still ask for less than the height
      // allows, so the smaller scale wins.
      k = std::min(k, LargestScale(wide, halfW, r, across, across / (2 * r)));
      if (k <= 0) return false;
    }
    double low = 0, high = 0;
    std::vector<double> wide(x);
    for (double& v : wide) v *= s;
    Span(wide, halfW, r, k, low, high);
    // Pixels divided by k are units again; centreX is in stretched units, x times s.
    frame.centreX = static_cast<float>((low + high) / 2 / k);
    Span(down, halfH, r, k, low, high);
    // Half the difference of the bands shifts the middle: 40 above and none below make 20 pixels.
    frame.centreY = static_cast<float>(((room.top - room.bottom) / 2.0 - (low + high) / 2) / k);
    frame.pixelsPerUnit = static_cast<float>(k);
    frame.stretch = static_cast<float>(s);
    return true;
  };
  // The frame is written only when a fit succeeds, so a failed try with labels leaves nothing
  // behind for the one without.
  frame.labelsInside = fit(true);
  if (!frame.labelsInside) fit(false);
  return frame;
}

// Labels without a size take no part. The corner is rounded and the size added to it, so a box
// keeps its whole-pixel size. Boxes exactly `gap` apart pass: with gap 2, a box ending at 100 and
// one starting at 102 do not clash.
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

// An inner node's text lists its variables with their start values, a leaf's adds the word read
// there if one is found. Under a morphological grammar a leaf gets the bare name, the one case
// with `status` false.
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

namespace {

struct PixelBox {
  double left = 0, top = 0, right = 0, bottom = 0;
};

PixelBox LabelBox(double x, double y, const ParseTreeLabelSize& size) {
  return {x - size.width / 2.0, y - size.height / 2.0, x + size.width / 2.0, y + size.height / 2.0};
}

// Apart on one axis is enough, and a distance of exactly `gap` counts as apart.
bool BoxesApart(const PixelBox& a, const PixelBox& b, double gap) {
  return a.right + gap <= b.left || b.right + gap <= a.left || a.bottom + gap <= b.top || b.bottom + gap <= a.top;
}

// The pixels of each arrow seen outside every shown label and every
// sphere, the least of them (a large number without arrows).
double LeastArrowSeen(const ParseTreePlan& plan, const ParseTreePicture& p,
                      const std::vector<ParseTreeLabelSize>& labels, double radius) {
  double least = 1e9;
  std::vector<PixelBox> boxes;
  for (size_t i = 0; i < p.x.size(); ++i)
    if (i < labels.size() && i < p.shown.size() && p.shown[i]) boxes.push_back(LabelBox(p.x[i], p.y[i], labels[i]));
  const double reach = radius + 1;
  for (const ParseTreeEdge& e : plan.edges) {
    const size_t a = static_cast<size_t>(e.from), b = static_cast<size_t>(e.to);
    const double dx = p.x[b] - p.x[a], dy = p.y[b] - p.y[a];
    const double length = std::hypot(dx, dy);
    // Points are tested about twice per pixel, the ends left out. An arrow of 40 pixels has 80
    // steps; 30 free points count as 40 x 30 / 80 = 15 pixels seen.
    const int steps = std::max(8, static_cast<int>(length * 2));
    int free = 0;
    for (int k = 1; k < steps; ++k) {
      const double x = p.x[a] + dx * k / steps, y = p.y[a] + dy * k / steps;
      bool clear = true;
      for (const PixelBox& box : boxes)
        if (x >= box.left - 1 && x <= box.right + 1 && y >= box.top - 1 && y <= box.bottom + 1) {
          clear = false;
          break;
        }
      for (size_t i = 0; i < p.x.size() && clear; ++i) {
        const double ex = x - p.x[i], ey = y - p.y[i];
        clear = ex * ex + ey * ey > reach * reach;
      }
      free += clear;
    }
    least = std::min<double>(least, length * free / steps);
  }
  return least;
}

// The least distance between two places' centres (a large number for one).
double LeastDistance(const ParseTreePicture& p) {
  double least = 1e9;
  for (size_t i = 0; i < p.x.size(); ++i)
    for (size_t j = 0; j < i; ++j) least = std::min<double>(least, std::hypot(p.x[i] - p.x[j], p.y[i] - p.y[j]));
  return least;
}

// The spheres as large as `most` and the picture allow: apart from each
// other and each arrow seen.
void SizeSpheres(const ParseTreePlan& plan, ParseTreePicture& p, const std::vector<ParseTreeLabelSize>& labels,
                 double most) {
  // The start leaves 2 pixels between the closest two: centres 22 apart allow a radius of 10. Each
  // further step takes 15 percent off (8.5, then 7.2) until the arrows show, and the result is at
  // least 1 even when they do not. Labels count as far as `shown` is set.
  double r = std::min(most, (LeastDistance(p) - 2) / 2);
  while (r > 1 && LeastArrowSeen(plan, p, labels, r) < kParseTreeArrowSeen) r *= 0.85;
  p.radius = static_cast<float>(std::max(1.0, r));
}

// Whether the label box of place `self` leaves every other sphere seen.
bool OffOtherSpheres(const PixelBox& b, size_t self, const ParseTreePicture& p) {
  for (size_t j = 0; j < p.x.size(); ++j) {
    if (j == self) continue;
    // dx and dy lead from the centre to the nearest point of the box, 0 where the centre lies
    // within its sides. The place's own sphere is skipped, as its label is centred on it.
    const double dx = std::max({b.left - p.x[j], 0.0, p.x[j] - b.right});
    const double dy = std::max({b.top - p.y[j], 0.0, p.y[j] - b.bottom});
    if (dx * dx + dy * dy <= (p.radius + 1.0) * (p.radius + 1.0)) return false;
  }
  return true;
}

struct RoomBox {
  double left, top, right, bottom;
};

// A room too small for its bands still comes out 1 pixel wide and high, so that its extent is
// never zero or negative.
RoomBox InnerRoom(const ParseTreeRoom& room) {
  RoomBox b;
  b.left = room.edge;
  b.right = std::max(b.left + 1, double(room.width - room.edge));
  b.top = room.edge + room.top;
  b.bottom = std::max(b.top + 1, double(room.height - room.edge - room.bottom));
  return b;
}

// The places' x spread across the room, each label (or at least `least`
// pixels) inside; false when the labels are wider than the room.
bool SpreadAcross(const ParseTreePlan& plan, const std::vector<ParseTreeLabelSize>& labels, const RoomBox& box,
                  double least, std::vector<float>& xs) {
  const size_t n = plan.places.size();
  std::vector<double> c(n), reach(n);
  double low = 1e30, high = -1e30;
  for (size_t i = 0; i < n; ++i) {
    c[i] = plan.places[i].x;
    reach[i] = std::max(least, i < labels.size() ? labels[i].width / 2.0 : 0.0);
    low = std::min(low, c[i]);
    high = std::max(high, c[i]);
  }
  const double across = box.right - box.left;
  // With all places at one x the scale stays 0 and they are centred, provided the widest label
  // fits.
  double s = 0;
  if (high - low > 1e-9) {
    s = LargestScale(c, reach, 0, across, across / (high - low));
    if (s <= 0) return false;
  } else {
    double widest = 0;
    for (double r : reach) widest = std::max(widest, 2 * r);
    if (widest > across) return false;
  }
  double a = 0, b = 0;
  Span(c, reach, 0, s, a, b);
  // Centres what is used: extents from -30 to 50 in a room of 100 starting at 10 get a shift of 50
  // and lie at 20 to 100.
  const double shift = box.left + (across - (b - a)) / 2 - a;
  xs.resize(n);
  for (size_t i = 0; i < n; ++i) xs[i] = static_cast<float>(c[i] * s + shift);
  return true;
}

// The rows of the levels: each level's places in x order over `rows[L]`
// rows of their own (place j of a level in its row j mod rows); the row of
// each place, counted from the top.
std::vector<int32_t> RowsOf(const std::vector<std::vector<size_t>>& levels, const std::vector<int32_t>& rows,
                            size_t places) {
  std::vector<int32_t> row(places, 0);
  int32_t first = 0;
  for (size_t L = 0; L < levels.size(); ++L) {
    // A level of 3 places over 2 rows takes rows 0, 1, 0, and the next level starts at row 2.
    // Empty levels take no row.
    for (size_t j = 0; j < levels[L].size(); ++j) row[levels[L][j]] = first + static_cast<int32_t>(j) % rows[L];
    first += levels[L].empty() ? 0 : rows[L];
  }
  return row;
}

// The picture stretched (or shrunk) each way about its labels and spheres
// so that they fill the room.
void FillRoom(ParseTreePicture& p, const std::vector<ParseTreeLabelSize>& labels, const RoomBox& box) {
  const size_t n = p.x.size();
  for (int axis = 0; axis < 2; ++axis) {
    std::vector<float>& v = axis == 0 ? p.x : p.y;
    std::vector<double> c(n), reach(n);
    for (size_t i = 0; i < n; ++i) {
      c[i] = v[i];
      const double half =
          i < labels.size() && p.shown[i] ? (axis == 0 ? labels[i].width : labels[i].height) / 2.0 : 0.0;
      reach[i] = std::max<double>(half, p.radius);
    }
    const double room = axis == 0 ? box.right - box.left : box.bottom - box.top;
    const double s = LargestScale(c, reach, 0, room, 1e3);
    // An axis on which the labels do not fit is left as it is.
    if (s <= 0) continue;
    double low = 0, high = 0;
    Span(c, reach, 0, s, low, high);
    const double shift = (axis == 0 ? box.left : box.top) + (room - (high - low)) / 2 - low;
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<float>(c[i] * s + shift);
  }
}

}  // namespace

double ParseTreeArrowsSeen(const ParseTreePlan& plan, const ParseTreePicture& picture,
                           const std::vector<ParseTreeLabelSize>& labels) {
  // A picture that does not match the plan, or was left without coordinates, counts as showing
  // nothing.
  if (picture.x.size() != plan.places.size() || picture.y.size() != plan.places.size()) return 0;
  return LeastArrowSeen(plan, picture, labels, picture.radius);
}

// Asks for 1 pixel of room to spheres, shown labels and arrows. Unlike LeastArrowSeen, the arrow
// test takes in both ends.
bool ParseTreeBoxFree(const ParseTreePlan& plan, const ParseTreePicture& p,
                      const std::vector<ParseTreeLabelSize>& labels, const ParseTreeRoom::Box& box) {
  const size_t n = p.x.size();
  if (n != plan.places.size() || p.y.size() != n) return false;
  const PixelBox b{double(box.left), double(box.top), double(box.right), double(box.bottom)};
  const double reach = p.radius + 1.0;
  for (size_t i = 0; i < n; ++i) {
    const double dx = std::max({b.left - p.x[i], 0.0, p.x[i] - b.right});
    const double dy = std::max({b.top - p.y[i], 0.0, p.y[i] - b.bottom});
    if (dx * dx + dy * dy <= reach * reach) return false;
    if (i < labels.size() && i < p.shown.size() && p.shown[i] && !BoxesApart(b, LabelBox(p.x[i], p.y[i], labels[i]), 1))
      return false;
  }
  for (const ParseTreeEdge& e : plan.edges) {
    const size_t a = static_cast<size_t>(e.from), c = static_cast<size_t>(e.to);
    const double dx = p.x[c] - p.x[a], dy = p.y[c] - p.y[a];
    const int steps = std::max(8, static_cast<int>(std::hypot(dx, dy) * 2));
    for (int k = 0; k <= steps; ++k) {
      const double x = p.x[a] + dx * k / steps, y = p.y[a] + dy * k / steps;
      if (x >= b.left - 1 && x <= b.right + 1 && y >= b.top - 1 && y <= b.bottom + 1) return false;
    }
  }
  return true;
}

bool ParseTreePictureReads(const ParseTreePlan& plan, const ParseTreePicture& picture,
                           const std::vector<ParseTreeLabelSize>& labels, const ParseTreeRoom& room) {
  const size_t n = plan.places.size();
  if (picture.x.size() != n || picture.y.size() != n || picture.shown.size() != n) return false;
  const RoomBox box = InnerRoom(room);
  std::vector<PixelBox> boxes;
  for (size_t i = 0; i < n; ++i) {
    const double r = picture.radius;
    if (picture.x[i] - r < box.left - 0.5 || picture.x[i] + r > box.right + 0.5 || picture.y[i] - r < box.top - 0.5 ||
        picture.y[i] + r > box.bottom + 0.5)
      return false;
    if (!picture.shown[i] || i >= labels.size()) continue;
    const PixelBox b = LabelBox(picture.x[i], picture.y[i], labels[i]);
    if (b.left < box.left - 0.5 || b.right > box.right + 0.5 || b.top < box.top - 0.5 || b.bottom > box.bottom + 0.5)
      return false;
    for (const PixelBox& o : boxes)
      if (!BoxesApart(b, o, kParseTreeLabelGap - 0.01)) return false;
    if (!OffOtherSpheres(b, i, picture)) return false;
    boxes.push_back(b);
  }
  if (LeastDistance(picture) < 2 * picture.radius + 1) return false;
  return LeastArrowSeen(plan, picture, labels, picture.radius) >= kParseTreeArrowSeen - 0.01;
}

// The sizes are tried in the order of `points`, so the preferred one comes first and the last
// serves the squeezed picture. Each sizes[k] needs one entry per place, because the rows index it
// directly. Without places or sizes the picture comes back empty.
ParseTreePicture DrawParseTree(const ParseTreePlan& plan, const std::vector<int32_t>& points,
                               const std::vector<std::vector<ParseTreeLabelSize>>& sizes, const ParseTreeRoom& room) {
  ParseTreePicture picture;
  const size_t n = plan.places.size();
  if (n == 0 || points.empty() || sizes.size() != points.size()) return picture;
  const RoomBox box = InnerRoom(room);
  const auto all = [&](ParseTreePicture& p) { p.shown.assign(n, true); p.hidden = 0; };
  // The places' own fan, stretched each way.
  for (size_t k = 0; k < points.size(); ++k) {
    const ParseTreeFrame frame = FitParseTree(plan.places, sizes[k], room);
    if (!frame.labelsInside) continue;
    ParseTreePicture p;
    p.points = points[k];
    all(p);
    for (const ParseTreePlace& place : plan.places) {
      p.x.push_back(frame.ScreenX(place, room.width));
      p.y.push_back(frame.ScreenY(place, room.height));
    }
    SizeSpheres(plan, p, sizes[k], kParseTreeNodeRadius * frame.pixelsPerUnit);
    FillRoom(p, sizes[k], box);
    // A fan with spheres under 3 pixels is passed over for the rows.
    if (p.radius >= 3 && ParseTreePictureReads(plan, p, sizes[k], room)) return p;
  }
  // The levels in rows.
  int32_t levelCount = 0;
  for (const ParseTreePlace& place : plan.places) levelCount = std::max(levelCount, place.level);
  // One more for the words' classes all in the lowest rows.
  std::vector<std::vector<size_t>> levels(static_cast<size_t>(std::max(1, levelCount)) + 1);
  // Lays the levels out in rows. Unsqueezed, it gives up as soon as something does not fit, and
  // true means a picture that reads. Squeezed, it makes do with fewer rows and labels left out,
  // and is true once the places could be spread across.
  const auto inRows = [&](const std::vector<ParseTreeLabelSize>& labels, int32_t pointSize, bool squeeze,
                          bool leavesDown, ParseTreePicture& p) {
    // Squeezed up to the window's edges, never into the bands of the texts
    // over the picture.
    ParseTreeRoom whole = room;
    whole.edge = 1;
    const RoomBox box = squeeze ? InnerRoom(whole) : InnerRoom(room);
    p = ParseTreePicture();
    p.points = pointSize;
    p.rows = true;
    if (!SpreadAcross(plan, labels, box, 3, p.x) && !(squeeze && SpreadAcross(plan, {}, box, 3, p.x))) return false;
    if (leavesDown) {
      // The words' classes evenly in the order of their words.
      std::vector<size_t> leaves;
      for (size_t i = 0; i < n; ++i)
        if (plan.places[i].labelKind == LABEL_TERM) leaves.push_back(i);
      std::stable_sort(leaves.begin(), leaves.end(),
                       [&](size_t a, size_t b) { return plan.places[a].angle < plan.places[b].angle; });
      double low = box.right, high = box.left;
      for (size_t i = 0; i < n; ++i) {
        low = std::min<double>(low, p.x[i]);
        high = std::max<double>(high, p.x[i]);
      }
      // Four leaves between 20 and 320 go to 20, 120, 220 and 320; a single one goes to the
      // middle.
      for (size_t k = 0; k < leaves.size(); ++k)
        p.x[leaves[k]] = static_cast<float>(leaves.size() > 1 ? low + (high - low) * k / (leaves.size() - 1)
                                                              : (low + high) / 2);
    }
    for (auto& level : levels) level.clear();
    for (size_t i = 0; i < n; ++i) {
      const bool leaf = plan.places[i].labelKind == LABEL_TERM;
      levels[leavesDown && leaf ? levels.size() - 1 : static_cast<size_t>(std::max(1, plan.places[i].level) - 1)]
          .push_back(i);
    }
    int32_t h = 0;
    for (const ParseTreeLabelSize& l : labels) h = std::max(h, l.height);
    // The rows each level needs for its labels to stand apart.
    std::vector<int32_t> rows(levels.size(), 1);
    for (size_t L = 0; L < levels.size(); ++L) {
      auto& level = levels[L];
      std::stable_sort(level.begin(), level.end(), [&](size_t a, size_t b) { return p.x[a] < p.x[b]; });
      // Place j shares its row with place j + r, so only such pairs need room: with 3 rows, 0 and
      // 3, 1 and 4, 2 and 5.
      const auto fits = [&](int32_t r) {
        for (size_t j = 0; j + static_cast<size_t>(r) < level.size(); ++j) {
          const size_t a = level[j], b = level[j + static_cast<size_t>(r)];
          const double need = (labels[a].width + labels[b].width) / 2.0 + kParseTreeLabelGap;
          if (p.x[b] - p.x[a] < need) return false;
        }
        return true;
      };
      while (rows[L] < 8 && !fits(rows[L])) ++rows[L];
      // Squeezed, a level stays at 8 rows even if labels still overlap; the choice below then
      // hides some.
      if (!fits(rows[L]) && !squeeze) return false;
    }
    int32_t total = 0;
    for (size_t L = 0; L < levels.size(); ++L) total += levels[L].empty() ? 0 : rows[L];
    const double up = box.bottom - box.top;
    // The first and last rows keep half a label to the edges: 300 pixels, labels of 20 and 5 rows
    // give (300 - 20) / 4 = 70.
    const auto pitchOf = [&](int32_t count) { return count > 1 ? (up - h) / (count - 1) : 0.0; };
    double pitch = pitchOf(total);
    if (total > 1 && pitch < h + kParseTreeArrowSeen) {
      if (!squeeze) return false;
      // As many rows as the room holds: the crowded levels staggered less.
      while (total > 1 && pitchOf(total) < h + kParseTreeArrowSeen) {
        size_t most = 0;
        for (size_t L = 1; L < rows.size(); ++L)
          if (rows[L] > rows[most]) most = L;
        // Once every level is down to one row, nothing more can be taken away.
        if (rows[most] <= 1) break;
        --rows[most];
        --total;
      }
      pitch = pitchOf(total);
    }
    const std::vector<int32_t> row = RowsOf(levels, rows, n);
    p.y.resize(n);
    const double first = total > 1 ? box.top + h / 2.0 : (box.top + box.bottom) / 2;
    for (size_t i = 0; i < n; ++i) {
      double y = first + row[i] * pitch;
      // A room lower than one label would make the pitch negative, so the rows share the height
      // evenly.
      if (up < h) y = box.top + (row[i] + 0.5) * up / std::max(1, total);
      p.y[i] = static_cast<float>(y);
    }
    // Each label where it has room: the root's first, the words' classes
    // left to right, then the other phrases from the top.
    p.order.assign(1, 0);
    for (size_t i = 1; i < n; ++i)
      if (plan.places[i].labelKind == LABEL_TERM) p.order.push_back(static_cast<int32_t>(i));
    std::stable_sort(p.order.begin() + 1, p.order.end(),
                     [&](int32_t a, int32_t b) { return p.x[size_t(a)] < p.x[size_t(b)]; });
    for (const auto& level : levels)
      for (size_t i : level)
        if (i > 0 && plan.places[i].labelKind != LABEL_TERM) p.order.push_back(static_cast<int32_t>(i));
    // The spheres first, then the labels that leave every arrow seen.
    p.shown.assign(n, false);
    SizeSpheres(plan, p, labels, std::min<double>(h, total > 1 ? 0.4 * pitch : h));
    // Small spheres, but seen, and each arrow seen between them.
    p.radius = std::max(p.radius, std::min(2.5f, static_cast<float>(LeastDistance(p) - 1) / 2));
    // Spheres in neighbouring rows keep 5 pixels between them: a pitch of 25 allows a radius of
    // 10.
    if (total > 1) p.radius = std::min(p.radius, std::max(1.0f, static_cast<float>(pitch - 5) / 2));
    if (squeeze) {
      // Filled before the labels are chosen, so that they keep what they
      // were chosen for.
      FillRoom(p, labels, box);
      p.radius = std::min(p.radius, std::max(0.5f, static_cast<float>(LeastDistance(p) - 1) / 2));
    }
    // If the arrows are too crowded even without labels, what is seen now is the measure, so that
    // labels are refused only where they make it worse.
    const double least = std::min<double>(kParseTreeArrowSeen, LeastArrowSeen(plan, p, labels, p.radius));
    std::vector<PixelBox> placed;
    for (const int32_t place : p.order) {
      const size_t i = static_cast<size_t>(place);
      const PixelBox b = LabelBox(p.x[i], p.y[i], labels[i]);
      bool free = labels[i].width > 0 && b.left >= box.left - 0.5 && b.right <= box.right + 0.5 &&
                  b.top >= box.top - 0.5 && b.bottom <= box.bottom + 0.5;
      for (size_t j = 0; j < placed.size() && free; ++j) free = BoxesApart(b, placed[j], kParseTreeLabelGap);
      for (size_t j = 0; j < room.obstacles.size() && free; ++j) {
        const ParseTreeRoom::Box& o = room.obstacles[j];
        free = BoxesApart(b, {double(o.left), double(o.top), double(o.right), double(o.bottom)}, 1);
      }
      if (free && squeeze) free = OffOtherSpheres(b, i, p);
      if (free && squeeze) {
        // Set on trial, because LeastArrowSeen counts shown labels; the final answer is written
        // after the tests.
        p.shown[i] = true;
        free = LeastArrowSeen(plan, p, labels, p.radius) >= least;
      }
      if (free) placed.push_back(b);
      p.shown[i] = free;
      p.hidden += free ? 0 : 1;
    }
    if (p.hidden > 0 && !squeeze) return false;
    if (!squeeze) {
      // The labels are shown by now and cover parts of the arrows, so the spheres are sized a
      // second time.
      SizeSpheres(plan, p, labels, std::min<double>(h, total > 1 ? 0.4 * pitch : h));
      FillRoom(p, labels, box);
    }
    return squeeze || ParseTreePictureReads(plan, p, labels, room);
  };
  for (size_t k = 0; k < points.size(); ++k)
    if (inRows(sizes[k], points[k], false, false, picture)) return picture;
  // Squeezed: every arrow seen first, then the root named, then the
  // fewest labels left out.
  bool first = true, bestSeen = false;
  for (const bool leavesDown : {false, true}) {
    ParseTreePicture p;
    inRows(sizes.back(), points.back(), true, leavesDown, p);
    // If even the bare spheres could not be spread across, there are no coordinates and the try is
    // skipped.
    if (p.x.size() != n) continue;
    const bool seen = LeastArrowSeen(plan, p, sizes.back(), p.radius) >= kParseTreeArrowSeen - 1.0;
    // `first` is tested before the others because picture still holds the last failed try, whose
    // `shown` may be empty. On a tie the layout with the leaves at their own levels stays.
    const bool better = first || (seen && !bestSeen) ||
                        (seen == bestSeen && (p.shown[0] != picture.shown[0] ? p.shown[0]
                                                                              : p.hidden < picture.hidden));
    if (better) {
      picture = std::move(p);
      bestSeen = seen;
      first = false;
    }
  }
  return picture;
}
