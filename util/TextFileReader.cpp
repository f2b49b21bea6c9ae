/*
 * Serves lines or raw chunks from one buffer in which m_pos to m_end marks the unread bytes.
 * Ensure refills it from the file, and ReadLine and ReadChunk both consume from it, so a chunk
 * read after a line starts right behind that line. A read error sets m_bFailed, which blocks
 * further reading until Rewind, Close or Open clears it.
 */
#include "util/TextFileReader.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr size_t kChunkBytes = 64 * 1024;
}

// A limit of 0 would make ReadLine return tooLong without consuming a byte, again and again.
CTextFileReader::CTextFileReader(size_t lineLimit) : m_nLineLimit(std::max<size_t>(lineLimit, 1)) {}

bool CTextFileReader::Open(const std::string& path) {
  Close();
  m_nOpenErrno = 0;
  try {
    m_file.Open(path, CBinaryFile::modeRead);
  } catch (const CFileException& e) {
    m_nOpenErrno = e.m_errno;
    return false;
  }
  m_buffer.resize(kChunkBytes);
  return true;
}

void CTextFileReader::Close() {
  if (m_file.IsOpen()) {
    try {
      m_file.Close();
    } catch (const CFileException&) {
      // Nothing was written: a failed close loses nothing.
    }
  }
  m_pos = m_end = 0;
  m_bFailed = false;
}

bool CTextFileReader::Rewind() {
  // The file position lies past the buffered bytes, so they are dropped along with the seek.
  m_pos = m_end = 0;
  m_bFailed = false;
  try {
    m_file.Seek(0);
  } catch (const CFileException&) {
    m_bFailed = true;
    return false;
  }
  return true;
}

bool CTextFileReader::Ensure(size_t count) {
  if (m_end - m_pos >= count) return true;
  if (m_bFailed || !m_file.IsOpen()) return false;
  // Moving the unread bytes to the front makes room behind them; it also overwrites what an
  // earlier ReadChunk view shows.
  std::memmove(m_buffer.data(), m_buffer.data() + m_pos, m_end - m_pos);
  m_end -= m_pos;
  m_pos = 0;
  while (m_end < count) {
    size_t got = 0;
    try {
      got = m_file.ReadSome(m_buffer.data() + m_end, m_buffer.size() - m_end);
    } catch (const CFileException&) {
      m_bFailed = true;
    }
    if (got == 0) break;
    m_end += got;
  }
  return m_end >= count;
}

CTextFileReader::LineResult CTextFileReader::ReadLine(std::string& text) {
  text.clear();
  if (!Ensure(1)) return m_bFailed ? failed : end;
  // Set after the end check, so LineEnded() still describes the last line once ReadLine has
  // returned end.
  m_bLineEnded = false;
  // The line ends: its LF (when `lf`) is read, and a CR before it goes.
  auto ended = [&](bool lf) {
    if (!text.empty() && text.back() == '\r') {
      text.pop_back();
      lf = true;
    }
    m_bLineEnded = lf;
    return line;
  };
  for (;;) {
    if (!Ensure(1)) {
      if (m_bFailed) return failed;
      return ended(false);  // the last line, without a line end
    }
    const char* start = m_buffer.data() + m_pos;
    // With a limit of 10 and 7 bytes held, at most 3 more are searched.
    const size_t scan = std::min(m_end - m_pos, m_nLineLimit - text.size());
    if (const void* nl = std::memchr(start, '\n', scan)) {
      const size_t take = static_cast<size_t>(static_cast<const char*>(nl) - start);
      text.append(start, take);
      m_pos += take + 1;
      return ended(true);
    }
    text.append(start, scan);
    m_pos += scan;
    if (text.size() < m_nLineLimit) continue;
    // Full: the line ends here only when its end comes next.
    if (!Ensure(1)) return m_bFailed ? failed : ended(false);
    if (m_buffer[m_pos] == '\n') {
      ++m_pos;
      return ended(true);
    }
    // With a limit of 3, "abc\r\n" is still a whole line, but telling so takes two bytes of
    // lookahead. A CR followed by anything else stays unread as part of the line's rest.
    if (m_buffer[m_pos] == '\r') {
      if (!Ensure(2)) {
        if (m_bFailed) return failed;
        ++m_pos;  // a CR at the file's end
        m_bLineEnded = true;
        return line;
      }
      if (m_buffer[m_pos + 1] == '\n') {
        m_pos += 2;
        m_bLineEnded = true;
        return line;
      }
    }
    return tooLong;
  }
}

std::string_view CTextFileReader::ReadChunk() {
  if (m_pos == m_end && !Ensure(1)) return {};
  // The view points into m_buffer and holds until a later read refills it.
  std::string_view chunk(m_buffer.data() + m_pos, m_end - m_pos);
  m_pos = m_end;
  return chunk;
}
