// The textual grammar reader: the declaration sections, the procedure
// definitions and the steps after them.
#include "grammar/TextGrammarReader.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>

#include "engine/BiChain.h"
#include "grammar/AtnDoc.h"
#include "grammar/ProcDoc.h"
#include "grammar/TextGrammarLines.h"
#include "shell/app/WorkbenchApp.h"
#include "util/Messages.h"
#include "util/PathParts.h"

namespace {

constexpr uint32_t kTraceFlag = 8;

void Trace(const char* format, ...) SX_PRINTF(1, 2);
void Trace(const char* format, ...) {
  // Tested before any formatting, so the per-transition traces cost next to nothing while the flag
  // is off.
  if (!(theApp.m_nParseFlags & kTraceFlag)) return;
  va_list args;
  va_start(args, format);
  const std::string text = FormatMessageText(format, args);
  va_end(args);
  DebugPrintf("%s", text.c_str());
}

int Byte(const char* text, size_t i) { return static_cast<unsigned char>(text[i]); }
bool IsBlank(int c) { return c == ' ' || c == '\t'; }
bool IsDigit(int c) { return c >= '0' && c <= '9'; }
// Leaves out "_", which therefore separates tokens in a procedure header although it belongs to
// names.
bool IsLetterOrDigit(int c) { return IsWordChar(c) && c != '_'; }
size_t SkipBlanks(const char* text, size_t pos) {
  while (IsBlank(Byte(text, pos))) ++pos;
  return pos;
}

// The next line that is not blank; every line read counts.  False at the
// end of the file.
bool NextListLine(CTextGrammarFile& file, std::string& buffer, int& line) {
  for (;;) {
    const int n = GetNonCommentLine(file, buffer);
    if (n < 0) return false;
    line = file.LineNumber();
    if (n > 0) return true;
  }
}

// The list loop of the declaration sections.  `item` reads one item at the
// text it is given and returns the characters consumed.  A first line of
// only ";" is an empty list.
bool ReadList(CTextGrammarFile& file, const char* prefix, int& line, const char* readerName,
              const std::function<size_t(const char* text)>& item) {
  Trace("%s...\n", readerName);
  std::string buffer;
  for (bool first = true;; first = false) {
    if (!NextListLine(file, buffer, line)) return false;
    const char* text = buffer.c_str();
    // Only the first line gets the test for a lone ";". On a later line the ";" goes through the
    // item reader, which finds an empty name there.
    if (first) {
      const size_t p = SkipBlanks(text, 0);
      if (text[p] == ';' && text[p + 1] == '\0') return true;
    }
    size_t pos = 0;
    for (;;) {
      // The item reader must return exactly what it used, because the separator is looked for at
      // that position. "NP,VP," calls it twice; the second comma ends the line, so the outer loop
      // fetches the next line without a message.
      pos += item(text + pos);
      if (text[pos] == ',' && text[pos + 1] != '\0') {
        ++pos;
        continue;
      }
      break;
    }
    if (text[pos] == ';') return true;
    if (text[pos] == '\0') TextGrammarMessage("%s%d Missing ',' or ';' at end of line", prefix, line);
    // A comma at the line's end or any other character: the list goes on
    // with the next line.
  }
}

// A section whose only entry is unnamed and has no members is written as an
// empty section ("\t;"), and that reads as none: the entry is none, so that
// what is read is what its export reads back as.
template <class List, class IsEmpty>
void DropLoneUnnamedEntry(List& list, IsEmpty isEmpty) {
  if (list.size() == 1 && isEmpty(list.front())) list.clear();
}
bool IsUnnamed(const std::string& name) { return name.empty(); }
bool IsUnnamedWithoutMembers(const AtnNamedBits& entry) { return entry.m_strName.empty() && entry.m_nBits == 0; }

// Counts the entries of a section; the limit message is shown once, at the
// first entry beyond the limit.  True while the entry is to be stored.
struct EntryCounter {
  int32_t m_nRead = 0;
  // `what`: "Procedures", "Terminals", ...
  bool Next(const char* what, const char* prefix, int line) {
    // Entries beyond the limit are still counted and parsed, only not stored, so the text position
    // stays right. Just one of them brings the count to the limit plus one, which is what keeps
    // the message single.
    if (m_nRead++ < kTextGrammarListLimit) return true;
    if (m_nRead == kTextGrammarListLimit + 1) TextGrammarMessage("%s %d: too many %s.", prefix, line, what);
    return false;
  }
};

// A station number of a transition line: its leading digits (the token
// begins with one); values past the limit come back as such.
int64_t StationNumber(const std::string& token) {
  int64_t v = 0;
  for (size_t i = 0; i < token.size() && IsDigit(Byte(token.c_str(), i)); ++i) {
    v = v * 10 + (token[i] - '0');
    // Cutting off here keeps a long digit string from overflowing. The value returned is above
    // kMaxTransIds, so it fails the header's limit check and, since an accepted last station is at
    // most kMaxTransIds, GrammarStation's range check too.
    if (v > kMaxTransIds + 1) return kMaxTransIds + 2;
  }
  return v;
}

// File station k of a phrase with last station `last` in grammar
// numbering: 0 entry, `last` exit (1), the others k + 1.  -1 outside 0..last.
int32_t GrammarStation(int64_t k, int64_t last) {
  // With last = 4 the file's stations 0, 1, 2, 3, 4 become 0, 2, 3, 4, 1. The entry is tested
  // before the exit, so a phrase whose last station is 0 maps 0 to the entry. Results stay within
  // the table of max(last + 1, 2) stations that the header allocates.
  if (k < 0 || k > last) return -1;
  if (k == 0) return 0;
  if (k == last) return 1;
  return static_cast<int32_t>(k + 1);
}

// Transition-line tokens: split at blanks and tabs, and at "-" and ">"
// while fewer than three tokens have been taken.
std::vector<std::string> TransitionTokens(const char* text) {
  std::vector<std::string> tokens;
  // The token list is captured by reference, so the rule changes as tokens are added. "0-NP->1
  // 5e-2" gives "0", "NP", "1" and "5e-2": the minus sign in the fourth token no longer separates,
  // which keeps the exponent whole.
  auto separates = [&](int c) { return IsBlank(c) || (tokens.size() < 3 && (c == '-' || c == '>')); };
  size_t i = 0;
  while (text[i]) {
    while (text[i] && separates(Byte(text, i))) ++i;
    if (!text[i]) break;
    std::string token;
    while (text[i] && !separates(Byte(text, i))) token += text[i++];
    tokens.push_back(std::move(token));
  }
  return tokens;
}

// Thrown where reading cannot go on sensibly; the message is shown.
struct StopReading {};

}  // namespace

bool IsTextGrammarPath(const std::string& path) {
  if (path.size() < 4) return false;
  std::string ext = path.substr(path.size() - 4);
  // The ending is compared without regard to case; the cast keeps bytes of 0x80 and above valid
  // for std::tolower.
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".ogm";
}

// ---- the head ----

bool CAtnDoc::ReadTextGrammarHead(CTextGrammarFile& file, const char* prefix, int& line) {
  // The procedure documents are closed while the phrases they belong to still exist; the tables
  // are emptied after that. Clearing all of them here also means that a section skipped below
  // leaves an empty table, not the entries of an earlier grammar.
  CloseAllProcDocs();
  m_phrases.clear();
  m_classes.clear();
  m_textFeatures.clear();
  m_featureCombinations.clear();
  m_agreements.clear();
  m_semanticFeatures.clear();
  m_pseudoPhrases.clear();

  // The order matters, since later sections look up names from earlier ones: feature combinations
  // need the features, the default features need terminals, features and combinations, and the
  // equates need the procedures.
  static const char* const kHeaders[] = {"Procedures:",
                                         "Terminals:",
                                         "Features:",
                                         "Feature Combinations:",
                                         "Agreement Feature Groups:",
                                         "Default Feature Combinations:",
                                         "Semantical Features:",
                                         "Equates:",
                                         "Procedure Definitions:"};
  // The reader of section h; the last header has none.
  auto readSection = [&](size_t h) {
    switch (h) {
      case 0: return GetProcs(file, prefix, line);
      case 1: return GetTerms(file, prefix, line);
      case 2: return GetFeats(file, prefix, line);
      case 3: return GetFeatCombs(file, prefix, line);
      case 4: return GetAgrs(file, prefix, line);
      case 5: return GetDefaultFeats(file, prefix, line);
      case 6: return GetSemfs(file, prefix, line);
      case 7: return GetEqus(file, prefix, line);
      default: return true;
    }
  };
  std::string buffer;
  for (size_t h = 0; h < std::size(kHeaders); ++h) {
    if (!NextListLine(file, buffer, line)) return false;
    // The comparison is exact, apart from trailing blanks that the line reader has cut. A
    // different line is used up with a message, its section is not read, and the next header is
    // expected on the following line.
    if (buffer != kHeaders[h]) {
      TextGrammarMessage("%s%d Exspected:<%s>", prefix, line, kHeaders[h]);
      continue;
    }
    if (!readSection(h)) return false;
  }

  // The per-phrase tables can be sized only now that the number of phrases is known. The two fills
  // then clear the window marks and document pointers, so no slot refers to a document closed
  // above.
  ResizePhraseTables();
  std::fill(m_pPhraseWindowOpen.begin(), m_pPhraseWindowOpen.end(), 0);
  std::fill(m_ppProcDocs.begin(), m_ppProcDocs.end(), nullptr);
  Trace("Overview:\n");
  for (int32_t p = 0; p < GetProcCount(); ++p) Trace("Proc%d: <%s>\n", p, GetProcName(p).c_str());
  for (int32_t t = 0; t < GetClassCount(); ++t) Trace("Term%d: <%s>\n", t, GetClassName(t).c_str());
  Trace("Head of ATN-File read finished\n");
  return true;
}

bool CAtnDoc::GetProcs(CTextGrammarFile& file, const char* prefix, int& line) {
  m_phrases.clear();
  EntryCounter counter;
  return ReadList(file, prefix, line, "GetProcs", [&](const char* text) -> size_t {
    std::string name;
    // Reads letters and "_" only, so that a digit in a name stops the reader and is caught by the
    // digit test below. "NP2" gives the name "NP" with the "2" still to come.
    size_t n = static_cast<size_t>(ReadAlphaWord(text, name));
    // An empty or repeated name is refused: the phrases are known by name.
    bool keep = true;
    if (name.empty()) {
      TextGrammarMessage("%s%d ProcName exspected, not <%s>", prefix, line, text + n);
      keep = false;
    } else if (FindProc(name) >= 0) {
      TextGrammarMessage("%s%d ProcName <%s> declared before", prefix, line, name.c_str());
      keep = false;
    }
    // Stays -1 for a refused or surplus name. Its variable declarations are then still parsed, to
    // get past the braces, but stored nowhere.
    int32_t index = -1;
    if (keep && counter.Next("Procedures", prefix, line)) {
      // Added before the next name is read, so FindProc sees it and a repetition within the same
      // list is refused.
      AtnPhrase& phrase = m_phrases.emplace_back(name, 0);
      phrase.m_stations.clear();
      phrase.m_nHasInit = 0;
      index = GetProcCount() - 1;
    }
    if (IsDigit(Byte(text, n))) {
      // The rest of the list no longer reads as names: one message, and
      // nothing of the file is kept.
      std::string token = name;
      for (size_t k = n; IsWordChar(Byte(text, k)); ++k) token += text[k];
      PrMessageBox("Textual grammar", MB_OK | MB_ICONERROR,
                   "%s %d: ProcNames shouldn't contain digits! <%s>: a phrase name has letters and '_' only. The "
                   "file was not read.",
                   prefix, line, token.c_str());
      // Leaves the list loop and the head reader in one step. ReadTextGrammar catches it and
      // empties the grammar, which also discards the phrase just added.
      throw StopReading{};
    } else if (text[n] == '{') {
      n += static_cast<size_t>(ReadProcVarDeclarations(text + n, index, prefix, line));
    }
    return n;
  });
}

bool CAtnDoc::GetTerms(CTextGrammarFile& file, const char* prefix, int& line) {
  static const char* const kReserved[] = {"O", "Begin", "End"};
  m_classes.clear();
  EntryCounter counter;
  return ReadList(file, prefix, line, "GetTerms", [&](const char* text) -> size_t {
    std::string name;
    const size_t n = static_cast<size_t>(ReadWord(text, name));
    // The number of classes kept so far, so a refused name does not shift the reserved places.
    // With "O" and "Begin" stored, the next accepted name is checked against "End".
    const int32_t position = GetClassCount();
    // An empty or repeated name is refused: the classes are known by name.
    if (name.empty()) {
      TextGrammarMessage("%s%d TermName exspected, not <%s>", prefix, line, text + n);
      return n;
    }
    if (FindTerm(name) >= 0) {
      TextGrammarMessage("%s%d TermName <%s> declared before", prefix, line, name.c_str());
      return n;
    }
    // A wrong name in a reserved place is reported but still stored; the classes keep the order of
    // the file.
    if (position < 3 && name != kReserved[position])
      TextGrammarMessage("%s%d TermName %s exspected, not <%s> (first three Terms have obligatory names).", prefix,
                         line, kReserved[position], name.c_str());
    if (counter.Next("Terminals", prefix, line)) AppendClass(name);
    return n;
  });
}

bool CAtnDoc::GetFeats(CTextGrammarFile& file, const char* prefix, int& line) {
  static const char* const kReserved[] = {"NumAttach", "HexNumAttach", "SemfPresent"};
  m_textFeatures.clear();
  EntryCounter counter;
  const bool ended = ReadList(file, prefix, line, "GetFeats", [&](const char* text) -> size_t {
    std::string name;
    const size_t n = static_cast<size_t>(ReadWord(text, name));
    // Counts every name read, the empty ones included, because those are stored as well. A
    // feature's place in the list is its bit number in the masks, so leaving one out would move
    // the bits of all that follow.
    const int32_t position = counter.m_nRead;
    if (name.empty()) TextGrammarMessage("%s%d FeatName exspected, not <%s>", prefix, line, text + n);
    if (position < 3 && name != kReserved[position])
      TextGrammarMessage("%s%d FeatName %s exspected, not <%s> (first three Feats have obligatory names).", prefix,
                         line, kReserved[position], name.c_str());
    if (counter.Next("Features", prefix, line)) m_textFeatures.push_back(name);
    return n;
  });
  DropLoneUnnamedEntry(m_textFeatures, IsUnnamed);
  return ended;
}

bool CAtnDoc::GetFeatCombs(CTextGrammarFile& file, const char* prefix, int& line) {
  m_featureCombinations.clear();
  EntryCounter counter;
  const bool ended = ReadList(file, prefix, line, "GetFeatCombs", [&](const char* text) -> size_t {
    std::string name;
    size_t n = static_cast<size_t>(ReadWord(text, name));
    if (name.empty()) TextGrammarMessage("%s%d FeatCombName exspected, not <%s>", prefix, line, text + n);
    // An entry beyond the limit keeps -1: its members are parsed to find the end of the braces,
    // and the resulting mask is dropped.
    int32_t index = -1;
    if (counter.Next("FeatCombinations", prefix, line)) {
      // Stored with an empty mask first; the member reader fills it in by index once the braces
      // have been read. Without a member list the mask stays 0.
      m_featureCombinations.push_back({name, 0});
      index = static_cast<int32_t>(m_featureCombinations.size()) - 1;
    }
    if (text[n] == '{')
      n += static_cast<size_t>(ReadFeatCombMembers(text + n, prefix, line, index));
    else
      TextGrammarMessage("%s%d List of features exspected for FeatComb %s, not <%s>", prefix, line, name.c_str(),
                         text + n);
    return n;
  });
  DropLoneUnnamedEntry(m_featureCombinations, IsUnnamedWithoutMembers);
  return ended;
}

bool CAtnDoc::GetAgrs(CTextGrammarFile& file, const char* prefix, int& line) {
  m_agreements.clear();
  EntryCounter counter;
  const bool ended = ReadList(file, prefix, line, "GetAgrs", [&](const char* text) -> size_t {
    std::string name;
    size_t n = static_cast<size_t>(ReadWord(text, name));
    if (name.empty()) TextGrammarMessage("%s%d AgrName exspected, not <%s>", prefix, line, text + n);
    int32_t index = -1;
    if (counter.Next("Agreements", prefix, line)) {
      // Handled like a feature combination: the group is stored with no bits, and ReadAgrMembers
      // sets them through the index.
      m_agreements.push_back({name, 0});
      index = static_cast<int32_t>(m_agreements.size()) - 1;
    }
    if (text[n] == '{')
      n += static_cast<size_t>(ReadAgrMembers(text + n, prefix, line, index));
    else
      TextGrammarMessage("%s%d List of features exspected for Agr %s, not <%s>", prefix, line, name.c_str(),
                         text + n);
    return n;
  });
  DropLoneUnnamedEntry(m_agreements, IsUnnamedWithoutMembers);
  return ended;
}

bool CAtnDoc::GetDefaultFeats(CTextGrammarFile& file, const char* prefix, int& line) {
  // Classes that the section does not list end up without default features. This section adds no
  // entries, it only sets masks on classes already read, and so needs no counter.
  for (AtnClass& cls : m_classes) cls.m_nDefaultBits = 0;
  return ReadList(file, prefix, line, "GetDefaultFeats", [&](const char* text) -> size_t {
    std::string name;
    size_t n = static_cast<size_t>(ReadWord(text, name));
    // An unknown or missing name gives a negative index. The member list after it is read all the
    // same, so that the list loop finds the "," or ";" behind the closing brace.
    const int32_t cls = FindTerm(name);
    if (name.empty())
      TextGrammarMessage("%s%d TermName exspected, not <%s>", prefix, line, text + n);
    else if (cls < 0)
      TextGrammarMessage("%s%d Unknown TermName <%s>", prefix, line, name.c_str());
    if (text[n] == '{')
      n += static_cast<size_t>(ReadDefaultFeatMembers(text + n, prefix, line, cls));
    else
      TextGrammarMessage("%s%d List of Feats exspected for Term %s, not <%s>", prefix, line, name.c_str(), text + n);
    return n;
  });
}

bool CAtnDoc::GetSemfs(CTextGrammarFile& file, const char* prefix, int& line) {
  m_semanticFeatures.clear();
  EntryCounter counter;
  const bool ended = ReadList(file, prefix, line, "GetSemfs", [&](const char* text) -> size_t {
    std::string name;
    const size_t n = static_cast<size_t>(ReadWord(text, name));
    if (name.empty()) TextGrammarMessage("%s%d SemfName exspected, not <%s>", prefix, line, text + n);
    // An empty name is stored too, after its message, so the semantic features after it keep their
    // numbers.
    if (counter.Next("Semantical Features", prefix, line)) m_semanticFeatures.push_back(name);
    return n;
  });
  DropLoneUnnamedEntry(m_semanticFeatures, IsUnnamed);
  return ended;
}

bool CAtnDoc::GetEqus(CTextGrammarFile& file, const char* prefix, int& line) {
  m_pseudoPhrases.clear();
  EntryCounter counter;
  return ReadList(file, prefix, line, "GetEqus", [&](const char* text) -> size_t {
    size_t n = SkipBlanks(text, 0);
    int32_t base = -1;
    int32_t station = -1;
    if (text[n] == '?' && text[n + 1] == '#') {
      // A pseudo-phrase without base phrase, as the writer gives it.
      n += 2;
    } else {
      std::string phrase;
      // Takes no digits, which leaves the station number for ReadNumber. "NP3=SUBJ" is read as
      // phrase "NP", station 3, then "=" and the name "SUBJ".
      n += static_cast<size_t>(ReadAlphaWord(text + n, phrase));
      if (phrase.empty()) {
        TextGrammarMessage("%s%d ProcName exspected as first, not <%s>", prefix, line, text + n);
      } else {
        base = FindProc(phrase);
        if (base < 0) TextGrammarMessage("%s%d Unknown ProcName <%s>", prefix, line, phrase.c_str());
      }
      int value = -1;
      const int digits = ReadNumber(text + n, value);
      n += static_cast<size_t>(digits);
      // The entry station is kept in 16 bits, so a negative or larger number becomes -1, the mark
      // for an unset entry. RenumberStations later moves a valid number along with its station.
      if (digits > 0) station = value >= 0 && value <= INT16_MAX ? value : -1;
      if (text[n] == '=')
        ++n;
      else
        TextGrammarMessage("%s%d '=' exspected, not <%s>", prefix, line, text + n);
    }
    std::string name;
    n += static_cast<size_t>(ReadAlphaWord(text + n, name));
    if (name.empty()) TextGrammarMessage("%s%d EquName exspected, not <%s>", prefix, line, text + n);
    if (IsDigit(Byte(text, n))) TextGrammarMessage("%s %d: EquNames shouldn't contain digits!", prefix, line);
    // The entry is added even after a fault, so later pseudo-phrases keep their place in the list.
    // Without a known base phrase the station means nothing and is stored as -1.
    if (counter.Next("Equates", prefix, line))
      AppendPseudoPhrase(name, static_cast<int16_t>(base), static_cast<int16_t>(base < 0 ? -1 : station));
    return n;
  });
}

// ---- braced lists ----

namespace {

// Member features (and, with `combinations`, feature combinations) of a
// braced list into `bits`; the characters consumed.
int ReadMemberBits(const CAtnDat& g, const char* text, const char* prefix, int line, bool combinations,
                   const std::function<void()>& tooMany, int32_t& bits) {
  // Starts behind the "{", which the callers have already tested for.
  size_t pos = 1;
  for (int32_t members = 0;; ++members) {
    // Reported at one member count only; the members after it still add their bits.
    if (members == kTextGrammarMemberLimit) tooMany();
    std::string name;
    pos += static_cast<size_t>(ReadWord(text + pos, name));
    const int32_t feature = g.FindFeature(name);
    // Looked up only when no feature has the name, so a feature wins over a combination of the
    // same name.
    const int32_t combination = combinations && feature < 0 ? g.FindFeatureCombination(name) : -1;
    if (feature >= 0)
      bits = static_cast<int32_t>(static_cast<uint32_t>(bits) | (1u << (feature % 32)));
    else if (combination >= 0)
      bits |= g.m_featureCombinations[static_cast<size_t>(combination)].m_nBits;
    else if (combinations)
      TextGrammarMessage("%s %d: unknown Feature or FeatCombination <%s>", prefix, line, name.c_str());
    else
      TextGrammarMessage("%s %d: unknown Feature <%s>", prefix, line, name.c_str());
    if (text[pos] != ',') break;
    ++pos;
  }
  // Counts the brace as consumed, so the caller's position is at the separator after the list.
  // Without a brace the position stays at the character that stopped the reading.
  if (text[pos] == '}') return static_cast<int>(pos + 1);
  TextGrammarMessage("%s %d: Feat Comb Member Set definition: Missing '}'", prefix, line);
  return static_cast<int>(pos);
}

}  // namespace

int CAtnDoc::ReadFeatCombMembers(const char* text, const char* prefix, int line, int32_t combination) {
  // The index is checked before use because the callers pass -1 for an entry they did not store.
  const bool stored = combination >= 0 && combination < static_cast<int32_t>(m_featureCombinations.size());
  const std::string name = stored ? m_featureCombinations[static_cast<size_t>(combination)].m_strName : "";
  int32_t bits = 0;
  const int n = ReadMemberBits(
      *this, text, prefix, line, false,
      [&] { TextGrammarMessage("%s %d:Too many FeatComb members for FeatComb=%s", prefix, line, name.c_str()); },
      bits);
  // Assigned once the list is through, replacing the old mask; bits found before a fault are kept.
  if (stored) m_featureCombinations[static_cast<size_t>(combination)].m_nBits = bits;
  return n;
}

int CAtnDoc::ReadAgrMembers(const char* text, const char* prefix, int line, int32_t group) {
  const bool stored = group >= 0 && group < static_cast<int32_t>(m_agreements.size());
  const std::string name = stored ? m_agreements[static_cast<size_t>(group)].m_strName : "";
  int32_t bits = 0;
  const int n = ReadMemberBits(
      *this, text, prefix, line, false,
      [&] { TextGrammarMessage("%s %d:Too many Agr members for Agr=%s", prefix, line, name.c_str()); }, bits);
  if (stored) m_agreements[static_cast<size_t>(group)].m_nBits = bits;
  return n;
}

int CAtnDoc::ReadDefaultFeatMembers(const char* text, const char* prefix, int line, int32_t cls) {
  int32_t bits = 0;
  // Combinations are allowed here: naming one adds all its features to the class's mask, so
  // "{F,C}" with F = 1 and C = 6 gives 7.
  const int n = ReadMemberBits(
      *this, text, prefix, line, true,
      [&] { TextGrammarMessage("%s %d:Too many DefaultTermFeat members", prefix, line); }, bits);
  if (cls >= 0 && cls < GetClassCount()) GetClass(cls).m_nDefaultBits = bits;
  return n;
}

int CAtnDoc::ReadProcVarDeclarations(const char* text, int32_t phrase, const char* prefix, int line) {
  const bool stored = phrase >= 0 && phrase < GetProcCount();
  const std::string phraseName = stored ? GetProcName(phrase) : "";
  std::vector<CProcVarDecl> decls;
  size_t pos = 1;
  for (int32_t read = 0;; ++read) {
    // Shown at the first variable beyond the limit. Reading goes on to reach the closing brace,
    // but the test before emplace_back keeps the surplus variables out.
    if (read == kTextGrammarVariableLimit)
      TextGrammarMessage("%s %d:Too many ProcVar's for Proc=%s", prefix, line, phraseName.c_str());
    pos = SkipBlanks(text, pos);
    // A type keyword and a blank; without a known one the variable is a number.
    int32_t type = CProcVarDecl::kNum;
    const char* d = text + pos;
    // The keyword is skipped only when a blank follows it. Otherwise the position stays put and
    // the word itself is taken as the variable's name: "{count}" declares the number "count" after
    // a message.
    if (d[0] == 'f') {
      if (std::strncmp(d, "feat", 4) == 0 && IsBlank(Byte(d, 4))) {
        type = CProcVarDecl::kFeat;
        pos += 5;
      } else {
        TextGrammarMessage("%s %d:: non existing type in Proc struct definition", prefix, line);
      }
    } else if (d[0] == 'n' && std::strncmp(d, "num ", 4) == 0) {
      pos += 4;
    } else if (d[0] == 's' && std::strncmp(d, "semf", 4) == 0 && IsBlank(Byte(d, 4))) {
      type = CProcVarDecl::kSemf;
      pos += 5;
    } else {
      TextGrammarMessage("%s %d: non existing type in Proc struct definition", prefix, line);
    }
    std::string name;
    pos += static_cast<size_t>(ReadIdentifier(text + pos, name));
    if (read < kTextGrammarVariableLimit && !name.empty()) decls.emplace_back(type, name);
    if (text[pos] != ',') break;
    ++pos;
  }
  // Replaces the phrase's declarations in one go, also after a fault, with those read up to then.
  if (stored) GetProc(phrase).m_varDecls = std::move(decls);
  if (text[pos] == '}') return static_cast<int>(pos + 1);
  TextGrammarMessage("%s %d: Proc Struct definition: Missing '}'", prefix, line);
  return static_cast<int>(pos);
}

int CAtnDoc::AddIntegerConstant(const char* text, CXuNode& node, bool negative) {
  int read = 0;
  const int n = ReadNumber(text, read);
  // The result has three cases: 0 for no number, already reported by ReadNumber; -1 for a full
  // table, on which the caller gives up the file; otherwise the characters used.
  if (n == 0) return 0;
  // Negated in 64 bits, because -INT32_MIN does not fit in 32. The text "-0x80000000" reads as
  // INT32_MIN, becomes 2147483648 and is clamped to 2147483647.
  const int64_t wide = negative ? -static_cast<int64_t>(read) : read;
  const int32_t value = static_cast<int32_t>(std::clamp<int64_t>(wide, INT32_MIN, INT32_MAX));
  // Equal constants share one slot of a table common to all phrases. The node holds the slot's
  // index, not the value, so slots must not be moved or removed while trees refer to them.
  auto it = std::find(m_procVarConstants.begin(), m_procVarConstants.end(), value);
  if (it == m_procVarConstants.end()) {
    if (static_cast<int32_t>(m_procVarConstants.size()) >= kTextGrammarConstantLimit) {
      TextGrammarMessage("Error: ProcVarConstNrMax gets too big %d", kTextGrammarConstantLimit + 1);
      return -1;
    }
    m_procVarConstants.push_back(value);
    it = m_procVarConstants.end() - 1;
  }
  node = CXuNode(XU_INT_CONST, static_cast<int32_t>(it - m_procVarConstants.begin()));
  return n;
}

int CAtnDoc::ReadProcVarInitialisation(const char* text, int32_t phrase, const char* prefix, int line) {
  // "{x=3,y=-2}" becomes a sequence of two assignments, each with a variable node and a constant
  // node as its children, in the order of the text.
  auto tree = std::make_shared<CXuNode>(XU_SEQUENCE);
  const size_t end = std::strlen(text);
  size_t pos = 1;
  // After a fault inside the braces the rest of the text is dropped.
  for (;;) {
    std::string name;
    pos += static_cast<size_t>(ReadIdentifier(text + pos, name));
    if (text[pos] != '=') {
      TextGrammarMessage("%s %d: Missing '=' for initialising ProcVar's", prefix, line);
      // Jumping to the end makes the caller find the terminator after the consumed text, so one
      // fault does not also bring the message about trailing characters.
      pos = end;
      break;
    }
    ++pos;
    const int32_t variable = FindProcVariable(name, phrase);
    if (variable < 0) TextGrammarMessage("%s %d: Cannot Initialise unknown ProcVar <%s>", prefix, line, name.c_str());
    const bool negative = text[pos] == '-';
    if (negative) ++pos;
    CXuNode constant;
    const int n = AddIntegerConstant(text + pos, constant, negative);
    // A full constant table ends the reading of the whole file, so the unfinished tree is not
    // stored.
    if (n < 0) return -1;
    if (n == 0) {
      pos = end;
      break;
    }
    pos += static_cast<size_t>(n);
    CXuNode& assign = tree->AddChild(CXuNode(XU_ASSIGN));
    assign.AddChild(CXuNode::Variable(XU_NUM_VAR, variable));
    assign.AddChild(std::move(constant));
    if (text[pos] == ',') {
      ++pos;
      continue;
    }
    if (text[pos] == '}') {
      ++pos;
    } else {
      TextGrammarMessage("%s %d: Proc Struct definition: Missing '}'", prefix, line);
      pos = end;
    }
    break;
  }
  // After a fault the assignments read before it are still stored.
  if (phrase >= 0 && phrase < GetProcCount()) GetProc(phrase).m_pTextInitTree = std::move(tree);
  return static_cast<int>(pos);
}

// ---- the definitions ----

bool CAtnDoc::StoreStationTransitions(int32_t station, std::vector<AtnTransition>& transitions, int32_t phrase,
                                      int32_t& counter) {
  AtnStation& target = GetProc(phrase).GetStation(station);
  if (target.m_transitions.size() + transitions.size() > static_cast<size_t>(kTextGrammarStationTransitions - 1))
    TextGrammarMessage("%s", "Error, you have more transitions than the maximum");
  for (AtnTransition& t : transitions) {
    // The id is the transition's index in m_transIdPhrases, which gives its phrase. Counter and
    // list start empty together and grow together; adding to one without the other would assign
    // ids to the wrong phrases.
    if (counter >= kMaxTransIds) {
      TextGrammarMessage("Error, you have more than the maximal %ud transitions in your ATN",
                         static_cast<unsigned>(counter));
      return false;
    }
    t.m_nTransId = counter++;
    m_transIdPhrases.push_back(phrase);
  }
  // The unset probabilities share what the given ones leave, never less
  // than nothing.
  float given = 0.0f;
  int unset = 0;
  for (const AtnTransition& t : transitions) {
    // A negative probability means that the line gave none. With 0.5 given and two unset, each of
    // the two gets 0.25; when the given ones already reach 1, the unset ones get 0.
    if (t.m_fProbability < 0.0f)
      ++unset;
    else
      given += t.m_fProbability;
  }
  if (given > 1.0f || given < 0.0f) TextGrammarMessage("TotProb=%f: Impossible", static_cast<double>(given));
  float rest = std::max(0.0f, 1.0f - given);
  for (AtnTransition& t : transitions) {
    if (t.m_fProbability >= 0.0f) continue;
    // Divides what is left by the number still waiting, so the last one takes the whole remainder
    // and rounding errors do not pile up. The division is reached only for an unset transition, so
    // the divisor is at least 1.
    const float share = rest / static_cast<float>(unset--);
    t.m_fProbability = share;
    rest -= share;
  }
  for (AtnTransition& t : transitions) target.m_transitions.push_back(std::move(t));
  // The caller goes on using the same vector for its next station, and the moved-from elements
  // must not be stored again.
  transitions.clear();
  return true;
}

void CAtnDoc::RenumberStations() {
  for (int32_t p = 0; p < GetProcCount(); ++p) {
    AtnPhrase& phrase = GetProc(p);
    const int32_t count = phrase.GetStationCount();
    if (count == 0) continue;
    // A station stays when it is the entry or exit, has transitions, or is the target of one. The
    // header allocates all numbers up to the last, so a file that skips numbers leaves unused
    // stations behind.
    std::vector<uint8_t> used(static_cast<size_t>(count), 0);
    for (int32_t s = 0; s < std::min(count, 2); ++s) used[static_cast<size_t>(s)] = 1;
    for (int32_t s = 0; s < count; ++s) {
      const AtnStation& station = phrase.GetStation(s);
      if (station.GetCount() > 0) used[static_cast<size_t>(s)] = 1;
      for (const AtnTransition& t : station.m_transitions)
        if (t.m_nTarget >= 0 && t.m_nTarget < count) used[static_cast<size_t>(t.m_nTarget)] = 1;
    }
    std::vector<int32_t> renumbered(static_cast<size_t>(count), -1);
    std::vector<AtnStation> kept;
    for (int32_t s = 0; s < count; ++s) {
      if (!used[static_cast<size_t>(s)]) continue;
      // The order is kept, so entry and exit remain 0 and 1. With five stations of which only 3 is
      // unused, 4 becomes 3 and the others keep their numbers.
      renumbered[static_cast<size_t>(s)] = static_cast<int32_t>(kept.size());
      kept.push_back(std::move(phrase.GetStation(s)));
    }
    // Targets are rewritten after the map is complete, since a transition may lead to a station
    // with a higher number. A target outside the old range becomes -1.
    for (AtnStation& station : kept)
      for (AtnTransition& t : station.m_transitions)
        t.m_nTarget = t.m_nTarget >= 0 && t.m_nTarget < count ? renumbered[static_cast<size_t>(t.m_nTarget)] : -1;
    phrase.m_stations = std::move(kept);
    // An entry on a dropped or missing station becomes unset.
    for (AtnPseudoPhrase& pseudo : m_pseudoPhrases) {
      // The map is valid for this phrase alone. A pseudo-phrase has one base phrase, so its entry
      // is renumbered at most once in the whole run.
      if (pseudo.m_entry.m_nProc != p) continue;
      const int32_t e = pseudo.m_entry.m_nEntryStation;
      pseudo.m_entry.m_nEntryStation =
          static_cast<int16_t>(e >= 0 && e < count ? renumbered[static_cast<size_t>(e)] : -1);
    }
  }
}

// An empty station table is the sign of a missing definition, so this has to run before the
// phrases are given their two minimum stations.
void CAtnDoc::CheckCompleteness() {
  for (int32_t p = 0; p < GetProcCount(); ++p)
    if (GetProc(p).GetStationCount() == 0)
      TextGrammarMessage("\nProcedure %s (ProcNr=%d) declared but undefined!", GetProcName(p).c_str(), p);
  Trace("CheckCompleteness() finished\n");
}

bool CAtnDoc::ReadTextGrammar(const std::string& path) {
  const int32_t kindFlag = m_nKind == kKindMorphological ? kFlagMorphFile : kFlagSynFile;
  // With the flag of this grammar's kind set, the call succeeds at once and leaves the grammar as
  // it is.
  if (m_nFlags & kindFlag) return true;

  CTextGrammarFile file;
  if (!file.Open(path)) {
    PrMessageBox("Question", MB_OK, "Cannot open %s: %s", path.c_str(), std::strerror(file.OpenErrno()));
    return false;
  }

  // Optional so that it can be ended by hand, before the grammar is emptied or built, and not only
  // on leaving the function.
  std::optional<MessageBudget> budget(std::in_place, GetFileNamePart(path));
  const char* prefix = kTextGrammarPrefix;
  int line = 0;
  // The reading proper; false when it stopped.
  auto read = [&]() -> bool {
    // Both lists restart together with the local id counter; ids and constant indices refer to
    // this reading only.
    m_transIdPhrases.clear();
    m_procVarConstants.clear();
    int32_t counter = 0;
    auto endOfFile = [&] {
      TextGrammarMessage("ATN Line %d: The file ends before the line \"end\".", line);
      return false;
    };
    if (!ReadTextGrammarHead(file, prefix, line)) return endOfFile();
    // An empty station table marks a phrase as not yet defined, which CheckCompleteness relies on.
    for (AtnPhrase& phrase : m_phrases) {
      phrase.m_stations.clear();
      phrase.m_pTextInitTree = nullptr;
    }
    Trace("Get rest of ATN-file\n");

    std::string buffer;
    // Reads the lines of a block up to its blank line; false at the end of
    // the file.
    auto skipBlock = [&]() -> bool {
      for (;;) {
        const int n = GetNonCommentLine(file, buffer);
        if (n < 0) return false;
        line = file.LineNumber();
        // Used after a bad header, so that the transition lines below it are not taken for further
        // headers.
        if (n == 0) return true;
      }
    };
    for (;;) {
      // Header line: name, "0", N, optional initial values.
      int n = 0;
      while ((n = GetNonCommentLine(file, buffer)) == 0) {
      }
      if (n < 0) return endOfFile();
      line = file.LineNumber();
      const std::string header = buffer;
      const char* text = header.c_str();
      std::string name;
      size_t pos = static_cast<size_t>(ReadWord(text, name));
      const int32_t p = FindProc(name);
      if (p < 0) {
        // Tested only when no phrase has the name, so a phrase called "end" is read as a
        // definition and does not finish the file.
        if (name == "end") break;
        TextGrammarMessage("%s %d:Unknown Procedure: %s", prefix, line, name.c_str());
        if (!skipBlock()) return endOfFile();
        continue;
      }
      auto nextToken = [&] {
        while (text[pos] && !IsLetterOrDigit(Byte(text, pos))) ++pos;
        std::string token;
        while (IsLetterOrDigit(Byte(text, pos))) token += text[pos++];
        return token;
      };
      nextToken();  // the entry station, 0
      const std::string last = nextToken();
      if (last.empty() || !IsDigit(Byte(last.c_str(), 0))) {
        TextGrammarMessage("%s %d: <%s> destination station should be number, not <%s>", prefix, line, text,
                           last.c_str());
        if (!skipBlock()) return endOfFile();
        continue;
      }
      const int64_t lastStation = StationNumber(last);
      // Checked before the stations are allocated, so a huge number in the file cannot ask for a
      // huge table.
      if (lastStation > kMaxTransIds) {
        TextGrammarMessage("%s %d: <%s> the last station may be at most %d", prefix, line, text, kMaxTransIds);
        if (!skipBlock()) return endOfFile();
        continue;
      }
      AtnPhrase& phrase = GetProc(p);
      // A last station of 4 gives five stations, and 0 still gives two, for entry and exit. A
      // second header for the same phrase starts it afresh with empty stations.
      phrase.m_stations.assign(static_cast<size_t>(std::max<int64_t>(lastStation + 1, 2)), AtnStation());
      phrase.m_pTextInitTree = nullptr;
      phrase.m_nHasInit = 0;
      const size_t init = SkipBlanks(text, pos);
      if (text[init]) {
        if (text[init] != '{') {
          TextGrammarMessage("%s %d: ProcVar initialisation should begin with '{' not with '%c'", prefix, line,
                             text[init]);
        } else {
          const int k = ReadProcVarInitialisation(text + init, p, prefix, line);
          // Only a full constant table gives a negative result; other faults are reported and the
          // transitions are still read.
          if (k < 0) return false;
          phrase.m_nHasInit = 1;
          if (text[init + static_cast<size_t>(k)])
            TextGrammarMessage("%s %d: ProcVar initialisation should end on '}' without trailing characters",
                               prefix, line);
        }
      }

      // Transition lines up to the blank line.
      std::vector<AtnTransition> collected;
      int32_t station = -1;
      int64_t fileStation = -1;
      int groupLine = line;  // where the collected group began
      bool any = false;
      auto store = [&]() -> bool {
        // Lines are collected as long as the origin stays the same, because the probabilities can
        // be shared out only over a complete group. The first change of origin finds nothing
        // collected and returns here, before the initial station -1 could be used as an index.
        if (collected.empty()) return true;
        // Transitions already present mean that the station had an earlier group in this block.
        // The new ones join them as long as the total keeps within the limit; beyond it the
        // reading stops.
        const size_t before = static_cast<size_t>(phrase.GetStation(station).GetCount());
        if (before > 0)
          TextGrammarMessage("ATN Line %d: The transitions of station %lld of %s do not stand on consecutive "
                             "lines: they are appended.",
                             groupLine, static_cast<long long>(fileStation), name.c_str());
        if (before + collected.size() > static_cast<size_t>(kTextGrammarStationTransitions)) {
          TextGrammarMessage("ATN Line %d: Too many transitions: %d>%d !", line,
                             static_cast<int>(before + collected.size()), kTextGrammarStationTransitions);
          return false;
        }
        return StoreStationTransitions(station, collected, p, counter);
      };
      for (;;) {
        n = GetNonCommentLine(file, buffer);
        if (n < 0) return endOfFile();
        line = file.LineNumber();
        if (n == 0) break;
        const char* row = buffer.c_str();
        const std::vector<std::string> tokens = TransitionTokens(row);
        const std::string none;
        // A missing token refers to the empty string declared above, so a short line fails the
        // checks below and is skipped with a message.
        const std::string& originToken = tokens.size() > 0 ? tokens[0] : none;
        const std::string& labelToken = tokens.size() > 1 ? tokens[1] : none;
        const std::string& targetToken = tokens.size() > 2 ? tokens[2] : none;
        if (originToken.empty() || !IsDigit(Byte(originToken.c_str(), 0))) {
          TextGrammarMessage("ATN Line %d: Error in ATN-grammar file: <%s> Origination Station should be number, not "
                             "<%s>",
                             line, row, originToken.c_str());
          continue;
        }
        const int64_t originNumber = StationNumber(originToken);
        const int32_t origin = GrammarStation(originNumber, lastStation);
        if (origin < 0) {
          TextGrammarMessage("ATN Line %d: Error in ATN-grammar file: <%s> Station %lld is not one of 0 to %lld",
                             line, row, static_cast<long long>(originNumber), static_cast<long long>(lastStation));
          continue;
        }
        // The previous group is stored before the station changes, since store() works on the
        // current station and its file number. This comes before the label and target checks, so a
        // line that fails those still ends the group before it.
        if (origin != station) {
          if (!store()) return false;
          station = origin;
          fileStation = originNumber;
          groupLine = line;
        }
        int32_t label = 0;
        // A name is tried as a phrase, then as a pseudo-phrase, then as a class, and the first
        // match wins.
        const int32_t call = FindProc(labelToken);
        const int32_t pseudo = call < 0 ? FindPseudoProc(labelToken) : -1;
        const int32_t cls = call < 0 && pseudo < 0 ? FindTerm(labelToken) : -1;
        if (call >= 0) {
          label = LabelOfCall(call);
        } else if (pseudo >= 0) {
          // Pseudo-phrases are numbered after the phrases: with 10 phrases, pseudo-phrase 2 is
          // call 12. A class is its own label, without conversion.
          label = LabelOfCall(GetProcCount() + pseudo);
        } else if (cls >= 0) {
          label = cls;
        } else {
          TextGrammarMessage("ATN Line %d: Unknown Proc, Term or Equ: %s n=%d, TermNr=%d", line, labelToken.c_str(),
                             GetCallCount(), GetClassCount());
          continue;
        }
        if (targetToken.empty() || !IsDigit(Byte(targetToken.c_str(), 0))) {
          TextGrammarMessage("ATN Line %d: Error in ATN-grammar file: <%s> Destination should be number, not<%s>", line,
                             row, targetToken.c_str());
          continue;
        }
        const int64_t targetNumber = StationNumber(targetToken);
        const int32_t target = GrammarStation(targetNumber, lastStation);
        if (target < 0) {
          TextGrammarMessage("ATN Line %d: Error in ATN-grammar file: <%s> Station %lld is not one of 0 to %lld",
                             line, row, static_cast<long long>(targetNumber), static_cast<long long>(lastStation));
          continue;
        }
        // Label 0 is the first class, for which the terminals section demands the name "O". The
        // transition is reported but still added.
        if (origin == kEntryStation && label == 0 && target == kExitStation)
          TextGrammarMessage("ATN Line %d: Error in %s0: No 0-Transition allowed from first to last Station.", line,
                             name.c_str());
        AtnTransition transition(label, target);
        bool probabilityGiven = false;
        for (size_t i = 3; i < tokens.size(); ++i) {
          const std::string& token = tokens[i];
          // Other words after the target are passed over. A probability must therefore begin with
          // a digit: "0.5" counts and ".5" does not.
          if (!IsDigit(Byte(token.c_str(), 0))) continue;
          float value = 0.0f;
          // Reads "." as the decimal point whatever the locale. If the line holds several numbers,
          // each replaces the one before it after a message.
          const auto result = std::from_chars(token.data(), token.data() + token.size(), value);
          if (result.ec != std::errc()) continue;
          if (probabilityGiven) TextGrammarMessage("ATN Line %d: Error: Probability already given.", line);
          transition.m_fProbability = value;
          probabilityGiven = true;
        }
        Trace("\n %s%lld-(%d)->%s%lld", name.c_str(), static_cast<long long>(originNumber), label, name.c_str(),
              static_cast<long long>(targetNumber));
        Trace(" via:%s ", labelToken.c_str());
        // Limits the group while it is being collected; store() checks the same limit again with
        // the transitions the station already has.
        if (collected.size() >= static_cast<size_t>(kTextGrammarStationTransitions)) {
          TextGrammarMessage("ATN Line %d: Too many transitions: %d>%d !", line, kTextGrammarStationTransitions + 1,
                             kTextGrammarStationTransitions);
          return false;
        }
        collected.push_back(std::move(transition));
        any = true;
      }
      if (!any)
        TextGrammarMessage("%s %d: Procedure must have at least one transition", prefix, line);
      else if (!store())
        return false;
    }

    CheckCompleteness();
    // Every phrase has its entry and exit.
    for (AtnPhrase& phrase : m_phrases)
      if (phrase.GetStationCount() < 2) phrase.m_stations.resize(2);
    // Runs after the resize, so each phrase has its entry and exit and none is passed over for
    // having no stations.
    RenumberStations();
    return true;
  };
  bool ok = false;
  // A digit in a phrase name arrives here as an exception, having shown its own message; from here
  // on it counts like any other stop.
  try {
    ok = read();
  } catch (const StopReading&) {
    ok = false;
  }
  budget.reset();  // the problems not shown are offered now
  if (!ok) {
    // Nothing half-read stays.
    Free();
    // Brings the per-phrase tables into line with the emptied grammar.
    ResizePhraseTables();
    return false;
  }

  ResizePhraseTables();
  // One relevance mask per class and per phrase, as a loaded archive has.
  m_quickFeatures.m_classMasks.resize(static_cast<size_t>(GetClassCount()), 0);
  m_quickFeatures.m_phraseMasks.resize(static_cast<size_t>(GetProcCount()), 0);
  for (int32_t p = 0; p < GetProcCount(); ++p) {
    CProcDoc* doc = CreateProcDoc();
    if (!doc) continue;
    // Entered in the table before it is built, since a procedure document finds its phrase number
    // by searching this table for itself.
    m_ppProcDocs[static_cast<size_t>(p)] = doc;
    doc->BuildFromPhrase(*this, p);
    doc->m_procDat.m_strName = GetProcName(p);
    // Fetches the init and exit trees and the variables from the finished scene, so it must follow
    // the building. The grammar's copy on the next line is taken after it, to include them
    // together with the name.
    doc->RefreshProcDatFromScene();
    GetProc(p).m_pProcDat = std::make_unique<CProcDat>(doc->m_procDat);
    doc->m_bContentValid = 1;
    // Comes last, so that the steps of building do not leave a freshly read document marked as
    // changed.
    doc->SetModifiedFlag(false);
  }
  m_strContext = "Simple";
  m_strBiSwingDir = BiSwingFolderPath(GetWorkDir());
  m_bTextual = 1;
  // The first phrase is the current one; -1 stands for a grammar without phrases.
  m_nCurrentPhrase = GetProcCount() > 0 ? 0 : -1;
  m_bContentValid = 1;
  return true;
}
