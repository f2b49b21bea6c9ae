// The parse-tree view's scene without a window: levels and angles of the
// tree's nodes, their places on the wobbling 3D tree, their labels, and the
// texts shown when the pointer is on a node.  Levels and angles stay here
// (the tree's stored fields are not touched), so a shown tree stores the
// same bytes as one never shown.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CAtnDat;
class CParseTreeDoc;
class GramTreeNode;

// Levels deeper than this are reported by the layout.
constexpr int32_t kParseTreeMaxLevel = 31;
// The scene nodes of a tree that keep their tree node for the hover text.
constexpr int32_t kParseTreeMaxRecorded = 1024;

// The factor of the level radius: 3.68 below depth 4, 5.2 to depth 6, 6.8
// from depth 7.
float ParseTreeDepthFactor(int32_t depth);

struct ParseTreePlace {
  const GramTreeNode* node = nullptr;
  int32_t level = 0;
  float angle = 0;
  float x = 0, y = 0, z = 0;
  std::string label;
  int32_t labelKind = 0;  // LABEL_TERM, LABEL_PROC or LABEL_PSEUDO_PROC
};

struct ParseTreeEdge {
  int32_t from = 0;  // indices into the places
  int32_t to = 0;
};

struct ParseTreePlan {
  std::vector<ParseTreePlace> places;  // in the order the scene gets them
  std::vector<ParseTreeEdge> edges;    // each after its child's subtree
  int32_t depth = 0;                   // as counted (0 for a lone node)
  bool levelTooHigh = false;           // a level past 31
  bool zeroDepth = false;              // laid out as depth 1
};

// Lays the tree out for `words` word positions (below 3 counts as 3),
// names from `grammar` (null: the symbol's number).
ParseTreePlan PlanParseTree(const GramTreeNode& root, int32_t words, const CAtnDat* grammar);

// A label's size in pixels (0 x 0: none).
struct ParseTreeLabelSize {
  int32_t width = 0, height = 0;
};

// How a view shows its tree: the places' x stretched by `stretch` in the
// scene, seen `pixelsPerUnit` pixels a scene unit at the tree's depth, the
// scene point (centreX, centreY) (stretched) at the view's middle.
struct ParseTreeFrame {
  float stretch = 1.0f;
  float pixelsPerUnit = 0.0f;
  float centreX = 0.0f, centreY = 0.0f;
  bool labelsInside = false;  // every label fits inside (else only the spheres do)
  // Where the view shows a place of the plan.
  float ScreenX(const ParseTreePlace& p, int32_t width) const {
    return static_cast<float>(width) / 2 + (p.x * stretch - centreX) * pixelsPerUnit;
  }
  float ScreenY(const ParseTreePlace& p, int32_t height) const {
    return static_cast<float>(height) / 2 - (p.y - centreY) * pixelsPerUnit;
  }
};

// The room a view gives its tree: its size, the edge kept free on every
// side and the bands of the texts over its top and bottom.
struct ParseTreeRoom {
  int32_t width = 0, height = 0;
  int32_t edge = 4;
  int32_t top = 0, bottom = 0;
  // The texts over the picture, which the labels keep off too.
  struct Box {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
  };
  std::vector<Box> obstacles;
};

// The sphere's radius of a tree node, in scene units.
constexpr float kParseTreeNodeRadius = 0.3f;

// The frame that fills the room with the tree, across and up each at its
// own scale: every label (`labels`, by place) centred on its place and
// every sphere inside, the tree as large as that allows.  `stretch` above
// 0 keeps that stretch (the scene is laid out so), else it is chosen.
// Where the labels cannot all be inside, the spheres alone fill the room
// (labelsInside false).
ParseTreeFrame FitParseTree(const std::vector<ParseTreePlace>& places, const std::vector<ParseTreeLabelSize>& labels,
                            const ParseTreeRoom& room, float stretch = 0.0f);

// Whether the labels of the frame, each centred on its place, keep `gap`
// pixels apart from each other.
bool ParseTreeLabelsApart(const std::vector<ParseTreePlace>& places, const std::vector<ParseTreeLabelSize>& labels,
                          const ParseTreeFrame& frame, const ParseTreeRoom& room, int32_t gap);

// A tree as a view draws it, in the view's pixels: each place's centre,
// the spheres' radius, the labels' point size and which labels have room.
struct ParseTreePicture {
  std::vector<float> x, y;  // by place
  float radius = 0.0f;      // of every sphere
  int32_t points = 0;       // of the labels (0: none drawn)
  std::vector<bool> shown;  // by place: its label stands at its node, apart
  std::vector<int32_t> order;  // the places whose labels go first, in order
  int32_t hidden = 0;       // places whose label has no room
  bool rows = false;        // the levels in rows (else the places' own fan)
};

// The least pixels of an arrow seen between the labels and spheres of its
// ends, and the gap kept between labels.
constexpr int32_t kParseTreeArrowSeen = 4;
constexpr int32_t kParseTreeLabelGap = 3;

// The tree drawn in the room as readably as the room allows: every label
// (`sizes[k]` by place at `points[k]`, the largest first) centred on its
// place, inside, apart from the others, no two spheres touching and every
// arrow seen between its ends.  The places' own fan, stretched each way,
// where it reads so; else the levels in rows, the nodes of a crowded level
// staggered over rows of their own; else (at the least size) the rows
// squeezed between the bands up to the window's sides and the labels
// without room left out (those that would hide an arrow or lie under a
// text over the picture).  Nothing of the tree goes into the bands.
ParseTreePicture DrawParseTree(const ParseTreePlan& plan, const std::vector<int32_t>& points,
                               const std::vector<std::vector<ParseTreeLabelSize>>& sizes, const ParseTreeRoom& room);

// Whether the picture's labels (at their sizes `labels`, the shown ones)
// are apart, inside the room, its spheres apart and each arrow seen.
bool ParseTreePictureReads(const ParseTreePlan& plan, const ParseTreePicture& picture,
                           const std::vector<ParseTreeLabelSize>& labels, const ParseTreeRoom& room);

// The least pixels of the picture's arrows seen outside its shown labels
// and its spheres (a large number without arrows).
double ParseTreeArrowsSeen(const ParseTreePlan& plan, const ParseTreePicture& picture,
                           const std::vector<ParseTreeLabelSize>& labels);

// Whether `box` (pixels, right and bottom excluded) keeps off the picture:
// its spheres, its shown labels and its arrows, a pixel apart.
bool ParseTreeBoxFree(const ParseTreePlan& plan, const ParseTreePicture& picture,
                      const std::vector<ParseTreeLabelSize>& labels, const ParseTreeRoom::Box& box);

// The name of an inner node's phrase or pseudo-phrase, or of a leaf's
// class; the number for an index the grammar does not have.
std::string TreeNodeName(const GramTreeNode& node, const CAtnDat* grammar);

// The text for the pointer on a node: an inner node's name with
// " [name=value]" per variable; a syntactic leaf "class <word>" (the word
// of its reading on the forest's way; the class alone without it); a
// morphological leaf the class.  `status` tells whether the status pane
// shows it too.
std::string TreeNodeHoverText(const CParseTreeDoc& doc, const GramTreeNode& node, bool& status);
