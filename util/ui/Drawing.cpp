/*
 * Draws filled shapes, lines, text and a tiled watermark through a QPainter. The rectangle
 * functions differ in which edges they include and all end in FillHalfOpen, which leaves the
 * painter's pen and brush alone; the functions that do change its state hold a PainterState
 * meanwhile. Text is measured and drawn with fonts from MakeHelperFont, so widths match what
 * appears as long as face, pitch and size agree. DrawTitleWatermark relies on this: it measures
 * first, derives its spacing and then stamps the text.
 */
#include "util/ui/Drawing.h"

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QPaintDevice>
#include <QPainter>
#include <QPushButton>
#include <QRect>
#include <algorithm>
#include <cstdlib>

#include "platform/core/Random.h"
#include "platform/qt/QtText.h"

namespace {

constexpr size_t kFaceNameLimit = 31;
constexpr int kFallbackDpi = 96;

// Restores the painter's pen, brush, font and transformation on leaving.
class PainterState {
 public:
  explicit PainterState(QPainter& dc) : m_dc(dc) { m_dc.save(); }
  ~PainterState() { m_dc.restore(); }
  // A copy would call restore a second time for one save and undo a state that belongs to the
  // caller.
  PainterState(const PainterState&) = delete;
  PainterState& operator=(const PainterState&) = delete;

 private:
  QPainter& m_dc;
};

// The full device from (0, 0), whatever transformation or clipping the painter has; empty without
// a device.
QRect DeviceRect(const QPainter& dc) {
  const QPaintDevice* device = dc.device();
  return device ? QRect(0, 0, device->width(), device->height()) : QRect();
}

// The right and bottom edges are left out. Reversed edges draw nothing, so callers put them in
// order first.
void FillHalfOpen(QPainter& dc, int left, int top, int right, int bottom, DrawColor colour) {
  if (right <= left || bottom <= top) return;
  dc.fillRect(QRect(left, top, right - left, bottom - top), ToQColor(colour));
}

QFont::StyleHint FamilyHint(int pitchAndFamily) {
  switch (pitchAndFamily & 0xf0) {
    case kFamilyRoman: return QFont::Serif;
    case kFamilySwiss: return QFont::SansSerif;
    case kFamilyModern: return QFont::TypeWriter;
    case kFamilyScript: return QFont::Cursive;
    case kFamilyDecorative: return QFont::Decorative;
    default: return QFont::AnyStyle;
  }
}

void DrawTextAt(QPainter& dc, int x, int y, DrawColor colour, const QString& text, const QFont& font,
                int alignment) {
  const QFontMetrics fm(font);
  int dx = 0;
  // The whole mask is compared, and before the right alignment, so that a centre value sharing a
  // bit with it still centres.
  if ((alignment & kAlignCenter) == kAlignCenter) dx = -fm.horizontalAdvance(text) / 2;
  else if (alignment & kAlignRight) dx = -fm.horizontalAdvance(text);
  // drawText places the baseline, so top alignment moves down by the ascent. With ascent 12 and
  // descent 3, y = 100 puts the baseline at 112 for top, 100 for baseline and 97 for bottom.
  int dy = fm.ascent();
  if ((alignment & kAlignBaseline) == kAlignBaseline) dy = 0;
  else if (alignment & kAlignBottom) dy = -fm.descent();
  dc.setFont(font);
  dc.setPen(ToQColor(colour));
  dc.setBackgroundMode(Qt::TransparentMode);
  dc.drawText(x + dx, y + dy, text);
}

}  // namespace

QColor ToQColor(DrawColor colour) {
  // Red is in the low byte, so 0x0000ff is pure red.
  return QColor(static_cast<int>(colour & 0xff), static_cast<int>((colour >> 8) & 0xff),
                static_cast<int>((colour >> 16) & 0xff));
}

// a * b / c with a 64-bit product, rounded half away from zero; -1 when c is 0.
int MulDiv(int a, int b, int c) {
  if (c == 0) return -1;
  const long long product = static_cast<long long>(a) * b;
  const long long half = std::llabs(static_cast<long long>(c)) / 2;
  const bool negative = (product < 0) != (c < 0);
  // Division truncates, so half is added to the magnitudes and the sign put back afterwards: -7 *
  // 1 / 2 becomes (7 + 1) / 2 = 4, then -4.
  const long long q = (std::llabs(product) + half) / std::llabs(static_cast<long long>(c));
  return static_cast<int>(negative ? -q : q);
}

// A point is 1/72 inch: 12 points at 96 dpi are 16 pixels.
int FontPixelHeight(int pointSize, int dpiY) { return MulDiv(pointSize, dpiY, 72); }

QFont MakeHelperFont(const QPainter& dc, const std::string& face, int pitchAndFamily, int pointSize, bool italic) {
  const QPaintDevice* device = dc.device();
  const int dpi = device && device->logicalDpiY() > 0 ? device->logicalDpiY() : kFallbackDpi;
  // The name is cut in bytes, before it becomes text.
  QFont font(TextFromBytes(face.substr(0, kFaceNameLimit)));
  // The hint guides Qt's choice of a substitute when the face is not installed.
  font.setStyleHint(FamilyHint(pitchAndFamily), QFont::PreferDefault);
  font.setFixedPitch((pitchAndFamily & 0x03) == kFixedPitch);
  // A pixel size ties the font to this device's resolution. It is kept at 1 or more because Qt
  // does not accept 0.
  font.setPixelSize(std::max(1, std::abs(FontPixelHeight(pointSize, dpi))));
  font.setWeight(QFont::Normal);
  font.setItalic(italic);
  font.setUnderline(false);
  font.setStrikeOut(false);
  return font;
}

void FillRectBetween(QPainter& dc, int x1, int y1, int x2, int y2, DrawColor colour) {
  // The second corner is moved out by one before the corners are ordered, so their order matters:
  // x from 2 to 5 fills columns 2 to 5, but from 5 to 2 only 3 and 4.
  FillHalfOpen(dc, std::min(x1, x2 + 1), std::min(y1, y2 + 1), std::max(x1, x2 + 1), std::max(y1, y2 + 1), colour);
}

void DrawRectOutline(QPainter& dc, int left, int top, int right, int bottom, DrawColor colour) {
  if (right < left) std::swap(left, right);
  if (bottom < top) std::swap(top, bottom);
  if (right <= left || bottom <= top) return;
  // Four strips one pixel thick, all inside the rectangle; right and bottom themselves stay
  // untouched.
  FillHalfOpen(dc, left, top, right, top + 1, colour);
  FillHalfOpen(dc, left, bottom - 1, right, bottom, colour);
  FillHalfOpen(dc, left, top, left + 1, bottom, colour);
  FillHalfOpen(dc, right - 1, top, right, bottom, colour);
}

void FillRectInclusive(QPainter& dc, const DrawRect& rect, DrawColor colour) {
  FillHalfOpen(dc, rect.left, rect.top, rect.right + 1, rect.bottom + 1, colour);
}

void FillClientArea(QPainter& dc, DrawColor colour) {
  const QRect r = DeviceRect(dc);
  // Width and height are added to the origin because QRect::right() and bottom() are one less than
  // that. The fill reaches one pixel past the device, where nothing is drawn.
  FillRectInclusive(dc, {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}, colour);
}

void DrawLine(QPainter& dc, int x1, int y1, int x2, int y2, int penWidth, DrawColor colour) {
  PainterState keep(dc);
  QPen pen(ToQColor(colour));
  pen.setWidth(std::max(1, penWidth));
  pen.setCapStyle(penWidth > 1 ? Qt::RoundCap : Qt::SquareCap);
  dc.setPen(pen);
  dc.drawLine(x1, y1, x2, y2);
}

void FillEllipse(QPainter& dc, int left, int top, int right, int bottom, DrawColor colour) {
  if (right < left) std::swap(left, right);
  if (bottom < top) std::swap(top, bottom);
  if (right <= left || bottom <= top) return;
  PainterState keep(dc);
  QPen pen(ToQColor(colour));
  pen.setWidth(1);
  dc.setPen(pen);
  dc.setBrush(ToQColor(colour));
  // The one-pixel pen adds a pixel at the right and bottom, so the box is made one smaller: 0 to
  // 10 covers columns 0 to 9.
  dc.drawEllipse(QRect(left, top, right - left - 1, bottom - top - 1));
}

void FillCircle(QPainter& dc, int centreX, int centreY, int radius, DrawColor colour) {
  // Radius 5 around 10 gives the box 5 to 15, ten pixels across.
  FillEllipse(dc, centreX - radius, centreY - radius, centreX + radius, centreY + radius, colour);
}

void TextOutFont(QPainter& dc, int x, int y, DrawColor colour, const std::string& text, const std::string& face,
                 int pitchAndFamily, int pointSize) {
  TextOutFontAligned(dc, x, y, colour, text, face, pitchAndFamily, pointSize, kAlignLeft | kAlignTop);
}

void TextOutFontAligned(QPainter& dc, int x, int y, DrawColor colour, const std::string& text,
                        const std::string& face, int pitchAndFamily, int pointSize, int alignment) {
  // DrawTextAt changes font, pen and background mode; this puts the caller's back.
  PainterState keep(dc);
  DrawTextAt(dc, x, y, colour, TextFromBytes(text), MakeHelperFont(dc, face, pitchAndFamily, pointSize), alignment);
}

int GetTextWidthInFont(const QPainter& dc, const std::string& text, const std::string& face, int pitchAndFamily,
                       int pointSize, DrawTextSize* size) {
  const QFontMetrics fm(MakeHelperFont(dc, face, pitchAndFamily, pointSize));
  const int width = fm.horizontalAdvance(TextFromBytes(text));
  if (size) *size = {width, fm.height()};
  return width;
}

int TextOutItalicRotated(QPainter& dc, int x, int y, DrawColor colour, const std::string& text,
                         const std::string& face, int pitchAndFamily, int pointSize, int escapement) {
  PainterState keep(dc);
  const QFont font = MakeHelperFont(dc, face, pitchAndFamily, pointSize, true);
  const QString shown = TextFromBytes(text);
  // Moving the origin to (x, y) before rotating makes the text turn about that point; the other
  // order would swing the point itself around the old origin.
  dc.translate(x, y);
  // The escapement is in tenths of a degree counterclockwise, while Qt turns clockwise for
  // positive angles: 450 becomes -45, text rising to the right.
  dc.rotate(-escapement / 10.0);
  DrawTextAt(dc, 0, 0, colour, shown, font, kAlignLeft | kAlignTop);
  // The length along the text, not the width of its rotated box.
  return QFontMetrics(font).horizontalAdvance(shown);
}

QPushButton* CreateButtonInRect(QWidget* parent, int controlId, const std::string& caption, const DrawRect& rect) {
  if (!parent) return nullptr;
  // The parent owns the button and deletes it with itself.
  auto* button = new QPushButton(TextFromBytes(caption), parent);
  // The decimal id as object name is what CDataExchange::Control searches for.
  button->setObjectName(QString::number(controlId));
  button->setGeometry(rect.left, rect.top, std::max(0, rect.right - rect.left), std::max(0, rect.bottom - rect.top));
  button->show();
  button->raise();
  parent->show();
  return button;
}

// A client 800 high gives 50 points. Below 16 this is 0, which MakeHelperFont raises to one pixel.
int WatermarkPointSize(const DrawRect& client) { return (client.bottom - client.top) / 16; }

WatermarkLayout ComputeWatermarkLayout(const DrawRect& client, int textWidth, int textHeight) {
  WatermarkLayout layout;
  layout.pointSize = WatermarkPointSize(client);
  const int h = std::max(1, textHeight);
  const int w = std::max(0, textWidth);
  // 0.707 is about the sine of 45 degrees, so this is the height of the slanted text plus 18. A
  // text of 400 x 50 gives rowStep 18 + 282 = 300, divisor 400 / 100 = 4 and columnStep 75.
  layout.rowStep = 18 + static_cast<int>(w * 0.707);
  layout.divisor = std::max(1, w / (2 * h));
  // A step of 0 would keep the inner loop of DrawTitleWatermark from ending.
  layout.columnStep = std::max(1, layout.rowStep / layout.divisor);
  return layout;
}

void DrawTitleWatermark(QPainter& dc, const std::string& text) {
  static const std::string kFace = "Arial";
  constexpr int kPitchAndFamily = kVariablePitch | kFamilySwiss;
  const QRect r = DeviceRect(dc);
  const DrawRect client{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
  DrawTextSize size;
  GetTextWidthInFont(dc, text, kFace, kPitchAndFamily, WatermarkPointSize(client), &size);
  const WatermarkLayout layout = ComputeWatermarkLayout(client, size.cx, size.cy);
  const int c = layout.rowStep;
  // rowStart stays equal to -y: each row begins as far to the left of the last as it lies below
  // it, so the row starts follow a 45 degree diagonal.
  int rowStart = -(2 * client.top - client.bottom);
  // Rows go on for one step below the client area, because text starting there rises into view.
  for (int y = 2 * client.top - client.bottom; y < client.bottom + c; y += c, rowStart -= c) {
    for (int x = rowStart; x < client.right; x += layout.columnStep) {
      // Separate statements fix the order of the three random draws; as call arguments their order
      // would be unspecified.
      const int blue = SxRandom() & 0xff;
      const int green = SxRandom() & 0xff;
      const int red = SxRandom() & 0xff;
      // Each call restores the painter, so the rotations do not add up from stamp to stamp.
      TextOutItalicRotated(dc, x, y, MakeDrawColor(red, green, blue), text, kFace, kPitchAndFamily,
                           layout.pointSize, 450);
    }
  }
}
