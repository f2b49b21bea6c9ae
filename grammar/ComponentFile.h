// A component document and its own file beside the language file: giving a
// document the file's name, its windows and an unmodified state, with or
// without reading it.
#pragma once

#include <string>

class CDocTemplate;
class CHieraDocument;

// The short name of a side file: the path up to its first '.'.
std::string ShortNameOfPath(const std::string& path);

// When a component takes its short name: before its frame is made (lexicons,
// texts, languages), or last, after its modified flag (grammars).
enum class ShortNameStep { first, last };

// Gives `doc` its path (entered in the recent-file list; none when `path`
// is empty) and `shortName`, a frame with its views through `tmpl` (none
// without a template or a frame factory) with the initial update, shows and
// repaints every view, updates them all and sets the modified flag to
// `modified`; the short name is set at `step`.
void AttachComponentFile(CHieraDocument& doc, CDocTemplate* tmpl, const std::string& path,
                         const std::string& shortName, bool modified = false,
                         ShortNameStep step = ShortNameStep::first);

// Reads `path` into `doc` (OnOpenDocument); false when that fails, and
// nothing else happens.  Then attaches it as above with the short name of
// the path; true.
bool OpenComponentFile(CHieraDocument& doc, CDocTemplate* tmpl, const std::string& path);
