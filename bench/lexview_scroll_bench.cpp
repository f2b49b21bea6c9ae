// A lexicon view on 200,000 generated entries with the default columns,
// offscreen: one page scrolled and painted per iteration.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QApplication>
#include <QScrollBar>
#include <memory>
#include <random>

#include "lexicon/LexiconDoc.h"
#include "lexviews/ui/LexiconView.h"
#include "platform/docview/ProfileStore.h"

namespace {

// Measures how long a lexicon view takes to scroll one page and paint it. The document is filled
// with random entries from a fixed seed, each with one to nine class draws, and the view is shown
// once before timing starts. Main creates the Qt application first, since widgets cannot exist
// without it.
void FillLexicon(CLexiconDoc& doc, int count) {
  auto classes = std::make_unique<CClassNameList>();
  classes->ResetToReserved();
  for (int i = 0; i < 40; ++i) classes->Add("Class" + std::to_string(i));
  doc.SetOwnClassList(std::move(classes));
  std::mt19937 rng(1);
  std::vector<std::unique_ptr<CLexEntry>> entries;
  for (int i = 0; i < count; ++i) {
    std::string t;
    for (int k = 0, n = 3 + static_cast<int>(rng() % 8); k < n; ++k) t += static_cast<char>('a' + rng() % 26);
    auto e = std::make_unique<CLexEntry>(t);
    for (int k = 0, n = 1 + static_cast<int>(rng() % 9); k < n; ++k)
      e->AddAlternative(3 + static_cast<int32_t>(rng() % 40));
    e->m_nAbsFreq = static_cast<int32_t>(rng() % 1000);
    entries.push_back(std::move(e));
  }
  doc.InstallEntries(std::move(entries));
}

void PageScroll(benchmark::State& state) {
  CSynLexDoc doc;
  FillLexicon(doc, static_cast<int>(state.range(0)));
  CMemoryProfile profile;
  auto view = std::make_unique<CSynLexView>(doc);
  view->SetProfile(&profile);
  view->resize(1000, 700);
  view->OnInitialUpdate();
  view->show();
  // Handles the pending show and resize events, so that the scroll bar is set up before the loop
  // reads it.
  QApplication::processEvents();
  QScrollBar* bar = view->verticalScrollBar();
  for (auto _ : state) {
    int next = bar->value() + bar->pageStep();
    // A step past the end goes back to the top, so any number of iterations keeps scrolling.
    if (next > bar->maximum()) next = 0;
    bar->setValue(next);
    // repaint() paints at once; update() would only queue the painting, and the loop handles no
    // events.
    view->viewport()->repaint();
  }
  state.counters["rows"] = view->GetRowCount();
}
BENCHMARK(PageScroll)->Arg(200000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Must precede QApplication, which picks its platform plugin when constructed. The final 0 keeps
  // a value already set.
  if (!::getenv("DISPLAY")) ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
