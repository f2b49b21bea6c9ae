// The font installed with the program, a free bold italic humanist sans
// (Open Sans Bold Italic): the logo draws its letters in it, and the scene's
// labels use it in place of a label face that is not installed.
#pragma once

#include <QFont>
#include <QString>
#include <string>
#include <vector>

constexpr const char* kProgramFontFile = "OpenSans-BoldItalic.ttf";
constexpr const char* kProgramFontFamily = "Open Sans";

struct ProgramFontInfo {
  QString family;  // "" when the font is not installed
  QString file;    // the file it was loaded from; "" when the font configuration had it
};

// The folders the setup program installs fonts into, in the order looked
// at: $XDG_DATA_HOME/fonts (else ~/.local/share/fonts), /usr/local/share/fonts.
std::vector<std::string> ProgramFontFolders();

// Finds the font: the file in the folders above first, else the family
// from the font configuration.  `folders` replaces ProgramFontFolders().
ProgramFontInfo FindProgramFont(const std::vector<std::string>& folders);

// FindProgramFont once for the process; says what it found as a trace line
// (SX_TRACE shows it).  Needs the GUI application.
const ProgramFontInfo& ProgramFont();

// The program font in bold italic at `pixelSize`; `fallbackFamily` when the
// font is not installed.
QFont ProgramQFont(const QString& fallbackFamily, int pixelSize);
