// Fonts named as the stored texts name them (a face and a pitch-and-family
// value) mapped onto the installed fonts: a table of substitutes for the
// faces the texts use ("Arial Bold", "Lucida Console", ...), then the face
// itself when it is installed, else a family by the pitch-and-family bits.
#pragma once

#include <QFont>
#include <string>

// The installed font for `face` with `pitchAndFamily` (its low byte
// counts) at `points`.
QFont SubstitutedFont(const std::string& face, int pitchAndFamily, int points);
// The pitch-and-family value of a chosen font: fixed pitch and modern, or
// variable pitch and roman or swiss.
int PitchAndFamilyOf(const QFont& font);
