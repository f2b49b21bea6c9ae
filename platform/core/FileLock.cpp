#include "platform/core/FileLock.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/core/FdIO.h"
#include "platform/core/UserName.h"

namespace {

constexpr size_t kMaxLockBytes = 4096;
constexpr const char* kFirstLine = "sintarix lock";

// Control characters would break the lines of the lock.
std::string OneLine(std::string text) {
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  return text;
}

std::string HostName() {
  char name[HOST_NAME_MAX + 1] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return "localhost";
  return OneLine(name);
}

const std::string& BootId() {
  static const std::string id = [] {
    std::string text;
    UniqueFd fd(OpenFd("/proc/sys/kernel/random/boot_id", O_RDONLY));
    char buffer[64];
    size_t got = 0;
    if (fd && ReadFullFd(fd.get(), buffer, sizeof buffer, got) == 0) text.assign(buffer, got);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return OneLine(text);
  }();
  return id;
}

}  // namespace

std::string LockFileText(const LockOwner& o) {
  return std::string(kFirstLine) + "\nhost=" + o.host + "\npid=" + std::to_string(o.pid) + "\nuser=" + o.user +
         "\nsince=" + std::to_string(o.since) + "\nboot=" + o.boot + "\n";
}

namespace {

bool ParseNumber(const std::string& text, int64_t& value) {
  if (text.empty() || text.size() > 18) return false;  // fits int64_t
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

// A lock's owner from its text; false for anything that is not a lock.
bool ParseLock(const std::string& text, LockOwner& owner) {
  size_t pos = 0;
  bool first = true, hasPid = false;
  LockOwner o;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) return false;  // a lock ends with its line end
    const std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    if (first) {
      if (line != kFirstLine) return false;
      first = false;
      continue;
    }
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    if (key == "host") o.host = value;
    else if (key == "user") o.user = value;
    else if (key == "boot") o.boot = value;
    else if (key == "pid") hasPid = ParseNumber(value, o.pid);
    else if (key == "since" && !ParseNumber(value, o.since)) o.since = 0;
  }
  if (first || !hasPid || o.host.empty()) return false;
  owner = std::move(o);
  return true;
}

// The bytes of a lock file; false with `err` set when it cannot be read.
bool ReadLockBytes(const std::string& path, std::string& bytes, int& err) {
  UniqueFd fd(OpenRegularFd(path.c_str(), O_RDONLY | O_NOFOLLOW));
  if (!fd) {
    err = errno;
    return false;
  }
  std::string buffer(kMaxLockBytes + 1, '\0');
  size_t got = 0;
  err = ReadFullFd(fd.get(), buffer.data(), buffer.size(), got);
  if (err != 0) return false;
  buffer.resize(got);
  bytes = std::move(buffer);
  return true;
}

bool IsThisProcess(const LockOwner& o) {
  const LockOwner me = ThisLockOwner();
  return o.host == me.host && o.pid == me.pid && o.boot == me.boot;
}

// Writes `content` as the lock file `lock` unless one exists: 0, EEXIST or
// the errno of the failure.
int CreateLockFile(const std::string& lock, const std::string& content) {
  std::string tmp = lock + ".new-XXXXXX";
  int err = 0;
  {
    UniqueFd fd(::mkostemp(tmp.data(), O_CLOEXEC));
    if (!fd) return errno;
    err = WriteAllFd(fd.get(), content.data(), content.size());
    if (err == 0 && ::fchmod(fd.get(), 0644) != 0) err = errno;
  }
  if (err != 0) {
    ::unlink(tmp.c_str());
    return err;
  }
  // The link appears with its whole text, or not at all.
  err = ::link(tmp.c_str(), lock.c_str()) == 0 ? 0 : errno;
  ::unlink(tmp.c_str());
  if (err != EPERM && err != ENOTSUP && err != EOPNOTSUPP && err != ENOSYS) return err;
  // A file system without hard links: an exclusive create.
  UniqueFd direct(OpenFd(lock.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644));
  if (!direct) return errno;
  err = WriteAllFd(direct.get(), content.data(), content.size());
  if (err != 0) ::unlink(lock.c_str());
  return err;
}

// Removes the stale lock whose text was `judged`, unless another process
// has put a lock of its own there meanwhile.  Copies that break stale locks
// take turns on the folder's flock (released with its process, so it never
// goes stale itself), and the lock file never leaves its place while a live
// process may hold it.
void RemoveStaleLock(const std::string& lock, const std::string& judged) {
  const size_t slash = lock.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : lock.substr(0, slash);
  UniqueFd dir(OpenFd(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir) {
    int rc;
    do rc = ::flock(dir.get(), LOCK_EX);
    while (rc != 0 && errno == EINTR);
  }
  std::string now;
  int err = 0;
  if (ReadLockBytes(lock, now, err) && now == judged) ::unlink(lock.c_str());
  // Closing the folder ends the turn.
}

}  // namespace

LockOwner ThisLockOwner() {
  static const LockOwner me = [] {
    LockOwner o;
    o.host = HostName();
    o.pid = static_cast<int64_t>(::getpid());
    o.user = OneLine(LoggedOnUserName());
    o.since = static_cast<int64_t>(std::time(nullptr));
    o.boot = BootId();
    return o;
  }();
  // A child made by fork() is another process.
  if (me.pid != static_cast<int64_t>(::getpid())) {
    LockOwner child = me;
    child.pid = static_cast<int64_t>(::getpid());
    return child;
  }
  return me;
}

std::string LockFileName(const std::string& file) { return file + ".lock"; }

bool LockOwnerAlive(const LockOwner& owner) {
  if (owner.host != HostName()) return true;
  if (!owner.boot.empty() && !BootId().empty() && owner.boot != BootId()) return false;
  if (owner.pid <= 0 || owner.pid > INT_MAX) return false;
  if (::kill(static_cast<pid_t>(owner.pid), 0) == 0) return true;
  return errno == EPERM;
}

bool OtherLiveLockOwner(const std::string& file, LockOwner& owner) {
  std::string bytes;
  int err = 0;
  LockOwner found;
  if (!ReadLockBytes(LockFileName(file), bytes, err) || !ParseLock(bytes, found)) return false;
  if (IsThisProcess(found) || !LockOwnerAlive(found)) return false;
  owner = std::move(found);
  return true;
}

CFileLock::Result CFileLock::Take(const std::string& file, LockOwner* owner, std::string* why) {
  Release();
  const std::string lock = LockFileName(file);
  const std::string content = LockFileText(ThisLockOwner());
  // Each round either ends or saw the lock change under it; a few rounds
  // settle any race between copies starting at once.
  for (int round = 0; round < 16; ++round) {
    int err = CreateLockFile(lock, content);
    if (err == 0) {
      m_strLockFile = lock;
      return taken;
    }
    if (err != EEXIST) {
      if (why) *why = std::strerror(err);
      return failed;
    }
    // A link or anything but a file under the lock's name is not ours to
    // follow or remove.
    struct stat st {};
    if (::lstat(lock.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
      if (why) *why = lock + (S_ISLNK(st.st_mode) ? " is a symbolic link" : " is not a regular file");
      return failed;
    }
    std::string bytes;
    if (!ReadLockBytes(lock, bytes, err)) {
      if (err == ENOENT) continue;  // released meanwhile
      if (why) *why = std::strerror(err);
      return failed;
    }
    LockOwner found;
    const bool readable = ParseLock(bytes, found);
    if (readable && IsThisProcess(found)) {
      m_strLockFile = lock;
      return taken;
    }
    if (readable && LockOwnerAlive(found)) {
      if (owner) *owner = std::move(found);
      return held;
    }
    RemoveStaleLock(lock, bytes);
  }
  if (why) *why = "the lock file keeps changing";
  return failed;
}

void CFileLock::Release() {
  if (m_strLockFile.empty()) return;
  std::string bytes;
  int err = 0;
  LockOwner found;
  if (ReadLockBytes(m_strLockFile, bytes, err) && ParseLock(bytes, found) && IsThisProcess(found))
    ::unlink(m_strLockFile.c_str());
  m_strLockFile.clear();
}
