// The grammar compiler end to end (link base, bi-chains, temporary class
// files, transcription, lookup) on generated grammars of growing size.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "engine/AtnDat.h"
#include "engine/BiChain.h"
#include "engine/LinkBase.h"
#include "tests/support/GrammarFixture.h"

namespace fs = std::filesystem;

namespace {

// Phrases and classes as given.  The phrases form a call tree (phrase p
// calls 2p and 2p+1); `recursive` adds to every phrase a call of itself and
// of a random phrase, each followed by a class, so recursion is cut by the
// limits only.  Every phrase p >= 1:
//   0 -a1|a2|a3-> 2,  2 -c | call 2p | call 2p+1-> 3,
//   3 -0 | d1 | d2-> 1,  3 -call 2p+1-> 5 -0-> 1,
//   recursive: 2 -call p | call r-> 4 -e-> 1
// (`width` times as many a and d), and phrase 0 is S: 0 -Begin-> 2 -call 1 | c-> 3 -End-> 1.
void BuildGrammar(CAtnDat& g, int phrases, int classes, bool recursive, bool maximal, int width) {
  std::mt19937 rng(12345u + static_cast<unsigned>(phrases * 1000 + classes) + (recursive ? 7u : 0u));
  auto cls = [&] { return 3 + static_cast<int32_t>(rng() % static_cast<unsigned>(classes - 3)); };
  auto prob = [&] { return 0.1f + static_cast<float>(rng() % 90) / 100.0f; };
  g.AppendClass("O");
  g.AppendClass("Begin");
  g.AppendClass("End");
  for (int c = 3; c < classes; ++c) g.AppendClass("C" + std::to_string(c));
  for (int p = 0; p < phrases; ++p) g.AppendPhrase("P" + std::to_string(p), 4);
  AtnPhrase& s = g.GetProc(0);
  s.AddTransition(0, kClassBegin, 2, 1.0f);
  if (phrases > 1) s.AddTransition(2, ~1, 3, prob());
  s.AddTransition(2, cls(), 3, prob());
  s.AddTransition(3, kClassEnd, 1, 1.0f);
  for (int p = 1; p < phrases; ++p) {
    AtnPhrase& ph = g.GetProc(p);
    for (int i = 0; i < 3 * width; ++i) ph.AddTransition(0, cls(), 2, prob());
    ph.AddTransition(2, cls(), 3, prob());
    if (2 * p < phrases) ph.AddTransition(2, ~(2 * p), 3, prob());
    if (2 * p + 1 < phrases) {
      ph.AddTransition(2, ~(2 * p + 1), 3, prob());
      ph.AddTransition(3, ~(2 * p + 1), 5, prob());
      ph.AddTransition(5, 0, 1, prob());
    }
    ph.AddTransition(3, 0, 1, prob());
    for (int i = 0; i < 2 * width; ++i) ph.AddTransition(3, cls(), 1, prob());
    if (recursive) {
      ph.AddTransition(2, ~p, 4, prob());
      ph.AddTransition(2, ~(1 + static_cast<int>(rng() % static_cast<unsigned>(phrases - 1))), 4, prob());
      ph.AddTransition(4, cls(), 1, prob());
    }
  }
  sxtest::NumberTransIds(g);
  g.m_parseParams.m_nMaxStationsPerLink = maximal ? 20 : 12;
  g.m_parseParams.m_nMaxLinksPerBiSwing = maximal ? 20 : 7;
  g.m_strContext = "Bench";
}

// A fixed set of groups whose chains grow with `fan`: S calls A through
// `fan` parallel call transitions, A enters through `fan` parallel zero
// transitions, so every pair (Begin, Xi) holds one group of fan x fan
// chains; (Xi, Y) one group of `fan` chains each, (Y, End) one group of
// `fan`.  Groups: 2 x `readings` + 1, whatever `fan`.
//   S: 0 -Begin-> 2 -call A (x fan)-> 3 -End-> 1
//   A: 0 -0 (x fan)-> 2 -Xi (i < readings)-> 3 -0 (x fan)-> 4 -Y-> 1
void BuildFanGrammar(CAtnDat& g, int readings, int fan) {
  g.AppendClass("O");
  g.AppendClass("Begin");
  g.AppendClass("End");
  g.AppendClass("Y");
  for (int c = 0; c < readings; ++c) g.AppendClass("X" + std::to_string(c));
  g.AppendPhrase("S", 4);
  g.AppendPhrase("A", 5);
  AtnPhrase& s = g.GetProc(0);
  s.AddTransition(0, kClassBegin, 2, 1.0f);
  for (int i = 0; i < fan; ++i) s.AddTransition(2, ~1, 3, 1.0f / static_cast<float>(fan));
  s.AddTransition(3, kClassEnd, 1, 1.0f);
  AtnPhrase& a = g.GetProc(1);
  for (int i = 0; i < fan; ++i) a.AddTransition(0, 0, 2, 1.0f / static_cast<float>(fan));
  for (int c = 0; c < readings; ++c) a.AddTransition(2, 4 + c, 3, 1.0f / static_cast<float>(readings));
  for (int i = 0; i < fan; ++i) a.AddTransition(3, 0, 4, 1.0f / static_cast<float>(fan));
  a.AddTransition(4, 3, 1, 1.0f);
  sxtest::NumberTransIds(g);
  g.m_strContext = "Bench";
}

// Peak resident memory since the last reset, in bytes.
void ResetPeakMemory() {
  std::ofstream("/proc/self/clear_refs") << "5";
}
// A "Vm...:" line of /proc/self/status (given in kB), in bytes.
double StatusBytes(const std::string& key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key, 0) == 0) return std::stod(line.substr(key.size())) * 1024.0;
  return 0;
}
double PeakMemoryBytes() { return StatusBytes("VmHWM:"); }
double ResidentBytes() { return StatusBytes("VmRSS:"); }

// Compiles the grammar `build` makes, once per iteration, and reports the
// counters.
template <typename Build>
void RunCompile(benchmark::State& state, Build build) {
  char tmpl[] = "/tmp/sx-compile-bench-XXXXXX";
  const fs::path dir = ::mkdtemp(tmpl);
  CAtnDat g(CAtnDat::kKindSyntactic);
  g.m_strWorkDir = dir.string();
  build(g);
  double chains = 0, groups = 0, bytes = 0, peak = 0, linkBasePeak = 0, links = 0;
  bool ok = true;
  for (auto _ : state) {
    state.PauseTiming();
    g.ResetLinkBase();
    g.FreeCompilation();
    ::malloc_trim(0);
    const double before = ResidentBytes();
    ResetPeakMemory();
    state.ResumeTiming();
    ok = g.CalculateLinkBase();
    state.PauseTiming();
    linkBasePeak = std::max(linkBasePeak, PeakMemoryBytes() - before);
    const double afterLinkBase = ResidentBytes();
    ResetPeakMemory();
    state.ResumeTiming();
    ok = ok && g.GenerateAndSaveBiChains() && g.SaveLookup() && g.UnloadBiChainSets();
    state.PauseTiming();
    peak = std::max(peak, PeakMemoryBytes() - afterLinkBase);
    links = g.GetLinkBase() ? g.GetLinkBase()->GetLinkCount() : 0;
    chains = 0;
    groups = 0;
    if (const CBiChainLookupTable* t = g.GetLookupTable())
      for (int32_t a = 1; a < t->GetRowCount(); ++a)
        for (int32_t b = 1; b < t->GetRowCount(); ++b)
          for (const TransIdEntry& e : t->Cell(a, b).m_entries) chains += e.m_nChainCount, ++groups;
    bytes = 0;
    for (const char* name : {"Bench_sgm.bch", "Bench_sgm.blu"}) {
      std::error_code ec;
      const auto size = fs::file_size(dir / "BiSwing" / name, ec);
      if (!ec) bytes += static_cast<double>(size);
    }
    state.ResumeTiming();
  }
  state.counters["ok"] = ok ? 1 : 0;
  state.counters["links"] = links;
  state.counters["chains"] = chains;
  state.counters["groups"] = groups;
  state.counters["chains_per_s"] = benchmark::Counter(chains, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["bytes_written"] = bytes;
  // Peak resident memory added by the link base, and by the chain
  // generation, transcription and lookup on top of it.
  state.counters["peak_mem_linkbase"] =
      benchmark::Counter(linkBasePeak, benchmark::Counter::kDefaults, benchmark::Counter::kIs1024);
  state.counters["peak_mem_chains"] = benchmark::Counter(peak, benchmark::Counter::kDefaults, benchmark::Counter::kIs1024);
  std::error_code ec;
  fs::remove_all(dir, ec);
}

void BM_Compile(benchmark::State& state) {
  const int phrases = static_cast<int>(state.range(0));
  const int classes = static_cast<int>(state.range(1));
  const bool recursive = state.range(2) != 0;
  const bool maximal = state.range(3) != 0;
  const int width = static_cast<int>(state.range(4));
  RunCompile(state, [&](CAtnDat& g) { BuildGrammar(g, phrases, classes, recursive, maximal, width); });
}

// The same groups, more chains in each: peak memory is bounded by the
// largest class pair, not by the total of chains.
void BM_CompileFixedGroups(benchmark::State& state) {
  const int readings = static_cast<int>(state.range(0));
  const int fan = static_cast<int>(state.range(1));
  RunCompile(state, [&](CAtnDat& g) { BuildFanGrammar(g, readings, fan); });
}

void Sizes(benchmark::internal::Benchmark* b) {
  for (const auto& [phrases, classes] : {std::pair{10, 20}, std::pair{50, 100}, std::pair{200, 250}})
    for (int recursive = 0; recursive < 2; ++recursive)
      for (int maximal = 0; maximal < 2; ++maximal) b->Args({phrases, classes, recursive, maximal, 1});
  // More chains from the same number of classes: peak memory stays flat.
  for (const int width : {2, 3, 4}) b->Args({200, 250, 1, 1, width});
  b->ArgNames({"phrases", "classes", "recursive", "maximal", "width"});
  b->UseRealTime();
  b->Unit(benchmark::kMillisecond);
}

}  // namespace

BENCHMARK(BM_Compile)->Apply(Sizes);
BENCHMARK(BM_CompileFixedGroups)
    ->ArgNames({"readings", "fan"})
    ->Args({40, 10})
    ->Args({40, 35})
    ->Args({40, 70})
    ->Args({40, 140})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
