/*
 * Converts separators and prefixes between their stored, edited and displayed forms, and builds a
 * sample import line from the field table. PrepareTable comes first, since it supplies the
 * separator that ExampleLine puts between fields. HostsEmbedded decides which slots need
 * sub-delimiters; both GuessSubDelimiters, which fills in the lacking ones, and ExampleLine, which
 * prints them, rely on it. All of them work on m_fieldTable, and only PrepareTable and
 * GuessSubDelimiters change it.
 */
#include "lexviews/LexImportFormatEdit.h"

#include "util/Messages.h"

namespace {

// Indexed by slot, so the order of the rows matters more than their ids: row 11 holds 1026 between
// 1013 and 1014. Each row gives prefix, quote, order, fixed and embedded, with 0 for a control the
// slot lacks.
constexpr LexImportSlotControls kSlotControls[kImportSlotsWithControls] = {
    {1003, 1127, 1156, 1168, 0},    {1004, 1129, 1158, 1169, 0},    {1005, 1130, 1159, 1173, 0},
    {1006, 1131, 1160, 1174, 1209}, {1007, 1132, 1161, 1175, 1213}, {1008, 1133, 1162, 1176, 1214},
    {1009, 0, 1163, 1172, 0},       {1010, 0, 1164, 1171, 0},       {1011, 0, 1165, 1170, 0},
    {1012, 0, 1166, 1177, 0},       {1013, 0, 1167, 1178, 0},       {1026, 0, 1203, 1204, 0},
    {1014, 0, 1179, 1186, 0},       {1015, 0, 1180, 1185, 0},       {1016, 0, 1181, 1184, 0},
    {1017, 0, 1182, 1187, 0},       {1018, 0, 1183, 1188, 0},       {1019, 0, 1189, 1196, 0},
    {1020, 0, 1190, 1195, 0},       {1021, 0, 1191, 1194, 0},       {1022, 0, 1192, 1197, 0},
    {1023, 0, 1193, 1198, 0},       {1024, 0, 1199, 1201, 0},       {1025, 0, 1200, 1202, 0},
    {1027, 0, 1205, 1206, 0},
};

// One row per slot 0 to 5. The second sample differs where an embedded field is shown with two
// values, as in NEUTER and PAST for slot 3.
constexpr const char* kSamples[6][2] = {{"flower", "flower"}, {"NOUN", "NOUN"},   {"4321", "4321"},
                                        {"NEUTER", "PAST"},   {"of", "from"},     {"flora", "cerealis"}};

// The first character of a string, as a string; empty for none.
std::string First(const std::string& s) { return s.empty() ? std::string() : s.substr(0, 1); }

}  // namespace

bool ReadEscapedText(const std::string& escaped, std::string& text) {
  text.clear();
  for (size_t i = 0; i < escaped.size(); ++i) {
    const char c = escaped[i];
    if (c != '\\') {
      text += c;
      continue;
    }
    if (i + 1 == escaped.size()) break;  // a trailing backslash
    const char next = escaped[++i];
    if (next == '\\') text += '\\';
    else if (next == 't') text += '\t';
    else if (next == 's') text += ' ';
    else {
      // `text` keeps what was read before the bad escape, so a caller must check the result before
      // using it.
      FlashMessage(1000, "Illegal escape sequence");
      return false;
    }
  }
  return true;
}

// Escaping the backslash as well keeps the form reversible: without it, a backslash followed by
// the letter t would be read back as a TAB.
std::string EscapedText(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\t') out += "\\t";
    else if (c == ' ') out += "\\s";
    else if (c == '\\') out += "\\\\";
    else out += c;
  }
  return out;
}

std::string DisplayText(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\t') out += "<TAB>";
    else if (c == ' ') out += "<SPACE>";
    else out += c;
  }
  return out;
}

const LexImportSlotControls& ImportSlotControls(int slot) {
  // Static because a reference to it is returned for slots out of range.
  static constexpr LexImportSlotControls kNone = {0, 0, 0, 0, 0};
  return slot >= 0 && slot < kImportSlotsWithControls ? kSlotControls[slot] : kNone;
}

const char* ImportSlotSample(int slot, int which) {
  if (slot >= 0 && slot < 6) return kSamples[slot][which ? 1 : 0];
  return "blabla...";
}

void CLexImportFormatEdit::PrepareTable() {
  if (m_fieldTable.m_strSeparators.empty()) m_fieldTable.m_strSeparators = "\t";
  m_fieldTable.m_nImportable = 6;
}

bool CLexImportFormatEdit::HostsEmbedded(int slot) const {
  for (int k = 0; k < 6; ++k) {
    const CLexImportField& f = m_fieldTable.m_fields[static_cast<size_t>(k)];
    // A field naming itself as its host does not count.
    if (k != slot && f.m_bEmbedded && f.m_nHostField == slot) return true;
  }
  return false;
}

bool CLexImportFormatEdit::GuessSubDelimiters() {
  // What was lacking is told in one notice, not one after another.
  std::string lacking;
  auto guess = [&lacking](std::string& value, const char* guessed, const char* what) {
    // Only empty values are filled; what the user typed stays.
    if (!value.empty()) return;
    value = guessed;
    // Every lacking host is filled, but each kind of delimiter is named once, however many hosts
    // lacked it.
    if (lacking.find(what) == std::string::npos) lacking += (lacking.empty() ? "" : ", ") + std::string(what);
  };
  for (int s = 0; s < kImportSlotsWithControls; ++s) {
    if (!HostsEmbedded(s)) continue;
    CLexImportField& host = m_fieldTable.m_fields[static_cast<size_t>(s)];
    guess(host.m_strLeftDelimiters, "(", "Left SubDelimiter");
    guess(host.m_strRightDelimiters, ")", "Right SubDelimiter");
    guess(host.m_strSubSeparator, ",", "Sub Separator");
  }
  if (lacking.empty()) return false;
  FlashMessage(2000, "%s lacking: Corrected by guess.", lacking.c_str());
  return true;
}

std::string CLexImportFormatEdit::ExampleLine() const {
  const auto& fields = m_fieldTable.m_fields;
  auto field = [&fields](int slot) -> const CLexImportField& { return fields[static_cast<size_t>(slot)]; };
  auto quoted = [&field](int slot, int which) {
    const CLexImportField& f = field(slot);
    return DisplayText(f.m_strPrefix) + f.m_strQuoteChars + ImportSlotSample(slot, which) + f.m_strQuoteChars;
  };
  // Any character of the set may be configured, but the example shows the first one only.
  const std::string separator = DisplayText(First(m_fieldTable.m_strSeparators));
  std::string line;
  bool first = true;
  // Fields appear by ascending order number, and those sharing a number by slot. An order outside
  // 0 to 31 leaves the field out of the line.
  for (int order = 0; order < 32; ++order) {
    for (int slot = 0; slot < CLexImportFieldTable::kSlotCount; ++slot) {
      const CLexImportField& f = field(slot);
      if (f.m_bEmbedded || f.m_nOrder != order) continue;
      if (!first) line += separator;
      first = false;
      line += quoted(slot, 0);
      if (!HostsEmbedded(slot)) continue;
      line += First(f.m_strLeftDelimiters);
      if (slot == kImportClassSlot) {
        const std::string sub = First(f.m_strSubSeparator);
        bool firstEmbedded = true;
        for (int k = 3; k <= 5; ++k) {
          const CLexImportField& e = field(k);
          if (!e.m_bEmbedded || e.m_nHostField != kImportClassSlot) continue;
          if (!firstEmbedded) line += sub;
          firstEmbedded = false;
          // Each embedded field contributes two values, to show that the sub-separator divides
          // values as well as fields. With slots 3 and 4 embedded, no prefixes or quotes and the
          // guessed delimiters, this gives NOUN(NEUTER,PAST,of,from).
          line += quoted(k, 0) + sub + quoted(k, 1);
        }
      }
      line += First(f.m_strRightDelimiters);
    }
  }
  return line;
}
