// The title painted again and again over a window, turned by 45 degrees, in
// random colours, in Arial a sixteenth of the area's height high.
#pragma once

#include <QString>

class QPainter;
class QRect;

void DrawTitleWatermark(QPainter& painter, const QRect& area, const QString& title);
