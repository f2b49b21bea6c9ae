/*
 * Lets a caller detect a setup program that is already running, by holding a non-blocking flock on
 * a per-user file for the life of the object.
 */
#include "installer/InstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "installer/InstallPaths.h"
#include "platform/core/FdIO.h"

CInstanceLock::CInstanceLock(const std::string& file) {
  UniqueFd fd(OpenFd(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW, 0600));
  // The lock lasts as long as the open descriptor, so the object keeps it on success.
  if (fd && ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) m_fd = fd.release();
}

CInstanceLock::~CInstanceLock() {
  if (m_fd >= 0) ::close(m_fd);
}

std::string InstanceLockFile() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && *runtime == '/') return std::string(runtime) + "/" + kProductName;
  std::error_code ec;
  std::string tmp = std::filesystem::temp_directory_path(ec).string();
  if (ec || tmp.empty()) tmp = "/tmp";
  return MakePath(tmp, std::string(kProductName) + "-" + std::to_string(::getuid()), "");
}
