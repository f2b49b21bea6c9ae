/*
 * Converts between the stored font record and QFont. Sizes cross between points and pixels through
 * the dpi, and SaneDpi guards each conversion, so a zero or absurd resolution cannot spoil the
 * arithmetic.
 */
#include "shell/ui/LabelFont.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/qt/QtText.h"

namespace {
// Pitch and family bits of the record.
constexpr uint8_t kFixedPitch = 1, kVariablePitch = 2;
constexpr uint8_t kRoman = 0x10, kSwiss = 0x20, kModern = 0x30, kDecorative = 0x50;

// Accepts 1 to 999 and replaces anything else with 96, which also rules out a division by zero.
int SaneDpi(int dpi) { return dpi > 0 && dpi < 1000 ? dpi : 96; }
}  // namespace

int ScreenDpiY() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return SaneDpi(screen ? static_cast<int>(std::lround(screen->logicalDotsPerInchY())) : 96);
}

LogFont LogFontFromFont(const QFont& font, const LogFont& base, int dpiY) {
  LogFont out = base;
  // pointSizeF() is not positive for a font set in pixels, so its pixel size is turned into points
  // first. 12 points at 96 dpi become a height of -16.
  const double points = font.pointSizeF() > 0 ? font.pointSizeF() : font.pixelSize() * 72.0 / SaneDpi(dpiY);
  out.lfHeight = -static_cast<int32_t>(std::lround(points * SaneDpi(dpiY) / 72.0));
  out.lfWidth = 0;
  out.lfWeight = std::clamp(static_cast<int32_t>(font.weight()), 1, 1000);
  out.lfItalic = font.italic() ? 1 : 0;
  out.lfUnderline = font.underline() ? 1 : 0;
  out.lfStrikeOut = font.strikeOut() ? 1 : 0;
  uint8_t family = 0;
  switch (font.styleHint()) {
    case QFont::Serif: family = kRoman; break;
    case QFont::SansSerif: family = kSwiss; break;
    case QFont::TypeWriter:
    case QFont::Monospace: family = kModern; break;
    case QFont::Decorative: family = kDecorative; break;
    default: break;
  }
  out.lfPitchAndFamily = static_cast<uint8_t>(family | (font.fixedPitch() ? kFixedPitch : kVariablePitch));
  out.SetFaceName(BytesFromText(font.family()));
  return out;
}

// The sign of the height is ignored: 16 and -16 both give 12 points at 96 dpi. Zero means that the
// record has no size.
int LogFontPoints(const LogFont& record, int dpiY) {
  if (record.lfHeight == 0) return 0;
  return static_cast<int>(std::lround(std::abs(record.lfHeight) * 72.0 / SaneDpi(dpiY)));
}

QFont FontFromLogFont(const LogFont& record, int fallbackPoints, int dpiY) {
  QFont font(TextFromBytes(record.FaceName()));
  const int points = LogFontPoints(record, dpiY);
  // Qt requires a point size above zero, so even a zero fallback ends as 1.
  font.setPointSize(std::max(1, points > 0 ? points : fallbackPoints));
  if (record.lfWeight > 0) font.setWeight(static_cast<QFont::Weight>(std::clamp(static_cast<int>(record.lfWeight), 1, 1000)));
  font.setItalic(record.lfItalic != 0);
  font.setUnderline(record.lfUnderline != 0);
  font.setStrikeOut(record.lfStrikeOut != 0);
  // The low two bits hold the pitch; the mask keeps the family bits out of the comparison.
  font.setFixedPitch((record.lfPitchAndFamily & 3) == kFixedPitch);
  return font;
}
