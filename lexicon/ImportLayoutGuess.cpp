// The layout guess of an entry list ("Try Auto Fillout").
#include <array>
#include <string>
#include <vector>

#include "lexicon/LexImportRecipe.h"
#include "util/Messages.h"
#include "util/TextFileReader.h"

namespace {

// Lines with characters handled per pass.
constexpr int kLinesPerPass = 200;
// Labels of each kind kept.
constexpr size_t kMaxLabels = 32;

// The C locale's classes on bytes: nothing at 0x80 and above.
bool IsPunct(unsigned char c) { return (c >= 33 && c <= 47) || (c >= 58 && c <= 64) || (c >= 91 && c <= 96) || (c >= 123 && c <= 126); }
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool IsLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// Codes 9 to 13 count as blank besides the space, so Trimmed also strips tabs at either end of a
// line; empty TAB-separated fields there are gone before any pass counts them.
bool IsBlank(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::string Trimmed(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && IsBlank(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && IsBlank(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

// Runs `handle` on up to 200 trimmed lines that had characters, from the
// file's start; `handle` returns false to end the pass early.
template <class Handle>
void RunPass(CTextFileReader& reader, Handle&& handle) {
  // Each pass starts from the top again, however far the one before got. If the rewind fails,
  // `handle` is not called and the counters of the caller keep their starting values.
  if (!reader.Rewind()) return;
  std::string text;
  for (int handled = 0; handled < kLinesPerPass;) {
    const CTextFileReader::LineResult r = reader.ReadLine(text);
    // A line too long for an entry list still counts; its start is enough.
    if (r == CTextFileReader::end || r == CTextFileReader::failed) return;
    // The test looks at the untrimmed text: a line of blanks alone still counts towards the 200
    // and reaches `handle` as an empty string.
    if (text.empty()) continue;
    ++handled;
    if (!handle(Trimmed(text))) return;
  }
}

struct Label {
  std::string text;
  char quote = 0;  // 0 for none
};

// The first sighting of a label fixes its quote character; the same text met later is dropped
// whatever its quote. Once 32 labels are kept, new ones are dropped without a message.
void AddLabel(std::vector<Label>& labels, const std::string& text, char quote) {
  for (const Label& l : labels)
    if (l.text == text) return;
  if (labels.size() < kMaxLabels) labels.push_back({text, quote});
}

// The label of one field, if it carries one.
void LabelOfField(const std::string& field, std::vector<Label>& wordLabels, std::vector<Label>& numericLabels) {
  // Works backwards from the end of the field: a closing quote is noted, the run of digits, or of
  // letters and hyphens, is taken as the value, and the text up to the nearest punctuation before
  // it is the label. CAT:noun gives the word label CAT: and FREQ:12 the numeric label FREQ:.
  if (field.size() < 3) return;
  char quote = 0;
  std::string value = field;
  if (value.back() == '\'' || value.back() == '"') {
    quote = value.back();
    value.pop_back();
  }
  size_t end = value.size();
  bool numeric = false;
  if (end > 0 && IsDigit(static_cast<unsigned char>(value[end - 1]))) {
    numeric = true;
    while (end > 0 && IsDigit(static_cast<unsigned char>(value[end - 1]))) --end;
  } else {
    while (end > 0 && (IsLetter(static_cast<unsigned char>(value[end - 1])) || value[end - 1] == '-')) --end;
    // An `end` that has not moved means the value closes with neither a letter nor a hyphen. If
    // its last byte is not punctuation either, such as one at 0x80 or above, the search below
    // still looks for a label further left.
    if (end == value.size() && end > 0 && IsPunct(static_cast<unsigned char>(value[end - 1])) && value[end - 1] != '-') {
      // The value ends in punctuation: the whole field is the label.
      AddLabel(wordLabels, field, quote);
      return;
    }
  }
  // The nearest punctuation character in front of the run.
  size_t p = end;
  while (p > 0 && !(IsPunct(static_cast<unsigned char>(value[p - 1])) && value[p - 1] != '-')) --p;
  // No punctuation stands before the value, so a bare word gives no label.
  if (p == 0) return;
  std::string label = value.substr(0, p);
  // An opening quote that matches the closing one belongs to the value: CAT:"noun" gives the label
  // CAT: with the quote kept beside it, and a merely quoted "noun" is left with no label.
  if (quote != 0 && label.back() == quote) label.pop_back();
  if (label.empty()) return;
  AddLabel(numeric ? numericLabels : wordLabels, label, quote);
}

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

bool Contains(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

}  // namespace

bool GuessImportLayout(const std::string& path, CLexImportFieldTable& table) {
  CTextFileReader reader(kEntryListLineBytes);
  if (!reader.Open(path)) {
    PrGetch("Error opening %s", path.c_str());
    return false;
  }

  // Pass 0: the separators.
  bool keepSeparators = false;
  // Only a table that already has separators leads to the question; any answer but Yes lets pass 0
  // replace them.
  if (!table.m_strSeparators.empty())
    keepSeparators = PrMessageBox("", MB_YESNO, "Should I assume the Separator(s) [%s] is/are correct?",
                                  table.m_strSeparators.c_str()) == IDYES;
  if (!keepSeparators) {
    int lines = 0, tabs = 0, semicolons = 0, commas = 0;
    std::array<int, 256> punct{};
    RunPass(reader, [&](const std::string& text) {
      ++lines;
      const bool t = text.find('\t') != std::string::npos;
      const bool s = text.find(';') != std::string::npos;
      const bool c = text.find(',') != std::string::npos;
      // Goes up by at most one per line, so the three totals can be compared with the number of
      // lines. `punct` counts single occurrences instead.
      tabs += t;
      semicolons += s;
      commas += c;
      if (!t && !s && !c) {
        for (char ch : text) {
          const auto u = static_cast<unsigned char>(ch);
          // Quotes are left out because they enclose values, as LabelOfField treats them.
          if (IsPunct(u) && u != '"' && u != '\'') ++punct[u];
        }
      }
      return true;
    });
    // Integer division: with 45 lines the limit is 4 and five lines must hold the character; below
    // ten lines it is 0 and one line is enough.
    const int tenth = lines / 10;
    // Tabs must win outright. If 20 of 50 lines hold tabs and 20 hold commas, this test fails and
    // the comma is chosen below.
    if (tabs > tenth && tabs > semicolons && tabs > commas) {
      table.m_strSeparators = "\t";
    } else if (semicolons > tenth && semicolons > commas) {
      table.m_strSeparators = ";";
    } else if (commas > tenth) {
      table.m_strSeparators = ",";
    } else {
      // On equal counts the lower code stays, since only a greater count replaces it.
      int best = -1;
      for (int code = 0; code < 256; ++code)
        if (punct[static_cast<size_t>(code)] > 0 && (best < 0 || punct[static_cast<size_t>(code)] > punct[static_cast<size_t>(best)]))
          best = code;
      if (best < 0 || punct[static_cast<size_t>(best)] <= tenth) {
        FlashMessage(2000, "Can't guess separator(s)");
        return false;
      }
      table.m_strSeparators = FormatMessageTextF("%c", best);
    }
  }
  // A reference into the table, so the passes below cut with whatever pass 0 has just put there.
  const std::string& separators = table.m_strSeparators;

  // Pass 1: fixed columns when every line has as many fields as the first.
  int firstCount = -1;
  bool fixedColumns = true;
  RunPass(reader, [&](const std::string& text) {
    // Separators side by side enclose empty fields, and these count too: "a;;b" has three.
    int count = 1;
    for (char ch : text)
      if (separators.find(ch) != std::string::npos) ++count;
    if (firstCount < 0) firstCount = count;
    if (count != firstCount) {
      // One differing line settles the matter, so the pass ends here.
      fixedColumns = false;
      return false;
    }
    return true;
  });
  if (firstCount < 0) fixedColumns = false;
  // Provisional: `describe` takes the flag back from each slot for which a label is found.
  if (fixedColumns)
    for (int s = 0; s <= 5; ++s) table.m_fields[static_cast<size_t>(s)].m_bFixedColumn = 1;

  // Pass 2: the labels of the fields.
  std::vector<Label> wordLabels, numericLabels;
  RunPass(reader, [&](const std::string& text) {
    size_t start = 0;
    for (;;) {
      const size_t cut = text.find_first_of(separators, start);
      LabelOfField(text.substr(start, cut == std::string::npos ? std::string::npos : cut - start), wordLabels,
                   numericLabels);
      if (cut == std::string::npos) break;
      // May equal the length of the text; the next turn then takes an empty field, which
      // LabelOfField ignores, and the loop ends.
      start = cut + 1;
    }
    return true;
  });
  reader.Close();
  // Without fixed columns the labels are not applied, and the separators alone count as a
  // successful guess.
  if (!fixedColumns) return true;

  // Turns a slot from a fixed column into a labelled field, whose m_nOrder is then a level of the
  // hierarchy. If two labels fit the same slot, the later one wins.
  auto describe = [&](int slot, int32_t order, const Label& label) {
    CLexImportField& f = table.m_fields[static_cast<size_t>(slot)];
    f.m_bFixedColumn = 0;
    f.m_nOrder = order;
    f.m_strPrefix = label.text;
    f.m_strQuoteChars = label.quote ? std::string(1, label.quote) : std::string();
  };
  // Points into the two label vectors, which must not grow from here on.
  std::vector<const Label*> others;
  for (const Label& label : wordLabels) {
    const std::string lower = Lower(label.text);
    // The first match decides, so the order of the tests matters: WORDCLASS: contains both "word"
    // and "cl" and goes to the class slot.
    if (Contains(lower, "cl") || Contains(lower, "pop") || Contains(lower, "cat")) describe(1, 1, label);
    else if (Contains(lower, "fea")) describe(4, 2, label);
    else if (Contains(lower, "prep")) describe(5, 2, label);
    else if (Contains(lower, "word") || Contains(lower, "entry")) describe(0, 0, label);
    else others.push_back(&label);
  }
  for (const Label& label : numericLabels) {
    if (Contains(Lower(label.text), "fr")) describe(2, 1, label);
    else others.push_back(&label);
  }
  // Labels without a known meaning fill the ignored slots from 6 up, word labels before numeric
  // ones, until the slots run out.
  int slot = 6;
  int32_t placed = 0;
  for (const Label* label : others) {
    if (slot >= CLexImportFieldTable::kSlotCount) break;
    CLexImportField& f = table.m_fields[static_cast<size_t>(slot++)];
    f.m_strPrefix = label->text;
    f.m_nOrder = placed++;
  }
  return true;
}
