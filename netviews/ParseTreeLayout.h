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

// The camera of a tree view: its distance before the scene's origin and the
// height it looks at.
struct ParseTreeCamera {
  float distance = 7.0f;
  float height = 0.0f;
  bool operator==(const ParseTreeCamera&) const = default;
};
// The camera that shows every place of the tree (sphere and label) in a
// view of `width` x `height` pixels, keeping `marginX` and `marginY` pixels
// beside each place's centre inside too (its label facing the viewer): the
// scene's own camera when the tree fits it, else one looking at the tree's
// middle height from as far back as the tree needs.
ParseTreeCamera FrameParseTree(const std::vector<ParseTreePlace>& places, int32_t width, int32_t height,
                               int32_t marginX = 0, int32_t marginY = 0);

// The name of an inner node's phrase or pseudo-phrase, or of a leaf's
// class; the number for an index the grammar does not have.
std::string TreeNodeName(const GramTreeNode& node, const CAtnDat* grammar);

// The text for the pointer on a node: an inner node's name with
// " [name=value]" per variable; a syntactic leaf "class <word>" (the word
// of its reading on the forest's way; the class alone without it); a
// morphological leaf the class.  `status` tells whether the status pane
// shows it too.
std::string TreeNodeHoverText(const CParseTreeDoc& doc, const GramTreeNode& node, bool& status);
