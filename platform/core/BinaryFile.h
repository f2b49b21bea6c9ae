// A buffered binary file for files that are written as long runs of small
// records and read back by position (the compiled chain and lookup files).
// Little-endian fixed-width values; every failure throws CFileException
// with the system's errno; reading past the end is a failure
// (CEndOfFileException), never a short success.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/ByteOrder.h"
#include "platform/core/FileIO.h"

// Fewer bytes were left than a read asked for.
class CEndOfFileException : public CFileException {
 public:
  CEndOfFileException(std::string fileName, const std::string& what)
      : CFileException(0, std::move(fileName), what) {}
};

class CBinaryFile {
 public:
  enum Mode {
    modeRead,       // existing file, reading
    modeWrite,      // created or truncated, writing (and reading back)
    modeReadWrite,  // existing file, reading and writing, not truncated
    modeAppend,     // created when missing; every write goes to the end
  };
  enum SeekFrom { begin, current, end };

  static constexpr size_t kBufferBytes = 64 * 1024;

  CBinaryFile() = default;
  CBinaryFile(const std::filesystem::path& path, Mode mode) { Open(path, mode); }
  // Closes; a failure to write the last buffer is lost here, so call
  // Close() where it matters.
  ~CBinaryFile();
  CBinaryFile(CBinaryFile&& other) noexcept;
  CBinaryFile& operator=(CBinaryFile&& other) noexcept;
  CBinaryFile(const CBinaryFile&) = delete;
  CBinaryFile& operator=(const CBinaryFile&) = delete;

  void Open(const std::filesystem::path& path, Mode mode);
  bool IsOpen() const { return m_fd >= 0; }
  // Writes what is buffered and closes; throws when that fails (the file is
  // closed either way).
  void Close();
  const std::string& GetFilePath() const { return m_path; }

  // Exactly `n` bytes, or CEndOfFileException (position then unchanged).
  void Read(void* data, size_t n);
  // Up to `n` bytes; 0 at the end of the file.
  size_t ReadSome(void* data, size_t n);
  void Write(const void* data, size_t n);
  void Flush();

  // Position from the start of the file.
  uint64_t GetPosition() const;
  uint64_t Seek(int64_t offset, SeekFrom from = begin);
  uint64_t GetLength();

  // Fixed-width little-endian values.
  template <FixedWidthValue T>
  void WriteValue(T v) {
    uint8_t b[sizeof(T)];
    ToLittle(v, b);
    Write(b, sizeof(T));
  }
  template <FixedWidthValue T>
  T ReadValue() {
    uint8_t b[sizeof(T)];
    Read(b, sizeof(T));
    return FromLittle<T>(b);
  }

 private:
  [[noreturn]] void Fail(int err, const char* step) const;
  // Writes the write buffer; 0 or the errno of the failure (what was not
  // written stays buffered, so that the position stays right).
  int WriteBuffer() noexcept;
  void FlushWrite();
  void DropReadBuffer();
  size_t FillRead();
  void CloseQuietly() noexcept;

  int m_fd = -1;
  Mode m_mode = modeRead;
  std::string m_path;
  uint64_t m_filePos = 0;             // position of the descriptor
  std::vector<uint8_t> m_buffer;
  size_t m_readPos = 0, m_readEnd = 0;  // read buffer: bytes [m_readPos, m_readEnd) lie before m_filePos
  size_t m_writeLen = 0;                // write buffer: bytes to go at m_filePos
};
