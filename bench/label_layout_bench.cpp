// The labels of a grammar view laid out beside their spheres, as a frame of
// a wobbling view places them: items on two helices seen from the side in
// an 800 x 600 window, the names tried at the readable size and then
// smaller, those without room placed farther off, over the others at last.
// One iteration is one frame's layout, the view a little further turned.
//   build/bench/label_layout_bench
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "render3d/LabelPlacement.h"

namespace {

constexpr int32_t kWidth = 800, kHeight = 600;

struct Item {
  ScreenDisc disc;
  std::string name;
};

// N items at the angle: a fifth of them classes on a lower helix, the rest
// phrases on an upper one, one turn per dozen; nearer ones larger.
std::vector<Item> Items(int n, double angle) {
  std::vector<Item> items;
  const int classes = std::max(1, n / 5), phrases = n - classes;
  const auto helix = [&](int k, int count, double top, double bottom, const std::string& name) {
    const int turns = count / 12 + 1;
    const double a = angle + 2 * M_PI * turns * k / std::max(1, count);
    const double depth = 8 + 1.6 * std::cos(a);
    const double scale = 420 / depth;
    Item item;
    item.disc = {kWidth / 2.0 + 1.6 * std::sin(a) * scale, top + (bottom - top) * k / std::max(1, count - 1),
                 0.3 * scale};
    item.name = name + std::to_string(k);
    items.push_back(item);
  };
  for (int k = 0; k < phrases; ++k) helix(k, phrases, 40, 380, "NounPhrase");
  for (int k = 0; k < classes; ++k) helix(k, classes, 420, 560, "Cls");
  return items;
}

// The label of a name at a point size: the width of its letters, the
// height of a line.
void LabelSize(const std::string& name, int32_t points, int32_t& w, int32_t& h) {
  w = static_cast<int32_t>(name.size()) * points * 2 / 3 + 4;
  h = points * 4 / 3 + 2;
}

void BM_GrammarViewLabels(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  constexpr int32_t sizes[] = {10, 9, 8, 7};
  CLabelLayout layout;
  double angle = 0;
  int64_t placed = 0;
  for (auto _ : state) {
    const std::vector<Item> items = Items(n, angle);
    angle += 0.0035;  // a frame's turn of the wobble at its fastest
    layout.Begin(kWidth, kHeight);
    layout.AddObstacle({0, 0, 120, 14});                        // frame rate
    layout.AddObstacle({0, kHeight - 14, kWidth, kHeight});     // info line
    for (const Item& item : items) layout.AddDisc(item.disc);
    std::vector<bool> done(items.size());
    std::vector<int32_t> width(items.size()), height(items.size());
    for (size_t first = 0; first < std::size(sizes); ++first) {
      layout.ForgetLabels();
      bool all = true;
      for (size_t i = 0; i < items.size(); ++i) {
        const ScreenPoint centre{items[i].disc.x, items[i].disc.y};
        done[i] = false;
        for (size_t k = first; k < std::size(sizes) && !done[i]; ++k) {
          LabelSize(items[i].name, sizes[k], width[i], height[i]);
          GfxRect r;
          done[i] = layout.Place(width[i], height[i], centre, &centre, 1, items[i].disc.r + height[i], true, r);
        }
        all = all && done[i];
      }
      if (all) break;
    }
    for (size_t i = 0; i < items.size(); ++i) {
      if (done[i]) continue;
      const ScreenPoint centre{items[i].disc.x, items[i].disc.y};
      GfxRect r;
      bool found = false;
      for (const bool apart : {true, false})
        for (int32_t reach = apart ? 2 : 1; reach <= 3 && !found; ++reach)
          found = layout.Place(width[i], height[i], centre, &centre, 1, items[i].disc.r + reach * height[i], apart, r);
      done[i] = found;
    }
    placed += std::count(done.begin(), done.end(), true);
  }
  state.counters["placed"] = benchmark::Counter(static_cast<double>(placed), benchmark::Counter::kAvgIterations);
  state.SetComplexityN(n);
}
BENCHMARK(BM_GrammarViewLabels)->Arg(20)->Arg(100)->Arg(400)->Unit(benchmark::kMicrosecond)->Complexity();

}  // namespace

BENCHMARK_MAIN();
