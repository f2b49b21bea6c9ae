/*
 * Takes the user's name from an installed source or, without one, from the system, and cuts it to
 * the byte limit.
 */
#include "platform/core/UserName.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace {

constexpr size_t kMaxUserNameBytes = 256;

std::function<std::string()>& Installed() {
  static std::function<std::string()> source;
  return source;
}

std::string SystemUserName() {
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when the system states no limit.
  if (size <= 0) size = 16384;
  std::vector<char> buffer(static_cast<size_t>(size));
  passwd entry{};
  passwd* found = nullptr;
  // pw_name points into `buffer`; returning it as a std::string copies it before the buffer goes.
  if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name &&
      *found->pw_name)
    return found->pw_name;
  const char* user = std::getenv("USER");
  return user ? user : "";
}

}  // namespace

std::string LoggedOnUserName() {
  std::string name = Installed() ? Installed()() : SystemUserName();
  if (name.size() > kMaxUserNameBytes) name.resize(kMaxUserNameBytes);
  return name;
}

void SetUserNameSource(std::function<std::string()> source) { Installed() = std::move(source); }
