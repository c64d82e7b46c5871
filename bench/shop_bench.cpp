// The shop's first opening, from the release of the shop button to the end of the frame that
// shows the list: the scene load, nine rows with their banners and the draw list, on the headless
// backend (a window adds the texture uploads of that frame). Pictures stay decoded for the
// process, so only the first opening of a run decodes the banners: "cold_ms" is that one.
#include <benchmark/benchmark.h>

#include <chrono>

#include "bench/app_boot.h"
#include "content/scenes/app_content.h"
#include "core/SceneMain.h"
#include "engine/desktop/desktop.h"
#include "engine/headless/headless.h"
#include "platform/engine/log.h"
#include "platform/prefs.h"
#include "shop/SceneShop.h"

namespace {

bool shop_shown() {
  bz::SceneMain* m = bz::SceneMain::Instance();
  bz::SceneShop* s = m ? m->sceneShop.get() : nullptr;
  return s && s->GO_Content && s->GO_Content->active_self();
}

void BM_ShopFirstOpen(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  static double cold_ms = -1;
  bz::set_log_to_stderr(false);
  long frames = 0, opens = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto app = boot_bench_app();
    if (!app->click("Button_Shop")) {
      state.SkipWithError("no shop button");
      break;
    }
    app->step(1);  // the press; the release, which opens the shop, comes with the next frame
    state.ResumeTiming();

    const auto t0 = Clock::now();
    int n = 0;
    while (!shop_shown() && n < 60) {
      app->step(1);
      ++n;
    }
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();

    state.PauseTiming();
    if (!shop_shown()) state.SkipWithError("the shop did not open");
    if (cold_ms < 0) cold_ms = ms;
    frames += n;
    ++opens;
    app.reset();
    state.ResumeTiming();
  }
  if (opens) state.counters["frames"] = static_cast<double>(frames) / static_cast<double>(opens);
  state.counters["cold_ms"] = cold_ms;
  bz::set_log_to_stderr(true);
}
BENCHMARK(BM_ShopFirstOpen)->Unit(benchmark::kMillisecond)->Iterations(20);

// One frame of the shop's list following a drag: layout, clipping and the draw list of nine cards.
void BM_ShopScrollFrame(benchmark::State& state) {
  auto booted = boot_bench_app();
  bz::HeadlessApp& app = *booted;
  if (!app.click("Button_Shop")) {
    state.SkipWithError("no shop button");
    return;
  }
  app.run_seconds(1.0);
  if (!shop_shown()) {
    state.SkipWithError("the shop did not open");
    return;
  }
  // Up and down between two heights, a few pixels a frame, like a finger on the glass.
  float y = 800, dy = -6;
  app.pointer_down(270, y);
  for (auto _ : state) {
    y += dy;
    if (y < 200 || y > 800) dy = -dy;
    app.pointer_move(270, y);
    app.step(1);
    benchmark::DoNotOptimize(app.last_draw_list().vertices.data());
  }
  app.pointer_up(270, y);
  bz::set_log_to_stderr(true);
}
BENCHMARK(BM_ShopScrollFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
