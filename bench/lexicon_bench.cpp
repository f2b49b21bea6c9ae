// Lexicon data on a generated lexicon of 200,000 entries (1 to 3 classes
// each, cowords on every fifth): storing, loading and binary-search lookup,
// with the process's peak memory.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "engine/LexiconDat.h"
#include "platform/core/UiBackend.h"

namespace {

// Measures storing, loading and looking up in one large random lexicon that is built at the first
// call of TheFixture and then shared by the three benchmarks. Storing serializes the lexicon into
// a new archive; loading reads the stored bytes back into the same lexicon; lookup runs a prepared
// list of queries against it. The random seed is fixed, so repeated runs of one build work on the
// same data. Because the lexicon and its stored bytes are shared, each benchmark starts from what
// the one before it left.
constexpr int32_t kEntries = 200000;
constexpr int32_t kUserClasses = 60;

// ru_maxrss is the high-water mark of the whole process and does not fall when memory is freed, so
// a figure also covers the fixture and the benchmarks run earlier.
double PeakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

std::string RandomWord(std::mt19937& rng) {
  static const char letters[] = "abcdefghijklmnopqrstuvwxyz";
  std::string w;
  const int len = 3 + static_cast<int>(rng() % 10);
  for (int i = 0; i < len; ++i) w += letters[rng() % 26];
  return w;
}

struct Fixture {
  CLexiconDat lexicon;
  std::vector<uint8_t> bytes;     // the stored lexicon
  std::vector<std::string> queries;  // nine of ten present

  Fixture() {
    std::mt19937 rng(2024);
    std::vector<std::string> words;
    words.reserve(kEntries + kEntries / 10);
    // Removing duplicates can leave too few words, so the loop tops up and checks again: if 300 of
    // the 200,000 collide, the next pass draws 300 more.
    while (static_cast<int32_t>(words.size()) < kEntries) {
      for (int32_t i = static_cast<int32_t>(words.size()); i < kEntries; ++i) words.push_back(RandomWord(rng));
      std::sort(words.begin(), words.end());
      words.erase(std::unique(words.begin(), words.end()), words.end());
    }
    std::shuffle(words.begin(), words.end(), rng);

    auto list = std::make_unique<CClassNameList>();
    list->ResetToReserved();
    for (int32_t c = 0; c < kUserClasses; ++c) list->Add("Class" + std::to_string(c));
    lexicon.SetOwnClassList(std::move(list));
    lexicon.ReserveEntries(kEntries);
    for (int32_t i = 0; i < kEntries; ++i) {
      CLexEntry e(words[static_cast<size_t>(i)]);
      e.m_nAbsFreq = static_cast<int32_t>(rng() % 1000);
      e.m_origin.m_nIndex = static_cast<int32_t>(rng() % 4);
      const int classes = 1 + static_cast<int>(rng() % 3);
      e.m_alternatives.reserve(static_cast<size_t>(classes));
      // Classes are drawn independently, so one entry can draw the same class twice. The range
      // matches the kUserClasses names added above.
      for (int c = 0; c < classes; ++c) e.AddAlternative(kFirstUserClass + static_cast<int32_t>(rng() % kUserClasses));
      // Entries 0, 5, 10 and so on, 40,000 in all, get one coword. Index 0 relies on at least one
      // class having been added.
      if (i % 5 == 0) e.m_alternatives[0].Cowords().push_back({RandomWord(rng), kFirstUserClass});
      lexicon.AddEntry(std::move(e));
    }
    // Entries were added in shuffled order; the lookup's binary search needs them sorted.
    lexicon.SortEntries();

    queries.reserve(1 << 16);
    // Every tenth query ends in "#", which no generated word contains, so it cannot match: 6,553
    // of the 65,536 queries miss.
    for (int i = 0; i < (1 << 16); ++i)
      queries.push_back(i % 10 == 9 ? RandomWord(rng) + "#" : words[rng() % words.size()]);
  }
};

// A silent user interface: no notices while measuring.
struct QuietUi : UiBackend {
  int MessageBox(const std::string&, unsigned, const std::string&) override { return IDOK; }
  int Question(const std::string&, std::string&) override { return 0; }
  int YesNo(const std::string&, std::string& a) override { a = "n"; return 1; }
  void Flash(int, const std::string&) override {}
  void StatusText(const std::string&) override {}
  void Progress(int, int) override {}
  void Trace(const std::string&) override {}
  void Beep() override {}
  void ExitProgram(int) override {}
};

Fixture& TheFixture() {
  static QuietUi ui;
  // The static initializer installs the silent interface once, before the lexicon below is built.
  // Being declared first, ui is also destroyed after the lexicon.
  static UiBackend* previous = SetUiBackend(&ui);
  (void)previous;
  static Fixture f;
  return f;
}

void BM_LexiconStore(benchmark::State& state) {
  Fixture& f = TheFixture();
  f.bytes.clear();
  // clear() alone keeps the capacity; a buffer left by the load benchmark would otherwise add to
  // the memory in use here.
  f.bytes.shrink_to_fit();
  size_t bytes = 0;
  for (auto _ : state) {
    CArchive ar;
    f.lexicon.Serialize(ar);
    bytes = ar.Bytes().size();
  }
  state.counters["entries"] = kEntries;
  state.counters["file_MB"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
  state.counters["peak_MB"] = PeakMegabytes();
}

void BM_LexiconLoad(benchmark::State& state) {
  Fixture& f = TheFixture();
  // The library may call this function several times while it settles on an iteration count; later
  // calls reuse the bytes.
  if (f.bytes.empty()) {
    CArchive ar;
    f.lexicon.Serialize(ar);
    f.bytes = ar.TakeBytes();
  }
  for (auto _ : state) {
    // Loads into the same lexicon (loading frees the old content first) and
    // takes the bytes back, so no second copy is held.
    CArchive ar(std::move(f.bytes));
    // The same call that stores now loads, because this archive was built from bytes. They must be
    // taken back afterwards, or the next iteration would have nothing to read.
    f.lexicon.Serialize(ar);
    f.bytes = ar.TakeBytes();
  }
  state.counters["entries"] = f.lexicon.GetEntryCount();
  state.counters["peak_MB"] = PeakMegabytes();
}

void BM_LexiconLookup(benchmark::State& state) {
  Fixture& f = TheFixture();
  size_t q = 0;
  int64_t found = 0;
  for (auto _ : state) {
    // The mask wraps q at 65,536, the size of queries, so query 65,536 is number 0 again. It works
    // for a power of two; change both together.
    const std::string& word = f.queries[q++ & 0xFFFF];
    found += f.lexicon.FindEntryIndex(word) >= 0;
  }
  benchmark::DoNotOptimize(found);
  state.counters["words_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["found_share"] = static_cast<double>(found) / static_cast<double>(state.iterations());
  state.counters["peak_MB"] = PeakMegabytes();
}

}  // namespace

// Benchmarks run in the order registered here, which matters for peak_MB: storing is measured
// before loading keeps a stored copy.
BENCHMARK(BM_LexiconStore)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LexiconLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LexiconLookup);

BENCHMARK_MAIN();
