// The recipe-driven import of an entry list.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/QuickFeature.h"
#include "engine/QuickFeatureRemap.h"
#include "lexicon/LexImportDialogs.h"
#include "lexicon/LexImportRecipe.h"
#include "lexicon/LexiconDoc.h"
#include "platform/core/ArchiveConvention.h"
#include "platform/docview/FileDialog.h"
#include "util/Messages.h"
#include "util/TextFileReader.h"

namespace {

// Pieces of a delimited value list after the 32nd are dropped without a message.
constexpr size_t kMaxSubValues = 32;
constexpr int32_t kStatusEveryLines = 25;

constexpr const char* kDigitExpected =
    "Unexpected format of ASCII Lexicon input detected on line %d of File <%s>: digit expected after #";
constexpr const char* kUnexpectedFormat =
    "Import Warning: Unexpected format of ASCII Lexicon input detected on line %d of File <%s>";

constexpr const char* kReservedClass =
    "Import Warning: the reserved class <%s> on line %d of File <%s> cannot be imported";

// "O", "Begin" and "End" are the grammar's own classes 0 to 2; no entry reads them.
bool IsReservedClassName(const std::string& name) { return name == "O" || name == "Begin" || name == "End"; }

// TAB to carriage return count as blanks too. Since ReadLine trims before it cuts, a run of TABs
// used as separators ends one field and does not produce empty ones.
bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

void TrimLeadingBlanks(std::string& w) {
  size_t n = 0;
  while (n < w.size() && IsBlank(w[n])) ++n;
  w.erase(0, n);
}

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

// The leading decimal number as atoi reads it; false when it does not fit
// 32 bits.
bool LeadingNumber(const std::string& text, int32_t& value) {
  // The sum is kept in 64 bits and tested after each digit, so it cannot overflow itself:
  // 2147483647 is accepted and 2147483648 refused. Reading stops at the first other character, so
  // "12x" gives 12. Text without a leading digit gives 0 and true, which is why the frequency
  // field tests for a digit first.
  int64_t v = 0;
  for (size_t i = 0; i < text.size() && IsDigit(text[i]); ++i) {
    v = v * 10 + (text[i] - '0');
    if (v > INT32_MAX) return false;
  }
  value = static_cast<int32_t>(v);
  return true;
}

// What registering the import origin changed, to be undone when the
// import fails: the origin list, the entries' origin indices (the origins
// dialog may renumber them) and the modified flags of the lexicon and the
// documents above it.
class OriginSnapshot {
 public:
  // Has to be built before RegisterImportOrigin runs, because the indices kept here refer to the
  // origin list as it stands now.
  explicit OriginSnapshot(CLexiconDoc& doc) : m_doc(doc) {
    m_origins.Copy(doc.m_origins);
    m_entryOrigins.reserve(static_cast<size_t>(doc.GetEntryCount()));
    for (int32_t i = 0; i < doc.GetEntryCount(); ++i) m_entryOrigins.push_back(doc.GetEntry(i).m_origin.m_nIndex);
    size_t level = 0;
    // Walks from the lexicon up through its parents and remembers those still unmodified. The
    // level limit ends the walk even if the parent chain were circular.
    for (CHieraDocument* d = &doc; d && level < kMaxLevels; d = d->m_pParentDoc, ++level)
      if (!d->IsModified()) m_unmodified.push_back(d);
  }
  // Indices go back by entry position, so this is right only while no entry was added, removed or
  // moved since the snapshot. The import keeps to that, since new entries stay in the caller's
  // vector. Documents that were already modified at the snapshot keep their flag.
  void Restore() {
    m_doc.m_origins.Copy(m_origins);
    for (int32_t i = 0; i < m_doc.GetEntryCount() && static_cast<size_t>(i) < m_entryOrigins.size(); ++i)
      m_doc.GetEntry(i).m_origin.m_nIndex = m_entryOrigins[static_cast<size_t>(i)];
    for (CHieraDocument* d : m_unmodified) d->SetModifiedFlag(false);
  }

 private:
  static constexpr size_t kMaxLevels = 8;
  CLexiconDoc& m_doc;
  CEntryOriginList m_origins;
  std::vector<int32_t> m_entryOrigins;
  std::vector<CHieraDocument*> m_unmodified;  // not owned; they outlive the import
};

// The save question, asked until the recipe is saved or the user declines.
// A failed save is reported; the import goes on either way.
void OfferToSaveRecipe(CLexImportRecipe& recipe, bool& changed) {
  // Only a file that cannot be opened leads back to the question. A cancelled file dialog or a
  // damaged result leaves with changed still set, so the caller can offer again at the end of the
  // import.
  while (PrMessageBox("Question", MB_YESNO, "Do you want to save the input Recipe for future use?") == IDYES) {
    FileDialogRequest request;
    request.open = false;
    request.defaultExt = "irp";
    request.filter = "*.irp";
    request.overwritePrompt = true;
    std::string chosen;
    if (!RunFileDialog(request, chosen) || chosen.empty()) return;
    switch (SaveRecipeFile(chosen, recipe)) {
      case RecipeFileResult::ok:
        changed = false;
        return;
      case RecipeFileResult::cannotOpen:
        FlashMessage(2000, "Couldn't create/open %s", chosen.c_str());
        break;
      case RecipeFileResult::damaged:
        ReportIncompatible("LexImportRecipe");
        return;
    }
  }
}

// The first line with characters ("" when none); false when the file
// cannot be read.
bool ReadFirstLine(const std::string& path, std::string& first) {
  CTextFileReader reader(kEntryListLineBytes);
  // Only a failed open gives false. A read error later on ends the loop with an empty first line
  // and true; ReadAll reports such an error when it reads the file itself.
  if (!reader.Open(path)) return false;
  first.clear();
  std::string text;
  for (;;) {
    const CTextFileReader::LineResult r = reader.ReadLine(text);
    if (r == CTextFileReader::end || r == CTextFileReader::failed) break;
    if (!text.empty()) {
      first = text;
      break;
    }
  }
  return true;
}

// The reading of the lines, on copies of the lexicon's class list and
// quick-feature set.
class EntryListReader {
 public:
  // The table and the path are kept by reference and must outlive the reader. A list or set the
  // lexicon owns is preferred to the one in use, and without a class list the reader starts from
  // the reserved classes, so that new classes are numbered after them.
  EntryListReader(CLexiconDoc& doc, const CLexImportFieldTable& table, const std::string& path, int32_t origin,
                  bool setOrigin)
      : m_doc(doc), m_table(table), m_path(path), m_separators(table.EffectiveSeparators()), m_nOrigin(origin),
        m_bSetOrigin(setOrigin) {
    if (const CClassNameList* classes = doc.GetOwnedClassList() ? doc.GetOwnedClassList() : doc.GetClassList())
      m_classes.Copy(*classes);
    else
      m_classes.ResetToReserved();
    if (const CQuickFeatureSet* set =
            doc.GetOwnedQuickFeatureSet() ? doc.GetOwnedQuickFeatureSet() : doc.GetQuickFeatureSet())
      m_set.Copy(*set);
  }

  // Reads every line; false when one stopped the import (reported).
  bool ReadAll(CTextFileReader& reader, std::vector<CLexEntry>& entries) {
    std::string text;
    // m_nLine counts from 0 and includes empty lines, so messages add 1 to give the line number an
    // editor shows. The step sits in the loop header so that the continue for an empty line still
    // counts it.
    for (;; ++m_nLine) {
      if (m_nLine % kStatusEveryLines == 0)
        SetStatusBarText(FormatMessageTextF("Importing line %d to %d", m_nLine - kStatusEveryLines, m_nLine));
      const CTextFileReader::LineResult r = reader.ReadLine(text);
      if (r == CTextFileReader::end) return true;
      if (r == CTextFileReader::failed) {
        PrGetch("Error reading %s", m_path.c_str());
        return false;
      }
      // An overlong line stops the whole import; it is not cut, since a cut could fall inside a
      // word or class name.
      if (r == CTextFileReader::tooLong) {
        PrGetch(kUnexpectedFormat, m_nLine + 1, m_path.c_str());
        return false;
      }
      if (text.empty()) continue;
      ++m_nTextLines;
      if (!ReadLine(text, entries)) return false;
    }
  }

  CClassNameList m_classes;                  // with the classes the file names
  CQuickFeatureSet m_set;                    // with the features and values learned
  std::vector<CDecodedQFeatTable> m_tables;  // one per imported entry
  // Decides whether the lexicon is marked modified, and whether an import without entries still
  // keeps its registered origin.
  bool m_bChanged = false;                   // classes or features were added or changed
  int32_t m_nTextLines = 0;                  // lines with characters read

 private:
  const CLexImportField& Field(int s) const { return m_table.m_fields[static_cast<size_t>(s)]; }

  // How the recipe finds a slot's field, in the format dialog's words.
  std::string HowFound(int s) const {
    const CLexImportField& f = Field(s);
    const std::string name = "\"" + f.m_strName + "\"";
    if (f.m_bFixedColumn)
      return name + " is read from column " + std::to_string(f.m_nOrder) +
             (f.m_strPrefix.empty() ? "" : " (its text beginning with \"" + f.m_strPrefix + "\")");
    if (!f.m_strPrefix.empty()) return name + " is read from the field that begins with \"" + f.m_strPrefix + "\"";
    if (f.m_nOrder >= 0)
      return name + " is read at level " + std::to_string(f.m_nOrder) +
             ", only from a field that follows a field of a lower level read on the line";
    return name + " has neither a fixed column nor a prefix, so no field is read as it";
  }

  // Why no field of `line` gave the entry's word, and what to change.
  std::string ExplainMissingEntry(const std::string& line) const {
    std::string shown = line.substr(0, std::min<size_t>(line.size(), 60));
    if (shown.size() < line.size()) shown += "...";
    std::string text = "No field of this line was read as the entry's word, so the line gives no entry.\nThe line: " +
                       shown + "\nThe recipe expects: " + HowFound(0) + "; " + HowFound(1) + ".";
    const std::string separators = m_separators == "\t" ? std::string("a TAB") : "\"" + m_separators + "\"";
    text += "\nFields are cut at " + separators + ".";
    text += "\n\nTo read it, set the recipe in the import format dialog: for \"" + Field(0).m_strName +
            "\" and \"" + Field(1).m_strName +
            "\" tick \"Fixed Column\" and give the column in \"Field Order/Column\" (1 for the first field), "
            "or give the \"Prefix\" that begins their fields in the file (such as ENTRY: and CAT:).";
    return text;
  }

  // The first slot of a fixed column c, -1 none.
  int FixedSlot(int32_t c) const {
    // The recipe counts columns from 1 and c counts from 0, so order 1 matches c = 0. The
    // subtraction is done in 64 bits so that the lowest 32-bit order cannot overflow. If two slots
    // claim the same column, the lower slot wins.
    for (int s = 0; s < CLexImportFieldTable::kSlotCount; ++s)
      if (Field(s).m_bFixedColumn && static_cast<int64_t>(Field(s).m_nOrder) - 1 == c) return s;
    return -1;
  }

  // Cuts the next field from w; returns it.
  std::string CutField(std::string& w) const {
    // A separator inside quotes must not end the field. With a space as separator, the text "a b"
    // x (quotes included) is first cut to the opening quote and a. As that piece has no closing
    // quote, the field is extended to the second quote in w, and x is left for the next round.
    // Text between the closing quote and the next separator is dropped.
    std::string f = w.substr(0, w.find_first_of(m_separators));
    const size_t quote = f.find('"');
    if (quote != std::string::npos && f.find('"', quote + 1) == std::string::npos) {
      const size_t second = w.find('"', quote + 1);
      if (second != std::string::npos) {
        f = w.substr(0, second + 1);
        const size_t sep = w.find_first_of(m_separators, second);
        w.erase(0, sep == std::string::npos ? std::string::npos : sep + 1);
      } else {
        w.erase(0, f.size());
      }
      return f;
    }
    w.erase(0, std::min(w.size(), f.size() + 1));
    return f;
  }

  // The slot of a field and its value; -1 for a skipped field.
  int SlotOf(int fixed, const std::string& f, std::string& v) {
    // A field finds its slot in three steps: its fixed column, then a prefix it begins with, then
    // the slot of the field before it. A fixed column whose text lacks the expected prefix is
    // reported but still read, with its whole text.
    if (fixed >= 0) {
      const std::string& prefix = Field(fixed).m_strPrefix;
      if (prefix.empty()) {
        v = f;
      } else if (StartsWith(f, prefix)) {
        v = f.substr(prefix.size());
      } else {
        PrGetch(kDigitExpected, m_nLine + 1, m_path.c_str());
        v = f;
      }
      return fixed;
    }
    for (int s = 0; s < CLexImportFieldTable::kSlotCount; ++s) {
      const CLexImportField& field = Field(s);
      if (!field.m_bFixedColumn && !field.m_strPrefix.empty() && StartsWith(f, field.m_strPrefix)) {
        v = f.substr(field.m_strPrefix.size());
        return s;
      }
    }
    // m_nPrevious is -1 at the start of a line and after a skipped field, so one unrecognised
    // field also ends the continuation for the fields behind it.
    if (m_nPrevious < 0) return -1;
    v = f;
    const CLexImportField& p = Field(m_nPrevious);
    // A field behind a fixed column repeats that column's slot, which lets a line list several
    // classes. With the word in column 1 and the class in column 2, "run N V" reads V as a second
    // class. Slots 0 and 2, the word and the frequency, hold one value and do not repeat. If the
    // slot has quote characters, the field must begin with the first of them.
    if (p.m_bFixedColumn) {
      if (m_nPrevious == 0 || m_nPrevious == 2 || !p.m_strPrefix.empty()) return -1;
      if (!p.m_strQuoteChars.empty() && (f.empty() || f[0] != p.m_strQuoteChars[0])) return -1;
      return m_nPrevious;
    }
    if (p.m_nOrder < 0) return -1;
    // Takes the first slot in table order with a higher level than the previous field, which need
    // not be the next level up.
    for (int s = 0; s < CLexImportFieldTable::kSlotCount; ++s) {
      const CLexImportField& field = Field(s);
      if (!field.m_bFixedColumn && field.m_nOrder >= 0 && field.m_nOrder > p.m_nOrder) return s;
    }
    return -1;
  }

  // Ends the pending class possibility: into the line's possibilities.
  void CompletePending() {
    // Runs when the next class field begins and at the end of the line, so the last class is not
    // lost. The possibility and its feature list are pushed together, which keeps both arrays
    // aligned by position.
    if (!m_bPending) return;
    std::vector<std::string> cowords, strings;
    m_doc.TakeOverImportStrings(cowords, strings, m_pending);
    m_lineAlternatives.push_back(m_pending);
    m_lineLists.push_back(m_pendingList);
    m_bPending = false;
  }

  // Relevance masks for every class, the existing ones kept.
  void PadClassMasks(size_t count) {
    if (m_set.m_classMasks.size() < count) m_set.m_classMasks.resize(count, 0);
  }

  // A class field's value: the pending class possibility.  False when the
  // name cannot be a class name.
  bool StartClass(const std::string& name) {
    // The previous class is completed before the pending state is cleared; the other order would
    // lose it. An unknown name is appended, so the numbers of existing classes, which the
    // lexicon's readings use, do not change.
    CompletePending();
    m_pendingList.Free();
    m_pending.Clear();
    if (name.empty()) return true;
    if (name.size() > kMaxClassNameBytes) return false;
    int32_t cls = m_classes.Find(name);
    if (cls < 0) {
      m_classes.Add(name);
      cls = m_classes.GetCount() - 1;
      PadClassMasks(static_cast<size_t>(m_classes.GetCount()));
      m_bChanged = true;
    }
    m_pending.m_nClass = cls;
    m_bPending = true;
    return true;
  }

  // Takes the value set of feature f out of the pending decoded list into
  // the set being collected.
  void TakeOutValueSet(int32_t f) {
    // Keeps one value set per feature in the pending list. If a class names two values of one
    // feature, the first call of ReadValue stores a set with the first value; the second call
    // takes that set out, adds its value and puts it back with both. When the feature has no set
    // yet, m_collected stays as it was.
    std::vector<CDecodedQFeat>& list = m_pendingList.m_features;
    for (size_t i = list.size(); i-- > 0;) {
      if (list[i].m_nFeature == f) {
        m_collected = std::move(list[i]);
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
        return;
      }
    }
  }

  void Collect(int32_t f, int32_t x) {
    // The feature number is set only for an empty set, so a set that was taken out must belong to
    // the same feature f.
    if (m_collected.m_values.empty()) m_collected.m_nFeature = f;
    m_collected.m_values.push_back(x);
  }

  bool IsIgnored(const std::string& v) const {
    for (size_t i = m_ignore.size(); i-- > 0;)
      if (m_ignore[i] == v) return true;
    return false;
  }

  // Asks the user about an unknown value.
  void AskAboutValue(const std::string& v, const std::string& line) {
    LexImportDialogs* dialogs = InstalledLexImportDialogs();
    if (!dialogs) return;  // nobody to ask: ignored where it stands
    UnknownFeatureValueDialogData& d = m_dialog;
    // Each round starts from a fresh copy of the reader's set, so the edits of a round that was
    // not accepted leave no trace. The question is repeated until the dialog returns true.
    do {
      d.m_quickFeatures.Copy(m_set);
      d.m_strFoundValue = v;
      d.m_strImportLine = line;
      d.m_pIgnoredValues = &m_ignore;
      d.m_bIgnore = false;
      d.m_bFeatureAdded = false;
      d.m_nFeature = -1;
      d.m_nValue = -1;
    } while (!dialogs->RunUnknownFeatureValueDialog(d));
    if (d.m_bIgnore) {
      if (!d.m_strFoundValue.empty() && !IsIgnored(d.m_strFoundValue)) m_ignore.push_back(d.m_strFoundValue);
      return;
    }
    const int32_t fi = d.m_nFeature;
    if (fi < 0 || fi >= d.m_quickFeatures.GetFeatureCount()) return;
    const CQuickFeature& learned = d.m_quickFeatures.GetFeature(fi);
    if (d.m_bFeatureAdded) {
      // A new feature must stand directly behind the existing ones, so that fi means the same
      // feature in the dialog's copy and in m_set. Otherwise the answer is dropped and nothing is
      // learned.
      if (fi != m_set.GetFeatureCount() || !m_set.AddFeature(learned.m_strName)) return;
    } else if (fi >= m_set.GetFeatureCount()) {
      return;
    }
    m_bChanged = true;
    // The class being read is marked as one the feature is relevant for; its mask may not exist
    // yet, so the masks are padded first.
    if (m_bPending && m_pending.m_nClass >= 0) {
      PadClassMasks(static_cast<size_t>(m_pending.m_nClass) + 1);
      m_set.m_classMasks[static_cast<size_t>(m_pending.m_nClass)] |= QuickFeatureBit(fi);
    }
    m_set.GetFeature(fi).m_bCombinable = learned.m_bCombinable;
    // An existing feature may already have values on this class, and the chosen value has to join
    // them. If no value was chosen, the set taken out here is still put back by ReadValue.
    if (!d.m_bFeatureAdded) TakeOutValueSet(fi);
    m_set.GetFeature(fi).Copy(learned);
    if (d.m_nValue >= 0 && d.m_nValue < m_set.GetFeature(fi).GetValueCount()) Collect(fi, d.m_nValue);
  }

  // One embedded value of a class field.
  void ReadValue(const std::string& v, const std::string& line) {
    m_collected.Free();
    int32_t f = -1, x = -1;
    // The search runs from the last feature to the first, so when two features have a value of the
    // same name, the later one is used.
    for (int k = m_set.GetFeatureCount() - 1; k >= 0 && f < 0; --k) {
      const int value = m_set.GetFeature(k).FindValue(v);
      if (value >= 0) f = k, x = value;
    }
    if (f < 0) {
      // The name of a feature with exactly two values may stand for its second value, index 1. It
      // is tried only after no value had that name.
      for (int k = m_set.GetFeatureCount() - 1; k >= 0; --k) {
        const CQuickFeature& feature = m_set.GetFeature(k);
        if (feature.m_strName == v && feature.GetValueCount() == 2) {
          f = k, x = 1;
          break;
        }
      }
    }
    // Ignoring is tested even for a known value, so a text the user chose to ignore stays ignored
    // if a value of that name is learned later in the import.
    const bool ignored = IsIgnored(v);
    if (f >= 0 && !ignored) {
      TakeOutValueSet(f);
      Collect(f, x);
    } else if (f < 0 && !ignored) {
      AskAboutValue(v, line);
    }
    if (m_collected.m_values.empty()) return;
    CQuickFeature& feature = m_set.GetFeature(m_collected.m_nFeature);
    if (m_collected.m_values.size() >= 2 && !feature.m_bCombinable) {
      auto valueName = [&](size_t i) -> std::string {
        const int32_t k = m_collected.m_values[i];
        return k >= 0 && k < feature.GetValueCount() ? feature.GetValue(k).m_strName : std::string();
      };
      PrMessageBox("Warning", MB_OK,
                   "You didn't mention that QFeat <%s> could have more than 1 combinable Value like <%s> and <%s>. "
                   "From now on <%s> has 'Combinable' ENABLED.",
                   feature.m_strName.c_str(), valueName(0).c_str(), valueName(1).c_str(), feature.m_strName.c_str());
      feature.m_bCombinable = true;
      m_bChanged = true;
    }
    m_pendingList.m_features.push_back(std::move(m_collected));
    // The set was moved from, so it is freed to make it empty again for certain.
    m_collected.Free();
  }

  // One line; false when it stops the import.
  bool ReadLine(const std::string& line, std::vector<CLexEntry>& entries) {
    // The per-line state is reset, but m_current is not: word and frequency carry over to the next
    // lines. This is how an entry spread over lines is read, with ENTRY: on one line and CAT: on a
    // following one. A line that gives no frequency therefore keeps the last one read.
    m_lineAlternatives.clear();
    m_lineLists.clear();
    m_pending.Clear();
    m_bPending = false;
    m_pendingList.Free();
    m_collected.Free();
    m_nPrevious = -1;

    std::string w = line;
    for (int32_t c = 0; !w.empty(); ++c) {
      const int fixed = FixedSlot(c);
      TrimLeadingBlanks(w);
      // Columns of slot 6 and above are passed over without regard to quotes. m_nPrevious is left
      // alone, so a continuation can go on behind such a column.
      if (fixed >= 6) {
        const size_t run = w.find_first_of(m_separators);
        w.erase(0, run == std::string::npos ? std::string::npos : run + 1);
        TrimLeadingBlanks(w);
        continue;
      }
      const std::string f = CutField(w);
      std::string v;
      const int s = SlotOf(fixed, f, v);
      m_nPrevious = s;
      if (s < 0) continue;

      // Quotes, then the embedded values inside the (unquoted) text.
      const CLexImportField& field = Field(s);
      // Any of the slot's quote characters closes the text, not just the one that opened it.
      // Without a closing one the text becomes empty and the field is skipped.
      std::string inner = v;
      if (!field.m_strQuoteChars.empty() && !v.empty() && field.m_strQuoteChars.find(v[0]) != std::string::npos) {
        const size_t close = v.find_first_of(field.m_strQuoteChars, 1);
        inner = close == std::string::npos ? std::string() : v.substr(1, close - 1);
      }
      if (inner.empty()) continue;
      std::vector<std::string> subValues;
      const size_t open = field.m_strLeftDelimiters.empty() ? std::string::npos
                                                            : inner.find_first_of(field.m_strLeftDelimiters);
      // With the delimiters [ and ] and a comma between values, N[sg,acc] becomes the text N and
      // the values sg and acc. The right delimiter is removed only at the very end. Without a
      // sub-separator the whole rest is one value.
      if (open != std::string::npos) {
        std::string rest = inner.substr(open + 1);
        inner.resize(open);
        if (!rest.empty() && field.m_strRightDelimiters.find(rest.back()) != std::string::npos) rest.pop_back();
        while (!rest.empty() && subValues.size() < kMaxSubValues) {
          const size_t cut = rest.find_first_of(field.m_strSubSeparator);
          subValues.push_back(rest.substr(0, cut));
          rest.erase(0, cut == std::string::npos ? std::string::npos : cut + 1);
        }
      }

      switch (s) {
        case 0:
          if (inner.size() > kMaxEntryTextBytes) {
            PrGetch(kUnexpectedFormat, m_nLine + 1, m_path.c_str());
            return false;
          }
          m_current.m_strText = inner;
          break;
        case 1:
          if (IsReservedClassName(inner)) {
            PrGetch(kReservedClass, inner.c_str(), m_nLine + 1, m_path.c_str());
            return false;
          }
          if (!StartClass(inner)) {
            PrGetch(kUnexpectedFormat, m_nLine + 1, m_path.c_str());
            return false;
          }
          break;
        case 2: {
          int32_t frequency = 0;
          // The text can be empty here although it was tested above, because cutting at a left
          // delimiter may have left nothing in front of it.
          if (inner.empty() || !IsDigit(inner[0]) || !LeadingNumber(inner, frequency)) {
            PrGetch(kDigitExpected, m_nLine + 1, m_path.c_str());
            return false;
          }
          m_current.m_nAbsFreq = frequency;
          break;
        }
        default:
          break;
      }

      if (subValues.empty()) continue;
      // Embedded values are read only when slot 3 is the one embedded in the class field, slot 1.
      // This comes after the switch because StartClass must already have set up the class that the
      // values belong to.
      int host = -1;
      for (int k = 5; k >= 0 && host < 0; --k)
        if (Field(k).m_bEmbedded && Field(k).m_nHostField == s) host = k;
      if (s != 1 || host != 3) continue;
      for (const std::string& value : subValues) ReadValue(value, line);
    }

    // A word carried over from an earlier line passes this test, so a line without a word field
    // stops the import only while no word has been read.
    if (m_current.m_strText.empty()) {
      // The import stops whatever the answer: one button, and what the
      // recipe looked for on this line.
      PrMessageBox("Import Warning", MB_OK | MB_ICONWARNING, "%s\n\n%s",
                   FormatMessageTextF(kUnexpectedFormat, m_nLine + 1, m_path.c_str()).c_str(),
                   ExplainMissingEntry(line).c_str());
      return false;
    }
    CompletePending();
    CDecodedQFeatTable table;
    // A line without a class gives no entry and is no error; its word waits in m_current for a
    // class on a later line.
    if (!m_doc.TakeOverImportClasses(m_lineAlternatives, m_current, m_lineLists, table)) return true;
    if (m_bSetOrigin) m_current.m_origin.m_nIndex = m_nOrigin;
    CLexEntry copy;
    copy.Copy(m_current);
    // Entry and table are pushed together, so table i describes entry i. EncodeImportedQFeatBits
    // depends on that pairing.
    entries.push_back(std::move(copy));
    m_tables.push_back(std::move(table));
    return true;
  }

  CLexiconDoc& m_doc;
  const CLexImportFieldTable& m_table;
  const std::string& m_path;
  const std::string m_separators;
  const int32_t m_nOrigin;
  const bool m_bSetOrigin;

  // Holds for the whole import, so the user is asked only once about a value that is to be
  // ignored.
  std::vector<std::string> m_ignore;
  UnknownFeatureValueDialogData m_dialog;
  int32_t m_nLine = 0;
  CLexEntry m_current;

  // Per line.
  int m_nPrevious = -1;
  std::vector<CLexAlternative> m_lineAlternatives;
  std::vector<CDecodedQFeatList> m_lineLists;
  CLexAlternative m_pending;
  bool m_bPending = false;
  CDecodedQFeatList m_pendingList;
  CDecodedQFeat m_collected;
};

}  // namespace

bool CLexiconDoc::ImportAsciiEntryList(int32_t sourceKind, int32_t mergeMode, std::string path,
                                       std::vector<CLexEntry>& entries) {
  if (sourceKind != kImportAsciiWordList) {
    FlashMessage(1000, "Not yet");
    return false;
  }

  CLexImportRecipe recipe;
  bool recipeChanged = false;
  // Answering no, or cancelling the file dialog, goes on with a default recipe. Only a recipe file
  // that was chosen and could not be loaded ends the import.
  if (PrMessageBox("Question", MB_YESNO, "Do you want to input according to an already existing recipe?") == IDYES) {
    FileDialogRequest request;
    request.defaultExt = "irp";
    request.filter = "*.irp";
    std::string chosen;
    if (RunFileDialog(request, chosen) && !chosen.empty()) {
      switch (LoadRecipeFile(chosen, recipe)) {
        case RecipeFileResult::ok: break;
        case RecipeFileResult::cannotOpen:
          FlashMessage(2000, "Couldn't open %s", chosen.c_str());
          return false;
        case RecipeFileResult::damaged:
          ReportIncompatible("LexImportRecipe");
          return false;
      }
    }
  }

  std::string firstLine;
  if (!ReadFirstLine(path, firstLine)) {
    PrGetch("Error opening %s", path.c_str());
    return false;
  }
  LexImportDialogs* dialogs = InstalledLexImportDialogs();
  if (!dialogs) return false;
  LexImportFormatDialogData format;
  // Both dialogs edit copies, and the recipe takes them over only after OK.
  format.m_fieldTable.Copy(recipe.m_table);
  format.m_pLexDoc = this;
  format.m_strPath = path;
  format.m_strFirstLine = firstLine;
  if (!dialogs->RunFormatDialog(format)) return false;
  recipe.m_table.Copy(format.m_fieldTable);
  recipeChanged |= format.m_bChanged;

  LexNamingConversionsDialogData naming;
  naming.m_conversions.Copy(recipe.m_conversions);
  if (!dialogs->RunNamingConversionsDialog(naming)) return false;
  recipe.m_conversions.Copy(naming.m_conversions);
  recipeChanged |= naming.m_bChanged;

  if (recipeChanged) OfferToSaveRecipe(recipe, recipeChanged);

  // The file is opened before an origin is registered, so that a file that cannot be opened
  // neither asks about an origin nor changes the origin list.
  CTextFileReader reader(kEntryListLineBytes);
  if (!reader.Open(path)) {
    PrGetch("Error opening %s", path.c_str());
    return false;
  }
  OriginSnapshot originsBefore(*this);
  const bool addsEntries = mergeMode >= kMergeClearAndAdd && mergeMode <= kMergeAddOriginalFirst;
  // A cancelled origin dialog returns -1 and does not stop the import; the entries then carry -1
  // as their origin.
  const int32_t origin = addsEntries ? RegisterImportOrigin(path) : -1;
  FlashMessage(200, "Loading starts...");

  // Everything is read into copies; the lexicon changes only afterwards.
  EntryListReader lines(*this, recipe.m_table, path, origin, addsEntries);
  entries.clear();
  auto fail = [&] {
    originsBefore.Restore();
    entries.clear();
    return false;
  };
  if (!lines.ReadAll(reader, entries)) return fail();
  reader.Close();
  if (entries.empty()) {
    // Nothing to merge: say why, and keep no origin for it.
    if (!lines.m_bChanged) originsBefore.Restore();
    if (lines.m_nTextLines == 0)
      PrMessageBox("Warning", MB_OK | MB_ICONWARNING, "No entry imported: %s holds no line with text.", path.c_str());
    else
      PrMessageBox("Warning", MB_OK | MB_ICONWARNING,
                   "No entry imported: no line of %s gave a word class (%d lines read), and an entry needs one. "
                   "Check the class field of the import format.",
                   path.c_str(), lines.m_nTextLines);
  }

  // The quick features: the old set's layout, the new set's layout.
  EnsureOwnClassesAndFeatures();
  CQuickFeatureSet* inUse = GetQuickFeatureSet();
  // Existing readings are decoded by the old layout, so its bits must be assigned before the set
  // is copied to oldSet.
  if (!inUse->m_bBitsAssigned && !inUse->AssignBits()) return fail();
  CQuickFeatureSet oldSet;
  oldSet.Copy(*inUse);
  CQuickFeatureRemap remap(oldSet.GetFeatureCount());
  remap.Build(oldSet, lines.m_set);
  // The reader's set started as a copy and may carry the old assignment. Clearing the flag has the
  // bits assigned again, now with the learned features and values included.
  lines.m_set.m_bBitsAssigned = false;
  if (!lines.m_set.AssignBits()) return fail();
  if (!EncodeImportedQFeatBits(lines.m_set, lines.m_tables, static_cast<int32_t>(entries.size()), entries))
    return fail();
  // With formula 1, or without entries, there are no existing readings to keep, so the new set is
  // simply installed. Otherwise they must be re-encoded, or their bits would be read by the wrong
  // layout. A refusal there changes nothing, so failing at this point leaves the readings intact.
  if (mergeMode != kMergeClearAndAdd && GetEntryCount() > 0) {
    if (!PostQFeatSetChange(oldSet, lines.m_set, remap)) return fail();
  } else {
    auto set = std::make_unique<CQuickFeatureSet>();
    set->Copy(lines.m_set);
    SetOwnQuickFeatureSet(std::move(set));
  }
  // The old readings need no renumbering, because the reader only appended classes behind the
  // existing ones.
  auto classes = std::make_unique<CClassNameList>();
  classes->Copy(lines.m_classes);
  SetOwnClassList(std::move(classes));
  m_bCoupled = 0;
  if (lines.m_bChanged) SetModifiedFlag(true);

  // Asks a second time only if the recipe was changed and not saved before the import.
  if (recipeChanged) OfferToSaveRecipe(recipe, recipeChanged);
  return true;
}

bool CLexiconDoc::TakeOverImportClasses(std::vector<CLexAlternative>& alternatives, CLexEntry& entry,
                                        std::vector<CDecodedQFeatList>& lists, CDecodedQFeatTable& table) {
  entry.m_alternatives.clear();
  table.Free();
  const size_t n = alternatives.size();
  entry.m_alternatives = alternatives;
  table.m_lists = lists;
  // Gives the table exactly one feature list per possibility, whatever number was passed in.
  table.m_lists.resize(n);
  constexpr float kThird = 0.33333334f;
  float b = 1.0f;
  // Each step gives two thirds of the remaining weight to the current possibility and keeps one
  // third for those before it. Three possibilities get 1/9, 2/9 and 2/3, which add up to 1. A
  // single one skips the loop and gets 1.0.
  for (size_t i = n; i-- > 1;) {
    entry.m_alternatives[i].m_fProbability = b * 2 * kThird;
    b = b * kThird;
  }
  if (n > 0) entry.m_alternatives[0].m_fProbability = b;
  alternatives.clear();
  lists.clear();
  return n != 0;
}

bool CLexiconDoc::TakeOverImportStrings(std::vector<std::string>& cowordTexts, std::vector<std::string>& strings,
                                        CLexAlternative& alternative) {
  bool moved = false;
  // An empty array leaves that part of the possibility as it is; a filled one replaces what was
  // there and does not append to it.
  if (!strings.empty()) {
    alternative.Strings() = strings;
    strings.clear();
    moved = true;
  }
  if (!cowordTexts.empty()) {
    std::vector<Coword>& cowords = alternative.Cowords();
    cowords.clear();
    for (std::string& text : cowordTexts) {
      Coword c;
      c.m_strText = std::move(text);
      cowords.push_back(std::move(c));
    }
    cowordTexts.clear();
    moved = true;
  }
  return moved;
}
