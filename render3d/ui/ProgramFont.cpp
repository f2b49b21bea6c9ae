/*
 * Finds the program's bold italic font and hands it out as a QFont. The font folders are tried in
 * order and the first file Qt can load wins; failing that, an installed family with a Bold Italic
 * style is accepted. The search result is kept for the whole process, and an empty family in it
 * makes ProgramQFont use the caller's fallback.
 */
#include "render3d/ui/ProgramFont.h"

#include <QFileInfo>
#include <QFontDatabase>
#include <cstdlib>

#include "util/Messages.h"

std::vector<std::string> ProgramFontFolders() {
  std::vector<std::string> folders;
  const char* data = std::getenv("XDG_DATA_HOME");
  const char* home = std::getenv("HOME");
  // Only absolute paths count: an empty or relative XDG_DATA_HOME falls through to HOME.
  if (data && *data == '/')
    folders.push_back(std::string(data) + "/fonts");
  else if (home && *home == '/')
    folders.push_back(std::string(home) + "/.local/share/fonts");
  folders.push_back("/usr/local/share/fonts");
  return folders;
}

ProgramFontInfo FindProgramFont(const std::vector<std::string>& folders) {
  ProgramFontInfo info;
  for (const std::string& folder : folders) {
    const QString file = QString::fromStdString(folder + "/" + kProgramFontFile);
    if (!QFileInfo(file).isFile()) continue;
    const int id = QFontDatabase::addApplicationFont(file);
    const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
    // An unreadable file does not end the search; the next folder is tried.
    if (families.isEmpty()) continue;  // not a font we can read
    info.family = families.front();
    info.file = file;
    return info;
  }
  const QString family = QString::fromLatin1(kProgramFontFamily);
  // Here the file name stays empty, which ProgramFont reports as coming from the font
  // configuration.
  if (QFontDatabase::hasFamily(family) && QFontDatabase::styles(family).contains(QStringLiteral("Bold Italic")))
    info.family = family;
  return info;
}

const ProgramFontInfo& ProgramFont() {
  // Searches and traces once, on first use; a font installed later is not noticed until a restart.
  static const ProgramFontInfo info = [] {
    ProgramFontInfo found = FindProgramFont(ProgramFontFolders());
    if (found.family.isEmpty())
      TraceText("program font (logo and labels): %s is not installed", kProgramFontFile);
    else
      TraceText("program font (logo and labels): %s from %s", qPrintable(found.family),
                found.file.isEmpty() ? "the font configuration" : qPrintable(found.file));
    return found;
  }();
  return info;
}

QFont ProgramQFont(const QString& fallbackFamily, int pixelSize) {
  const ProgramFontInfo& program = ProgramFont();
  QFont font(program.family.isEmpty() ? fallbackFamily : program.family);
  font.setBold(true);
  font.setItalic(true);
  // Qt requires a pixel size above zero.
  font.setPixelSize(pixelSize > 0 ? pixelSize : 1);
  return font;
}
