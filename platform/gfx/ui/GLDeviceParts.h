// What the files of the GL drawing device share: row-vector matrix
// helpers, the GL forms of render-state values, handle tables, mip-level
// halving and limits of the batches and atlases.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gfx/RenderDevice.h"

namespace gldevice {

using Mat = std::array<float, 16>;

inline Mat Identity() {
  Mat m{};
  m[0] = m[5] = m[10] = m[15] = 1.0f;
  return m;
}

// a x b for row-major matrices of row vectors.
inline Mat Multiply(const Mat& a, const Mat& b) {
  Mat c{};
  for (int r = 0; r < 4; ++r)
    for (int col = 0; col < 4; ++col) {
      double s = 0;
      for (int k = 0; k < 4; ++k) s += double(a[4 * r + k]) * b[4 * k + col];
      c[4 * r + col] = static_cast<float>(s);
    }
  return c;
}

// z flipped: the left-handed frame as GL's right-handed eye space.
inline Mat FlipZ() {
  Mat m = Identity();
  m[10] = -1.0f;
  return m;
}

// The device's projection for GL on a width x height window: z flipped, x
// range +-W/H onto GL's +-1, clip z [0, w] onto [-w, w].
inline Mat GLProjection(const Mat& projection, int width, int height) {
  Mat k{};
  k[0] = static_cast<float>(height) / static_cast<float>(width);
  k[5] = 1.0f;
  k[10] = 2.0f;
  k[14] = -1.0f;
  k[15] = 1.0f;
  return Multiply(Multiply(FlipZ(), projection), k);
}

inline void SetColour(float out[4], const GfxColor& c) {
  out[0] = c.r;
  out[1] = c.g;
  out[2] = c.b;
  out[3] = c.a;
}

inline GLint MinFilter(int filter) {
  switch (filter) {
    case 1: return GL_NEAREST;
    case 2: return GL_LINEAR;
    case 3: return GL_NEAREST_MIPMAP_NEAREST;
    case 4: return GL_LINEAR_MIPMAP_NEAREST;
    case 5: return GL_NEAREST_MIPMAP_LINEAR;
    default: return GL_LINEAR_MIPMAP_LINEAR;
  }
}

inline GLint MagFilter(int filter) { return filter == 1 || filter == 3 || filter == 5 ? GL_NEAREST : GL_LINEAR; }

inline GLint TextureEnv(int blend) {
  switch (blend) {
    case 2:
    case 4:
    case 6: return GL_MODULATE;
    case 3: return GL_DECAL;
    case 8: return GL_ADD;
    default: return GL_REPLACE;
  }
}

inline bool SameLight(const GfxLight& a, const GfxLight& b) {
  return a.color == b.color && std::equal(a.direction, a.direction + 3, b.direction);
}

// Triangles drawn before the device hands them to the renderer: the
// software renderer then fills them on its threads while later batches
// are prepared.  Small enough that a frame of a few ten thousand
// triangles is filled in several parts, not all after its last draw.
inline constexpr size_t kFlushTriangles = 4096;

// Triangles ExecuteBatches collects in its groups before it draws them.
inline constexpr size_t kMergeSlice = 8192;

template <typename T>
inline T* Find(std::vector<std::unique_ptr<T>>& table, GfxHandle h) {
  return h >= 1 && h <= table.size() ? table[h - 1].get() : nullptr;
}

template <typename T>
inline GfxHandle Store(std::vector<std::unique_ptr<T>>& table, std::unique_ptr<T> item) {
  for (size_t i = 0; i < table.size(); ++i)
    if (!table[i]) {
      table[i] = std::move(item);
      return static_cast<GfxHandle>(i + 1);
    }
  table.push_back(std::move(item));
  return static_cast<GfxHandle>(table.size());
}

// The next mip level: each channel the rounded mean of its 2 x 2 block
// (edges repeated on odd sizes), two channels at a time in 16-bit lanes.
inline GfxImage HalfImage(const uint32_t* pixels, int32_t width, int32_t height) {
  GfxImage next;
  next.Resize(std::max(1, width / 2), std::max(1, height / 2));
  constexpr uint32_t kLanes = 0x00FF00FFu;
  for (int32_t y = 0; y < next.height; ++y) {
    const int32_t y0 = std::min(2 * y, height - 1), y1 = std::min(2 * y + 1, height - 1);
    const uint32_t* r0 = pixels + static_cast<size_t>(y0) * static_cast<size_t>(width);
    const uint32_t* r1 = pixels + static_cast<size_t>(y1) * static_cast<size_t>(width);
    uint32_t* out = next.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(next.width);
    for (int32_t x = 0; x < next.width; ++x) {
      const int32_t x0 = std::min(2 * x, width - 1), x1 = std::min(2 * x + 1, width - 1);
      const uint32_t a = r0[x0], b = r0[x1], c = r1[x0], d = r1[x1];
      const uint32_t low = (a & kLanes) + (b & kLanes) + (c & kLanes) + (d & kLanes) + 0x00020002u;
      const uint32_t high =
          ((a >> 8) & kLanes) + ((b >> 8) & kLanes) + ((c >> 8) & kLanes) + ((d >> 8) & kLanes) + 0x00020002u;
      out[x] = ((low >> 2) & kLanes) | (((high >> 2) & kLanes) << 8);
    }
  }
  return next;
}
inline GfxImage HalfImage(const GfxImage& level) { return HalfImage(level.pixels.data(), level.width, level.height); }

// Most strips one atlas holds, and its greatest height.
inline constexpr int kAtlasStrips = 32;
inline constexpr int32_t kAtlasHeight = 4096;

inline bool PowerOfTwo(int32_t n) { return n > 0 && (n & (n - 1)) == 0; }

// A triangle of a u-wrapped batch that crosses the seam: its u values lie
// more than half a turn apart, so it is drawn the short way round.
inline bool CrossesSeam(const GfxVertex& a, const GfxVertex& b, const GfxVertex& c) {
  return std::max({a.u, b.u, c.u}) - std::min({a.u, b.u, c.u}) > 0.5f;
}


}  // namespace gldevice
