/*
 * Judges from a folder's owner, mode and group whether other users could rename or replace the
 * files in it, and words the reason for the user. OthersMayChange inspects the folder itself and
 * needs GroupHasOthers, which searches the group and user databases, only where a group-writable
 * folder has the process's own effective group.
 */
#include "shell/RescueFolders.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <system_error>

#include "platform/core/FileIO.h"

namespace {

// Whether a user other than this one is in the group `gid`: as a member,
// or with it as the primary group.
bool GroupHasOthers(gid_t gid) {
  // The user list is read once for each group.
  static std::map<gid_t, bool> known;
  // Answers last as long as the process, so a later change to the group's members goes unseen.
  if (const auto it = known.find(gid); it != known.end()) return it->second;
  const uid_t me = ::geteuid();
  const passwd* self = ::getpwuid(me);
  // Copied because later getpw calls may overwrite the entry; without an entry the name is empty
  // and a listed member counts as another user.
  const std::string myName = self ? self->pw_name : "";
  if (const group* gr = ::getgrgid(gid))
    for (char** member = gr->gr_mem; member && *member; ++member)
      if (myName != *member) return known[gid] = true;
  bool others = false;
  ::setpwent();
  // Users with this as their primary group need not appear in gr_mem, so the user list is searched
  // too.
  while (const passwd* pw = ::getpwent())
    if (pw->pw_gid == gid && pw->pw_uid != me) {
      others = true;
      break;
    }
  ::endpwent();
  return known[gid] = others;
}

std::string AbsoluteText(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path full = std::filesystem::absolute(path, ec);
  return ec ? path : full.lexically_normal().string();
}

}  // namespace

bool OthersMayChange(const std::string& dir, std::string* why) {
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  char mode[8];
  std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
  std::string reason;
  const uid_t me = ::geteuid();
  if (st.st_uid != me && st.st_uid != 0) {
    // Its owner may rename anything in it, sticky bit or not.
    reason = " belongs to the user " + UserNameOf(st.st_uid) + " (mode " + mode +
             "), who may rename or replace the files in it";
  } else if (!(st.st_mode & S_ISVTX)) {
    // Mode 1777 never gets here; 0777 is reported at once, 0775 only if the group test finds
    // others.
    if (st.st_mode & S_IWOTH)
      reason = std::string(" may be written by other users and has no sticky bit (mode ") + mode +
               "): they could rename or replace the files in it";
    else if ((st.st_mode & S_IWGRP) && (st.st_gid != ::getegid() || GroupHasOthers(st.st_gid)))
      reason = std::string(" may be written by the other users of its group and has no sticky bit (mode ") + mode +
               "): they could rename or replace the files in it";
  }
  if (reason.empty()) return false;
  if (why) *why = AbsoluteText(dir) + reason;
  return true;
}
