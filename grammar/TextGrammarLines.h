// The line and token readers of the textual grammar (".ogm"): lines with
// backslash joining, comment lines and "//" cuts; names, hexadecimal and
// decimal numbers.  The token readers take the text at the current
// position and return how many characters they consumed.  Lines may end in
// LF or CRLF; a last line without a line end is read.
#pragma once

#include <cstdio>
#include <string>

#include "util/Messages.h"
#include "util/TextFileReader.h"

constexpr size_t kTextGrammarLineLimit = 512;
constexpr size_t kTextGrammarNumberLimit = 31;

// The problems of the textual grammar go through here: a box captioned
// "Question" with an OK button, within the reading's message budget, so
// that a damaged file cannot bury the user in boxes.
void TextGrammarMessage(const char* format, ...) SX_PRINTF(1, 2);

// A textual grammar file as the line readers take it: byte by byte over
// the lines of the text reader (LF or CRLF, at most kTextGrammarLineLimit
// bytes at a time), with '\n' where the file ends a line.
class CTextGrammarFile {
 public:
  CTextGrammarFile() : m_reader(kTextGrammarLineLimit) {}
  // False when the file cannot be opened (OpenErrno() tells why).
  bool Open(const std::string& path) { return m_reader.Open(path); }
  int OpenErrno() const { return m_reader.OpenErrno(); }
  // The next byte, '\n' at a line's end, EOF at the end of the file or
  // after a read error.
  int Get();
  // The byte Get() would give, left unread.
  int Peek();
  // The line of the file (from 1) on which the line GetLine read last
  // began; comment, blank and joined lines count as the file has them.
  int LineNumber() const { return m_nLineStart; }
  void MarkLineStart() { m_nLineStart = m_nLinesEnded + 1; }

 private:
  CTextFileReader m_reader;
  std::string m_piece;  // of the current line
  size_t m_pos = 0;
  bool m_bLineEnd = false;  // the piece ends its line ('\n' is still to come)
  bool m_bEnded = false;
  int m_nLinesEnded = 0;
  int m_nLineStart = 0;
};

// One physical line (joined with the next after a backslash that is not
// followed by "n"); its length, or -1 at the end of the file.
int GetLine(CTextGrammarFile& file, std::string& buffer);
// The next line that is not a "*" comment line, cut at "//" and without
// trailing blanks; its length (0 for a blank line), or -1.
int GetNonCommentLine(CTextGrammarFile& file, std::string& buffer);

bool IsWordChar(int c);   // letter, digit or "_"
bool IsAlphaChar(int c);  // letter or "_"

// Blanks skipped, then letters, digits and "_" into `name`.
int ReadWord(const char* text, std::string& name);
// Blanks skipped, then letters and "_".
int ReadAlphaWord(const char* text, std::string& name);
// Blanks skipped; a letter first (else "Cannot find a name in <%s>"), then
// letters, digits and "_".
int ReadIdentifier(const char* text, std::string& name);
// Hexadecimal digits; none: "Error in ATN, no hex number found in <%s>".
int ReadHexNumber(const char* text, int& value);
// "0x" and a hexadecimal number, or an optional "-" and decimal digits.
int ReadNumber(const char* text, int& value);
