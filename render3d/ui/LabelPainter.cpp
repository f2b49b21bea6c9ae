#include "render3d/ui/LabelPainter.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QString>
#include <algorithm>
#include <map>
#include <tuple>

#include "render3d/ui/ProgramFont.h"

namespace {

QString ToQString(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

}  // namespace

QFont CQtLabelTextPainter::Font(const LabelFontSpec& spec) {
  // Made once per spec: asking the font configuration whether a face is
  // installed costs far more than painting a label.
  static std::map<std::tuple<std::string, uint8_t, int32_t>, QFont> made;
  const auto key = std::make_tuple(spec.face, spec.pitchAndFamily, spec.pointSize);
  if (auto it = made.find(key); it != made.end()) return it->second;
  QFont font(ToQString(spec.face));
  font.setPixelSize(std::max(1, (spec.pointSize * 96 + 36) / 72));
  // Family in the high nibble, pitch in the low two bits.
  switch (spec.pitchAndFamily & 0xF0) {
    case 0x10: font.setStyleHint(QFont::Serif); break;
    case 0x20: font.setStyleHint(QFont::SansSerif); break;
    case 0x30: font.setStyleHint(QFont::TypeWriter); break;
    case 0x40: font.setStyleHint(QFont::Cursive); break;
    case 0x50: font.setStyleHint(QFont::Decorative); break;
    default: break;
  }
  if ((spec.pitchAndFamily & 0x03) == 1) font.setFixedPitch(true);
  // A face that is not installed ("Arial" of the stored settings) takes the
  // program's font when that is installed.
  if (!spec.face.empty() && !QFontDatabase::hasFamily(font.family()) && !ProgramFont().family.isEmpty()) {
    font.setFamily(ProgramFont().family);
    font.setBold(true);
    font.setItalic(true);
  }
  made.emplace(key, font);
  return font;
}

const QFontMetrics& CQtLabelTextPainter::Metrics(const LabelFontSpec& spec) {
  if (!m_metrics || spec.face != m_cached.face || spec.pitchAndFamily != m_cached.pitchAndFamily ||
      spec.pointSize != m_cached.pointSize) {
    m_metrics = std::make_unique<QFontMetrics>(Font(spec));
    m_cached = spec;
  }
  return *m_metrics;
}

void CQtLabelTextPainter::Measure(const std::string& text, const LabelFontSpec& spec, int32_t& width,
                                  int32_t& height) {
  const QFontMetrics& metrics = Metrics(spec);
  width = metrics.horizontalAdvance(ToQString(text));
  height = metrics.height();
}

void CQtLabelTextPainter::Draw(GfxImage& image, const std::string& text, const LabelFontSpec& spec, int32_t x,
                               int32_t y, ColorRef colour) {
  if (image.width <= 0 || image.height <= 0) return;
  // The image's pixels are 0xAARRGGBB words, as QImage's ARGB32.
  QImage target(reinterpret_cast<uchar*>(image.pixels.data()), image.width, image.height, image.width * 4,
                QImage::Format_ARGB32);
  QPainter painter(&target);
  const QFont font = Font(spec);
  painter.setFont(font);
  painter.setPen(QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF));
  painter.drawText(x, y + Metrics(spec).ascent(), ToQString(text));
}

void InstallLabelTextPainter() {
  static CQtLabelTextPainter painter;
  SetLabelTextPainter(&painter);
}
