// The animated logo shown over the main window at start-up: a modal
// 700 x 360 window, centred over the main window, with a GL view of turning
// dodecahedra, the maker's name in extruded letters and four boxes over a
// recolouring cloud texture, and the sound "Logo1.wav" of the media folder
// (through SoundOutput()).  A click or its OK button closes it.
#pragma once

#include <QString>

class QWidget;

// Shows the logo and returns 1 once it has closed.  Skipped (returns 1 at
// once) when the environment variable SX_NO_LOGO is set to anything but
// "" or "0", and on display-less platforms (offscreen, minimal).
int ShowAnimatedLogo(QWidget* mainWindow, const QString& title);

// The tick a new logo window starts at (0; tests look at later frames).
void SetAnimatedLogoStartTick(int tick);

// What a frame draws (all by default; tests look at one part at a time).
enum : unsigned { kLogoDodecahedra = 1, kLogoLetters = 2, kLogoBoxes = 4, kLogoAllParts = 7 };
void SetAnimatedLogoParts(unsigned parts);

// True when ShowAnimatedLogo would skip the window.
bool IsAnimatedLogoSkipped();

// The glyph lists of characters 0 to count - 2, from list `base` on: the
// outlines of a bold italic sans font flattened at `deviation` (em units),
// the caps tessellated, extruded by `extrusion` towards -z, each list
// ending with the glyph's advance.  False when no outline font is found
// (the lists are then empty advances).  Needs a current GL context.
bool BuildOutlineFont(unsigned base, int count, float deviation, float extrusion);
