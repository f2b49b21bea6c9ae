// Label textures painted with QPainter (offscreen): stripes of a marked
// station and an arrow label drawn three times, centred by the measured
// width.
#include <gtest/gtest.h>

#include "render3d/D3DFsm.h"
#include "render3d/LabelTexture.h"
#include "render3d/ui/LabelPainter.h"
#include "tests/support/QtTestEnvironment.h"

namespace {

const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new QtTestEnvironment);

struct Painter {
  Painter() {
    InstallLabelTextPainter();
    modes.m_lfLabelFont.SetFaceName("DejaVu Sans");
    modes.m_crLabelText = 0x00FFFF;  // yellow
  }
  ~Painter() { SetLabelTextPainter(nullptr); }
  CAppModes modes;
};

bool IsText(uint32_t p) { return ((p >> 16) & 0xFF) > 0x40 && ((p >> 8) & 0xFF) > 0x40 && (p & 0xFF) < 0x40; }

TEST(LabelPainter, MarkedStationHasStripesAroundItsLabel) {
  Painter p;
  GfxImage image;
  image.Resize(128, 128, 0xFF000000u);
  PaintLabelImage(image, p.modes, "NP", 0x18, LABEL_NODE);
  const uint32_t magenta = ImagePixel(0xFF00FF), olive = ImagePixel(0x00AA96);
  // 8 slots of 16 pixels, bars of 16 - 128 / 24 = 11 pixels.
  for (int slot = 0; slot < 8; ++slot)
    for (int y : {22, 30, 86, 105}) {
      SCOPED_TRACE(testing::Message() << slot << " " << y);
      EXPECT_EQ(image.At(slot * 16, y), slot % 2 == 0 ? magenta : olive);
      EXPECT_EQ(image.At(slot * 16 + 13, y), 0xFF000000u);
    }
  // The label lies between the bands, three times.
  int textRows[3] = {0, 0, 0};
  for (int y = 43; y < 85; ++y)
    for (int x = 0; x < 128; ++x)
      if (IsText(image.At(x, y))) ++textRows[x * 3 / 128];
  for (int n : textRows) EXPECT_GT(n, 10);
}

TEST(LabelPainter, ArrowLabelIsDrawnThriceCentredByTheMeasuredWidth) {
  Painter p;
  GfxImage image;
  image.Resize(64, 64, 0xFF000000u);
  PaintLabelImage(image, p.modes, "S", 0, LABEL_TRANSITION);

  CQtLabelTextPainter measure;
  LabelFontSpec font{"DejaVu Sans", 0, p.modes.m_nLabelFontSize};
  const LabelPlacement place = PlaceArrowLabel(measure, "S", font, 64, 64);
  font.pointSize = place.pointSize;
  int32_t wS, hS;
  measure.Measure("S", font, wS, hS);
  // The placement measured "Ag3456": the label starts left of where "S"
  // alone would be centred.
  EXPECT_LT(place.x[0], 32 - wS / 2);
  int x0 = 64, x1 = -1, count = 0;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x)
      if (IsText(image.At(x, y))) {
        x0 = std::min(x0, x);
        x1 = std::max(x1, x);
        ++count;
      }
  ASSERT_GT(count, 10);
  EXPECT_GE(x0, place.x[0]);
  EXPECT_LE(x1, place.x[0] + wS + 1);
  // Three copies a third of the height apart.
  for (int y = 4; y < 4 + 64 / 3 - 1; ++y)
    for (int x = 0; x < 64; ++x) {
      EXPECT_EQ(image.At(x, y), image.At(x, y + 21)) << x << "," << y;
      if (y + 42 < 64) {
        EXPECT_EQ(image.At(x, y), image.At(x, y + 42)) << x << "," << y;
      }
    }
}

}  // namespace
