// The depth walk the tree layouts share (the forest's 2D pictures and the
// 3D parse tree): every node of a grammar tree depth first, children in
// order, with its level (0 for the root), counting the tree's depth against
// the layout's own level limit.
#pragma once

#include <algorithm>
#include <cstdint>

#include "engine/GramTreeNode.h"

struct TreeLevels {
  // The deepest level of a node with children, plus one (0 for a lone node).
  int32_t depth = 0;
  // A node with children stood at `maxLevel` or deeper.
  bool levelTooHigh = false;
};

// How the walk treats the children of a node whose level + 1 is past
// `maxLevel`: `stopPastLimit` leaves them (and their level) out; otherwise
// they are walked and counted too.
struct TreeLevelLimit {
  int32_t maxLevel = 0;
  bool stopPastLimit = false;
};

namespace tree_levels_detail {

template <class Enter, class Leave>
void Walk(const GramTreeNode& node, int32_t level, const TreeLevelLimit& limit, TreeLevels& out, Enter& enter,
          Leave& leave) {
  enter(node, level);
  if (node.GetChildCount() > 0) {
    const bool past = level + 1 > limit.maxLevel;
    if (past) out.levelTooHigh = true;
    if (!past || !limit.stopPastLimit) {
      out.depth = std::max(out.depth, level + 1);
      for (const auto& child : node.m_children) Walk(*child, level + 1, limit, out, enter, leave);
    }
  }
  leave(node, level);
}

}  // namespace tree_levels_detail

// Calls enter(node, level) before a node's children and leave(node, level)
// after them, for every node walked; returns the depth counted.
template <class Enter, class Leave>
TreeLevels WalkTreeLevels(const GramTreeNode& root, const TreeLevelLimit& limit, Enter&& enter, Leave&& leave) {
  TreeLevels out;
  tree_levels_detail::Walk(root, 0, limit, out, enter, leave);
  return out;
}

template <class Enter>
TreeLevels WalkTreeLevels(const GramTreeNode& root, const TreeLevelLimit& limit, Enter&& enter) {
  return WalkTreeLevels(root, limit, enter, [](const GramTreeNode&, int32_t) {});
}
