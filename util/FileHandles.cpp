#include "util/FileHandles.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/core/SystemError.h"
#include "util/Messages.h"

namespace {

void FailWith(int code) { SetLastSystemError(code); }

// Opens and takes the sharing lock: shared for readers, exclusive for
// writers, so two handles never write one file and nobody reads a file that
// is being written.  File systems without locks open unlocked.
FileHandle OpenShared(const std::string& native, int flags, bool exclusive, bool truncate) {
  const int fd = ::open(native.c_str(), flags | O_CLOEXEC, 0666);
  if (fd < 0) {
    FailWith(SystemErrorFromErrnoForPath(errno, native));
    return kNoFile;
  }
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    FailWith(ERROR_ACCESS_DENIED);
    return kNoFile;
  }
  if (::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
    ::close(fd);
    FailWith(ERROR_SHARING_VIOLATION);
    return kNoFile;
  }
  if (truncate && ::ftruncate(fd, 0) != 0) {
    const int err = errno;
    ::close(fd);
    FailWith(SystemErrorFromErrno(err));
    return kNoFile;
  }
  return fd;
}

bool SameFile(int fd, const struct stat& before) {
  struct stat now {};
  return ::fcntl(fd, F_GETFD) != -1 && ::fstat(fd, &now) == 0 && now.st_dev == before.st_dev &&
         now.st_ino == before.st_ino;
}

}  // namespace

std::string NativePath(const std::string& path) {
  std::string native = path;
  for (char& c : native)
    if (c == '\\') c = '/';
  return native;
}

FileHandle FhOpenToWrite(const std::string& path) {
  const std::string native = NativePath(path);
  for (;;) {
    const FileHandle h = OpenShared(native, O_WRONLY | O_CREAT, true, true);
    if (h != kNoFile) return h;
    if (!AskRetryOnError(" Open To Write ")) return kNoFile;
  }
}

FileHandle FhOpenToRead(const std::string& path) {
  const std::string native = NativePath(path);
  for (;;) {
    const FileHandle h = OpenShared(native, O_RDONLY, false, false);
    if (h != kNoFile) return h;
    if (!AskRetryOnError(" Open To Read ")) return kNoFile;
  }
}

FileHandle FhOpenToAppend(const std::string& path) {
  const std::string native = NativePath(path);
  bool neededCreate = false;
  FileHandle h = OpenShared(native, O_WRONLY, true, false);
  if (h == kNoFile) {
    neededCreate = true;
    for (;;) {
      h = OpenShared(native, O_WRONLY | O_CREAT, true, false);
      if (h != kNoFile || !AskRetryOnError("FhOpenToAppend(\"%s\")", path.c_str())) break;
    }
  }
  const off_t end = h != kNoFile ? ::lseek(h, 0, SEEK_END) : -1;
  if (h == kNoFile || end < 0) {
    // A handle left at the start would overwrite the file: give it up.
    if (h != kNoFile) ::close(h);
    PrGetch("FhOpenToAppend(%s) failed", path.c_str());
    return kNoFile;
  }
  if (end == 0 && neededCreate)
    FlashMessage(2000, "FhOpenToAppend(\"%s\") needed to create this file: it didn't exist yet", path.c_str());
  return h;
}

int32_t FhGetFilePosition(FileHandle h) {
  const off_t pos = ::lseek(h, 0, SEEK_CUR);
  if (pos < 0) {
    FailWith(SystemErrorFromErrno(errno));
    return -1;
  }
  if (pos > std::numeric_limits<int32_t>::max()) {
    FailWith(ERROR_INVALID_PARAMETER);
    return -1;
  }
  return static_cast<int32_t>(pos);
}

int FhSetFilePosition(FileHandle h, int32_t position) {
  if (::lseek(h, position, SEEK_SET) < 0) {
    FailWith(SystemErrorFromErrno(errno));
    PrGetch("Error in FhSetFilePosition()");
    return 0;
  }
  return 1;
}

int FhClose(FileHandle h) {
  struct stat before {};
  const bool known = h >= 0 && ::fstat(h, &before) == 0;
  for (;;) {
    if (::close(h) == 0) return 1;
    FailWith(SystemErrorFromErrno(errno));
    if (!AskRetryOnError("FhClose()")) return 0;
    // The descriptor is normally released even by a failed close; retry only
    // while it is still this file, never a descriptor reused meanwhile.
    if (!known || !SameFile(h, before)) return 0;
  }
}

bool FhReadExact(FileHandle h, void* data, size_t size) {
  auto* p = static_cast<unsigned char*>(data);
  while (size > 0) {
    const ssize_t n = ::read(h, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      FailWith(SystemErrorFromErrno(errno));
      return false;
    }
    if (n == 0) {
      FailWith(ERROR_HANDLE_EOF);
      return false;
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool FhWriteExact(FileHandle h, const void* data, size_t size) {
  const auto* p = static_cast<const unsigned char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(h, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      FailWith(n < 0 ? SystemErrorFromErrno(errno) : ERROR_DISK_FULL);
      return false;
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

int FhReadByte(FileHandle h) {
  unsigned char b = 0;
  return FhReadExact(h, &b, 1) ? b : -1;
}

int FhReadShort(FileHandle h) {
  unsigned char b[2];
  if (!FhReadExact(h, b, 2)) return -1;
  return static_cast<int16_t>(static_cast<uint16_t>(b[0] | (b[1] << 8)));
}

namespace {
bool ReadU32(FileHandle h, uint32_t& v) {
  unsigned char b[4];
  if (!FhReadExact(h, b, 4)) return false;
  v = uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
  return true;
}
bool WriteU32(FileHandle h, uint32_t v) {
  const unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                              static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
  return FhWriteExact(h, b, 4);
}
}  // namespace

int32_t FhReadLong(FileHandle h) {
  uint32_t v = 0;
  return ReadU32(h, v) ? static_cast<int32_t>(v) : -1;
}

float FhReadFloat(FileHandle h) {
  uint32_t v = 0;
  if (!ReadU32(h, v)) return -1.0f;
  float f;
  std::memcpy(&f, &v, sizeof f);
  return f;
}

int FhWriteByte(FileHandle h, int value) {
  const unsigned char b = static_cast<unsigned char>(value & 0xFF);
  return FhWriteExact(h, &b, 1) ? b : -1;
}

int FhWriteShort(FileHandle h, int value) {
  const uint16_t v = static_cast<uint16_t>(value & 0xFFFF);
  const unsigned char b[2] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)};
  return FhWriteExact(h, b, 2) ? static_cast<int16_t>(v) : -1;
}

int32_t FhWriteLong(FileHandle h, int32_t value) {
  return WriteU32(h, static_cast<uint32_t>(value)) ? value : -1;
}

float FhWriteFloat(FileHandle h, float value) {
  uint32_t v;
  std::memcpy(&v, &value, sizeof v);
  return WriteU32(h, v) ? value : -1.0f;
}

int FileExists(const std::string& path) {
  const int fd = ::open(NativePath(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  struct stat st {};
  const bool isFile = ::fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode);
  ::close(fd);
  return isFile ? 1 : 0;
}

int DirectoryExists(const std::string& path) {
  std::string native = NativePath(path);
  if (native.size() > 1 && native.back() == '/') native.pop_back();
  if (native.empty()) return 0;
  struct stat st {};
  return ::stat(native.c_str(), &st) == 0 ? 1 : 0;
}

int CreateDirectoryPath(const std::string& path) {
  if (path.empty()) return 1;
  const std::string native = NativePath(path);
  if (native.back() != '/') PrGetch("Error: CreateDirectoryPath() only accepts paths ending in backslash.");
  int result = 1;
  for (size_t i = 0; i < native.size(); ++i) {
    if (native[i] != '/') continue;
    const std::string level = native.substr(0, i);
    // The root and doubled separators are no levels.
    if (level.empty() || level.back() == '/') continue;
    if (::mkdir(level.c_str(), 0777) == 0) continue;
    const int err = errno;
    int code = 0;
    if (err == EEXIST) {
      struct stat st {};
      if (::stat(level.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
      code = ERROR_ALREADY_EXISTS;  // a file stands where the folder should be
    } else {
      code = SystemErrorFromErrnoForPath(err, level);
    }
    SetLastSystemError(code);
    PrMessageBox("Error in CreateDirectory()", MB_OKCANCEL, "<%s>: ErrNr=%d", level.c_str(), code);
    result = 0;
  }
  return result;
}

FileStream OpenFileStream(const std::string& path, const char* mode) {
  const std::string native = NativePath(path);
  FileStream f(std::fopen(native.c_str(), mode ? mode : "r"));
  if (f) {
    struct stat st {};
    if (::fstat(::fileno(f.get()), &st) == 0 && S_ISDIR(st.st_mode)) {
      f.reset();
      errno = EISDIR;
    }
  }
  if (!f) {
    SetLastSystemError(SystemErrorFromErrnoForPath(errno, native));
    PrGetch("Error opening file %s in mode <%s>", path.c_str(), mode ? mode : "r");
  }
  return f;
}
