/*
 * Cuts path strings by searching for a dot, a colon or a separator, without asking the file
 * system.
 */
#include "util/PathParts.h"

std::string StripExtension(std::string_view source) {
  // With no dot, find gives npos and substr keeps the whole name.
  return std::string(source.substr(0, source.find('.')));
}

std::string GetDrivePart(std::string_view source) {
  const size_t colon = source.find(':');
  if (colon == std::string_view::npos) return {};
  return std::string(source.substr(0, colon + 1));
}

std::string GetFileNamePart(std::string_view source) {
  const size_t cut = source.find_last_of("\\/:");
  if (cut == std::string_view::npos) return std::string(source);
  return std::string(source.substr(cut + 1));
}
