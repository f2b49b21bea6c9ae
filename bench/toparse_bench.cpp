// Painting one viewport of the text-to-parse view into an image, scrolled
// to the middle of texts of 100 and 100,000 sentences: only the visible
// rows are drawn, so both take the same time.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <string>

#include "shell/ToParseDocument.h"
#include "shell/ui/ToParseView.h"

namespace {

void PaintViewport(benchmark::State& state) {
  const int sentences = static_cast<int>(state.range(0));
  CToParseDocument text;
  for (int i = 0; i < sentences; ++i)
    text.m_strLines.push_back("The quick brown fox number " + std::to_string(i) + " jumps over the lazy dog.");
  text.m_nLines = static_cast<int32_t>(text.m_strLines.size());
  text.SplitSentences();
  text.m_nCurrentSentence = sentences / 2;
  CToParseView view;
  text.AddView(&view);
  view.resize(800, 600);
  view.OnUpdate(nullptr, 0, nullptr);
  view.ScrollToSentence(sentences / 2);
  QImage image(view.viewport()->size(), QImage::Format_RGB32);
  for (auto _ : state) {
    QPainter painter(&image);
    view.DrawSentences(&painter, QPoint(), true);
  }
  state.counters["scroll"] = view.verticalScrollBar()->value();
  text.RemoveView(&view);
}
BENCHMARK(PaintViewport)->Arg(100)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (!::getenv("DISPLAY")) ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
