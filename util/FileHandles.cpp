/*
 * Opens, positions, reads, writes and closes files through plain descriptors, and creates folders.
 * Paths may use backslashes and are turned into native ones first. The opening functions share
 * OpenShared, which takes a lock before any data is touched, and the typed reads and writes go
 * through FhReadExact and FhWriteExact in little-endian order. Failures are stored as the last
 * system error, which must be set before the user is asked to retry, as the question is based on
 * it. A handle belongs to the caller until FhClose.
 */
#include "util/FileHandles.h"

#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/core/ByteOrder.h"
#include "platform/core/FdIO.h"
#include "platform/core/SystemError.h"
#include "util/Messages.h"

namespace {

// Opens and takes the sharing lock: shared for readers, exclusive for
// writers, so two handles never write one file and nobody reads a file that
// is being written.  File systems without locks open unlocked.
FileHandle OpenShared(const std::string& native, int flags, bool exclusive, bool truncate) {
  // Folders, FIFOs and devices are refused before the open could block.
  UniqueFd fd(OpenRegularFd(native.c_str(), flags));
  if (!fd) {
    SetLastSystemError(SystemErrorFromErrnoForPath(errno, native));
    return kNoFile;
  }
  // LOCK_NB makes a conflicting lock fail at once instead of waiting for the other holder.
  if (::flock(fd.get(), (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
    SetLastSystemError(ERROR_SHARING_VIOLATION);
    return kNoFile;
  }
  // The file is emptied only after the lock is held. O_TRUNC in the open would wipe a file that
  // another handle is still using.
  if (truncate && ::ftruncate(fd.get(), 0) != 0) {
    SetLastSystemErrorFromErrno(errno);
    return kNoFile;
  }
  // Releasing hands the descriptor to the caller; on the failing paths above, the UniqueFd closes
  // it.
  return fd.release();
}

// Device and inode together identify a file, so a descriptor number that now stands for another
// file is told apart.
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
  // Each retry repeats the whole open, lock included, until it works or the user gives up.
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
  // The first try leaves out O_CREAT to learn whether the file can be opened as it is; after a
  // failure, the loop tries again and may create it.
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
  // The first open can fail for other reasons than a missing file, so the notice also requires the
  // file to be empty.
  if (end == 0 && neededCreate)
    FlashMessage(2000, "FhOpenToAppend(\"%s\") needed to create this file: it didn't exist yet", path.c_str());
  return h;
}

int32_t FhGetFilePosition(FileHandle h) {
  const off_t pos = ::lseek(h, 0, SEEK_CUR);
  if (pos < 0) {
    SetLastSystemErrorFromErrno(errno);
    return -1;
  }
  // Positions are returned in 32 bits: 2147483647 is the last that fits, and one byte further
  // gives -1 with an error instead of a wrapped number.
  if (pos > std::numeric_limits<int32_t>::max()) {
    SetLastSystemError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  return static_cast<int32_t>(pos);
}

int FhSetFilePosition(FileHandle h, int32_t position) {
  if (::lseek(h, position, SEEK_SET) < 0) {
    SetLastSystemErrorFromErrno(errno);
    PrGetch("Error in FhSetFilePosition()");
    return 0;
  }
  return 1;
}

int FhClose(FileHandle h) {
  struct stat before {};
  // The file's identity is noted before the close, since it cannot be asked for once the
  // descriptor is gone.
  const bool known = h >= 0 && ::fstat(h, &before) == 0;
  for (;;) {
    if (::close(h) == 0) return 1;
    SetLastSystemErrorFromErrno(errno);
    if (!AskRetryOnError("FhClose()")) return 0;
    // The descriptor is normally released even by a failed close; retry only
    // while it is still this file, never a descriptor reused meanwhile.
    if (!known || !SameFile(h, before)) return 0;
  }
}

bool FhReadExact(FileHandle h, void* data, size_t size) {
  size_t got = 0;
  if (const int err = ReadFullFd(h, data, size, got)) {
    SetLastSystemErrorFromErrno(err);
    return false;
  }
  // A file that ends early counts as a failure: 2 bytes left for a 4-byte value give
  // ERROR_HANDLE_EOF, and the caller must not use the buffer.
  if (got < size) {
    SetLastSystemError(ERROR_HANDLE_EOF);
    return false;
  }
  return true;
}

bool FhWriteExact(FileHandle h, const void* data, size_t size) {
  if (const int err = WriteAllFd(h, data, size)) {
    SetLastSystemErrorFromErrno(err);  // ENOSPC: ERROR_DISK_FULL
    return false;
  }
  return true;
}

namespace {
// A value of type T read or written whole; `failed` when that fails.
template <class T, class R>
R ReadValue(FileHandle h, R failed) {
  // For shorts, longs and floats a stored -1 looks the same as the failure value; bytes are read
  // as 0 to 255, so there -1 is distinct.
  uint8_t b[sizeof(T)];
  return FhReadExact(h, b, sizeof b) ? static_cast<R>(FromLittle<T>(b)) : failed;
}
// Returns the value as stored, not as passed: FhWriteShort with 40000 keeps the low 16 bits and
// returns -25536.
template <class T, class R>
R WriteValue(FileHandle h, T v, R failed) {
  uint8_t b[sizeof(T)];
  ToLittle(v, b);
  return FhWriteExact(h, b, sizeof b) ? static_cast<R>(v) : failed;
}
}  // namespace

int FhReadByte(FileHandle h) { return ReadValue<uint8_t>(h, -1); }
int FhReadShort(FileHandle h) { return ReadValue<int16_t>(h, -1); }
int32_t FhReadLong(FileHandle h) { return ReadValue<int32_t>(h, int32_t{-1}); }
float FhReadFloat(FileHandle h) { return ReadValue<float>(h, -1.0f); }

// The value is cut to its low byte, so 0x1FF writes and returns 255.
int FhWriteByte(FileHandle h, int value) { return WriteValue(h, static_cast<uint8_t>(value & 0xFF), -1); }
int FhWriteShort(FileHandle h, int value) { return WriteValue(h, static_cast<int16_t>(value & 0xFFFF), -1); }
int32_t FhWriteLong(FileHandle h, int32_t value) { return WriteValue(h, value, int32_t{-1}); }
float FhWriteFloat(FileHandle h, float value) { return WriteValue(h, value, -1.0f); }

// Tries a real open for reading, so a file that exists but may not be read gives 0. The descriptor
// is closed again on return.
int FileExists(const std::string& path) {
  const UniqueFd fd(OpenRegularFd(NativePath(path).c_str(), O_RDONLY));
  return fd ? 1 : 0;
}

int DirectoryExists(const std::string& path) {
  std::string native = NativePath(path);
  // One final separator is dropped, but "/" alone is kept, as it would otherwise become empty and
  // give 0.
  if (native.size() > 1 && native.back() == '/') native.pop_back();
  if (native.empty()) return 0;
  struct stat st {};
  return ::stat(native.c_str(), &st) == 0 ? 1 : 0;
}

int CreateDirectoryPath(const std::string& path) {
  // Must come first: back() below needs a string that is not empty.
  if (path.empty()) return 1;
  const std::string native = NativePath(path);
  if (native.back() != '/') PrGetch("Error: CreateDirectoryPath() only accepts paths ending in backslash.");
  int result = 1;
  // Each separator ends one level, created from the top down: "a/b/" makes "a" and then "a/b".
  // Without the final separator, "a/b" would make just "a".
  for (size_t i = 0; i < native.size(); ++i) {
    if (native[i] != '/') continue;
    const std::string level = native.substr(0, i);
    // The root and doubled separators are no levels.
    if (level.empty() || level.back() == '/') continue;
    if (::mkdir(level.c_str(), 0777) == 0) continue;
    // Saved at once, because the stat below can overwrite errno.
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
    // The loop goes on to deeper levels after a failure, but the result stays 0.
    result = 0;
  }
  return result;
}

FileStream OpenFileStream(const std::string& path, const char* mode) {
  const std::string native = NativePath(path);
  // A null mode means "r". On failure the user is told and the empty stream is returned, so
  // callers must test it.
  FileStream f(OpenRegularStream(native.c_str(), mode ? mode : "r"));
  if (!f) {
    SetLastSystemError(SystemErrorFromErrnoForPath(errno, native));
    PrGetch("Error opening file %s in mode <%s>", path.c_str(), mode ? mode : "r");
  }
  return f;
}
