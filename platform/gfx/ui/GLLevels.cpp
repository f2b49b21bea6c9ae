// A batch on the screen: its level of detail, the triangles that face the
// viewer and its screen rectangle.
#include "platform/gfx/ui/GLRenderDevice.h"

#include <algorithm>
#include <cmath>

#include "platform/gfx/ui/GLDeviceParts.h"

using namespace gldevice;

bool CGLRenderDevice::FrontTriangles(const Geometry& g, const Mat& objectToView, const Mat& projection,
                                     bool wide) {
  // Object space to clip space, as the renderer has it.
  const Mat t = Multiply(Multiply(objectToView, FlipZ()), GLProjection(projection, m_nWidth, m_nHeight));
  // A triangle's winding on the screen is the sign of the 3 x 3
  // determinant of its corners' clip x, y and w.  With e the point whose
  // clip x, y and w are 0 (the eye: the cofactors of a fourth column beside
  // the x, y and w columns), that sign is the one of -(n.e - e_w n.a) for
  // the triangle's normal n by its winding and its corner a.  A triangle
  // counter-clockwise on the screen is culled: n.e - e_w n.a < 0.
  double c[4][3];
  for (int i = 0; i < 4; ++i) {
    c[i][0] = t[4 * i];
    c[i][1] = t[4 * i + 1];
    c[i][2] = t[4 * i + 3];
  }
  double e[4];
  for (int i = 0; i < 4; ++i) {
    const double* r[3];
    for (int j = 0, k = 0; j < 4; ++j)
      if (j != i) r[k++] = c[j];
    const double minor = r[0][0] * (r[1][1] * r[2][2] - r[1][2] * r[2][1]) -
                         r[0][1] * (r[1][0] * r[2][2] - r[1][2] * r[2][0]) +
                         r[0][2] * (r[1][0] * r[2][1] - r[1][1] * r[2][0]);
    e[i] = (i + 3) % 2 ? -minor : minor;
  }
  const double exyz = std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]);
  double q[4], margin;
  // A triangle is left out only when it faces away by more than rounding
  // could turn: the eye lies behind its plane by a thousandth of its
  // distance (or, for an eye at infinity, by a thousandth of a radian).
  constexpr double kMargin = 1e-3;
  if (std::fabs(e[3]) > 1e-9 * exyz) {
    const double scale = 1.0 / std::fabs(e[3]);
    for (int i = 0; i < 4; ++i) q[i] = e[i] * scale;
    const double sign = e[3] > 0 ? 1.0 : -1.0;
    const double dx = q[0] * sign - g.centre[0], dy = q[1] * sign - g.centre[1], dz = q[2] * sign - g.centre[2];
    margin = kMargin * (std::sqrt(dx * dx + dy * dy + dz * dz) + g.radius);
  } else if (exyz > 0) {
    for (int i = 0; i < 4; ++i) q[i] = e[i] / exyz;
    margin = kMargin;
  } else {
    return false;
  }
  if (!std::isfinite(margin)) return false;
  const float qx = static_cast<float>(q[0]), qy = static_cast<float>(q[1]), qz = static_cast<float>(q[2]),
              qw = static_cast<float>(q[3]), limit = static_cast<float>(-margin);
  const size_t triangles = g.planes.size();
  const unsigned* corner = g.cornerIndices.data();
  const std::array<float, 4>* plane = g.planes.data();
  auto keep = [&](auto& out) {
    out.resize(3 * triangles);
    auto* o = out.data();
    size_t kept = 0;
    for (size_t i = 0; i < triangles; ++i) {
      const std::array<float, 4>& p = plane[i];
      using Index = std::remove_reference_t<decltype(*o)>;
      o[kept] = static_cast<Index>(corner[3 * i]);
      o[kept + 1] = static_cast<Index>(corner[3 * i + 1]);
      o[kept + 2] = static_cast<Index>(corner[3 * i + 2]);
      kept += p[0] * qx + p[1] * qy + p[2] * qz - p[3] * qw >= limit ? 3 : 0;
    }
    out.resize(kept);
  };
  if (g.shortIndices && !wide)
    keep(m_frontShort);
  else
    keep(m_frontLong);
  return true;
}

const CGLRenderDevice::Level* CGLRenderDevice::ChooseLevel(Batch& batch, const Mat& objectToView,
                                                           const Mat& projection) {
  // The level of detail: the feature's size in pixels at the nearest
  // depth of its centre (a sphere's centre; a tube's nearest axis point).
  // A level made now is uploaded before any state is sent.
  const Level* level = &batch.levels.back();
  if (batch.levels.size() > 1 && batch.featureSize > 0) {
    const Geometry& full = *batch.levels.back().geometry;  // its bounding sphere
    const float* c = full.centre;
    const float z = c[0] * objectToView[2] + c[1] * objectToView[6] + c[2] * objectToView[10] + objectToView[14];
    const float near = z - std::max(0.0f, full.radius - batch.featureSize);
    const float w = near * projection[11] + projection[15];
    if (w > 1e-4f) {
      const float pixels = batch.featureSize * std::fabs(projection[5]) * m_nHeight / 2.0f / w;
      for (Level& l : batch.levels) {
        if (pixels > l.maxPixels) continue;
        if (!l.geometry && l.make) {
          std::vector<GfxVertex> vertices;
          std::vector<GfxTriangle> triangles;
          if (l.make(vertices, triangles) && !triangles.empty())
            l.geometry = ShareGeometry(vertices, triangles, batch.wrapU);
          // Made once, or never again.
          l.make = nullptr;
        }
        if (!l.geometry) continue;
        level = &l;
        break;
      }
    }
  }
  return level;
}

void CGLRenderDevice::GrowExtent(const Geometry& g, const Mat& objectToView, const Mat& projection,
                                 GfxRect* extent) {
  if (!extent) return;
  // The screen rectangle of the projected vertices.
  const Mat full = Multiply(objectToView, projection);
  float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
  for (const std::array<float, 3>& v : g.corners) {
    const float p[4] = {v[0], v[1], v[2], 1.0f};
    float q[4];
    for (int col = 0; col < 4; ++col)
      q[col] = p[0] * full[col] + p[1] * full[4 + col] + p[2] * full[8 + col] + p[3] * full[12 + col];
    if (q[3] <= 0.0f) continue;
    const float sx = m_nWidth / 2.0f + q[0] / q[3] * m_nHeight / 2.0f;
    const float sy = m_nHeight / 2.0f - q[1] / q[3] * m_nHeight / 2.0f;
    x0 = std::min(x0, sx);
    y0 = std::min(y0, sy);
    x1 = std::max(x1, sx);
    y1 = std::max(y1, sy);
  }
  if (x0 > x1) return;
  GfxRect r{static_cast<int32_t>(std::floor(std::max(0.0f, x0))), static_cast<int32_t>(std::floor(std::max(0.0f, y0))),
            static_cast<int32_t>(std::ceil(std::min<float>(static_cast<float>(m_nWidth), x1))),
            static_cast<int32_t>(std::ceil(std::min<float>(static_cast<float>(m_nHeight), y1)))};
  if (r.left >= r.right || r.top >= r.bottom) return;
  if (extent->left >= extent->right || extent->top >= extent->bottom) {
    *extent = r;
  } else {
    extent->left = std::min(extent->left, r.left);
    extent->top = std::min(extent->top, r.top);
    extent->right = std::max(extent->right, r.right);
    extent->bottom = std::max(extent->bottom, r.bottom);
  }
}
