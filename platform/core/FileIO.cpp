#include "platform/core/FileIO.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/core/FdIO.h"

void ThrowFileException(int err, const std::string& path, const char* step) {
  throw CFileException(err, path, std::string(step) + " " + path + ": " + std::strerror(err));
}

std::vector<uint8_t> ReadWholeFile(const std::filesystem::path& path, uint64_t maxBytes) {
  const UniqueFd fd(OpenFd(path.c_str(), O_RDONLY));
  if (!fd) ThrowFileException(errno, path.string(), "cannot open");
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) ThrowFileException(errno, path.string(), "cannot read");
  if (!S_ISREG(st.st_mode)) ThrowFileException(EISDIR, path.string(), "not a file:");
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

void WriteFileAtomically(const std::filesystem::path& path, const void* data, size_t size) {
  std::string tmp = path.string() + ".tmp-XXXXXX";
  const int fd = ::mkstemp(tmp.data());
  if (fd < 0) ThrowFileException(errno, path.string(), "cannot write");
  int err = WriteAllFd(fd, data, size);
  if (!err && ::fsync(fd) != 0) err = errno;
  if (!err) {
    // mkstemp makes the file private; give it the usual permissions.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
  }
  if (::close(fd) != 0 && !err) err = errno;
  if (!err && ::rename(tmp.c_str(), path.c_str()) != 0) err = errno;
  if (err) {
    ::unlink(tmp.c_str());
    ThrowFileException(err, path.string(), "cannot write");
  }
}
