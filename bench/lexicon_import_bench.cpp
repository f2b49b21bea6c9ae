// Lexicon import speed: a generated 10,000-line entry list imported by
// formula 2 (add, import first) into a 10,000-entry lexicon, half of its
// words new; and a rough lexicon counted from a 1,000,000-word text of
// 10,000 distinct words.  Both should stay under a second.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "lexicon/LexImportDialogs.h"
#include "lexicon/LexiconDoc.h"
#include "platform/core/UiBackend.h"

namespace {

// Times two ways of filling a lexicon from text files: importing an entry list into a filled
// lexicon, and counting the words of a running text. The input files are written once, at first
// use, into a temporary folder that is removed at exit. For the import, a fixed answer replaces
// the format dialog, and both benchmarks mute the user interface and put the previous one back at
// the end. The constants also serve as the expected results, so they must agree with what the
// generators write.
constexpr int kLines = 10000;
constexpr int kLexiconEntries = 10000;
constexpr int kTextWords = 1000000;
constexpr int kDistinctWords = 10000;

class FixedFormat : public LexImportDialogs {
 public:
  FixedFormat() {
    table.m_strSeparators = ";";
    // Fields 0 to 2 get the orders 1 to 3, matching the three semicolon-separated values of each
    // list line.
    for (int s = 0; s < 3; ++s) {
      table.m_fields[static_cast<size_t>(s)].m_bFixedColumn = 1;
      table.m_fields[static_cast<size_t>(s)].m_nOrder = s + 1;
    }
  }
  bool RunFormatDialog(LexImportFormatDialogData& data) override {
    data.m_fieldTable = table;
    return true;
  }
  bool RunNamingConversionsDialog(LexNamingConversionsDialogData&) override { return true; }
  CLexImportFieldTable table;
};

// Word i in letters only, so that running text keeps it whole.
std::string Word(int i) {
  std::string w = "w";
  // Writes i in base 26, lowest digit first: Word(27) is "wbbaa". Four digits keep 456,976 numbers
  // apart, well above the 19,999 used here.
  for (int k = 0; k < 4; ++k, i /= 26) w += static_cast<char>('a' + i % 26);
  return w;
}

struct Files {
  Files() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "sx-bench-XXXXXX").string();
    if (::mkdtemp(tmpl.data())) dir = tmpl;
    list = (dir / "list.txt").string();
    text = (dir / "text.txt").string();
    // Every other listed word is in the lexicon already.
    std::ofstream l(list, std::ios::binary);
    for (int i = 0; i < kLines; ++i) l << Word(i * 2 % (2 * kLexiconEntries) + (i % 2)) << ";" << (i % 3 ? "N" : "V") << ";" << i << "\n";
    std::ofstream t(text, std::ios::binary);
    // 7919 shares no factor with 10,000, so each run of 10,000 steps visits every word once and
    // each word occurs 100 times. The product passes 7 billion, hence the 64-bit arithmetic.
    for (int i = 0; i < kTextWords; ++i)
      t << Word(static_cast<int>(static_cast<int64_t>(i) * 7919 % kDistinctWords)) << (i % 17 ? " " : ".\n");
  }
  ~Files() {
    // With an error code, a failed removal does not throw out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  std::filesystem::path dir;
  std::string list, text;
};

Files& TheFiles() {
  static Files files;
  return files;
}

void FillLexicon(CLexiconDoc& doc) {
  doc.ResetClassesToReserved();
  doc.GetOwnedClassList()->Add("N");
  for (int i = 0; i < kLexiconEntries; ++i) doc.AddWordEntry(Word(2 * i), kFirstUserClass);
  doc.SortEntries();
}

void BM_ImportEntryListFormula2(benchmark::State& state) {
  MutedUiBackend ui;
  UiBackend* previousUi = SetUiBackend(&ui);
  FixedFormat dialogs;
  LexImportDialogs* previous = SetLexImportDialogs(&dialogs);
  CSynLexDoc master;
  FillLexicon(master);
  for (auto _ : state) {
    state.PauseTiming();
    CSynLexDoc doc;
    // Each iteration needs a new copy: after one import the list's new words would already be
    // present. The copying is not timed.
    doc.CopyFrom(master);
    std::vector<CLexEntry> entries;
    state.ResumeTiming();
    // Import takes two steps: this one reads the list into entries, and FinishImport merges them
    // into the document. Each line must give one entry.
    const bool read = doc.ImportAsciiEntryList(kImportAsciiWordList, kMergeAddImportFirst, TheFiles().list, entries);
    if (!read || entries.size() != kLines) state.SkipWithError("import failed");
    doc.FinishImport(kImportAsciiWordList, kMergeAddImportFirst, entries);
    benchmark::DoNotOptimize(doc.GetEntryCount());
  }
  // The counter is given the lines of one iteration; the flag multiplies by the iteration count
  // before dividing by time.
  state.counters["lines/s"] = benchmark::Counter(kLines, benchmark::Counter::kIsIterationInvariantRate);
  // Both pointers refer to locals of this function, so the previous ones must be back before it
  // returns.
  SetLexImportDialogs(previous);
  SetUiBackend(previousUi);
}
BENCHMARK(BM_ImportEntryListFormula2)->Unit(benchmark::kMillisecond);

void BM_RoughLexiconFromText(benchmark::State& state) {
  MutedUiBackend ui;
  UiBackend* previousUi = SetUiBackend(&ui);
  for (auto _ : state) {
    CSynLexDoc doc;
    doc.ResetClassesToReserved();
    doc.ExtractRoughLexicon(TheFiles().text);
    // A word split or lost while the text is read would change the count of distinct words.
    if (doc.GetEntryCount() != kDistinctWords) state.SkipWithError("wrong word count");
    benchmark::DoNotOptimize(doc.GetEntryCount());
  }
  state.counters["words/s"] = benchmark::Counter(kTextWords, benchmark::Counter::kIsIterationInvariantRate);
  SetUiBackend(previousUi);
}
BENCHMARK(BM_RoughLexiconFromText)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
