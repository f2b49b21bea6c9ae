/*
 * Cuts a sentence into tokens: the first byte of the rest chooses a byte class, and the run of
 * that class becomes the token. One flag passes from token to token and says that the last one
 * stopped at an apostrophe, which then starts the next. A run length of zero leads to the
 * separator test, where a byte of no class ends the work.
 */
#include "shell/Tokeniser.h"

#include <cstring>

namespace {

bool IsBlank(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

void SkipBlanks(std::string_view& rest) {
  size_t n = 0;
  while (n < rest.size() && IsBlank(static_cast<unsigned char>(rest[n]))) ++n;
  rest.remove_prefix(n);
}

// Length of the longest run at the start of `rest` whose bytes pass `test`.
template <class Test>
size_t RunLength(std::string_view rest, Test test) {
  size_t n = 0;
  while (n < rest.size() && test(static_cast<unsigned char>(rest[n]))) ++n;
  return n;
}

}  // namespace

bool IsTokenWordChar(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c >= 0x80;
}

bool IsTokenApostropheWordChar(unsigned char c) { return c == '\'' || IsTokenWordChar(c); }

bool IsTokenNumberChar(unsigned char c) { return (c >= '0' && c <= '9') || c == ',' || c == '.'; }

// strchr also finds the closing zero of the string, so byte 0 is ruled out first.
bool IsTokenSeparator(unsigned char c) { return c != 0 && std::strchr(",;\"'()[]:+&$%?", c) != nullptr; }

std::vector<std::string> TokeniseSentence(std::string_view sentence) {
  std::vector<std::string> tokens;
  std::string_view rest = sentence;
  SkipBlanks(rest);
  bool afterApostrophe = false;
  while (!rest.empty()) {
    size_t length = 0;
    if (afterApostrophe) {
      length = RunLength(rest, IsTokenApostropheWordChar);
    } else if (rest.front() == '\'') {
      length = RunLength(rest, IsTokenApostropheWordChar);
      // Length 0 makes the apostrophe a separator of its own: "'yes' ok" gives "'", "yes", "'" and
      // "ok".
      if (length < 2 || rest.find('\'', 1) != std::string_view::npos) length = 0;
    } else if (rest.front() >= '0' && rest.front() <= '9') {
      length = RunLength(rest, IsTokenNumberChar);
      // "1990." at the end gives "1990"; the dot left over belongs to no class there and ends the
      // loop.
      if (length == rest.size())
        while (length > 0 && rest[length - 1] == '.') --length;
    } else {
      length = RunLength(rest, IsTokenWordChar);
    }
    afterApostrophe = false;
    if (length == 0) {
      if (RunLength(rest, IsTokenSeparator) == 0) break;
      length = 1;
    } else if (length < rest.size() && rest[length] == '\'') {
      afterApostrophe = true;
    }
    tokens.emplace_back(rest.substr(0, length));
    rest.remove_prefix(length);
    SkipBlanks(rest);
  }
  return tokens;
}
