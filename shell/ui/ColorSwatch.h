// A button that shows a colour: filled with it and framed in 3D, the top and
// left edges lightened halfway to white, the bottom and right edges darkened
// to half.
#pragma once

#include <QAbstractButton>
#include <QColor>

#include "shell/AppModes.h"

// Each channel (c + 255) / 2, and each channel c / 2.
constexpr ColorRef LightenHalf(ColorRef c) {
  ColorRef out = 0;
  for (int shift = 0; shift < 24; shift += 8) out |= ((((c >> shift) & 0xFF) + 255) / 2) << shift;
  return out;
}
constexpr ColorRef DarkenHalf(ColorRef c) {
  ColorRef out = 0;
  for (int shift = 0; shift < 24; shift += 8) out |= (((c >> shift) & 0xFF) / 2) << shift;
  return out;
}

inline QColor QColorFromRef(ColorRef c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }
inline ColorRef RefFromQColor(const QColor& c) {
  return static_cast<ColorRef>(c.red()) | static_cast<ColorRef>(c.green()) << 8 | static_cast<ColorRef>(c.blue()) << 16;
}

class CColorSwatch : public QAbstractButton {
 public:
  explicit CColorSwatch(QWidget* parent = nullptr);

  ColorRef Color() const { return m_color; }
  void SetColor(ColorRef color);

  QSize sizeHint() const override { return {40, 20}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  ColorRef m_color = 0;
};
