/*
 * Paints a button as a block of its colour with a raised edge, and a dotted inner frame while it
 * has the focus.
 */
#include "shell/ui/ColorSwatch.h"

#include <QPainter>

CColorSwatch::CColorSwatch(QWidget* parent) : QAbstractButton(parent) {
  setFocusPolicy(Qt::StrongFocus);
  setMinimumSize(24, 16);
}

void CColorSwatch::SetColor(ColorRef color) {
  // Keeps the three colour channels and drops the top byte.
  m_color = color & 0xFFFFFF;
  update();
}

void CColorSwatch::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRect r = rect();
  p.fillRect(r, QColorFromRef(m_color));
  const QColor light = QColorFromRef(LightenHalf(m_color));
  const QColor dark = QColorFromRef(DarkenHalf(m_color));
  p.setPen(light);
  p.drawLine(r.topLeft(), r.topRight());
  p.drawLine(r.topLeft(), r.bottomLeft());
  p.setPen(dark);
  p.drawLine(r.bottomLeft(), r.bottomRight());
  p.drawLine(r.topRight(), r.bottomRight());
  if (hasFocus()) {
    p.setPen(QPen(light, 1, Qt::DotLine));
    // drawRect reaches one pixel past the given size, so -3 leaves the same 2-pixel margin as on
    // the left and top.
    p.drawRect(r.adjusted(2, 2, -3, -3));
  }
}
