/*
 * Turns the bytes of a textual grammar into lines and then into tokens. GetLine draws on Get and
 * Peek, which hide how the text reader splits a long line into pieces, and GetNonCommentLine
 * filters what GetLine gives. The token readers work on the resulting zero-terminated text alone:
 * they stop at the terminator, return the characters used and leave it to the caller to advance. A
 * missing name or number is reported through TextGrammarMessage, and the reader then returns an
 * empty name or 0.
 */
#include "grammar/TextGrammarLines.h"

#include <cctype>
#include <cstdarg>
#include <cstdint>

namespace {

bool IsBlank(int c) { return c == ' ' || c == '\t'; }
// Bytes of 0x80 and above count as letters.
bool IsLetter(int c) { return (c >= 0x80 && c <= 0xff) || std::isalpha(c); }
bool IsDigit(int c) { return c >= '0' && c <= '9'; }
int HexValue(int c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
// Goes through unsigned char so that bytes of 0x80 and above stay positive; std::isalpha is
// undefined for negative values other than EOF.
int Byte(const char* text, size_t i) { return static_cast<unsigned char>(text[i]); }

void NoNumber(const char* text) { TextGrammarMessage("Error in ATN, no hex number found in <%s>", text); }

template <typename Accept>
int ReadName(const char* text, std::string& name, Accept accept) {
  size_t i = 0;
  while (IsBlank(Byte(text, i))) ++i;
  name.clear();
  while (text[i] && accept(Byte(text, i))) {
    // Characters past the limit are consumed but not stored, so the caller's position still passes
    // the whole name.
    if (name.size() < kTextGrammarLineLimit) name += text[i];
    ++i;
  }
  return static_cast<int>(i);
}

}  // namespace

void TextGrammarMessage(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = FormatMessageText(format, args);
  va_end(args);
  PrMessageBox("Question", MB_OK, "%s", text.c_str());
}

int CTextGrammarFile::Peek() {
  // Repeats until there is something to give: a used-up piece of a long line has no line end, so
  // the next piece follows it directly.
  for (;;) {
    if (m_pos < m_piece.size()) return static_cast<unsigned char>(m_piece[m_pos]);
    if (m_bLineEnd) return '\n';
    if (m_bEnded) return EOF;
    const CTextFileReader::LineResult r = m_reader.ReadLine(m_piece);
    m_pos = 0;
    if (r == CTextFileReader::end || r == CTextFileReader::failed) {
      m_piece.clear();
      m_bEnded = true;
    }
    m_bLineEnd = r == CTextFileReader::line && m_reader.LineEnded();
  }
}

int CTextGrammarFile::Get() {
  const int c = Peek();
  if (m_pos < m_piece.size()) {
    ++m_pos;
  } else if (c == '\n') {
    m_bLineEnd = false;
    ++m_nLinesEnded;
  }
  return c;
}

int GetLine(CTextGrammarFile& file, std::string& buffer) {
  buffer.clear();
  file.MarkLineStart();
  int c = file.Get();
  if (c == EOF) return -1;
  for (;; c = file.Get()) {
    if (c == EOF || c == '\n') break;
    // "ab\" followed by a line "cd" gives "abcd", while a backslash before "n" stays in the text.
    if (c == '\\' && file.Peek() != 'n') {
      // A continuation: the rest of this line goes, and the next line's
      // first character is taken as it stands.
      int skip = file.Get();
      while (skip != '\n' && skip != EOF) skip = file.Get();
      if (skip == EOF) break;
      c = file.Get();
      if (c == EOF || c == '\n') break;
    }
    buffer += static_cast<char>(c);
    if (buffer.size() >= kTextGrammarLineLimit) {
      TextGrammarMessage("%s", "Error in GetLine: line too long.");
      break;
    }
  }
  return static_cast<int>(buffer.size());
}

int GetNonCommentLine(CTextGrammarFile& file, std::string& buffer) {
  for (;;) {
    if (GetLine(file, buffer) < 0) return -1;
    size_t first = 0;
    while (first < buffer.size() && IsBlank(Byte(buffer.c_str(), first))) ++first;
    if (first < buffer.size() && buffer[first] == '*') continue;
    // A line with nothing but a "//" comment becomes empty and returns 0 like a blank line,
    // whereas a "*" line is passed over.
    const size_t cut = buffer.find("//");
    if (cut != std::string::npos) buffer.erase(cut);
    while (!buffer.empty() && IsBlank(static_cast<unsigned char>(buffer.back()))) buffer.pop_back();
    return static_cast<int>(buffer.size());
  }
}

bool IsWordChar(int c) { return IsLetter(c) || IsDigit(c) || c == '_'; }
bool IsAlphaChar(int c) { return IsLetter(c) || c == '_'; }

int ReadWord(const char* text, std::string& name) { return ReadName(text, name, IsWordChar); }
int ReadAlphaWord(const char* text, std::string& name) { return ReadName(text, name, IsAlphaChar); }

int ReadIdentifier(const char* text, std::string& name) {
  size_t i = 0;
  while (IsBlank(Byte(text, i))) ++i;
  if (!IsLetter(Byte(text, i))) {
    name.clear();
    TextGrammarMessage("Cannot find a name in <%s>", text);
    return static_cast<int>(i);
  }
  return ReadWord(text, name);
}

int ReadHexNumber(const char* text, int& value) {
  uint32_t v = 0;
  size_t i = 0;
  while (HexValue(Byte(text, i)) >= 0 && i < kTextGrammarNumberLimit) v = v * 16 + HexValue(Byte(text, i++));
  if (i == 0) {
    NoNumber(text);
    value = 0;
    return 0;
  }
  // The digits wrap in 32 bits, so FFFFFFFF comes out as -1.
  value = static_cast<int>(v);
  return static_cast<int>(i);
}

int ReadNumber(const char* text, int& value) {
  if (text[0] == '0' && text[1] == 'x') {
    const int n = ReadHexNumber(text + 2, value);
    return n ? n + 2 : 0;
  }
  size_t i = text[0] == '-' ? 1 : 0;
  const bool negative = i == 1;
  int64_t v = 0;
  const size_t start = i;
  while (IsDigit(Byte(text, i)) && i < kTextGrammarNumberLimit) {
    // Adding stops once v is past INT32_MAX, so v cannot overflow: 9999999999 ends as 2147483647.
    if (v <= INT32_MAX) v = v * 10 + (text[i] - '0');
    ++i;
  }
  if (i == start) {
    NoNumber(text);
    value = 0;
    return 0;
  }
  if (v > INT32_MAX) v = INT32_MAX;
  value = static_cast<int>(negative ? -v : v);
  return static_cast<int>(i);
}
