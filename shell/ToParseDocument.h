// The text to parse: the lines of a plain ".txt" file, the sentences cut
// from them, the current sentence, the language the text is attached to and
// the font it is shown in.  A language's test text is one of these.
//
// Ownership: the language is not owned; it clears m_pLanguage (by closing
// this document) before it goes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "grammar/HieraDocument.h"

class CLanguageDoc;

// Files larger than this are not read as texts.
constexpr uint64_t kMaxTextToParseBytes = uint64_t(256) << 20;

// The sentences of `lines`: cut after ".", "?" and "!" (not after a "."
// followed by a letter, a digit or a byte of 0x80 and above), lines joined
// by one blank, white space trimmed; text after the last terminator is no
// sentence.
std::vector<std::string> SplitIntoSentences(const std::vector<std::string>& lines);

class CToParseDocument : public CHieraDocument {
  SX_DECLARE_SERIAL(CToParseDocument)
 public:
  static constexpr uint32_t kSchema = 0x80000100u;

  CToParseDocument();
  ~CToParseDocument() override;

  // Reads the file's lines (LF or CRLF ends) and splits them; the current
  // sentence is 0, or -1 without sentences.  False (reported) when the file
  // cannot be read.
  bool OnOpenDocument(const std::string& path) override;
  // Storing writes every line followed by one line feed.  Loading goes
  // through OnOpenDocument; a loading archive is left alone.
  void Serialize(CArchive& ar) override;
  // No lines, no sentences, not analysed.
  void DeleteContents() override;
  // Reads a text into a document without a frame (a language's test text):
  // the path becomes its path, the path up to its first '.' its short name;
  // it gets a frame through the text-to-parse template and is left
  // unmodified.  False when the file cannot be read.
  bool OpenTextToParse(const std::string& path);
  // Cuts m_strLines into m_strSentences (see SplitIntoSentences).
  void SplitSentences();

  uint8_t m_bAnalysed = 0;  // the current sentence is tokenised and looked up
  int32_t m_nLines = 0;
  std::vector<std::string> m_strLines;
  int32_t m_nSentences = 0;
  std::vector<std::string> m_strSentences;
  int32_t m_nCurrentSentence = -1;
  std::string m_strFontFace = "Arial Bold";
  int32_t m_nPitchAndFamily = 702;
  CLanguageDoc* m_pLanguage = nullptr;  // not owned
};
