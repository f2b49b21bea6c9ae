// The random cloud generator and the per-tick values of the animated logo:
// headless parts of the logo window (ui/AnimatedLogo.h), also used by the
// label textures for cloud backgrounds.  Random numbers come from the
// process's one source (SxRandom, 0..32767).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gfx/RenderDevice.h"

// Three grids of (w + 1) x (h + 1) channel values, -1 = unset.
struct CloudGrids {
  CloudGrids(int32_t w, int32_t h);
  int32_t width;   // cells per row
  int32_t height;  // rows
  std::vector<int32_t> channel[3];
  int32_t& At(int c, int32_t x, int32_t y) { return channel[c][static_cast<size_t>(y) * width + x]; }
};

// Fills the rectangle's cells by recursive subdivision from the corner
// values c[channel][0..3] at (x0, y0), (x1, y0), (x0, y1), (x1, y1).
// With `image`, every cell set also paints its pixel (red channel 0,
// green 1, blue 2) when it lies inside the image.
void CloudFill(CloudGrids& grids, int32_t x0, int32_t y0, int32_t x1, int32_t y1, const int32_t corners[3][4],
               GfxImage* image = nullptr);

// A w x h cloud texture, 4 bytes per texel (red, green, blue, alpha 0xA4),
// row y at y * w.  With `seedFromTime` the random source is seeded from
// the clock first.
std::vector<uint8_t> BuildCloudTexture(int32_t w, int32_t h, bool seedFromTime = true);

// The recolouring divisor of a tick: 180 - tick / 20 while tick / 20 < 164,
// else 16.
int32_t RecolourDivisor(int32_t tick);
// Recolours the cloud texture into `upload` (same size) for the tick.
void RecolourCloudTexture(int32_t tick, const std::vector<uint8_t>& cloud, std::vector<uint8_t>& upload);

// Paints a time-seeded cloud image into the rectangle (grid coordinates as
// given: callers pass one starting at (0, 0)); pixels outside the image
// are skipped.
void DrawCloudImage(GfxImage& image, int32_t left, int32_t top, int32_t right, int32_t bottom);
// The pixel pass over the rectangle: mode 0 darkens outside an ellipse,
// mode 1 washes out some colours; other modes do nothing.  Pixels outside
// the image are skipped.
void ApplyCloudEffect(GfxImage& image, int32_t left, int32_t top, int32_t right, int32_t bottom, int mode);

// Angles above 180 become 360 - angle.
int32_t FoldAngle(int32_t angle);

// What one logo frame draws at tick a.
struct LogoFrame {
  int32_t b = 0;          // (a / 3) mod 360, folded
  int32_t c = 0;          // a mod 360
  float d = 8;            // (a mod 8000) * 0.0025 + 8
  float textZ = 0;        // 0.22 t - 234
  float textRotation = 0; // degrees about x
  float boxAngle = 0;     // a when a / 360 is odd, else 0
  float boxScale = 8;     // d, at most kLogoBoxScaleLimit
  float nextTextColour[3] = {0, 0, 0};  // the text colour for the next frame
};
LogoFrame ComputeLogoFrame(int32_t tick);

// The logo's projection: 50 degrees vertical field of view, near 1, and a
// far plane beyond the letters at their farthest (z = -234, 22 units tall).
constexpr double kLogoFieldOfView = 50.0;
constexpr double kLogoNear = 1.0;
constexpr double kLogoFar = 300.0;
// The boxes (centred at z = -70) grow with d up to this scale, at which
// they still fit inside the 700 x 360 window whichever way they turn.
constexpr float kLogoBoxScaleLimit = 18.0f;

// The dodecahedron of the logo: 20 vertices and 12 faces of five vertex
// indices, each running clockwise seen from outside, with its outward unit
// normal.
struct LogoDodecahedron {
  float vertices[20][3];
  int faces[12][5];
  float normals[12][3];
};
const LogoDodecahedron& LogoDodecahedronTable();
