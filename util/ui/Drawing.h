// Small drawing helpers over a QPainter (a widget's paint event or a QImage):
// solid fills, outlines, lines, ellipses, text in a given font, rotated
// italic text, a push button in a rectangle and the diagonal title
// watermark.  Each call sets up the pen, brush and font it needs and leaves
// the painter as it found it.
//
// Colours are 0x00BBGGRR (red in the low byte).  Rectangles are half-open:
// right and bottom lie outside.  Point sizes turn into pixels by the
// device's logical vertical DPI.  Texts are byte strings (UTF-8 where valid,
// else Windows-1252).
#pragma once

#include <cstdint>
#include <string>

class QColor;
class QFont;
class QPainter;
class QPushButton;
class QWidget;

using DrawColor = uint32_t;  // 0x00BBGGRR

constexpr DrawColor MakeDrawColor(int red, int green, int blue) {
  return static_cast<DrawColor>((red & 0xff) | ((green & 0xff) << 8) | ((blue & 0xff) << 16));
}
QColor ToQColor(DrawColor colour);

struct DrawRect {
  int left = 0;
  int top = 0;
  int right = 0;   // excluded
  int bottom = 0;  // excluded
};

struct DrawTextSize {
  int cx = 0;
  int cy = 0;
};

// Pitch and family: low bits the pitch, high nibble the family.
constexpr int kDefaultPitch = 0x00;
constexpr int kFixedPitch = 0x01;
constexpr int kVariablePitch = 0x02;
constexpr int kFamilyRoman = 0x10;
constexpr int kFamilySwiss = 0x20;
constexpr int kFamilyModern = 0x30;
constexpr int kFamilyScript = 0x40;
constexpr int kFamilyDecorative = 0x50;

// Text alignment: where (x, y) lies on the text.  Horizontal and vertical
// flags are or-ed; left and top are 0.
constexpr int kAlignLeft = 0;
constexpr int kAlignRight = 2;
constexpr int kAlignCenter = 6;
constexpr int kAlignTop = 0;
constexpr int kAlignBottom = 8;
constexpr int kAlignBaseline = 24;

// a * b / c rounded to the nearest (halves away from zero); -1 when c is 0.
int MulDiv(int a, int b, int c);
// The pixel height of a point size on a device with `dpiY` pixels per inch.
int FontPixelHeight(int pointSize, int dpiY);

// The helpers' font: `face` (at most 31 characters), normal weight, by
// character height; italic and turned by `escapement` (tenths of a degree)
// only where a helper asks for it.
QFont MakeHelperFont(const QPainter& dc, const std::string& face, int pitchAndFamily, int pointSize,
                     bool italic = false);

// Fills from (x1, y1) to (x2 + 1, y2 + 1), corners ordered: with x2 >= x1
// and y2 >= y1 both corner pixels are filled.
void FillRectBetween(QPainter& dc, int x1, int y1, int x2, int y2, DrawColor colour);
// A 1-pixel outline of the half-open rectangle: the right and bottom lines
// are outside it and stay unpainted.
void DrawRectOutline(QPainter& dc, int left, int top, int right, int bottom, DrawColor colour);
// Fills the rectangle including its right and bottom edges.
void FillRectInclusive(QPainter& dc, const DrawRect& rect, DrawColor colour);
// FillRectInclusive over the whole paint device (the widget's client area or
// the image).
void FillClientArea(QPainter& dc, DrawColor colour);
// A solid line, at least 1 pixel wide.
void DrawLine(QPainter& dc, int x1, int y1, int x2, int y2, int penWidth, DrawColor colour);
// Ellipse in the half-open rectangle, outline and fill in the colour.
void FillEllipse(QPainter& dc, int left, int top, int right, int bottom, DrawColor colour);
void FillCircle(QPainter& dc, int centreX, int centreY, int radius, DrawColor colour);

void TextOutFont(QPainter& dc, int x, int y, DrawColor colour, const std::string& text, const std::string& face,
                 int pitchAndFamily, int pointSize);
void TextOutFontAligned(QPainter& dc, int x, int y, DrawColor colour, const std::string& text,
                        const std::string& face, int pitchAndFamily, int pointSize, int alignment);
// The width of the text in the font; fills `size` (width, height) when given.
int GetTextWidthInFont(const QPainter& dc, const std::string& text, const std::string& face, int pitchAndFamily,
                       int pointSize, DrawTextSize* size);
// Text with its top left at (x, y), italic, turned counter-clockwise by
// `escapement` tenths of a degree; returns its width.
int TextOutItalicRotated(QPainter& dc, int x, int y, DrawColor colour, const std::string& text,
                         const std::string& face, int pitchAndFamily, int pointSize, int escapement);

// A visible push button with the caption, filling the rectangle of
// `parent`, object name the control id; the parent is shown (not moved or
// sized) below it.  Null without a parent.
QPushButton* CreateButtonInRect(QWidget* parent, int controlId, const std::string& caption, const DrawRect& rect);

// The layout of the watermark for a client rectangle and the measured text.
struct WatermarkLayout {
  int pointSize = 0;   // (bottom - top) / 16
  int rowStep = 0;     // c = 18 + 0.707 w
  int divisor = 1;     // d = w / 2h, at least 1
  int columnStep = 1;  // s = c / d, at least 1
};
int WatermarkPointSize(const DrawRect& client);
WatermarkLayout ComputeWatermarkLayout(const DrawRect& client, int textWidth, int textHeight);

// Paints the text again and again over the whole paint device, in rows
// turned by 45 degrees, in Arial italic, each copy in a random colour.
void DrawTitleWatermark(QPainter& dc, const std::string& text);
