/*
 * Keeps the one program-wide pointer to the import dialogs, null until a set is installed, without
 * owning it.
 */
#include "lexicon/LexImportDialogs.h"

#include <utility>

namespace {

LexImportDialogs*& Installed() {
  static LexImportDialogs* dialogs = nullptr;
  return dialogs;
}

}  // namespace

LexImportDialogs* SetLexImportDialogs(LexImportDialogs* dialogs) { return std::exchange(Installed(), dialogs); }

LexImportDialogs* InstalledLexImportDialogs() { return Installed(); }
