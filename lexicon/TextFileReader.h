// Sequential reading of the plain-text import sources (entry lists and
// running text): lines ending in LF or CRLF, or raw chunks of bytes.  Only
// regular files open (a FIFO or a device would block), and no line grows
// beyond a bound, so that a damaged file cannot exhaust memory.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/BinaryFile.h"

class CTextFileReader {
 public:
  // Longest line an entry list may hold.
  static constexpr size_t kMaxLineBytes = 64 * 1024;

  enum LineResult { line, end, tooLong, failed };

  // False when the file cannot be opened for reading; no message.
  bool Open(const std::string& path);
  bool IsOpen() const { return m_file.IsOpen(); }
  void Close();
  // Back to the first byte.
  bool Rewind();

  // The next line without its LF and a CR before it; a last line without a
  // line end is read.  A line of more than kMaxLineBytes gives tooLong, a
  // read error failed.
  LineResult ReadLine(std::string& text);
  // The next bytes of the file, empty at the end or after a read error
  // (Failed() tells which).
  std::string_view ReadChunk();
  bool Failed() const { return m_bFailed; }

 private:
  bool Fill();

  CBinaryFile m_file;
  std::vector<char> m_buffer;
  size_t m_pos = 0;
  size_t m_end = 0;
  bool m_bFailed = false;
};
