/*
 * Writes files by filling a temporary beside the target and renaming it over the target, and makes
 * or probes folders. Functions returning int give 0 or an errno value, so errno is saved before
 * another call can change it. CopyFileReplacing holds the whole source in memory and then takes
 * the same path as any other write.
 */
#include "installer/FileOps.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/core/FdIO.h"
#include "platform/core/FileIO.h"

// The temporary shares the target's folder because rename cannot cross file systems. With process
// id 42, "/a/b.txt" gives "/a/.sx-setup-42.tmp"; the file's own name plays no part, so one process
// must not overlap two writes in a folder.
std::string ReplacingTempName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + ".sx-setup-" +
         std::to_string(::getpid()) + ".tmp";
}

int WriteFileReplacing(const std::string& path, const void* data, size_t size, mode_t mode) {
  const std::string temp = ReplacingTempName(path);
  int raw = OpenFd(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, mode);
  // A temporary left by an earlier run that was killed.
  if (raw < 0 && errno == EEXIST && ::unlink(temp.c_str()) == 0)
    raw = OpenFd(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, mode);
  if (raw < 0) return errno;
  UniqueFd fd(raw);
  int err = WriteAllFd(fd.get(), data, size);
  // The mode given to open is reduced by the umask; fchmod sets the exact bits.
  if (!err && ::fchmod(fd.get(), mode) != 0) err = errno;
  // The data must reach the disk before the rename, or a crash could leave the final name on an
  // incomplete file.
  if (!err && ::fsync(fd.get()) != 0) err = errno;
  // release() gives up ownership so that the descriptor is not closed twice, and a close error
  // counts only if nothing failed earlier.
  if (::close(fd.release()) != 0 && !err) err = errno;
  if (!err && ::rename(temp.c_str(), path.c_str()) != 0) err = errno;
  if (err) ::unlink(temp.c_str());
  return err;
}

int CopyFileReplacing(const std::string& source, const std::string& dest, mode_t mode) {
  std::vector<uint8_t> bytes;
  try {
    bytes = ReadWholeFile(source, uint64_t(1) << 30);
  } catch (const CFileException& e) {
    // A zero m_errno would look like success to the caller, so EIO takes its place.
    return e.m_errno ? e.m_errno : EIO;
  }
  return WriteFileReplacing(dest, bytes.data(), bytes.size(), mode);
}

std::string ReadSmallFile(const std::string& path, size_t limit) {
  try {
    const std::vector<uint8_t> bytes = ReadWholeFile(path, limit);
    return std::string(bytes.begin(), bytes.end());
  } catch (const CFileException&) {
    return std::string();
  }
}

// On failure the levels already made stay on disk and in `created`, so the caller can still remove
// them.
int MakeFolderLevels(const std::string& path, std::vector<std::string>& created, std::string* failed) {
  std::string full = path;
  while (full.size() > 1 && full.back() == '/') full.pop_back();
  if (full.empty()) return EINVAL;
  // Starting at 1 skips the leading '/': "/a/b" is tried as "/a", then as "/a/b", where find gives
  // npos and substr takes the whole path.
  for (size_t pos = 1;; ++pos) {
    pos = full.find('/', pos);
    const std::string level = full.substr(0, pos);
    int err = 0;
    if (::mkdir(level.c_str(), 0755) == 0) {
      created.push_back(level);
    } else if (errno != EEXIST) {
      err = errno;
    } else {
      // EEXIST is also reported for a plain file. stat follows links, so a link to a folder is
      // accepted as a level.
      struct stat st {};
      if (::stat(level.c_str(), &st) != 0)
        err = errno;
      else if (!S_ISDIR(st.st_mode))
        err = ENOTDIR;
    }
    if (err) {
      if (failed) *failed = level;
      return err;
    }
    if (pos == std::string::npos) return 0;
  }
}

int ProbeFolderWritable(const std::string& folder) {
  const std::string probe = folder + "/.sx-setup-probe-" + std::to_string(::getpid());
  const int fd = OpenFd(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
  if (fd < 0) return errno == EEXIST ? 0 : errno;
  ::close(fd);
  ::unlink(probe.c_str());
  return 0;
}
