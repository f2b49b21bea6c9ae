/*
 * Makes random cloud pictures by recursive subdivision and computes the tick-driven values and the
 * solid of an animated logo. BuildCloudTexture and DrawCloudImage both pick random corner colours
 * and hand a fresh grid to CloudFill, the first copying the grid into texels, the second painting
 * pixels as the cells are set. RecolourCloudTexture then derives a tick's colours from an
 * unchanged cloud, and ApplyCloudEffect works on the finished pixels of an image. The random
 * source is shared by the process, so seeding it here also affects its other users.
 */
#include "render3d/CloudImage.h"

#include <algorithm>
#include <cmath>
#include <ctime>

#include "platform/core/Clock.h"
#include "platform/core/Random.h"
#include "util/Memory.h"

namespace {

// A random mean of two values: r = 0 gives q, r = 32767 gives p, and the rest fall between them.
int32_t Rnd(int32_t p, int32_t q) {
  const int32_t r = SxRandom();
  return (q * (32767 - r) + r * p) / 32767;
}

void SetPixel(GfxImage* image, int32_t x, int32_t y, int32_t r, int32_t g, int32_t b) {
  if (!image || x < 0 || y < 0 || x >= image->width || y >= image->height) return;
  image->At(x, y) = 0xFF000000u | (uint32_t(r & 0xFF) << 16) | (uint32_t(g & 0xFF) << 8) | uint32_t(b & 0xFF);
}

void SeedFromTime() { SxSeedRandom(static_cast<unsigned>(NowSeconds())); }

void RandomCorners(int32_t corners[3][4]) {
  for (int c = 0; c < 3; ++c)
    for (int k = 0; k < 4; ++k) corners[c][k] = SxRandom() % 256;
}

}  // namespace

// The extra column and row let CloudFill read at x1 = w and y1 = h without leaving the grid.
// Colours are not negative, so -1 can mark an unset cell.
CloudGrids::CloudGrids(int32_t w, int32_t h) : width(w + 1), height(h + 1) {
  for (auto& ch : channel) ch.assign(static_cast<size_t>(width) * static_cast<size_t>(height), -1);
}

void CloudFill(CloudGrids& g, int32_t x0, int32_t y0, int32_t x1, int32_t y1, const int32_t c[3][4],
               GfxImage* image) {
  // A leaf sets just its top-left cell; column x1 and row y1 belong to the neighbouring quarters.
  // A block 1 wide and 2 high splits into a zero-wide and a one-wide part starting at the same
  // cell, and the later call overwrites the earlier.
  if (x1 - x0 <= 1 && y1 - y0 <= 1) {
    for (int ch = 0; ch < 3; ++ch) g.At(ch, x0, y0) = c[ch][0];
    SetPixel(image, x0, y0, c[0][0], c[1][0], c[2][0]);
    return;
  }
  const int32_t mx = (x0 + x1) / 2, my = (y0 + y1) / 2;
  int32_t q[4][3][4];
  for (int ch = 0; ch < 3; ++ch) {
    const int32_t c0 = c[ch][0], c1 = c[ch][1], c2 = c[ch][2], c3 = c[ch][3];
    // A cell already set beyond an edge supplies that edge's middle value, which joins
    // neighbouring blocks without a seam; otherwise a random mix of the two corners does. The
    // clamp to 0 keeps the first row inside the grid.
    int32_t v = g.At(ch, mx, std::max(y0 - 1, 0));
    const int32_t top = v >= 0 ? v : Rnd(c0, c1);
    v = g.At(ch, mx, y1);
    const int32_t bottom = v >= 0 ? v : Rnd(c2, c3);
    v = g.At(ch, std::max(x0 - 1, 0), my);
    const int32_t left = v >= 0 ? v : Rnd(c0, c2);
    v = g.At(ch, x1, my);
    const int32_t right = v >= 0 ? v : Rnd(c1, c3);
    const int32_t r1 = SxRandom(), r2 = SxRandom();
    // Adds a random mix along each diagonal and halves the sum: 65534 is 2 * 32767. With r1 = r2 =
    // 0 this is (c3 + c2) / 2.
    const int32_t centre = (c3 * (32767 - r1) + r1 * c0 + c2 * (32767 - r2) + r2 * c1) / 65534;
    const int32_t quads[4][4] = {
        {c0, top, left, centre}, {top, c1, centre, right}, {left, centre, c2, bottom}, {centre, right, bottom, c3}};
    for (int k = 0; k < 4; ++k)
      for (int j = 0; j < 4; ++j) q[k][ch][j] = quads[k][j];
  }
  // The upper and left quarters come first, so the later ones find their edge cells filled.
  CloudFill(g, x0, y0, mx, my, q[0], image);
  CloudFill(g, mx, y0, x1, my, q[1], image);
  CloudFill(g, x0, my, mx, y1, q[2], image);
  CloudFill(g, mx, my, x1, y1, q[3], image);
}

// A size of zero or less gives an empty texture. Without seedFromTime the cloud continues from the
// random source's present state, so a caller that seeds it first can repeat a cloud.
std::vector<uint8_t> BuildCloudTexture(int32_t w, int32_t h, bool seedFromTime) {
  std::vector<uint8_t> texels;
  if (w <= 0 || h <= 0) return texels;
  CloudGrids grids(w, h);
  if (seedFromTime) SeedFromTime();
  int32_t corners[3][4];
  RandomCorners(corners);
  CloudFill(grids, 0, 0, w, h, corners);
  texels.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      uint8_t* t = &texels[(static_cast<size_t>(y) * w + x) * 4];
      for (int ch = 0; ch < 3; ++ch) t[ch] = static_cast<uint8_t>(grids.At(ch, x, y) & 0xFF);
      t[3] = 0xA4;
    }
  return texels;
}

// Falls to 17 at tick 3279 and stays at 16 from 3280 on, so it does not reach zero.
int32_t RecolourDivisor(int32_t tick) { return tick / 20 < 164 ? 180 - tick / 20 : 16; }

// The weights e and f add up to 180, and each output channel mixes two input channels. At tick 0,
// e is 0 and d is 180, so red, green, blue comes out as red, blue, green. Once d is small the sums
// pass 255 and wrap: 200 * 180 / 16 = 2250 is stored as 202.
void RecolourCloudTexture(int32_t tick, const std::vector<uint8_t>& cloud, std::vector<uint8_t>& upload) {
  const int32_t d = RecolourDivisor(tick);
  const int32_t e = FoldAngle((tick / 6) % 360);
  const int32_t f = 180 - e;
  upload.resize(cloud.size());
  for (size_t i = 0; i + 3 < cloud.size(); i += 4) {
    const int32_t r = cloud[i], g = cloud[i + 1], b = cloud[i + 2];
    upload[i] = static_cast<uint8_t>(((b * e + r * f) / d) & 0xFF);
    upload[i + 1] = static_cast<uint8_t>(((b * f + g * e) / d) & 0xFF);
    upload[i + 2] = static_cast<uint8_t>(((r * e + g * f) / d) & 0xFF);
    upload[i + 3] = 0xA4;
  }
}

// A rectangle from left 1 to right 10 has a grid width of 10 and is turned away, so left and top
// have to be 0 for anything to be drawn.
void DrawCloudImage(GfxImage& image, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  if (right < left || bottom < top || left < 0 || top < 0) return;
  CloudGrids grids(right - left, bottom - top);
  // The grid is indexed by the rectangle's own coordinates.
  if (right >= grids.width || bottom >= grids.height) return;
  SeedFromTime();
  int32_t corners[3][4];
  RandomCorners(corners);
  CloudFill(grids, left, top, right, bottom, corners, &image);
}

void ApplyCloudEffect(GfxImage& image, int32_t left, int32_t top, int32_t right, int32_t bottom, int mode) {
  if (mode != 0 && mode != 1) return;
  const int32_t hw = (right - left + 1) / 2, hh = (bottom - top + 1) / 2;
  // The squared radius of a circle reaching two thirds of the half-diagonal: hw = 30 and hh = 40
  // give 1111, a radius of about 33. The 64-bit products keep large rectangles from overflowing.
  const int64_t limit = 4 * (int64_t(hw) * hw + int64_t(hh) * hh) / 9;
  for (int32_t i = 0; i <= right - left; ++i)
    for (int32_t j = 0; j <= bottom - top; ++j) {
      const int32_t x = left + i, y = top + j;
      if (x < 0 || y < 0 || x >= image.width || y >= image.height) continue;
      uint32_t& p = image.At(x, y);
      int32_t ch[3] = {int32_t((p >> 16) & 0xFF), int32_t((p >> 8) & 0xFF), int32_t(p & 0xFF)};
      bool change;
      if (mode == 0) {
        change = int64_t(i - hw) * (i - hw) + int64_t(j - hh) * (j - hh) > limit;
      } else {
        const int32_t r = ch[0] % 32, g = ch[1] % 32, b = ch[2] % 32;
        change = g * g + r * r - b * b < 180;
      }
      if (!change) continue;
      // Mode 0 darkens dim values most: 255 becomes 253, 128 becomes 32. Mode 1 inverts into 1 to
      // 128, so 0 becomes 128 and 255 becomes 1. Both stay within a byte, so packing needs no
      // mask.
      for (int32_t& c : ch) c = mode == 0 ? c * c * c / 65536 : 128 - c / 2;
      p = (p & 0xFF000000u) | (uint32_t(ch[0]) << 16) | (uint32_t(ch[1]) << 8) | uint32_t(ch[2]);
    }
}

int32_t FoldAngle(int32_t angle) { return angle > 180 ? 360 - angle : angle; }

LogoFrame ComputeLogoFrame(int32_t a) {
  LogoFrame f;
  f.b = FoldAngle((a / 3) % 360);
  f.c = a % 360;
  f.d = static_cast<float>(a % 8000) * 0.0025f + 8.0f;
  // The distance to the nearest multiple of 1200, rising to 600 and falling again. textZ thus
  // moves from -234 at tick 0 to -102 at tick 600 and back.
  const int32_t t = std::min(PositiveModulo(a, 1200), PositiveModulo(-a, 1200));
  f.textZ = 0.22f * static_cast<float>(t) - 234.0f;
  f.textRotation = static_cast<float>(10.0 * Square(static_cast<float>(((a + 600) % 1200) * 0.01)) - 40.0);
  f.boxAngle = (a / 360) % 2 == 1 ? static_cast<float>(a) : 0.0f;
  // d reaches 18 at tick 4000 and grows on towards 28 before it restarts; the boxes stop at the
  // limit.
  f.boxScale = std::min(f.d, kLogoBoxScaleLimit);
  f.nextTextColour[0] = static_cast<float>(FoldAngle(f.c)) / 180.0f;
  f.nextTextColour[1] = static_cast<float>(f.b) / 180.0f;
  f.nextTextColour[2] = static_cast<float>(FoldAngle((a / 5) % 360)) / 180.0f;
  return f;
}

// Built on the first call and shared from then on; later calls return the same table.
const LogoDodecahedron& LogoDodecahedronTable() {
  static const LogoDodecahedron table = [] {
    LogoDodecahedron t{};
    const float a = 7.416408f, b = 4.5835924f, c = 12.0f;
    int n = 0;
    for (int sx : {-1, 1})
      for (int sy : {-1, 1})
        for (int sz : {-1, 1}) {
          t.vertices[n][0] = sx * a;
          t.vertices[n][1] = sy * a;
          t.vertices[n][2] = sz * a;
          ++n;
        }
    for (int s1 : {-1, 1})
      for (int s2 : {-1, 1}) {
        // These twelve points lie as far from the centre as the eight cube corners, at a squared
        // distance of about 165.
        const float p[3][3] = {{0, s1 * b, s2 * c}, {s1 * b, s2 * c, 0}, {s2 * c, 0, s1 * b}};
        for (const auto& v : p) {
          t.vertices[n][0] = v[0];
          t.vertices[n][1] = v[1];
          t.vertices[n][2] = v[2];
          ++n;
        }
      }
    // Face centres point along (0, +-phi, +-1) and its cyclic shifts; the
    // five nearest vertices of each make a face.
    const float phi = 1.6180340f;
    int face = 0;
    for (int s1 : {-1, 1})
      for (int s2 : {-1, 1})
        for (int k = 0; k < 3; ++k) {
          float dir[3] = {0, 0, 0};
          dir[(k + 1) % 3] = s1 * phi;
          dir[(k + 2) % 3] = static_cast<float>(s2);
          const float len = std::sqrt(1 + phi * phi);
          for (float& x : dir) x /= len;
          int idx[20];
          for (int i = 0; i < 20; ++i) idx[i] = i;
          auto dot = [&](int i) { return t.vertices[i][0] * dir[0] + t.vertices[i][1] * dir[1] + t.vertices[i][2] * dir[2]; };
          // With vertices equally far from the centre, the largest dot products mark those nearest
          // the face direction; the first five form the face.
          std::sort(idx, idx + 20, [&](int x, int y) { return dot(x) > dot(y); });
          // A basis of the face plane; clockwise from outside = falling angle.
          float e1[3] = {t.vertices[idx[0]][0], t.vertices[idx[0]][1], t.vertices[idx[0]][2]};
          const float d0 = dot(idx[0]);
          for (int i = 0; i < 3; ++i) e1[i] -= d0 * dir[i];
          // The cross product of the unit direction and e1 has e1's length, so atan2 gives true
          // angles without normalising either.
          const float e2[3] = {dir[1] * e1[2] - dir[2] * e1[1], dir[2] * e1[0] - dir[0] * e1[2],
                               dir[0] * e1[1] - dir[1] * e1[0]};
          auto angle = [&](int i) {
            const float* v = t.vertices[i];
            return std::atan2(v[0] * e2[0] + v[1] * e2[1] + v[2] * e2[2], v[0] * e1[0] + v[1] * e1[1] + v[2] * e1[2]);
          };
          std::sort(idx, idx + 5, [&](int x, int y) { return angle(x) > angle(y); });
          for (int i = 0; i < 5; ++i) t.faces[face][i] = idx[i];
          for (int i = 0; i < 3; ++i) t.normals[face][i] = dir[i];
          ++face;
        }
    return t;
  }();
  return table;
}
