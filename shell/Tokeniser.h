// The tokeniser of the sentence road: cuts a sentence into word, number,
// apostrophe and separator tokens by four fixed byte classes.  Bytes of
// 0x80 and above count as letters (8-bit and UTF-8 words stay one token).
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Letters, '-', digits and bytes of 0x80 and above.
bool IsTokenWordChar(unsigned char c);
// A word character or the apostrophe.
bool IsTokenApostropheWordChar(unsigned char c);
// Digits, ',' and '.'.
bool IsTokenNumberChar(unsigned char c);
// One of ",;\"'()[]:+&$%?".
bool IsTokenSeparator(unsigned char c);

// The tokens of `sentence` in order.  Leading white space is skipped; a
// word followed directly by an apostrophe ends there and the apostrophe
// starts the next token ("don't": "don", "'t"); a token that starts with an
// apostrophe is kept whole only when it is at least 2 bytes long and no
// other apostrophe follows in the sentence; a number that ends the
// sentence loses its trailing dots; a separator is a token of its own;
// tokenising stops at the first byte outside every class.
std::vector<std::string> TokeniseSentence(std::string_view sentence);
