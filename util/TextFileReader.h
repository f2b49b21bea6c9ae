// Sequential reading of text files: lines ending in LF or CRLF, or raw
// chunks of bytes.  Only regular files open (a FIFO or a device would
// block), and no line grows beyond the limit its caller sets, so that a
// damaged file cannot exhaust memory.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/BinaryFile.h"

class CTextFileReader {
 public:
  enum LineResult { line, end, tooLong, failed };

  // Lines of more than `lineLimit` bytes (without their line end; a limit
  // of at least 1) are cut.
  explicit CTextFileReader(size_t lineLimit);

  // False when the file cannot be opened for reading (OpenErrno() tells
  // why); no message.
  bool Open(const std::string& path);
  int OpenErrno() const { return m_nOpenErrno; }
  bool IsOpen() const { return m_file.IsOpen(); }
  void Close();
  // Back to the first byte.
  bool Rewind();

  // The next line without its LF and a CR before it; a last line without a
  // line end is read, and a CR at the file's end is dropped too.  A longer
  // line than the limit gives its first `lineLimit` bytes and tooLong; the
  // rest of that line comes with the next call.  A read error gives failed.
  LineResult ReadLine(std::string& text);
  // Whether the line last read ended in LF, CRLF or a CR at the file's end
  // (false for a last line without any, and for the part of a long line).
  bool LineEnded() const { return m_bLineEnded; }
  // The next bytes of the file, empty at the end or after a read error
  // (Failed() tells which).
  std::string_view ReadChunk();
  bool Failed() const { return m_bFailed; }

 private:
  // At least `count` unread bytes in the buffer (kept from before and read
  // after them); false when the file holds fewer.
  bool Ensure(size_t count);

  size_t m_nLineLimit;
  int m_nOpenErrno = 0;
  CBinaryFile m_file;
  std::vector<char> m_buffer;
  size_t m_pos = 0;
  size_t m_end = 0;
  bool m_bFailed = false;
  bool m_bLineEnded = false;
};
