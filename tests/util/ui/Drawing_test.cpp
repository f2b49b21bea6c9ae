/*
 * Draws into small in-memory images and checks which pixels changed, so no window is needed except
 * for the button test. Draw makes a white image and runs a drawing call on it, and Scan then
 * reduces the result to a pixel count and inclusive bounds. Text is checked by bounds against a
 * measured width rather than by exact pixels, as glyph shapes depend on the fonts present. Font
 * heights and the watermark layout are checked as plain numbers.
 */
#include "util/ui/Drawing.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QWidget>

#include "platform/core/Random.h"
#include "tests/support/QtTestEnvironment.h"

namespace {

constexpr DrawColor kRed = MakeDrawColor(255, 0, 0);

QImage WhiteImage(int w = 40, int h = 40) {
  // Qt needs its application object before text is drawn, so the helper asks for it before making
  // an image.
  TestApplication(true);
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(Qt::white);
  return image;
}

// The pixels that are no longer white, and their bounds.
struct Painted {
  int count = 0;
  // The bounds start inverted, so the first painted pixel replaces all four. If nothing is painted
  // they stay that way, and count is 0.
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;  // inclusive
  bool At(const QImage& image, int x, int y) const { return image.pixel(x, y) != qRgb(255, 255, 255); }
};
Painted Scan(const QImage& image) {
  Painted p;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixel(x, y) != qRgb(255, 255, 255)) {
        ++p.count;
        p.left = std::min(p.left, x);
        p.top = std::min(p.top, y);
        p.right = std::max(p.right, x);
        p.bottom = std::max(p.bottom, y);
      }
  return p;
}

// Runs `draw` with a painter on a fresh white image. The painter is ended before the return
// because the image can be handed over before the locals are destroyed.
template <typename F>
QImage Draw(F draw, int w = 40, int h = 40) {
  QImage image = WhiteImage(w, h);
  QPainter dc(&image);
  draw(dc);
  dc.end();
  return image;
}

TEST(Drawing, ColoursAreRedInTheLowByte) {
  EXPECT_EQ(ToQColor(0x0000ff), QColor(255, 0, 0));
  EXPECT_EQ(ToQColor(0x00ff00), QColor(0, 255, 0));
  // 0x123456 splits into red 0x56, green 0x34 and blue 0x12.
  EXPECT_EQ(ToQColor(0x123456), QColor(0x56, 0x34, 0x12));
  EXPECT_EQ(MakeDrawColor(0x56, 0x34, 0x12), 0x123456u);
}

TEST(Drawing, RectangleFills) {
  struct Case {
    const char* what;
    int x1, y1, x2, y2;
    int count, left, top, right, bottom;
  };
  // Both corners belong to the rectangle: x 10 to 12 and y 10 to 11 make 3 * 2 = 6 pixels.
  const Case cases[] = {
      {"corners in order fill both corner pixels", 10, 10, 12, 11, 6, 10, 10, 12, 11},
      {"swapped corners fill nothing", 12, 11, 10, 10, 0, 0, 0, 0, 0},
      {"one pixel", 5, 5, 5, 5, 1, 5, 5, 5, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QImage image = Draw([&](QPainter& dc) { FillRectBetween(dc, c.x1, c.y1, c.x2, c.y2, kRed); });
    const Painted p = Scan(image);
    EXPECT_EQ(p.count, c.count);
    // With no painted pixel the bounds hold just their starting values, so they are compared only
    // when something is expected.
    if (c.count) {
      EXPECT_EQ(p.left, c.left);
      EXPECT_EQ(p.top, c.top);
      EXPECT_EQ(p.right, c.right);
      EXPECT_EQ(p.bottom, c.bottom);
      EXPECT_EQ(image.pixel(c.left, c.top), qRgb(255, 0, 0));
    }
  }

  const DrawRect rect{10, 10, 12, 11};
  const Painted inclusive = Scan(Draw([&](QPainter& dc) { FillRectInclusive(dc, rect, kRed); }));
  EXPECT_EQ(inclusive.count, 6);
  EXPECT_EQ(inclusive.right, 12);
  EXPECT_EQ(inclusive.bottom, 11);

  const Painted client = Scan(Draw([](QPainter& dc) { FillClientArea(dc, kRed); }, 17, 9));
  EXPECT_EQ(client.count, 17 * 9);
}

TEST(Drawing, OutlineLeavesOutTheRightAndBottomEdges) {
  const QImage image = Draw([](QPainter& dc) { DrawRectOutline(dc, 10, 10, 15, 14, kRed); });
  const Painted p = Scan(image);
  EXPECT_EQ(p.left, 10);
  EXPECT_EQ(p.top, 10);
  EXPECT_EQ(p.right, 14);
  EXPECT_EQ(p.bottom, 13);
  // The outline covers x 10 to 14 and y 10 to 13: two full rows of 5 pixels, and 2 side pixels in
  // each of the 2 rows between, 14 in all.
  EXPECT_EQ(p.count, 5 * 2 + 2 * 2);  // hollow: the inside stays white
  EXPECT_FALSE(p.At(image, 12, 12));
}

TEST(Drawing, LinesAreAtLeastOnePixelWide) {
  // Widths of 0 and -3 must paint the same single row as 1. The count of at least 25 leaves open
  // whether the end point at x 30 is painted.
  for (int width : {0, -3, 1}) {
    SCOPED_TRACE(width);
    const Painted p = Scan(Draw([&](QPainter& dc) { DrawLine(dc, 5, 20, 30, 20, width, kRed); }));
    EXPECT_EQ(p.top, 20);
    EXPECT_EQ(p.bottom, 20);
    EXPECT_GE(p.count, 25);
  }
  const Painted wide = Scan(Draw([](QPainter& dc) { DrawLine(dc, 5, 20, 30, 20, 5, kRed); }));
  EXPECT_GE(wide.bottom - wide.top + 1, 5);
}

TEST(Drawing, EllipseAndCircleStayInTheirRectangle) {
  // Centre 20 and radius 6 span 14 to 26 with the far edge left out, so the last painted column
  // and row are 25.
  const QImage image = Draw([](QPainter& dc) { FillCircle(dc, 20, 20, 6, kRed); });
  const Painted p = Scan(image);
  EXPECT_EQ(p.left, 14);
  EXPECT_EQ(p.top, 14);
  EXPECT_EQ(p.right, 25);
  EXPECT_EQ(p.bottom, 25);
  EXPECT_EQ(image.pixel(20, 20), qRgb(255, 0, 0));  // filled
  EXPECT_FALSE(p.At(image, 14, 14));                // corners are outside the ellipse
}

TEST(Drawing, FontHeightsFollowTheLogicalDpi) {
  // Points become pixels as size * dpi / 72, rounded: 10 * 96 / 72 is 13.3 and gives 13, while 10
  // * 120 / 72 is 16.7 and gives 17.
  EXPECT_EQ(FontPixelHeight(10, 96), 13);
  EXPECT_EQ(FontPixelHeight(10, 120), 17);
  EXPECT_EQ(FontPixelHeight(12, 96), 16);
  // A negative product is rounded to the nearest too, -13.3 to -13, and a zero divisor gives -1
  // instead of a division.
  EXPECT_EQ(MulDiv(-10, 96, 72), -13);
  EXPECT_EQ(MulDiv(1, 2, 0), -1);

  QImage image = WhiteImage();
  // Qt derives an image's logical dpi from its dots per metre; 120 dpi is 120 / 0.0254, about
  // 4724. The 10 point font below must then be 17 pixels high.
  image.setDotsPerMeterY(qRound(120 / 0.0254));
  QPainter dc(&image);
  EXPECT_EQ(MakeHelperFont(dc, "Arial", kVariablePitch | kFamilySwiss, 10).pixelSize(), 17);
  const QFont italic = MakeHelperFont(dc, std::string(40, 'x'), 0, 10, true);
  EXPECT_TRUE(italic.italic());
  // A face name of 40 characters is cut to 31.
  EXPECT_EQ(italic.family().size(), 31);
}

TEST(Drawing, TextIsPlacedByItsAlignment) {
  QImage probe = WhiteImage();
  QPainter measure(&probe);
  DrawTextSize size;
  // This measured width serves as the limit for the painted text below.
  const int width = GetTextWidthInFont(measure, "Hello", "Arial", 0x22, 12, &size);
  measure.end();
  EXPECT_GT(width, 0);
  EXPECT_EQ(size.cx, width);
  EXPECT_GT(size.cy, 0);

  const Painted left = Scan(Draw([](QPainter& dc) { TextOutFont(dc, 20, 20, kRed, "Hello", "Arial", 0x22, 12); },
                                 120, 60));
  EXPECT_GE(left.left, 20);
  EXPECT_GE(left.top, 20);
  EXPECT_LE(left.right, 20 + width);

  const Painted right = Scan(Draw(
      [](QPainter& dc) { TextOutFontAligned(dc, 100, 40, kRed, "Hello", "Arial", 0x22, 12, kAlignRight | kAlignBottom); },
      120, 60));
  EXPECT_LE(right.right, 100);
  EXPECT_LE(right.bottom, 40);
  // An unpainted image would pass the two upper limits with its -1 bounds, so the count shows that
  // text was drawn.
  EXPECT_GT(right.count, 0);
}

TEST(Drawing, RotatedTextTurnsCounterClockwise) {
  int width = 0;
  // The angle is in tenths of a degree, so 900 is a quarter turn.
  const Painted up = Scan(Draw(
      [&](QPainter& dc) { width = TextOutItalicRotated(dc, 20, 100, kRed, "Hello", "Arial", 0x22, 12, 900); }, 60,
      120));
  EXPECT_GT(width, 0);
  // Turned by 90 degrees the text runs upward from (20, 100), its glyphs
  // hanging to the right of the start.
  EXPECT_LE(up.bottom, 101);
  // Reaching more than half the text width above the start shows that the text runs upward and is
  // not lying flat.
  EXPECT_LT(up.top, 100 - width / 2);
  EXPECT_GE(up.left, 19);
}

TEST(Drawing, WatermarkLayout) {
  EXPECT_EQ(WatermarkPointSize({0, 0, 300, 160}), 10);
  EXPECT_EQ(WatermarkPointSize({0, 20, 300, 35}), 0);
  const WatermarkLayout l = ComputeWatermarkLayout({0, 0, 300, 160}, 100, 10);
  EXPECT_EQ(l.pointSize, 10);
  EXPECT_EQ(l.rowStep, 18 + 70);
  EXPECT_EQ(l.divisor, 5);
  // Integer division: 88 / 5 gives 17.
  EXPECT_EQ(l.columnStep, 88 / 5);
  // An empty text or a failed measurement: no division by a zero height.
  const WatermarkLayout empty = ComputeWatermarkLayout({0, 0, 300, 160}, 0, 0);
  EXPECT_EQ(empty.divisor, 1);
  EXPECT_EQ(empty.columnStep, 18);
  // A height of 0 with a width of 100 gives divisor 50, and the column step is still 1, so
  // stepping along a row moves forward.
  const WatermarkLayout flat = ComputeWatermarkLayout({0, 0, 300, 160}, 100, 0);
  EXPECT_EQ(flat.divisor, 50);
  EXPECT_EQ(flat.columnStep, 1);
}

TEST(Drawing, WatermarkCoversTheAreaInSeededColours) {
  auto paint = [] {
    // Seeding at the start of each run makes both runs draw the same random colours, which the
    // image comparison below relies on.
    SxSeedRandom(7);
    QImage image(320, 160, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter dc(&image);
    DrawTitleWatermark(dc, "Sintarix IDE Light");
    dc.end();
    return image;
  };
  TestApplication(true);
  const QImage first = paint();
  EXPECT_EQ(first, paint());
  // Text in every quarter of the area.
  for (int qy = 0; qy < 2; ++qy)
    for (int qx = 0; qx < 2; ++qx) {
      int lit = 0;
      // Each quarter is 160 by 80 pixels; the comparison adds 1 for a pixel that is no longer
      // black.
      for (int y = qy * 80; y < qy * 80 + 80; ++y)
        for (int x = qx * 160; x < qx * 160 + 160; ++x) lit += first.pixel(x, y) != qRgb(0, 0, 0);
      EXPECT_GT(lit, 100) << qx << "," << qy;
    }
  // Nothing for an empty area or text.
  QImage tiny(1, 1, QImage::Format_RGB32);
  tiny.fill(Qt::black);
  QPainter dc(&tiny);
  DrawTitleWatermark(dc, "");
}

TEST(Drawing, ButtonFillsItsRectangle) {
  TestApplication(true);
  QWidget parent;
  parent.resize(200, 100);
  // The rectangle is given as left, top, right and bottom, so {10, 20, 90, 50} becomes a button 80
  // wide and 30 high.
  QPushButton* button = CreateButtonInRect(&parent, 1001, "Start", {10, 20, 90, 50});
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->objectName(), QStringLiteral("1001"));
  EXPECT_EQ(button->text(), QStringLiteral("Start"));
  EXPECT_EQ(button->geometry(), QRect(10, 20, 80, 30));
  // The test never shows either widget itself: creating the button must show both it and its
  // parent, without resizing the parent.
  EXPECT_TRUE(button->isVisible());
  EXPECT_TRUE(parent.isVisible());
  EXPECT_EQ(parent.size(), QSize(200, 100));
  EXPECT_EQ(CreateButtonInRect(nullptr, 1, "x", {0, 0, 1, 1}), nullptr);
}

}  // namespace
