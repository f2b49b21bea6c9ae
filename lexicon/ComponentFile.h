// A component document and its own file beside the language file: giving a
// document the file's name, its windows and an unmodified state, with or
// without reading it.
#pragma once

#include <string>

class CDocTemplate;
class CHieraDocument;

// The short name of a side file: the path up to its first '.'.
std::string ShortNameOfPath(const std::string& path);

// Gives `doc` its path (entered in the recent-file list; none when `path`
// is empty) and `shortName`, a frame with its views through `tmpl` (none
// without a template or a frame factory) with the initial update, shows and
// repaints every view, updates them all and clears the modified flag.
void AttachComponentFile(CHieraDocument& doc, CDocTemplate* tmpl, const std::string& path,
                         const std::string& shortName);

// Reads `path` into `doc` (OnOpenDocument); false when that fails, and
// nothing else happens.  Then attaches it as above with the short name of
// the path; true.
bool OpenComponentFile(CHieraDocument& doc, CDocTemplate* tmpl, const std::string& path);
