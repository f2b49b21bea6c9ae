/*
 * Decides whether a stored or typed name can serve as one entry in a folder. The tests run in
 * order and the first that fails supplies the reason, so an empty reason means the name is
 * accepted. The reporting variant wraps that reason in a warning box and still returns the
 * verdict.
 */
#include "util/FileNameCheck.h"

#include <cstdio>

#include "util/Messages.h"

namespace {

// The name as it can be shown: control characters as \xNN, cut when long.
std::string Printable(std::string_view name) {
  std::string out;
  for (const char c : name.substr(0, 80)) {
    // Through unsigned char, bytes from 0x80 up (UTF-8) stay above 0x20; as signed chars they
    // would be negative and count as control characters.
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) {
      char buf[8];
      // A newline comes out as the four characters \x0A.
      std::snprintf(buf, sizeof buf, "\\x%02X", u);
      out += buf;
    } else {
      out += c;
    }
  }
  if (name.size() > 80) out += "...";
  return out;
}

}  // namespace

bool IsSafeFileName(std::string_view name, std::string* why) {
  std::string reason;
  if (name.empty()) {
    reason = "The name is empty.";
  } else if (name == "." || name == "..") {
    reason = "The name <" + std::string(name) + "> stands for a folder.";
  } else if (name.find_first_of("/\\") != std::string_view::npos) {
    reason = "The name <" + Printable(name) + "> contains a folder separator ('/' or '\\').";
  } else if (name.size() > kMaxFileNameBytes) {
    reason = "The name <" + Printable(name) + "> is longer than " + std::to_string(kMaxFileNameBytes) + " bytes.";
  } else {
    for (const char c : name) {
      const auto u = static_cast<unsigned char>(c);
      if (u < 0x20 || u == 0x7F) {
        reason = "The name <" + Printable(name) + "> contains a control character.";
        break;
      }
    }
  }
  if (reason.empty()) return true;
  if (why) *why = reason;
  return false;
}

bool CheckFileNameOrReport(std::string_view name, const char* what) {
  std::string why;
  if (IsSafeFileName(name, &why)) return true;
  PrMessageBox("Invalid file name", MB_OK | MB_ICONWARNING, "%s can't be used as a file name. %s",
               what && *what ? what : "The name", why.c_str());
  return false;
}
