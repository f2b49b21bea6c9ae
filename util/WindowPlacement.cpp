/*
 * Clamps each axis of a wanted corner on its own; centring just computes the wanted corner and
 * then takes the same clamp.
 */
#include "util/WindowPlacement.h"

#include <algorithm>

int ClampToScreen(int wanted, int maximum, int minimum) {
  const int v = std::min(wanted, maximum);
  // The minimum is applied last because maximum is below it for an oversized window.
  return v < minimum ? minimum : v;
}

PlacementPoint PlaceOnScreen(int x, int y, int width, int height, const PlacementRect& screen) {
  return {ClampToScreen(x, screen.left + screen.width - width, screen.left),
          ClampToScreen(y, screen.top + screen.height - height, screen.top)};
}

PlacementPoint CenterOverOwner(const PlacementRect& owner, int width, int height, const PlacementRect& screen) {
  const int x = owner.left + (owner.width - width) / 2;
  const int y = owner.top + (owner.height - height) / 2;
  return PlaceOnScreen(x, y, width, height, screen);
}
