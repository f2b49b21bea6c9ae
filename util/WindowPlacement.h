// Where the library's dialogs go: centred over their owner or at a
// remembered place, always kept on the screen.  Plain arithmetic so that the
// dialog backends share it and it can be checked without a display.
#pragma once

struct PlacementRect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

struct PlacementPoint {
  int x = 0;
  int y = 0;
};

// The smaller of `wanted` and `maximum`, but never below `minimum` (a window
// larger than the screen goes to its top or left edge).
int ClampToScreen(int wanted, int maximum, int minimum = 0);

// The top-left corner that centres a width x height window over `owner`
// (divisions round toward zero), kept on `screen`.
PlacementPoint CenterOverOwner(const PlacementRect& owner, int width, int height, const PlacementRect& screen);

// (x, y) kept on `screen` for a width x height window.
PlacementPoint PlaceOnScreen(int x, int y, int width, int height, const PlacementRect& screen);
