// The lexicon filter's regular expressions over 200,000 generated words, and
// a pathological pattern on a 256-byte text, which the step budget bounds.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "shell/RegExp.h"

namespace {

// Words() returns exactly this many entries, and BM_FilterWords multiplies by it for items and
// rates, so the loop bound and the counters must go on using the same constant.
constexpr int kWords = 200000;

// Words built from syllables, some with common prefixes and endings.
const std::vector<std::string>& Words() {
  // Built on the first call and shared by every later run. BM_FilterWords calls Words() before its
  // timed loop, so generating the list is not measured.
  static const std::vector<std::string> words = [] {
    static const char* const syllables[] = {"ba", "re", "ti", "cod", "ab", "un", "mar", "ing", "lo",
                                            "sen", "ea", "ou", "pri", "st", "ke", "bl", "dis", "on"};
    // Repeated empty strings weight the draw: three of the six prefixes are empty, so about half
    // the words get none. Two of the seven endings are empty.
    static const char* const prefixes[] = {"", "", "", "un", "re", "pre"};
    static const char* const endings[] = {"", "", "ing", "ed", "s", "ness", "er"};
    // With a fixed seed and plain remainders instead of a library distribution, every run filters
    // the same words and hit counts can be compared.
    std::mt19937 rng(140);
    std::vector<std::string> out;
    out.reserve(kWords);
    for (int i = 0; i < kWords; ++i) {
      std::string w = prefixes[rng() % std::size(prefixes)];
      const int n = 1 + static_cast<int>(rng() % 4);
      for (int s = 0; s < n; ++s) w += syllables[rng() % std::size(syllables)];
      w += endings[rng() % std::size(endings)];
      out.push_back(std::move(w));
    }
    return out;
  }();
  return words;
}

// Indexed by the benchmark's first argument, so a pattern added here is run only when its index is
// also added to the ArgsProduct list.
const char* const kPatterns[] = {"^un", "ing$", "\\<re", "[aeiou][aeiou]", "a.*b", "(ab|cd)+"};

void BM_FilterWords(benchmark::State& state) {
  const char* pattern = kPatterns[state.range(0)];
  const bool ignoreCase = state.range(1) != 0;
  CRegExp re(pattern, ignoreCase);
  const auto& words = Words();
  long hits = 0;
  for (auto _ : state) {
    for (const std::string& w : words) hits += re.Match(w.c_str());
  }
  benchmark::DoNotOptimize(hits);
  state.SetLabel(std::string(pattern) + (ignoreCase ? " (ignore case)" : ""));
  state.SetItemsProcessed(state.iterations() * kWords);
  state.counters["matches/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kWords,
                                                   benchmark::Counter::kIsRate);
  // hits adds up over all passes; dividing by the iterations gives the matching words of one pass.
  state.counters["hits"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_FilterWords)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// Exponential backtracking: ends through the budget with "regexp too complex".
void BM_PathologicalText(benchmark::State& state) {
  static const char* const patterns[] = {"(a|aa)*b", "(.*a)*b", "(a|aa|aaa)+b"};
  const char* pattern = patterns[state.range(0)];
  CRegExp re(pattern, false);
  // 254 + 2 = 256 bytes.
  const std::string text = std::string(254, 'a') + "cb";  // holds the required "b", never after the a's
  bool matched = false;
  for (auto _ : state) matched = re.Match(text);
  benchmark::DoNotOptimize(matched);
  // Read after the loop, so the label shows the error text as the last Match left it.
  state.SetLabel(std::string(pattern) + ": " + re.ErrorText());
  state.counters["matches/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PathologicalText)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
