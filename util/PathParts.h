// Small path-string functions.  Both '/' and '\' separate folders; a colon
// ends a drive part.
#pragma once

#include <string>
#include <string_view>

// The name cut at its first dot ("my.grammar.sgm" gives "my").  Meant for
// bare names: a dot in a folder name cuts there too.
std::string StripExtension(std::string_view source);

// The path up to and including its first colon, or "" when it has none.
std::string GetDrivePart(std::string_view source);

// The part after the last separator or colon, or the whole path.
std::string GetFileNamePart(std::string_view source);
