// The one check for file names built from stored or typed names (context,
// language and class names): a name must be a plain name in its folder.
#pragma once

#include <string>
#include <string_view>

// Names longer than this many bytes do not fit a folder entry.
constexpr size_t kMaxFileNameBytes = 255;

// True for a usable name.  Refuses empty names, "." and "..", names with a
// '/' or '\' and names with control characters (and ones too long for a
// folder entry); `why` then gets the reason.
bool IsSafeFileName(std::string_view name, std::string* why = nullptr);

// As IsSafeFileName; a refused name is reported in a box under the caption
// "Invalid file name", with `what` telling what the name is for ("Language
// name", ...).
bool CheckFileNameOrReport(std::string_view name, const char* what);
