// Logo values per tick, the cloud generator and the pixel pass.
#include "render3d/CloudImage.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/core/Random.h"

namespace {

// Pins the logo animation as a function of the tick alone. The text's depth goes from -234 to -102
// at tick 600 and is back at 1200, while its rotation drops by a full 360 degrees in the first 600
// ticks.
TEST(LogoFrame, TickTable) {
  const LogoFrame f0 = ComputeLogoFrame(0);
  EXPECT_FLOAT_EQ(f0.d, 8.0f);
  EXPECT_FLOAT_EQ(f0.textZ, -234.0f);
  EXPECT_FLOAT_EQ(f0.textRotation, 320.0f);
  const LogoFrame f600 = ComputeLogoFrame(600);
  EXPECT_FLOAT_EQ(f600.textZ, -102.0f);
  EXPECT_FLOAT_EQ(f600.textRotation, -40.0f);
  EXPECT_NEAR(ComputeLogoFrame(1200).textZ, -234.0f, 1e-4);
  struct Box {
    int tick;
    // The box angle rests at 0 for 360 ticks, then equals the tick for the next 360, and the
    // pattern starts over at 720. Both ends of the stretches are listed, since an error by one
    // would show there.
    float angle;
  } boxes[] = {{0, 0}, {359, 0}, {360, 360}, {719, 719}, {720, 0}, {1080, 1080}, {1439, 1439}, {1440, 0}};
  for (const Box& b : boxes) EXPECT_FLOAT_EQ(ComputeLogoFrame(b.tick).boxAngle, b.angle) << b.tick;
  // The boxes grow with d up to their limit, and start small again with d.
  struct Scale {
    int tick;
    // d is 8 + tick / 400 and wraps at 8000, so 2000 gives 8 + 5 = 13. The box scale follows d up
    // to 18 and stays there: at 7996 d is 27.99 and the scale still 18.
    float d, boxScale;
  } scales[] = {{0, 8, 8}, {2000, 13, 13}, {4000, 18, 18}, {7996, 27.99f, 18}, {8000, 8, 8}};
  for (const Scale& sc : scales) {
    EXPECT_NEAR(ComputeLogoFrame(sc.tick).d, sc.d, 1e-3) << sc.tick;
    EXPECT_NEAR(ComputeLogoFrame(sc.tick).boxScale, sc.boxScale, 1e-3) << sc.tick;
  }
  // The divisor is 180 less one per 20 ticks, but not under 16: 3260 / 20 = 163 leaves 17, 3280 /
  // 20 = 164 leaves 16, and from then on it holds.
  EXPECT_EQ(RecolourDivisor(0), 180);
  EXPECT_EQ(RecolourDivisor(3260), 17);
  EXPECT_EQ(RecolourDivisor(3280), 16);
  EXPECT_EQ(RecolourDivisor(100000), 16);
  // Folding and the next text colour.
  EXPECT_EQ(FoldAngle(181), 179);
  EXPECT_EQ(FoldAngle(180), 180);
  const LogoFrame f = ComputeLogoFrame(900);  // c = 180, b = fold(300) = 60, (900/5) mod 360 = 180
  EXPECT_EQ(f.b, 60);
  EXPECT_FLOAT_EQ(f.nextTextColour[0], 1.0f);
  EXPECT_FLOAT_EQ(f.nextTextColour[1], 60.0f / 180.0f);
  EXPECT_FLOAT_EQ(f.nextTextColour[2], 1.0f);
}

TEST(CloudFill, CoversTheRectangleExactlyWithinRange) {
  struct Size {
    int w, h;
  } sizes[] = {{256, 256}, {100, 37}, {255, 33}, {3, 5}};
  for (const Size& s : sizes) {
    SCOPED_TRACE(testing::Message() << s.w << " x " << s.h);
    // A fixed seed keeps the random cloud the same from run to run, so a failure can be repeated.
    SxSeedRandom(7);
    CloudGrids grids(s.w, s.h);
    GfxImage image;
    image.Resize(s.w, s.h, 0);
    // One row per colour channel, holding the values at the four corners of the rectangle.
    const int32_t corners[3][4] = {{0, 255, 255, 0}, {10, 20, 30, 40}, {255, 255, 255, 255}};
    CloudFill(grids, 0, 0, s.w, s.h, corners, &image);
    for (int y = 0; y < s.h; ++y)
      for (int x = 0; x < s.w; ++x) {
        // The image was filled with 0, so a pixel without alpha is one the fill never reached.
        ASSERT_NE(image.At(x, y) & 0xFF000000u, 0u) << x << "," << y;
        for (int c = 0; c < 3; ++c) {
          const int v = grids.At(c, x, y);
          ASSERT_GE(v, 0);
          ASSERT_LE(v, 255);
        }
      }
    // Equal corners give one value throughout.
    for (int v : grids.channel[2]) ASSERT_TRUE(v == 255 || v == -1);
  }
  // A 1 x 1 rectangle only sets (x0, y0).
  CloudGrids grids(4, 4);
  const int32_t corners[3][4] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}};
  // The second corner is exclusive, so (2, 1) to (3, 2) is a single cell. It takes the first
  // corner value of each row: 1 in channel 0 and 9 in channel 2.
  CloudFill(grids, 2, 1, 3, 2, corners);
  int set = 0;
  for (int v : grids.channel[0]) set += v >= 0;
  EXPECT_EQ(set, 1);
  EXPECT_EQ(grids.At(0, 2, 1), 1);
  EXPECT_EQ(grids.At(2, 2, 1), 9);
}

TEST(CloudTexture, BuildAndRecolour) {
  SxSeedRandom(3);
  const std::vector<uint8_t> cloud = BuildCloudTexture(16, 8, false);
  ASSERT_EQ(cloud.size(), 16u * 8u * 4u);
  for (size_t i = 3; i < cloud.size(); i += 4) EXPECT_EQ(cloud[i], 0xA4);
  std::vector<uint8_t> upload;
  // With weights 0 and 180 over a divisor of 180 the bytes keep their values, and just green and
  // blue change places.
  RecolourCloudTexture(0, cloud, upload);  // e = 0, f = 180, D = 180: (R, B, G)
  for (size_t i = 0; i < cloud.size(); i += 4) {
    EXPECT_EQ(upload[i], cloud[i]);
    EXPECT_EQ(upload[i + 1], cloud[i + 2]);
    EXPECT_EQ(upload[i + 2], cloud[i + 1]);
  }
  const std::vector<uint8_t> px = {100, 50, 200, 0};
  // The divisor is 180 - 540 / 20 = 153, less than the two weights together, so the mix comes out
  // brighter than an average: (200 * 90 + 100 * 90) / 153 = 176, where the average is 150.
  RecolourCloudTexture(540, px, upload);  // e = 90, f = 90, D = 153
  EXPECT_EQ(upload[0], (200 * 90 + 100 * 90) / 153);
  EXPECT_EQ(upload[1], (200 * 90 + 50 * 90) / 153);
  EXPECT_EQ(upload[2], (100 * 90 + 50 * 90) / 153);
  // The source alpha was 0: the alpha is written afresh, not carried over.
  EXPECT_EQ(upload[3], 0xA4);
}

TEST(CloudEffect, ModesStayInsideTheImage) {
  GfxImage image;
  image.Resize(9, 7, 0xFF808080u);
  GfxImage before = image;
  // Mode 2 must leave the image as it is, which is why a copy was taken first.
  ApplyCloudEffect(image, 0, 0, 9, 7, 2);
  EXPECT_EQ(image.pixels, before.pixels);
  // Mode 0: corners darkened (128^3 / 65536 = 32), the centre kept.
  ApplyCloudEffect(image, 0, 0, 9, 7, 0);
  EXPECT_EQ(image.At(0, 0), 0xFF202020u);
  // Both sides are odd, so (4, 3) is the exact centre of the 9 x 7 image, where the darkening has
  // no effect.
  EXPECT_EQ(image.At(4, 3), 0xFF808080u);
  // Mode 1: (G mod 32)^2 + (R mod 32)^2 - (B mod 32)^2 < 180 washes out.
  GfxImage two;
  two.Resize(2, 1, 0);
  two.At(0, 0) = 0xFF000000u | (40u << 16) | (40u << 8) | 40u;  // 64 + 64 - 64 < 180
  two.At(1, 0) = 0xFF000000u | (20u << 16) | (20u << 8) | 0u;   // 400 + 400 >= 180
  ApplyCloudEffect(two, 0, 0, 2, 1, 1);
  EXPECT_EQ(two.At(0, 0), 0xFF000000u | (108u << 16) | (108u << 8) | 108u);
  EXPECT_EQ(two.At(1, 0), 0xFF000000u | (20u << 16) | (20u << 8));
}

TEST(CloudImage, DrawCloudImagePaintsEveryPixel) {
  GfxImage image;
  image.Resize(20, 10, 0);
  DrawCloudImage(image, 0, 0, 20, 10);
  for (uint32_t p : image.pixels) EXPECT_NE(p & 0xFF000000u, 0u);
}

TEST(LogoDodecahedron, FacesAreRegularAndClockwiseFromOutside) {
  const LogoDodecahedron& d = LogoDodecahedronTable();
  // Counts how many faces use each vertex: 12 faces of 5 corners make 60 uses, 3 for each of the
  // 20 vertices.
  int uses[20] = {};
  for (int f = 0; f < 12; ++f) {
    const float* n = d.normals[f];
    float dots[5];
    for (int k = 0; k < 5; ++k) {
      const float* v = d.vertices[d.faces[f][k]];
      dots[k] = v[0] * n[0] + v[1] * n[1] + v[2] * n[2];
      ++uses[d.faces[f][k]];
    }
    // Equal dot products with the normal mean that the five corners lie in one plane at right
    // angles to it.
    for (int k = 1; k < 5; ++k) EXPECT_NEAR(dots[k], dots[0], 1e-3);
    // Clockwise seen from outside: the cross product of the first corner
    // pair points inward.
    const float* a = d.vertices[d.faces[f][0]];
    const float* b = d.vertices[d.faces[f][1]];
    const float* c = d.vertices[d.faces[f][2]];
    const float u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const float w[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    const float cross[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
    EXPECT_LT(cross[0] * n[0] + cross[1] * n[1] + cross[2] * n[2], 0.0f) << f;
  }
  for (int u : uses) EXPECT_EQ(u, 3);
}

}  // namespace
