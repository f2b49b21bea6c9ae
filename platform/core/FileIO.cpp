#include "platform/core/FileIO.h"

#include <dirent.h>
#include <stdio.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "platform/core/FdIO.h"

void ThrowFileException(int err, const std::string& path, const char* step) {
  throw CFileException(err, path, std::string(step) + " " + path + ": " + std::strerror(err));
}

const char* OpenFailureStep(int err) {
  return err == EINVAL ? "not a regular file, cannot open" : "cannot open";
}

std::vector<uint8_t> ReadWholeFile(const std::filesystem::path& path, uint64_t maxBytes, bool noFollow, bool ownOnly) {
  struct stat st {};
  const UniqueFd fd(OpenRegularFd(path.c_str(), O_RDONLY | (noFollow ? O_NOFOLLOW : 0), 0666, &st));
  if (!fd) ThrowFileException(errno, path.string(), OpenFailureStep(errno));
  if (ownOnly && st.st_uid != ::geteuid()) ThrowFileException(EPERM, path.string(), "belongs to another user:");
  if (static_cast<uint64_t>(st.st_size) > maxBytes) ThrowFileException(EFBIG, path.string(), "too large:");
  std::vector<uint8_t> bytes;
  bytes.reserve(static_cast<size_t>(st.st_size));
  uint8_t buf[1 << 16];
  for (;;) {
    const ssize_t n = ReadSomeFd(fd.get(), buf, sizeof buf);
    if (n < 0) ThrowFileException(errno, path.string(), "cannot read");
    if (n == 0) break;
    // The file may have grown since fstat.
    if (bytes.size() + static_cast<size_t>(n) > maxBytes) ThrowFileException(EFBIG, path.string(), "too large:");
    bytes.insert(bytes.end(), buf, buf + n);
  }
  return bytes;
}

std::string OwnNameProblem(const std::filesystem::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return {};
  if (S_ISLNK(st.st_mode)) return "is a symbolic link";
  if (!S_ISREG(st.st_mode)) return "is not a regular file";
  if (st.st_uid != ::geteuid()) return "belongs to another user";
  return {};
}

namespace {

// The file a path ends at: symbolic links are followed (also dangling ones,
// whose target is then created), so that a save writes through a link
// instead of replacing it.  0, or the errno of the failure.
int ResolveLinks(const std::filesystem::path& path, std::filesystem::path& out) {
  std::filesystem::path p = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      out = p;
      return 0;
    }
    std::string target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    const ssize_t n = ::readlink(p.c_str(), target.data(), target.size());
    if (n < 0) return errno;
    if (static_cast<size_t>(n) >= target.size()) return ENAMETOOLONG;  // the link changed meanwhile
    target.resize(static_cast<size_t>(n));
    const std::filesystem::path next(target);
    p = next.is_absolute() ? next : p.parent_path() / next;
  }
  return ELOOP;
}

// Makes a rename in `folder` durable.  0, or the errno of a failed sync; a
// folder that cannot be opened for it (no read permission) is left as it is.
int SyncFolder(const std::filesystem::path& folder) {
  const UniqueFd fd(OpenFd(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY));
  if (!fd) return 0;
  // Some file systems cannot sync a folder; that loses nothing we could keep.
  if (::fsync(fd.get()) != 0 && errno != EINVAL && errno != ENOTSUP) return errno;
  return 0;
}

// The process id of `entry` when it is a temporary file of a save of
// `file` ("<file>.tmp-<pid>-XXXXXX"), else 0.
pid_t TempFileProcess(std::string_view entry, std::string_view file) {
  const std::string_view infix = ".tmp-";
  if (entry.size() <= file.size() + infix.size() || entry.substr(0, file.size()) != file ||
      entry.substr(file.size(), infix.size()) != infix)
    return 0;
  std::string_view rest = entry.substr(file.size() + infix.size());
  const size_t dash = rest.find('-');
  if (dash == 0 || dash == std::string_view::npos || dash > 9 || rest.size() - dash - 1 != 6) return 0;
  pid_t pid = 0;
  for (char c : rest.substr(0, dash)) {
    if (c < '0' || c > '9') return 0;
    pid = pid * 10 + (c - '0');
  }
  return pid;
}

// Removes temporary files of earlier saves of `path` whose process is gone
// (killed between writing and renaming) where they hold nothing that is
// not in `path` now: none at all, or the bytes just written.  Any other
// may be work saved nowhere else and stays; those of running processes,
// and other users' files, stay too.
void RemoveLeftoverTemporaries(const std::filesystem::path& path, const void* data, size_t size) {
  const std::filesystem::path folder = path.parent_path().empty() ? "." : path.parent_path();
  const std::string file = path.filename().string();
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  while (const dirent* e = ::readdir(dir)) {
    const pid_t pid = TempFileProcess(e->d_name, file);
    if (pid <= 0 || pid == ::getpid() || ::kill(pid, 0) == 0 || errno != ESRCH) continue;
    struct stat st {};
    const std::filesystem::path leftover = folder / e->d_name;
    if (::lstat(leftover.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) continue;
    bool same = st.st_size == 0;
    if (!same && static_cast<uint64_t>(st.st_size) == size) {
      try {
        const std::vector<uint8_t> bytes = ReadWholeFile(leftover, size, true, true);
        same = bytes.size() == size && (size == 0 || std::memcmp(bytes.data(), data, size) == 0);
      } catch (const CFileException&) {
      }
    }
    if (same) ::unlink(leftover.c_str());
  }
  ::closedir(dir);
}

// Gives the new file the permissions and group of `source` (the owner too
// when we may), or the usual permissions of a new file.  A group we may not
// give (one we are not in) leaves ours, without the group's bits.
void TakeOverMode(int fd, const struct stat* source, bool keepOwner) {
  if (!source) {
    // mkstemp makes the file private.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    return;
  }
  mode_t mode = source->st_mode & 0777;
  const uid_t owner = ::geteuid() == 0 && !keepOwner ? source->st_uid : uid_t(-1);
  if (::fchown(fd, owner, source->st_gid) != 0 &&
      ::fchown(fd, uid_t(-1), source->st_gid) != 0) {
    struct stat now {};
    if (::fstat(fd, &now) != 0 || now.st_gid != source->st_gid) mode &= ~mode_t(0070);
  }
  ::fchmod(fd, mode);
}

// Renames `from` to `to` unless `to` exists (EEXIST then); where the file
// system cannot rename that way, a hard link does it.  0, or the errno.
int RenameNoReplace(const std::string& from, const std::filesystem::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
  if (::link(from.c_str(), to.c_str()) != 0) return errno;
  ::unlink(from.c_str());
  return 0;
}

// The status of the file whose mode a new file takes: `modeFrom` when it
// names a regular file, else the file replaced; null for neither.
const struct stat* ModeSource(const std::filesystem::path& modeFrom, const struct stat* replaced,
                              struct stat& buffer) {
  if (!modeFrom.empty() && ::stat(modeFrom.c_str(), &buffer) == 0 && S_ISREG(buffer.st_mode)) return &buffer;
  return replaced;
}

}  // namespace

namespace {
std::vector<std::filesystem::path> g_ownNameScopes;  // innermost last
}  // namespace

OwnNameWriteScope::OwnNameWriteScope(std::filesystem::path path) { g_ownNameScopes.push_back(std::move(path)); }

OwnNameWriteScope::~OwnNameWriteScope() { g_ownNameScopes.pop_back(); }

void WriteFileAtomically(const std::filesystem::path& requested, const void* data, size_t size,
                         const AtomicWriteOptions& given) {
  AtomicWriteOptions options = given;
  for (const std::filesystem::path& own : g_ownNameScopes)
    if (own.lexically_normal() == requested.lexically_normal()) options.ownName = true;
  std::filesystem::path path = requested;
  if (options.ownName) {
    const std::string problem = OwnNameProblem(requested);
    if (!problem.empty())
      throw CFileException(EEXIST, requested.string(), "not written over " + requested.string() + ": it " + problem);
  } else if (const int err = ResolveLinks(requested, path)) {
    ThrowFileException(err, requested.string(), "cannot write");
  }
  // Only a regular file (or none) is replaced.
  struct stat existing {};
  const bool replaces = (options.ownName ? ::lstat(path.c_str(), &existing) : ::stat(path.c_str(), &existing)) == 0;
  if (replaces && options.noReplace) ThrowFileException(EEXIST, requested.string(), "cannot write");
  if (replaces && !S_ISREG(existing.st_mode))
    ThrowFileException(S_ISDIR(existing.st_mode) ? EISDIR : EINVAL, requested.string(), "cannot write");
  struct stat source {};
  const struct stat* modeSource = ModeSource(options.modeFrom, replaces ? &existing : nullptr, source);
  // The name carries the process, so that a leftover of a killed save can
  // be told from one being written.
  std::string tmp = path.string() + ".tmp-" + std::to_string(::getpid()) + "-XXXXXX";
  const int fd = ::mkstemp(tmp.data());
  if (fd < 0) ThrowFileException(errno, requested.string(), "cannot write");
  int err = WriteAllFd(fd, data, size);
  if (!err) TakeOverMode(fd, modeSource, options.ownName);
  if (!err && ::fsync(fd) != 0) err = errno;
  if (::close(fd) != 0 && !err) err = errno;
  if (!err) err = options.noReplace ? RenameNoReplace(tmp, path) : (::rename(tmp.c_str(), path.c_str()) != 0 ? errno : 0);
  if (err) {
    ::unlink(tmp.c_str());
    ThrowFileException(err, requested.string(), "cannot write");
  }
  if (const int syncErr = SyncFolder(path.parent_path())) ThrowFileException(syncErr, requested.string(), "cannot write");
  RemoveLeftoverTemporaries(path, data, size);
}

void CopyFileAtomically(const std::filesystem::path& from, const std::filesystem::path& to, bool noReplace) {
  AtomicWriteOptions options;
  options.modeFrom = from;
  options.noReplace = noReplace;
  WriteFileAtomically(to, ReadWholeFile(from), options);
}

namespace {

std::filesystem::path BackupNameOf(const std::filesystem::path& file, const std::vector<uint8_t>* version) {
  constexpr int kMaxBackups = 999;
  const std::filesystem::path first = file.string() + ".bak";
  for (int n = 1; n <= kMaxBackups; ++n) {
    const std::filesystem::path name =
        n == 1 ? first : std::filesystem::path(file.string() + "." + std::to_string(n) + ".bak");
    struct stat st {};
    if (::lstat(name.c_str(), &st) != 0) return name;
    // A link or another user's file there cannot be written.
    if (!OwnNameProblem(name).empty()) continue;
    if (!version) continue;
    try {
      if (ReadWholeFile(name, uint64_t(version->size()) + 1, true, true) == *version) return name;
    } catch (const CFileException&) {
    }
  }
  return first;
}

}  // namespace

std::filesystem::path BackupNameFor(const std::filesystem::path& file) {
  try {
    const std::vector<uint8_t> version = ReadWholeFile(file);
    return BackupNameOf(file, &version);
  } catch (const CFileException&) {
    return BackupNameOf(file, nullptr);
  }
}

std::filesystem::path KeepBackupCopy(const std::filesystem::path& file) {
  AtomicWriteOptions options;
  options.ownName = true;
  options.modeFrom = file;
  const std::vector<uint8_t> version = ReadWholeFile(file);
  const std::filesystem::path name = BackupNameOf(file, &version);
  WriteFileAtomically(name, version, options);
  return name;
}

uint64_t ContentHash(const void* data, size_t size) {
  uint64_t hash = 14695981039346656037ull;
  const auto* bytes = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 1099511628211ull;
  return hash;
}

FileStamp StampOfFile(const std::filesystem::path& path) {
  FileStamp stamp;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return stamp;
  stamp.exists = true;
  stamp.device = static_cast<uint64_t>(st.st_dev);
  stamp.inode = static_cast<uint64_t>(st.st_ino);
  stamp.size = static_cast<int64_t>(st.st_size);
  stamp.modifiedNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return stamp;
}

namespace {

bool InGroup(gid_t gid) {
  if (gid == ::getegid()) return true;
  const int n = ::getgroups(0, nullptr);
  if (n <= 0) return false;
  std::vector<gid_t> groups(static_cast<size_t>(n));
  const int got = ::getgroups(n, groups.data());
  for (int i = 0; i < got; ++i)
    if (groups[static_cast<size_t>(i)] == gid) return true;
  return false;
}

std::string GroupText(gid_t gid) {
  if (const group* gr = ::getgrgid(gid)) return gr->gr_name;
  return std::to_string(gid);
}

}  // namespace

std::string UserNameOf(uint32_t uid) {
  if (const passwd* pw = ::getpwuid(static_cast<uid_t>(uid))) return pw->pw_name;
  return std::to_string(uid);
}

ReplaceProblem CheckReplace(const std::filesystem::path& path, std::string& detail) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return ReplaceProblem::none;
  const uid_t me = ::geteuid();
  // The bits that apply to this user; root, who may write anything, is
  // held to them as well.
  const mode_t bit = st.st_uid == me ? S_IWUSR : InGroup(st.st_gid) ? S_IWGRP : S_IWOTH;
  ReplaceProblem problem = ReplaceProblem::none;
  if (!(st.st_mode & bit) || (me != 0 && ::access(path.c_str(), W_OK) != 0)) problem = ReplaceProblem::notWritable;
  // Only root can give the new file another owner, and a group it is not in.
  else if (me != 0 && (st.st_uid != me || !InGroup(st.st_gid))) problem = ReplaceProblem::ownerChanges;
  if (problem != ReplaceProblem::none) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    detail = "owner " + UserNameOf(st.st_uid) + ", group " + GroupText(st.st_gid) + ", mode " + mode;
  }
  return problem;
}
