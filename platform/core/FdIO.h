// The loops over raw file descriptors that every file layer needs: calls
// interrupted by a signal are repeated, short transfers continued, and a
// failure comes back as its errno value.
#pragma once

#include <cstddef>
#include <cstdio>
#include <sys/types.h>

struct stat;

// open(2) with O_CLOEXEC added; -1 with errno set on failure.
int OpenFd(const char* path, int flags, mode_t mode = 0666);

// Opens a regular file only: the open does not block (a FIFO or a device
// would), the file is checked with fstat, and the descriptor is then made
// blocking again.  -1 with errno set on failure; a folder gives EISDIR, any
// other file that is not a regular one EINVAL.  O_CLOEXEC is added.  The
// file's status goes to `status` when given.
int OpenRegularFd(const char* path, int flags, mode_t mode = 0666, struct stat* status = nullptr);

// fopen's modes ("r", "w", "a", with "+" and "x") over OpenRegularFd, so
// that no stream opens a folder, a FIFO or a device.  The caller closes the
// stream; null with errno set on failure.
std::FILE* OpenRegularStream(const char* path, const char* mode);

// One read(2): the bytes read, 0 at the end of the file, -1 with errno set.
ssize_t ReadSomeFd(int fd, void* data, size_t size);

// Reads until `size` bytes or the end of the file; `got` receives the bytes
// read.  0, or the errno of the failure.
int ReadFullFd(int fd, void* data, size_t size, size_t& got);

// Writes all `size` bytes; `written` (when given) receives the bytes
// written, also on failure.  0, or the errno of the failure (ENOSPC when
// the system accepts no more bytes).
int WriteAllFd(int fd, const void* data, size_t size, size_t* written = nullptr);

// Owns a descriptor and closes it on destruction, leaving errno as it was
// (close errors are ignored: for descriptors whose close cannot lose data,
// and for failure paths).
class UniqueFd {
 public:
  explicit UniqueFd(int fd = -1) : m_fd(fd) {}
  ~UniqueFd();
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int get() const { return m_fd; }
  explicit operator bool() const { return m_fd >= 0; }
  // Gives up ownership.
  int release() {
    const int fd = m_fd;
    m_fd = -1;
    return fd;
  }

 private:
  int m_fd;
};
