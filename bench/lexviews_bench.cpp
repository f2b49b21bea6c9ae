// Lexicon view rows on 200,000 generated entries with the default columns:
// filter changes, sorts, clearing, and a screen of cell texts.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>

#include "lexicon/LexiconDoc.h"
#include "lexviews/LexCells.h"
#include "lexviews/LexRows.h"

namespace {

// Times the row map behind the lexicon view, without any window: filtering, sorting, clearing
// filters and fetching cell texts. All benchmarks share one fixture, built at first use from a
// fixed seed, so filters set by one would still hold in the next. Those that set filters therefore
// end with them cleared. A filter change goes through Filter, which first reads the text for a
// column and then filters the rows only if that call returns true.
struct Fixture {
  Fixture() {
    auto classes = std::make_unique<CClassNameList>();
    classes->ResetToReserved();
    for (int i = 0; i < 40; ++i) classes->Add("Class" + std::to_string(i));
    doc.SetOwnClassList(std::move(classes));
    std::mt19937 rng(1);
    std::vector<std::unique_ptr<CLexEntry>> entries;
    for (int i = 0; i < 200000; ++i) {
      std::string t;
      for (int k = 0, n = 3 + static_cast<int>(rng() % 8); k < n; ++k) t += static_cast<char>('a' + rng() % 26);
      auto e = std::make_unique<CLexEntry>(t);
      for (int k = 0, n = 1 + static_cast<int>(rng() % 9); k < n; ++k) e->AddAlternative(3 + static_cast<int32_t>(rng() % 40));
      e->m_nAbsFreq = static_cast<int32_t>(rng() % 1000);
      e->m_taskStates.Set(0, static_cast<int32_t>(rng() % 4), 0);
      entries.push_back(std::move(e));
    }
    doc.InstallEntries(std::move(entries));
    columns.SetDefaultColumns();
    rows.Reset();
  }
  void Filter(int32_t c, const std::string& f) {
    if (rows.ReadColumnFilter(c, f)) rows.FilterEntries(c);
  }
  CSynLexDoc doc;
  CLexColumnModel columns;
  CLexRowMap rows{doc, columns};
};

Fixture& Shared() {
  static Fixture f;
  return f;
}

// One step of the filter sequence per iteration, cycling.
void BM_FilterChange(benchmark::State& state) {
  Fixture& f = Shared();
  // Column 0 is narrowed, column 3 joins in, column 0 switches to another pattern, then both are
  // emptied; the last two steps set and empty column 4. Each cycle so ends with every filter text
  // empty.
  const std::pair<int32_t, const char*> steps[] = {{0, "ab"},   {0, "abc"},     {3, "Class1*"}, {0, "#^a.c"},
                                                   {0, ""},     {3, ""},        {4, "Class2"},  {4, ""}};
  size_t i = 0;
  for (auto _ : state) {
    const auto& s = steps[i++ % std::size(steps)];
    f.Filter(s.first, s.second);
    benchmark::DoNotOptimize(f.rows.GetRowCount());
  }
  f.rows.ClearAllFilters();
}
// 64 iterations are eight full cycles of the eight steps, so each step has equal weight in the
// average.
BENCHMARK(BM_FilterChange)->Unit(benchmark::kMillisecond)->Iterations(64);

void BM_SortByClass(benchmark::State& state) {
  Fixture& f = Shared();
  bool d = false;
  // The flag flips on each pass, so no pass asks for the order the previous one has just made.
  for (auto _ : state) f.rows.SortByKeys({3}, {d = !d});
}
BENCHMARK(BM_SortByClass)->Unit(benchmark::kMillisecond);

void BM_SortAbsFreqThenClass(benchmark::State& state) {
  Fixture& f = Shared();
  for (auto _ : state) f.rows.SortByKeys({2, 3}, {false, false});
}
BENCHMARK(BM_SortAbsFreqThenClass)->Unit(benchmark::kMillisecond);

void BM_ClearAllFilters(benchmark::State& state) {
  Fixture& f = Shared();
  for (auto _ : state) {
    // Clearing removes the filters, so they are set again before each pass, outside the timed
    // part.
    state.PauseTiming();
    f.Filter(0, "a");
    f.Filter(3, "Class1*");
    state.ResumeTiming();
    f.rows.ClearAllFilters();
  }
}
BENCHMARK(BM_ClearAllFilters)->Unit(benchmark::kMillisecond);

// 60 rows of 12 cells.
void BM_ScreenOfCells(benchmark::State& state) {
  Fixture& f = Shared();
  std::string s;
  for (auto _ : state)
    for (int32_t r = 1000; r < 1060; ++r)
      for (int32_t c = 0; c < 12; ++c) {
        // One iteration fetches 720 cells into the same string. Rows 1000 to 1059 must exist,
        // which relies on the earlier benchmarks having cleared their filters.
        GetCellText(f.doc, f.columns.GetColumn(c), f.rows.GetRowEntry(r), s);
        benchmark::DoNotOptimize(s.data());
      }
}
BENCHMARK(BM_ScreenOfCells)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
