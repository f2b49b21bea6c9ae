// The 3D network scene on a 1024 x 768 GL view (run under xvfb-run with
// Mesa's software renderer): build time with label textures, frames per
// second, triangles per second, pick time, and the ceiling: the same
// triangles drawn as one batch with one texture.
//   xvfb-run -s "-screen 0 1280x1024x24" build/bench/scene_bench
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLFunctions>
#include <cmath>
#include <random>

#include "platform/core/MediaPath.h"
#include "platform/gfx/RecordingDevice.h"
#include "platform/gfx/ui/GLRenderDevice.h"
#include "render3d/D3DFsm.h"
#include "render3d/MessageTime.h"
#include "render3d/ui/GLAppContext.h"
#include "render3d/ui/LabelPainter.h"

namespace {

QApplication& App() {
  static int argc = 1;
  static char name[] = "scene_bench";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

CGLViewWidget& Widget() {
  App();
  static CGLViewWidget* widget = [] {
    auto* w = new CGLViewWidget;
    w->resize(1024, 768);
    w->show();
    QElapsedTimer timer;
    timer.start();
    while (!w->isValid() && timer.elapsed() < 5000) QApplication::processEvents(QEventLoop::AllEvents, 20);
    return w;
  }();
  return *widget;
}

void Finish() {
  if (QOpenGLContext* c = QOpenGLContext::currentContext()) c->functions()->glFinish();
}

// A grammar's items as a helix: phrases, then classes.
void BuildGrammar(CD3DFsm& scene, int phrases, int classes) {
  const int n = phrases + classes;
  for (int i = 0; i < n; ++i) {
    const double a = i * 0.37;
    const float r = 3.0f;
    scene.InsertNode(static_cast<float>(r * std::cos(a)), -3.0f + 6.0f * i / n, static_cast<float>(r * std::sin(a)),
                     i < phrases ? LABEL_PROC : LABEL_TERM, (i < phrases ? "P" : "C") + std::to_string(i), i);
  }
}

// Stations on a circle with four transitions each: neighbours, a way
// back, a jump and every fifth a loop.
void BuildProcedure(CD3DFsm& scene, int stations) {
  for (int i = 0; i < stations; ++i) {
    const double a = 2 * M_PI * i / stations;
    scene.InsertNode(static_cast<float>(3 * std::cos(a)), static_cast<float>(std::sin(3 * a)),
                     static_cast<float>(3 * std::sin(a)), LABEL_NODE, "S" + std::to_string(i), i);
  }
  std::mt19937 rng(3);
  for (int i = 0; i < stations; ++i)
    for (int k = 0; k < 4; ++k) {
      int to = k == 0 ? (i + 1) % stations : k == 1 ? (i + stations - 1) % stations : static_cast<int>(rng() % stations);
      if (k == 3 && i % 5 == 0) to = i;
      auto t = std::make_unique<CD3DTransition>();
      t->m_nFrom = i;
      t->m_nTo = to;
      t->m_nLabel = static_cast<int32_t>(rng() % 7) - 2;
      t->m_nLabelKind = LABEL_TRANSITION;
      t->m_strLabel = t->m_nLabel < 0 ? "NP" : t->m_nLabel == 0 ? "" : "Class" + std::to_string(t->m_nLabel);
      const int index = scene.GetTransitionCount();
      scene.m_ppTransitions.push_back(std::move(t));
      scene.m_ppNodes[i]->m_transitions.push_back(index);
      if (to != i) scene.m_ppNodes[to]->m_transitions.push_back(index);
    }
  scene.LayoutTransitions(scene.GetTransitionCount(), -1);
}

struct Shown {
  Shown(int kind, int a, int b) : widget(Widget()) {
    context = D3DAppCreateFromHWND(widget);
    context->m_bShowFrameRate = context->m_bShowInfo = false;
    scene.AttachContext(context.get());
    scene.InitView();
    scene.SetBackground("+1Grammar");
    if (kind == 0)
      BuildGrammar(scene, a, b);
    else
      BuildProcedure(scene, a);
  }
  ~Shown() { scene.DetachContext(); }
  size_t Triangles() const {
    size_t n = 0;
    for (const auto& node : scene.m_ppNodes) n += node->m_mesh.m_triangles.size();
    for (const auto& t : scene.m_ppTransitions) n += t->m_mesh.m_triangles.size();
    return n;
  }
  CGLViewWidget& widget;
  std::unique_ptr<CD3DAppContext> context;
  CD3DFsm scene;
};

void Args(benchmark::internal::Benchmark* b) {
  b->Args({0, 50, 50})->Args({0, 100, 150})->Args({0, 500, 300});
  b->Args({1, 10, 0})->Args({1, 40, 0})->Args({1, 80, 0});
  b->Unit(benchmark::kMillisecond);
}

void BM_Build(benchmark::State& state) {
  for (auto _ : state) {
    Shown s(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), static_cast<int>(state.range(2)));
    Finish();
    state.PauseTiming();
    state.counters["objects"] = s.scene.GetNodeCount() + s.scene.GetTransitionCount();
    state.counters["labels"] = static_cast<double>(s.context->m_labelTextures.size());
    s.scene.DetachContext();
    s.context.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_Build)->Apply(Args)->Iterations(3);

// The build and the first frame, which uploads what the build left for
// it (label atlases, coarser arrows as they are drawn).
void BM_BuildFirstFrame(benchmark::State& state) {
  for (auto _ : state) {
    Shown s(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), static_cast<int>(state.range(2)));
    SetMessageTime(20);
    s.context->m_bFullUpdate = true;
    s.scene.Render();
    Finish();
    state.PauseTiming();
    s.scene.DetachContext();
    s.context.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_BuildFirstFrame)->Apply(Args)->Iterations(3);

// Label textures and geometry on the recording device (no GL): what the
// build costs before the uploads.
void BM_BuildRecorded(benchmark::State& state) {
  App();
  InstallBitmapDecoder();
  InstallLabelTextPainter();
  for (auto _ : state) {
    CRecordingDevice device;
    device.m_nWidth = 1024;
    device.m_nHeight = 768;
    CD3DAppContext context;
    context.D3DAppCreateFromHWND(&device);
    CD3DFsm scene;
    scene.AttachContext(&context);
    scene.InitView();
    scene.SetBackground("+1Grammar");
    if (state.range(0) == 0)
      BuildGrammar(scene, static_cast<int>(state.range(1)), static_cast<int>(state.range(2)));
    else
      BuildProcedure(scene, static_cast<int>(state.range(1)));
    scene.DetachContext();
  }
}
BENCHMARK(BM_BuildRecorded)->Apply(Args);

// The geometry alone: spheres, layout and arrows without a context.
void BM_BuildGeometry(benchmark::State& state) {
  for (auto _ : state) {
    CD3DFsm scene;
    if (state.range(0) == 0)
      BuildGrammar(scene, static_cast<int>(state.range(1)), static_cast<int>(state.range(2)));
    else
      BuildProcedure(scene, static_cast<int>(state.range(1)));
    benchmark::DoNotOptimize(scene.GetNodeCount());
  }
}
BENCHMARK(BM_BuildGeometry)->Apply(Args);

void BM_Frame(benchmark::State& state) {
  Shown s(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), static_cast<int>(state.range(2)));
  double t = 0;
  CGLRenderDevice& device = s.widget.Device();
  const uint64_t before = device.TriangleCount(), sentBefore = device.SentTriangleCount();
  for (auto _ : state) {
    SetMessageTime(t += 20);
    s.context->m_bFullUpdate = true;
    s.scene.Render();
    Finish();
  }
  // The triangles drawn (at the levels of detail drawn) and, of those, the
  // ones handed to the renderer (the rest face away), in the timed frames.
  const double drawn = static_cast<double>(device.TriangleCount() - before);
  const double sent = static_cast<double>(device.SentTriangleCount() - sentBefore);
  // Fragments that passed the depth test in one more frame, at a fixed
  // time (the same view in every run): beside the window's pixels, what
  // the renderer shaded and later covered.
  QOpenGLExtraFunctions* gl = QOpenGLContext::currentContext()->extraFunctions();
  GLuint query = 0;
  gl->glGenQueries(1, &query);
  gl->glBeginQuery(GL_SAMPLES_PASSED, query);
  SetMessageTime(1000);
  s.context->m_bFullUpdate = true;
  s.scene.Render();
  gl->glEndQuery(GL_SAMPLES_PASSED);
  GLuint shaded = 0;
  gl->glGetQueryObjectuiv(query, GL_QUERY_RESULT, &shaded);
  gl->glDeleteQueries(1, &query);
  const double ratio = s.widget.devicePixelRatioF();
  state.counters["shaded/pixel"] = shaded / (s.widget.width() * s.widget.height() * ratio * ratio);
  state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["triangles/s"] = benchmark::Counter(drawn, benchmark::Counter::kIsRate);
  state.counters["triangles/frame"] = drawn / static_cast<double>(state.iterations());
  state.counters["sent/frame"] = sent / static_cast<double>(state.iterations());
}
BENCHMARK(BM_Frame)->Apply(Args)->MinTime(2.0)->UseRealTime();

// The ceiling: every triangle of the scene in one batch with one texture.
void BM_Ceiling(benchmark::State& state) {
  Shown s(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), static_cast<int>(state.range(2)));
  IRenderDevice& device = s.widget.Device();
  GfxBatch batch;
  auto add = [&](const CD3DObject& o, float x, float y, float z) {
    const size_t base = batch.vertices.size();
    if (base + o.m_mesh.m_vertices.size() > 65535) return;
    for (const D3DVertex& v : o.m_mesh.m_vertices) batch.vertices.push_back({v.x + x, v.y + y, v.z + z, v.nx, v.ny, v.nz, v.tu, v.tv});
    for (const D3DTriangle& t : o.m_mesh.m_triangles)
      batch.triangles.push_back({static_cast<uint16_t>(t.v1 + base), static_cast<uint16_t>(t.v2 + base),
                                 static_cast<uint16_t>(t.v3 + base), t.wFlags});
  };
  // Batches hold 16-bit indices: several batches of one texture.
  std::vector<GfxHandle> batches;
  const GfxHandle material = s.scene.m_ppNodes[0]->m_texture.m_hMaterial;
  auto flush = [&] {
    if (batch.triangles.empty()) return;
    batch.material = material;
    batch.wrapU = true;
    batches.push_back(device.CreateBatch(batch));
    batch = GfxBatch();
  };
  size_t triangles = 0;
  for (const auto& n : s.scene.m_ppNodes) {
    if (batch.vertices.size() + n->m_mesh.m_vertices.size() > 65535) flush();
    add(*n, n->m_afShape[0], n->m_afShape[1], n->m_afShape[2]);
    triangles += n->m_mesh.m_triangles.size();
  }
  for (const auto& t : s.scene.m_ppTransitions) {
    if (batch.vertices.size() + t->m_mesh.m_vertices.size() > 65535) flush();
    add(*t, 0, 0, 0);
    triangles += t->m_mesh.m_triangles.size();
  }
  flush();
  for (auto _ : state) {
    s.context->D3DAppClearBackBuffer(1);
    for (GfxHandle b : batches) device.ExecuteBatch(b, nullptr);
    s.context->D3DAppShowBackBuffer(1);
    Finish();
  }
  for (GfxHandle b : batches) device.ReleaseBatch(b);
  state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["triangles/s"] =
      benchmark::Counter(static_cast<double>(state.iterations() * triangles), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Ceiling)->Apply(Args)->MinTime(2.0)->UseRealTime();

void BM_Pick(benchmark::State& state) {
  Shown s(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), static_cast<int>(state.range(2)));
  std::mt19937 rng(5);
  int hits = 0;
  for (auto _ : state) {
    const int32_t x = static_cast<int32_t>(rng() % 1024), y = static_cast<int32_t>(rng() % 768);
    hits += s.scene.PickNodeAt(x, y, 1000) >= 0;
    benchmark::DoNotOptimize(hits);
  }
  state.counters["hit share"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_Pick)->Apply(Args)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
