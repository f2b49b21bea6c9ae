/*
 * Turns a plain text file into lines and the lines into sentences, and keeps both for showing and
 * parsing. OnOpenDocument drops the old content, cuts the bytes at line feeds and lets
 * SplitSentences build the sentences and choose the current one. The counts m_nLines and
 * m_nSentences repeat the sizes of their vectors, so a change to a vector has to update its count
 * too. OpenTextToParse adds the path, short name and frame once the reading has worked.
 */
#include "shell/ToParseDocument.h"

#include <cctype>
#include <exception>

#include "grammar/ComponentFile.h"
#include "platform/core/Archive.h"
#include "platform/core/FileIO.h"
#include "shell/ToParseActions.h"
#include "shell/app/WorkbenchApp.h"

SX_IMPLEMENT_SERIAL(CToParseDocument, CHieraDocument, CToParseDocument::kSchema)

namespace {

// std::isspace is undefined for a negative char, so the byte goes through unsigned char first.
bool IsBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// A byte that continues a word after a '.': letters and digits, and every
// byte of 0x80 and above (8-bit letters).
bool ContinuesWord(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u >= 0x80 || std::isalnum(u) != 0;
}

std::string Trimmed(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

void TrimEnd(std::string& s) {
  while (!s.empty() && IsBlank(s.back())) s.pop_back();
}

}  // namespace

std::vector<std::string> SplitIntoSentences(const std::vector<std::string>& lines) {
  std::vector<std::string> sentences;
  std::string acc;
  for (const std::string& line : lines) {
    if (line.empty()) continue;
    std::string_view rest = line;
    while (!rest.empty()) {
      const size_t at = rest.find_first_of(".?!");
      if (at == std::string_view::npos) {
        acc += rest;
        break;
      }
      acc += rest.substr(0, at + 1);
      const bool more = at + 1 < rest.size();
      // Only a dot gets this second look: "3.14 km." stays one sentence because "1" follows the
      // first dot, while "a?b" is cut after the "?".
      if (rest[at] == '.' && more && ContinuesWord(rest[at + 1])) {
        rest.remove_prefix(at + 1);
        continue;
      }
      sentences.push_back(Trimmed(acc));
      acc.clear();
      if (!more) break;
      rest.remove_prefix(at + 1);
    }
    // An open sentence runs on into the next line: "He " and "left." become "He left.". After a
    // finished sentence this leaves a lone blank, which Trimmed removes later.
    TrimEnd(acc);
    acc += ' ';
  }
  return sentences;
}

CToParseDocument::CToParseDocument() = default;

// A waiting selection holds a plain pointer to this document and would dangle if it outlived it.
CToParseDocument::~CToParseDocument() { ForgetWaitingSelections(*this); }

void CToParseDocument::DeleteContents() {
  m_strLines.clear();
  m_nLines = 0;
  m_strSentences.clear();
  m_nSentences = 0;
  m_bAnalysed = 0;
}

bool CToParseDocument::OnOpenDocument(const std::string& path) {
  m_nCurrentSentence = 0;
  SetModifiedFlag(false);
  DeleteContents();
  // The stamp is taken before the read, so a write that comes later cannot slip into it unnoticed.
  const FileStamp stamp = StampOfFile(path);
  std::vector<uint8_t> bytes;
  try {
    bytes = ReadWholeFile(path, kMaxTextToParseBytes);
  } catch (const std::exception& e) {
    // The old text is already gone here, so a failed read leaves an empty document without a
    // current sentence.
    m_nCurrentSentence = -1;
    ReportSaveLoadException(path, e.what(), false, false);
    return false;
  }
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  size_t begin = 0;
  while (begin < text.size()) {
    size_t end = text.find('\n', begin);
    // A last line without a line feed still counts, and a closing line feed adds no empty line:
    // "a\nb\n" gives two lines.
    const size_t next = end == std::string_view::npos ? text.size() : end + 1;
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(begin, end - begin);
    // Every CR before the line end goes: a saved line, ended by a line
    // feed alone, reads back as it was.
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    m_strLines.emplace_back(line);
    begin = next;
  }
  m_nLines = static_cast<int32_t>(m_strLines.size());
  SplitSentences();
  RememberFileVersion(path, stamp);
  return true;
}

void CToParseDocument::SplitSentences() {
  m_strSentences = SplitIntoSentences(m_strLines);
  m_nSentences = static_cast<int32_t>(m_strSentences.size());
  m_nCurrentSentence = m_nSentences > 0 ? 0 : -1;
}

void CToParseDocument::Serialize(CArchive& ar) {
  if (!ar.IsStoring()) return;
  for (const std::string& line : m_strLines) {
    ar.Write(line.data(), line.size());
    // A text whose last line had no line feed gains one when saved.
    ar << static_cast<uint8_t>('\n');
  }
}

bool CToParseDocument::OpenTextToParse(const std::string& path) {
  if (!OnOpenDocument(path)) return false;
  AttachComponentFile(*this, theApp.m_pToParseTemplate, path, ShortNameOfPath(path));
  return true;
}
