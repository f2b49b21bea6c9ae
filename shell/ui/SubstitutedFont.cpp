/*
 * Turns a stored face and pitch-and-family value into a QFont, and a chosen font back into such a
 * value. SubstitutedFont settles a style hint from the table or from the bits and lets FamilyFor
 * name the system family, unless the face itself is installed.
 */
#include "shell/ui/SubstitutedFont.h"

#include <QFontDatabase>
#include <QFontInfo>

#include "platform/qt/QtText.h"

namespace {

// The low two bits hold the pitch and the high four the family, so fixed and modern together give
// 0x31, or 49.
enum : int {
  kFixedPitch = 1,
  kVariablePitch = 2,
  kFamilyRoman = 0x10,
  kFamilySwiss = 0x20,
  kFamilyModern = 0x30,
};

struct Substitute {
  const char* face;
  QFont::StyleHint hint;
  bool bold;
};

// Faces of the original platform that are rarely installed here.
constexpr Substitute kSubstitutes[] = {
    {"Arial Bold", QFont::SansSerif, true},   {"Arial", QFont::SansSerif, false},
    {"Lucida Console", QFont::Monospace, false}, {"Courier New", QFont::Monospace, false},
    {"Courier", QFont::Monospace, false},     {"Times New Roman", QFont::Serif, false},
    {"MS Sans Serif", QFont::SansSerif, false}, {"System", QFont::SansSerif, true},
};

QString FamilyFor(QFont::StyleHint hint) {
  return QFontDatabase::systemFont(hint == QFont::Monospace ? QFontDatabase::FixedFont : QFontDatabase::GeneralFont)
      .family();
}

}  // namespace

QFont SubstitutedFont(const std::string& face, int pitchAndFamily, int points) {
  QFont font;
  const int bits = pitchAndFamily & 0xFF;
  QFont::StyleHint hint = QFont::AnyStyle;
  bool bold = false;
  bool found = false;
  for (const Substitute& s : kSubstitutes) {
    // The match is exact, including case, and a listed face is replaced even when it is installed.
    if (face == s.face) {
      hint = s.hint;
      bold = s.bold;
      found = true;
      break;
    }
  }
  const QString family = TextFromBytes(face);
  if (!found && !face.empty() && QFontDatabase::hasFamily(family)) {
    font.setFamily(family);
  } else {
    if (!found) {
      if ((bits & 0x03) == kFixedPitch || (bits & 0xF0) == kFamilyModern) hint = QFont::Monospace;
      else if ((bits & 0xF0) == kFamilyRoman) hint = QFont::Serif;
      else hint = QFont::SansSerif;
    }
    font.setStyleHint(hint);
    if (hint == QFont::Monospace) font.setFixedPitch(true);
    font.setFamily(hint == QFont::Serif ? QStringLiteral("serif") : FamilyFor(hint));
  }
  font.setBold(bold);
  // Qt refuses a point size of zero or less.
  font.setPointSize(points > 0 ? points : 1);
  return font;
}

int PitchAndFamilyOf(const QFont& font) {
  // QFontInfo describes the font really matched, which may differ from the one asked for.
  const QFontInfo info(font);
  if (info.fixedPitch()) return kFixedPitch | kFamilyModern;
  return kVariablePitch | (font.styleHint() == QFont::Serif ? kFamilyRoman : kFamilySwiss);
}
