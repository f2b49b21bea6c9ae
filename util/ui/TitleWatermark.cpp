/*
 * Covers an area with slanted copies of a title by turning the painter and filling a grid larger
 * than the area.
 */
#include "util/ui/TitleWatermark.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QRect>
#include <algorithm>

#include "platform/core/Random.h"

void DrawTitleWatermark(QPainter& p, const QRect& area, const QString& title) {
  if (area.height() < 16 || area.width() < 16 || title.isEmpty()) return;
  p.save();
  QFont font(QStringLiteral("Arial"));
  font.setPixelSize(std::max(1, area.height() / 16));
  p.setFont(font);
  const QFontMetrics fm(font);
  const int stepX = fm.horizontalAdvance(title) + fm.height() * 2;
  const int stepY = fm.height() * 3;
  // The origin moves to the bottom left corner, so after the turn the text runs up to the right.
  p.translate(area.left(), area.top() + area.height());
  p.rotate(-45);
  // For 800 by 640 reach is 1440: rows start at -1440 and copies at x = -720, enough to cover the
  // corners.
  const int reach = area.width() + area.height();
  for (int y = -reach; y < reach; y += stepY)
    for (int x = 0; x < reach * 2; x += stepX) {
      p.setPen(QColor::fromRgb(SxRandom() % 256, SxRandom() % 256, SxRandom() % 256));
      p.drawText(x - reach / 2, y, title);
    }
  p.restore();
}
