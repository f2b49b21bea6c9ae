// The bi-chain parser on generated grammars and sentences (flat and nested,
// left-recursive, and from lexicon words to the forest), and the
// segmentation of an unknown word over a large morpheme lexicon.  Every
// parse benchmark parses once before it is timed and counts the page
// faults of the timed parses.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/BiChainParse.h"
#include "engine/LexiconDat.h"
#include "engine/WordSegmentation.h"
#include "grammar/SynGramDoc.h"
#include "shell/app/WorkbenchApp.h"
#include "tests/grammar/ProcedureFixture.h"
#include "tests/support/GrammarFixture.h"
#include "util/Messages.h"

namespace fs = std::filesystem;

namespace {

// User classes of a grammar of `phrases` phrases: every class starts a
// phrase.
int ClassesOf(int phrases) { return std::max(5, std::min(25, phrases / 2)); }

// S: Begin L End.  L loops over phrase groups: 0 -0-> 2, 2 -Gk-> 2,
// 2 -0-> 1.  Group Gk calls its phrases (0 -Pi-> 1).  Phrase i reads its
// class c(i), and for i >= kClasses a second class; every fifth phrase
// calls the next one inside (nesting), and phrase R reads class 0 and
// calls itself (recursion).  Words of one class start several phrases, so
// sentences are ambiguous.
std::unique_ptr<CAtnDat> MakeGrammar(int phrases) {
  std::mt19937 rng(777u + static_cast<unsigned>(phrases));
  const int kClasses = ClassesOf(phrases);
  auto g = std::make_unique<CAtnDat>(CAtnDat::kKindSyntactic);
  g->m_strContext = "bench" + std::to_string(phrases);
  for (const char* n : {"O", "Begin", "End"}) g->AppendClass(n);
  for (int c = 0; c < kClasses; ++c) g->AppendClass("C" + std::to_string(c));
  auto cls = [kClasses](int i) { return 3 + (i % kClasses); };
  auto prob = [&] { return 0.2f + static_cast<float>(rng() % 80) / 100.0f; };
  const int groups = std::max(1, static_cast<int>(std::sqrt(static_cast<double>(phrases))));
  const int S = g->AppendPhrase("S", 4);
  const int L = g->AppendPhrase("L", 3);
  const int R = g->AppendPhrase("R", 3);
  std::vector<int> G(static_cast<size_t>(groups)), P(static_cast<size_t>(phrases));
  for (int k = 0; k < groups; ++k) G[static_cast<size_t>(k)] = g->AppendPhrase("G" + std::to_string(k), 2);
  for (int i = 0; i < phrases; ++i) P[static_cast<size_t>(i)] = g->AppendPhrase("P" + std::to_string(i), 4);
  g->GetProc(S).AddTransition(0, kClassBegin, 2, 1.0f);
  g->GetProc(S).AddTransition(2, ~L, 3, 1.0f);
  g->GetProc(S).AddTransition(3, kClassEnd, 1, 1.0f);
  g->GetProc(L).AddTransition(0, 0, 2, 1.0f);
  for (int k = 0; k < groups; ++k) g->GetProc(L).AddTransition(2, ~G[static_cast<size_t>(k)], 2, prob());
  g->GetProc(L).AddTransition(2, ~R, 2, 0.3f);
  g->GetProc(L).AddTransition(2, 0, 1, 1.0f);
  g->GetProc(R).AddTransition(0, cls(0), 2, 0.5f);
  g->GetProc(R).AddTransition(2, ~R, 1, 0.5f);
  g->GetProc(R).AddTransition(2, 0, 1, 0.5f);
  for (int i = 0; i < phrases; ++i) {
    g->GetProc(G[static_cast<size_t>(i % groups)]).AddTransition(0, ~P[static_cast<size_t>(i)], 1, prob());
    AtnPhrase& p = g->GetProc(P[static_cast<size_t>(i)]);
    p.AddTransition(0, cls(i), 2, prob());
    if (i >= kClasses)
      p.AddTransition(2, cls(i * 7 + 3), 3, prob());
    else
      p.AddTransition(2, 0, 3, 1.0f);
    if (i % 5 == 0 && i + 1 < phrases)
      p.AddTransition(3, ~P[static_cast<size_t>(i + 1)], 1, 0.3f);
    p.AddTransition(3, 0, 1, 1.0f);
  }
  sxtest::NumberTransIds(*g);
  g->m_parseParams.m_nMaxParsesPerForest = 1000;
  return g;
}

struct CompiledGrammar {
  std::unique_ptr<CAtnDat> grammar;
  bool ok = false;
};

fs::path WorkDir() {
  static fs::path dir = [] {
    char tmpl[] = "/tmp/sx-parse-bench-XXXXXX";
    return fs::path(::mkdtemp(tmpl));
  }();
  return dir;
}

CAtnDat* Grammar(int phrases) {
  static std::map<int, CompiledGrammar> cache;
  CompiledGrammar& c = cache[phrases];
  if (!c.grammar) {
    c.grammar = MakeGrammar(phrases);
    c.grammar->m_strWorkDir = WorkDir().string();
    c.ok = c.grammar->CalculateLinkBase() && c.grammar->GenerateAndSaveBiChains() && c.grammar->SaveLookup();
  }
  return c.ok ? c.grammar.get() : nullptr;
}

// A sentence of `words` words with `readings` random classes each (of a
// grammar of `phrases` phrases); `unknownLast` adds a word without readings.
std::unique_ptr<CWordLattice> Sentence(int phrases, int words, int readings, unsigned seed, bool unknownLast = false) {
  const int kClasses = ClassesOf(phrases);
  std::mt19937 rng(seed);
  CWordChart chart(words + (unknownLast ? 1 : 0));
  for (int i = 1; i <= words; ++i) {
    std::vector<CLexAlternative> alts;
    for (int r = 0; r < readings; ++r) {
      CLexAlternative a(3 + static_cast<int32_t>(rng() % kClasses));
      a.m_fProbability = 1.0f / static_cast<float>(readings);
      alts.push_back(a);
    }
    chart.SetReadings(i, "w" + std::to_string(i), alts);
  }
  if (unknownLast) chart.SetUnknownWord(words + 1, "unknown");
  std::unique_ptr<CWordLattice> lattice;
  chart.BuildLattice(static_cast<const CMultiwordLexDat*>(nullptr), lattice);
  return lattice;
}

long PeakRssKb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

long PageFaults() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_minflt + u.ru_majflt;
}

// Rates and per-parse figures of a parse benchmark.
void ParseCounters(benchmark::State& state, int64_t parses, int64_t ways, int64_t complete, long faults) {
  const double n = static_cast<double>(std::max<int64_t>(parses, 1));
  state.counters["sentences/s"] = benchmark::Counter(static_cast<double>(parses), benchmark::Counter::kIsRate);
  state.counters["ways/s"] = benchmark::Counter(static_cast<double>(ways), benchmark::Counter::kIsRate);
  state.counters["ways/parse"] = static_cast<double>(ways) / n;
  state.counters["complete/parse"] = static_cast<double>(complete) / n;
  state.counters["faults/parse"] = static_cast<double>(faults) / n;
  state.counters["peakRssKB"] = static_cast<double>(PeakRssKb());
}

// Questions and boxes answer themselves in a benchmark.
class QuietUi : public UiBackend {
 public:
  QuietUi() { m_previous = SetUiBackend(this); }
  ~QuietUi() override { SetUiBackend(m_previous); }
  int MessageBox(const std::string&, unsigned, const std::string&) override { return IDOK; }
  int Question(const std::string&, std::string& answer) override {
    answer = "y";
    return 1;
  }
  int YesNo(const std::string&, std::string& answer) override {
    answer = "y";
    return 1;
  }
  void Flash(int, const std::string&) override {}
  void StatusText(const std::string&) override {}
  void Progress(int, int) override {}
  void Trace(const std::string&) override {}

 private:
  UiBackend* m_previous = nullptr;
};

// The compiled grammar of `phrases` phrases; null, the benchmark skipped,
// where the compile failed.
CAtnDat* CompiledOrSkip(benchmark::State& state, int phrases) {
  CAtnDat* g = Grammar(phrases);
  if (!g) state.SkipWithError("compile failed");
  return g;
}

void BM_ParseSentence(benchmark::State& state) {
  QuietUi ui;
  const int phrases = static_cast<int>(state.range(0));
  const int words = static_cast<int>(state.range(1));
  const int readings = static_cast<int>(state.range(2));
  CAtnDat* g = CompiledOrSkip(state, phrases);
  if (!g) return;
  std::vector<std::unique_ptr<CWordLattice>> sentences;
  for (unsigned s = 0; s < 16; ++s) sentences.push_back(Sentence(phrases, words, readings, 100u + s));
  {
    std::unique_ptr<CParseForestDat> warm;
    sentences[0]->ParseByBiChains(*g, warm);
  }
  int64_t ways = 0, complete = 0, parses = 0;
  size_t peakForestBytes = 0;
  size_t i = 0;
  const long faults = PageFaults();
  for (auto _ : state) {
    std::unique_ptr<CParseForestDat> forest;
    sentences[i++ % sentences.size()]->ParseByBiChains(*g, forest);
    ways += forest->GetWayCount();
    complete += forest->GetCompleteCount();
    peakForestBytes = std::max(peakForestBytes, forest->m_ways.capacity() * sizeof(ChainWay));
    ++parses;
    benchmark::DoNotOptimize(forest);
  }
  ParseCounters(state, parses, ways, complete, PageFaults() - faults);
  state.counters["forestKB"] = static_cast<double>(peakForestBytes) / 1024.0;
}
BENCHMARK(BM_ParseSentence)
    ->ArgNames({"phrases", "words", "readings"})
    ->Args({10, 5, 1})
    ->Args({10, 10, 1})
    ->Args({50, 5, 1})
    ->Args({50, 10, 1})
    ->Args({50, 10, 2})
    ->Args({50, 20, 1})
    ->Args({50, 40, 1})
    ->Args({200, 10, 1})
    ->Args({200, 40, 1})
    ->Unit(benchmark::kMicrosecond);

// The check behind the link-limit notice after a failed parse: whether the
// networks read the lattice with chains of any length.  Sentences that
// parse and sentences without a complete way.
void BM_NetworksReadLattice(benchmark::State& state) {
  QuietUi ui;
  const int phrases = static_cast<int>(state.range(0));
  const int words = static_cast<int>(state.range(1));
  CAtnDat* g = CompiledOrSkip(state, phrases);
  if (!g) return;
  std::vector<std::unique_ptr<CWordLattice>> sentences;
  for (unsigned s = 0; s < 16; ++s) sentences.push_back(Sentence(phrases, words, 2, 300u + s, s % 2 == 1));
  int64_t checks = 0, read = 0;
  size_t i = 0;
  for (auto _ : state) {
    read += g->NetworksReadLattice(*sentences[i++ % sentences.size()]);
    ++checks;
  }
  state.counters["checks/s"] = benchmark::Counter(static_cast<double>(checks), benchmark::Counter::kIsRate);
  state.counters["read/check"] = static_cast<double>(read) / static_cast<double>(std::max<int64_t>(checks, 1));
}
BENCHMARK(BM_NetworksReadLattice)
    ->ArgNames({"phrases", "words"})
    ->Args({50, 10})
    ->Args({50, 40})
    ->Args({200, 10})
    ->Args({200, 40})
    ->Unit(benchmark::kMicrosecond);

// A lattice ambiguous enough to fill the way table.
void BM_ParseToWayCap(benchmark::State& state) {
  QuietUi ui;
  CAtnDat* g = CompiledOrSkip(state, static_cast<int>(state.range(0)));
  if (!g) return;
  // No complete way: the walk runs until the way table is full.
  auto lattice = Sentence(static_cast<int>(state.range(0)), 40, 6, 9u, true);
  {
    std::unique_ptr<CParseForestDat> warm;
    lattice->ParseByBiChains(*g, warm);
  }
  int64_t ways = 0, parses = 0;
  const long faults = PageFaults();
  for (auto _ : state) {
    std::unique_ptr<CParseForestDat> forest;
    lattice->ParseByBiChains(*g, forest);
    ways += forest->GetWayCount();
    ++parses;
  }
  ParseCounters(state, parses, ways, 0, PageFaults() - faults);
}
BENCHMARK(BM_ParseToWayCap)->ArgName("phrases")->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond);

// From lexicon words to the forest: the chart of each sentence is filled
// from a word lexicon's entries, its lattice built and parsed.
void BM_WordsToForest(benchmark::State& state) {
  QuietUi ui;
  const int phrases = static_cast<int>(state.range(0));
  const int words = static_cast<int>(state.range(1));
  CAtnDat* g = CompiledOrSkip(state, phrases);
  if (!g) return;
  const int kClasses = ClassesOf(phrases);
  CSynLexDat lexicon;
  for (int e = 0; e < 200; ++e) {
    CLexEntry entry("word" + std::to_string(e));
    entry.m_alternatives.emplace_back(3 + e % kClasses);
    entry.m_alternatives.back().m_fProbability = 1.0f;
    lexicon.AddEntry(std::move(entry));
  }
  lexicon.SortEntries();
  const CSynLexDat& entries = lexicon;
  std::mt19937 rng(31u);
  std::vector<std::vector<int32_t>> sentences(16);
  for (auto& s : sentences)
    for (int w = 0; w < words; ++w) s.push_back(static_cast<int32_t>(rng() % 200));
  auto parse = [&](const std::vector<int32_t>& sentence, std::unique_ptr<CParseForestDat>& forest) {
    CWordChart chart(static_cast<int32_t>(sentence.size()));
    for (size_t w = 0; w < sentence.size(); ++w)
      chart.SetWord(static_cast<int32_t>(w) + 1, entries.GetEntry(sentence[w]), sentence[w]);
    std::unique_ptr<CWordLattice> lattice;
    chart.BuildLattice(static_cast<const CMultiwordLexDat*>(nullptr), lattice);
    lattice->ParseByBiChains(*g, forest);
  };
  {
    std::unique_ptr<CParseForestDat> warm;
    parse(sentences[0], warm);
  }
  int64_t ways = 0, complete = 0, parses = 0;
  size_t i = 0;
  const long faults = PageFaults();
  for (auto _ : state) {
    std::unique_ptr<CParseForestDat> forest;
    parse(sentences[i++ % sentences.size()], forest);
    ways += forest->GetWayCount();
    complete += forest->GetCompleteCount();
    ++parses;
    benchmark::DoNotOptimize(forest);
  }
  ParseCounters(state, parses, ways, complete, PageFaults() - faults);
}
BENCHMARK(BM_WordsToForest)->ArgNames({"phrases", "words"})->Args({50, 10})->Args({200, 10})->Unit(benchmark::kMicrosecond);

// NP and VP call themselves from their entry station: a sentence
// "Det N V Det N (P Det N)*" of 5 + 3k words has an attachment ambiguity
// that grows with every PP; the longest fill the way table.
CAtnDat* LeftRecursiveGrammar() {
  static std::unique_ptr<CAtnDat> g;
  static bool ok = false;
  if (!g) {
    g = sxtest::MakeLeftRecursiveGrammar("benchLeftRec");
    g->m_strWorkDir = WorkDir().string();
    ok = g->CalculateLinkBase() && g->GenerateAndSaveBiChains() && g->SaveLookup();
  }
  return ok ? g.get() : nullptr;
}

void BM_ParseLeftRecursive(benchmark::State& state) {
  QuietUi ui;
  CAtnDat* g = LeftRecursiveGrammar();
  if (!g) {
    state.SkipWithError("compile failed");
    return;
  }
  const int words = static_cast<int>(state.range(0));
  std::vector<const char*> classes = {"Det", "N", "V", "Det", "N"};
  while (static_cast<int>(classes.size()) + 3 <= words) classes.insert(classes.end(), {"P", "Det", "N"});
  CWordChart chart(static_cast<int32_t>(classes.size()));
  for (size_t w = 0; w < classes.size(); ++w) {
    CLexAlternative a(g->FindTerm(classes[w]));
    a.m_fProbability = 1.0f;
    chart.SetReadings(static_cast<int32_t>(w) + 1, "w" + std::to_string(w + 1), {a});
  }
  std::unique_ptr<CWordLattice> lattice;
  chart.BuildLattice(static_cast<const CMultiwordLexDat*>(nullptr), lattice);
  {
    std::unique_ptr<CParseForestDat> warm;
    lattice->ParseByBiChains(*g, warm);
  }
  int64_t ways = 0, complete = 0, parses = 0;
  const long faults = PageFaults();
  for (auto _ : state) {
    std::unique_ptr<CParseForestDat> forest;
    lattice->ParseByBiChains(*g, forest);
    ways += forest->GetWayCount();
    complete += forest->GetCompleteCount();
    ++parses;
    benchmark::DoNotOptimize(forest);
  }
  ParseCounters(state, parses, ways, complete, PageFaults() - faults);
}
BENCHMARK(BM_ParseLeftRecursive)->ArgName("words")->Arg(5)->Arg(11)->Arg(20)->Arg(29)->Unit(benchmark::kMicrosecond);

// An unknown 30-letter word over a 20,000-morpheme lexicon of morphemes of
// 2 to 7 letters from an alphabet of 10 or 20 letters.
void BM_SegmentUnknownWord(benchmark::State& state) {
  std::mt19937 rng(4242u);
  const char letters[] = "aeioulnrstbcdfghkmpv";
  const unsigned alphabet = static_cast<unsigned>(state.range(0));
  auto piece = [&](size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s += letters[rng() % alphabet];
    return s;
  };
  CMorphLexDat lexicon;
  std::vector<std::unique_ptr<CLexEntry>> entries;
  std::map<std::string, bool> seen;
  while (seen.size() < 20000) {
    std::string t = piece(2 + rng() % 6);
    if (seen.emplace(t, true).second) {
      auto e = std::make_unique<CLexEntry>(t);
      e->m_alternatives.emplace_back(3);
      entries.push_back(std::move(e));
    }
  }
  lexicon.InstallEntries(std::move(entries));
  lexicon.SortEntries();
  const std::string word = piece(30);
  int64_t segments = 0, runs = 0, overflows = 0;
  for (auto _ : state) {
    CWordSegmentation s;
    if (!s.Segment(word, &lexicon)) ++overflows;
    CWordLattice lattice;
    s.BuildLattice(lattice);
    segments += s.GetSegmentCount();
    ++runs;
    benchmark::DoNotOptimize(lattice);
  }
  state.counters["segments"] = static_cast<double>(segments) / static_cast<double>(std::max<int64_t>(runs, 1));
  state.counters["overflowed"] = static_cast<double>(overflows) / static_cast<double>(std::max<int64_t>(runs, 1));
}
BENCHMARK(BM_SegmentUnknownWord)->ArgName("letters")->Arg(10)->Arg(20)->Unit(benchmark::kMicrosecond);

}  // namespace

// The language prepares its grammar before every sentence: preparation plus
// parse of a 10-word sentence, beside BM_ParseSentence/50/10/1 in the same
// run.  The grammar is compiled and unchanged.  With `procedures` every
// phrase has its procedure document, as in the workbench, built from the
// phrase's station tables as loading a grammar builds it.
void BM_PrepareAndParse(benchmark::State& state) {
  QuietUi ui;
  const bool prepare = state.range(0) != 0;
  const bool procedures = state.range(1) != 0;
  CAtnDat* g = CompiledOrSkip(state, 50);
  if (!g) return;
  // A grammar document reads its compiled files from the program's working
  // folder, where the grammar data wrote them.
  theApp.m_szWorkDir = WorkDir().string();
  CSynGramDoc doc;
  doc.Copy(*g);
  doc.m_bContentValid = 1;
  doc.ResizePhraseTables();
  if (procedures && !sxtest::AttachProcedures(doc)) {
    state.SkipWithError("procedure documents not built");
    return;
  }
  doc.m_changeTime = g->m_changeTime;
  doc.m_bLinkBase = 0;
  if (!doc.CalculateLinkBase() || !doc.LoadLookup()) {
    state.SkipWithError("lookup not loaded");
    return;
  }
  std::vector<std::unique_ptr<CWordLattice>> sentences;
  for (unsigned s = 0; s < 16; ++s) sentences.push_back(Sentence(50, 10, 1, 100u + s));
  size_t i = 0;
  for (auto _ : state) {
    if (prepare && !doc.PrepareForParsing()) {
      state.SkipWithError("preparation failed");
      return;
    }
    std::unique_ptr<CParseForestDat> forest;
    sentences[i++ % sentences.size()]->ParseByBiChains(doc, forest);
    benchmark::DoNotOptimize(forest);
  }
}
BENCHMARK(BM_PrepareAndParse)
    ->ArgNames({"prepare", "procedures"})
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
