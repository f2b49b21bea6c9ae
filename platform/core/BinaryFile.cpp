/*
 * Puts one buffer between callers and a file descriptor, used either for bytes read ahead or for
 * bytes waiting to be written, not for both at once. m_filePos follows the descriptor, and the
 * logical position is worked out from it and the buffer's state. Reading therefore first writes
 * out pending bytes, and writing first gives up read-ahead. Errors leave through Fail as
 * exceptions, except in the destructor, move and reopen paths, which close quietly.
 */
#include "platform/core/BinaryFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/core/FdIO.h"

CBinaryFile::~CBinaryFile() { CloseQuietly(); }

// The member initialisers have already set m_fd to -1, so the assignment finds nothing to close.
CBinaryFile::CBinaryFile(CBinaryFile&& other) noexcept { *this = std::move(other); }

CBinaryFile& CBinaryFile::operator=(CBinaryFile&& other) noexcept {
  if (this == &other) return *this;
  CloseQuietly();
  m_fd = other.m_fd;
  m_mode = other.m_mode;
  m_path = std::move(other.m_path);
  m_filePos = other.m_filePos;
  m_buffer = std::move(other.m_buffer);
  m_readPos = other.m_readPos;
  m_readEnd = other.m_readEnd;
  m_writeLen = other.m_writeLen;
  // The source must lose the descriptor, or its destructor would close the file now owned here.
  other.m_fd = -1;
  other.m_readPos = other.m_readEnd = other.m_writeLen = 0;
  return *this;
}

void CBinaryFile::Fail(int err, const char* step) const { ThrowFileException(err, m_path, step); }

void CBinaryFile::Open(const std::filesystem::path& path, Mode mode) {
  CloseQuietly();
  // Set before opening, so that Fail names the new file.
  m_path = path.string();
  int flags = 0;
  switch (mode) {
    case modeRead: flags |= O_RDONLY; break;
    case modeWrite: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
    case modeReadWrite: flags |= O_RDWR; break;
    case modeAppend: flags |= O_RDWR | O_CREAT | O_APPEND; break;
  }
  // Held by UniqueFd until nothing more can fail: a throw from the lseek below closes it and
  // leaves this object closed.
  UniqueFd fd(OpenRegularFd(m_path.c_str(), flags));
  if (!fd) Fail(errno, OpenFailureStep(errno));
  off_t endPos = 0;
  if (mode == modeAppend && (endPos = ::lseek(fd.get(), 0, SEEK_END)) < 0) Fail(errno, "cannot open");
  m_fd = fd.release();
  m_mode = mode;
  m_filePos = static_cast<uint64_t>(endPos);
  m_buffer.resize(kBufferBytes);
  m_readPos = m_readEnd = m_writeLen = 0;
}

void CBinaryFile::CloseQuietly() noexcept {
  if (m_fd < 0) return;
  WriteBuffer();
  ::close(m_fd);
  m_fd = -1;
  m_readPos = m_readEnd = m_writeLen = 0;
}

void CBinaryFile::Close() {
  if (m_fd < 0) return;
  // The first error wins: a failed close is reported only when the write succeeded. The state is
  // reset before throwing, so a later Close or the destructor does nothing.
  int err = WriteBuffer();
  if (::close(m_fd) != 0 && !err) err = errno;
  m_fd = -1;
  m_readPos = m_readEnd = m_writeLen = 0;
  if (err) Fail(err, "cannot write");
}

int CBinaryFile::WriteBuffer() noexcept {
  size_t done = 0;
  const int err = WriteAllFd(m_fd, m_buffer.data(), m_writeLen, &done);
  m_filePos += done;
  m_writeLen -= done;
  // After a partial write the rest moves to the front. With 100 bytes pending and 60 written,
  // m_filePos grows by 60 and 40 stay buffered, so GetPosition gives the same answer as before.
  if (err) std::memmove(m_buffer.data(), m_buffer.data() + done, m_writeLen);
  return err;
}

void CBinaryFile::FlushWrite() {
  if (const int err = WriteBuffer()) Fail(err, "cannot write");
}

void CBinaryFile::DropReadBuffer() {
  if (m_readPos == m_readEnd) {
    m_readPos = m_readEnd = 0;
    return;
  }
  // Move the descriptor back to the logical position.
  const uint64_t logical = m_filePos - (m_readEnd - m_readPos);
  if (::lseek(m_fd, static_cast<off_t>(logical), SEEK_SET) < 0) Fail(errno, "cannot seek in");
  m_filePos = logical;
  m_readPos = m_readEnd = 0;
}

void CBinaryFile::Flush() {
  if (m_fd < 0) return;
  FlushWrite();
}

// Overwrites the buffer from its start, so the caller must have used up the old bytes and flushed
// pending writes. Returns 0 at the end of the file.
size_t CBinaryFile::FillRead() {
  const ssize_t n = ReadSomeFd(m_fd, m_buffer.data(), m_buffer.size());
  if (n < 0) Fail(errno, "cannot read");
  m_readPos = 0;
  m_readEnd = static_cast<size_t>(n);
  m_filePos += static_cast<uint64_t>(n);
  return m_readEnd;
}

size_t CBinaryFile::ReadSome(void* data, size_t n) {
  if (m_fd < 0) Fail(EBADF, "cannot read");
  // Pending bytes share the buffer that FillRead overwrites, and the file must hold them before it
  // is read.
  if (m_writeLen) FlushWrite();
  auto* out = static_cast<uint8_t*>(data);
  size_t got = 0;
  while (got < n) {
    if (m_readPos == m_readEnd) {
      if (n - got >= m_buffer.size()) {
        // Large reads go straight into the caller's memory.
        size_t direct = 0;
        const int err = ReadFullFd(m_fd, out + got, n - got, direct);
        got += direct;
        m_filePos += direct;
        if (err) Fail(err, "cannot read");
        // ReadFullFd stops early only at the end of the file, so there is nothing left to loop
        // for.
        break;
      }
      if (FillRead() == 0) break;
    }
    const size_t take = std::min(n - got, m_readEnd - m_readPos);
    std::memcpy(out + got, m_buffer.data() + m_readPos, take);
    m_readPos += take;
    got += take;
  }
  return got;
}

void CBinaryFile::Read(void* data, size_t n) {
  const uint64_t start = GetPosition();
  const size_t got = ReadSome(data, n);
  if (got == n) return;
  // The bytes before the end were already consumed; going back lets the caller retry or read
  // something shorter from the same place.
  Seek(static_cast<int64_t>(start));
  throw CEndOfFileException(m_path, "unexpected end of file " + m_path + ": " + std::to_string(got) + " of " +
                                        std::to_string(n) + " bytes at " + std::to_string(start));
}

void CBinaryFile::Write(const void* data, size_t n) {
  if (m_fd < 0 || m_mode == modeRead) Fail(EBADF, "cannot write");
  DropReadBuffer();
  if (m_mode == modeAppend && m_writeLen == 0) {
    // Writes land at the end whatever the position was.
    const off_t endPos = ::lseek(m_fd, 0, SEEK_END);
    if (endPos < 0) Fail(errno, "cannot seek in");
    m_filePos = static_cast<uint64_t>(endPos);
  }
  const auto* in = static_cast<const uint8_t*>(data);
  if (n >= m_buffer.size()) {
    // Older pending bytes go out first to keep the order of the writes.
    FlushWrite();
    size_t done = 0;
    const int err = WriteAllFd(m_fd, in, n, &done);
    m_filePos += done;
    if (err) Fail(err, "cannot write");
    return;
  }
  // Here n is smaller than the buffer, so it fits after a flush. With 65000 bytes pending and 1000
  // more, the 65000 are written and the 1000 start a new run.
  if (m_writeLen + n > m_buffer.size()) FlushWrite();
  std::memcpy(m_buffer.data() + m_writeLen, in, n);
  m_writeLen += n;
}

uint64_t CBinaryFile::GetPosition() const {
  // Read-ahead puts the descriptor past the logical position, pending writes leave it behind: at
  // 100 with 20 bytes pending the position is 120.
  if (m_readEnd > m_readPos) return m_filePos - (m_readEnd - m_readPos);
  return m_filePos + m_writeLen;
}

uint64_t CBinaryFile::Seek(int64_t offset, SeekFrom from) {
  if (m_fd < 0) Fail(EBADF, "cannot seek in");
  int64_t base = 0;
  if (from == current) base = static_cast<int64_t>(GetPosition());
  if (from == end) base = static_cast<int64_t>(GetLength());
  // An offset of -4 from the end of a 100-byte file gives 96. A negative target is refused before
  // anything is flushed or moved.
  const int64_t target = base + offset;
  if (target < 0) Fail(EINVAL, "cannot seek in");
  // Pending bytes belong at the present m_filePos, so they must be written before the descriptor
  // moves.
  FlushWrite();
  // A seek inside the read buffer keeps it.
  if (m_readEnd > 0) {
    const uint64_t bufStart = m_filePos - m_readEnd;
    if (static_cast<uint64_t>(target) >= bufStart && static_cast<uint64_t>(target) <= m_filePos) {
      m_readPos = static_cast<size_t>(static_cast<uint64_t>(target) - bufStart);
      return static_cast<uint64_t>(target);
    }
  }
  m_readPos = m_readEnd = 0;
  if (::lseek(m_fd, static_cast<off_t>(target), SEEK_SET) < 0) Fail(errno, "cannot seek in");
  m_filePos = static_cast<uint64_t>(target);
  return m_filePos;
}

uint64_t CBinaryFile::GetLength() {
  if (m_fd < 0) Fail(EBADF, "cannot read");
  struct stat st {};
  if (::fstat(m_fd, &st) != 0) Fail(errno, "cannot read");
  uint64_t size = static_cast<uint64_t>(st.st_size);
  // Buffered bytes not yet written may lie beyond the end.
  if (m_writeLen) size = std::max(size, m_filePos + m_writeLen);
  return size;
}
