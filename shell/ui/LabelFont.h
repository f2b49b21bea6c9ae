// The label font between the stored logical font record and Qt: the face
// (at most 31 bytes), the height as negative pixels from points at the
// screen's vertical resolution, weight, italic, underline, strike-out and
// pitch and family.
#pragma once

#include <QFont>

#include "shell/AppModes.h"

// The screen's vertical dots per inch (96 where none is known).
int ScreenDpiY();

// `base` with the fields that `font` decides replaced.
LogFont LogFontFromFont(const QFont& font, const LogFont& base, int dpiY);
// The font a record describes; `fallbackPoints` when it has no height.
QFont FontFromLogFont(const LogFont& record, int fallbackPoints, int dpiY);
// The record's size in whole points.
int LogFontPoints(const LogFont& record, int dpiY);
