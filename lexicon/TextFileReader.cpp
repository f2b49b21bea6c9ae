/*
 * Reads a file through one 64 KiB buffer shared by ReadLine and ReadChunk. The bytes from m_pos up
 * to m_end are loaded but not yet handed out, and Fill loads the next block once the two meet. A
 * read or seek error sets m_bFailed, which blocks Fill until Rewind or Close clears it.
 */
#include "lexicon/TextFileReader.h"

#include <cstring>

namespace {
constexpr size_t kChunkBytes = 64 * 1024;
}

bool CTextFileReader::Open(const std::string& path) {
  Close();
  try {
    m_file.Open(path, CBinaryFile::modeRead);
  } catch (const CFileException&) {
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

bool CTextFileReader::Fill() {
  if (m_bFailed || !m_file.IsOpen()) return false;
  try {
    m_end = m_file.ReadSome(m_buffer.data(), m_buffer.size());
  } catch (const CFileException&) {
    m_bFailed = true;
    m_end = 0;
  }
  m_pos = 0;
  return m_end > 0;
}

CTextFileReader::LineResult CTextFileReader::ReadLine(std::string& text) {
  text.clear();
  bool any = false;
  for (;;) {
    if (m_pos == m_end && !Fill()) {
      if (m_bFailed) return failed;
      break;
    }
    any = true;
    const char* start = m_buffer.data() + m_pos;
    const void* nl = std::memchr(start, '\n', m_end - m_pos);
    const size_t take = nl ? static_cast<size_t>(static_cast<const char*>(nl) - start) : m_end - m_pos;
    // One byte over the limit is let through for a CR that is dropped below: 65536 characters plus
    // CR pass, while 65537 characters fail at the last check.
    if (text.size() + take > kMaxLineBytes + 1) return tooLong;
    text.append(start, take);
    m_pos += take;
    if (nl) {
      ++m_pos;
      break;
    }
  }
  // Tells an empty line, which had at least its LF, from the end of the file.
  if (!any) return end;
  if (!text.empty() && text.back() == '\r') text.pop_back();
  if (text.size() > kMaxLineBytes) return tooLong;
  return line;
}

// The view points into m_buffer, so use it before the next read overwrites the bytes.
std::string_view CTextFileReader::ReadChunk() {
  if (m_pos == m_end && !Fill()) return {};
  std::string_view chunk(m_buffer.data() + m_pos, m_end - m_pos);
  m_pos = m_end;
  return chunk;
}
