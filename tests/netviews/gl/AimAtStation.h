// Where a phrase window shows a station, for a press of the real mouse:
// the point is checked first against the view's own pick, so that a test
// aims at what the user sees there.
#pragma once

#include <gtest/gtest.h>

#include <QPoint>
#include <cstdint>

#include "netviews/ui/ProcView.h"
#include "render3d/D3DFsm.h"
#include "render3d/Matrix4.h"

// The screen point of station `n`'s centre in the scene's picture.
inline QPoint DrawnStation(CD3DFsm& scene, int32_t n) {
  int32_t x = 0, y = 0;
  float depth = 0;
  const float* c = scene.GetNode(n)->m_afShape;
  EXPECT_TRUE(scene.WorldToScreen(CVector4(c[0], c[1], c[2], 1), x, y, depth));
  return QPoint(x, y);
}

// As DrawnStation, failing the test unless the view picks station `n` there.
inline QPoint AimAtStation(CProcView& view, CD3DFsm& scene, int32_t n) {
  const QPoint at = DrawnStation(scene, n);
  EXPECT_EQ(view.PickNode(at.x(), at.y()), n) << "station " << n << " is not what is drawn at " << at.x() << ","
                                              << at.y();
  return at;
}
