/*
 * Wraps the system calls for opening, reading and writing so that callers need not handle
 * interrupted or partial transfers. The regular-file openers build on OpenFd and hold the
 * descriptor in a UniqueFd, which closes it on each early return without disturbing errno.
 */
#include "platform/core/FdIO.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int OpenFd(const char* path, int flags, mode_t mode) {
  int fd;
  do {
    fd = ::open(path, flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

int OpenRegularFd(const char* path, int flags, mode_t mode, struct stat* status) {
  // Without O_NONBLOCK, opening a FIFO could hang before fstat gets to reject it.
  UniqueFd fd(OpenFd(path, flags | O_NONBLOCK, mode));
  if (!fd) return -1;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return -1;
  if (!S_ISREG(st.st_mode)) {
    errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    return -1;
  }
  const int fl = ::fcntl(fd.get(), F_GETFL);
  if (fl < 0 || ::fcntl(fd.get(), F_SETFL, fl & ~O_NONBLOCK) != 0) return -1;
  if (status) *status = st;
  return fd.release();
}

std::FILE* OpenRegularStream(const char* path, const char* mode) {
  int flags = 0;
  switch (mode[0]) {
    case 'r': flags = O_RDONLY; break;
    case 'w': flags = O_WRONLY | O_CREAT | O_TRUNC; break;
    case 'a': flags = O_WRONLY | O_CREAT | O_APPEND; break;
    default: errno = EINVAL; return nullptr;
  }
  for (const char* m = mode + 1; *m; ++m) {
    // Only the access mode changes; "w+" keeps O_CREAT and O_TRUNC.
    if (*m == '+') flags = (flags & ~(O_RDONLY | O_WRONLY)) | O_RDWR;
    if (*m == 'x') flags |= O_EXCL;
  }
  UniqueFd fd(OpenRegularFd(path, flags));
  if (!fd) return nullptr;
  std::FILE* f = ::fdopen(fd.get(), mode);
  // The stream owns the descriptor only once fdopen succeeds; until then UniqueFd closes it.
  if (f) fd.release();
  return f;
}

ssize_t ReadSomeFd(int fd, void* data, size_t size) {
  ssize_t n;
  do {
    n = ::read(fd, data, size);
  } while (n < 0 && errno == EINTR);
  return n;
}

int ReadFullFd(int fd, void* data, size_t size, size_t& got) {
  auto* p = static_cast<unsigned char*>(data);
  got = 0;
  while (got < size) {
    const ssize_t n = ReadSomeFd(fd, p + got, size - got);
    // Bytes read before the failure stay counted in got.
    if (n < 0) return errno;
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return 0;
}

int WriteAllFd(int fd, const void* data, size_t size, size_t* written) {
  const auto* p = static_cast<const unsigned char*>(data);
  size_t done = 0;
  int err = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, p + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write that returns 0 sets no errno, and repeating it could loop forever, so it counts as
      // a full disk.
      err = n < 0 ? errno : ENOSPC;
      break;
    }
    done += static_cast<size_t>(n);
  }
  if (written) *written = done;
  return err;
}

UniqueFd::~UniqueFd() {
  if (m_fd < 0) return;
  const int saved = errno;  // callers read errno after a failure path closed it
  ::close(m_fd);
  errno = saved;
}
