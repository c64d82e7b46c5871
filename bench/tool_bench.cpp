// One frame of a special tool switched on and acting (particles on, shaking), as the app runs it,
// and how many heap allocations that frame makes once the scene has settled.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/alloc_count.h"
#include "bench/app_boot.h"
#include "content/scenes/app_content.h"
#include "engine/desktop/desktop.h"
#include "engine/headless/headless.h"
#include "platform/engine/log.h"
#include "platform/prefs.h"

namespace {

const char* const kTools[] = {"simple", "jackhammer", "circularsaw", "welding", "gasstorch"};

void BM_ToolFrameActing(benchmark::State& state) {
  const std::string id = kTools[state.range(0)];
  state.SetLabel(id);
  auto booted = boot_bench_app({{"TutorialShown", 1}, {"CurrentSelectedSkin", id}});
  bz::HeadlessApp& app = *booted;
  if (!app.click("Button_Power")) {
    state.SkipWithError("no power button");
    return;
  }
  app.run_seconds(1.0);
  app.engine().send_message("Managers", "CallBackProximity", "true");
  app.run_seconds(2.0);  // particles at their steady count, the shake running

  long frames = 0;
  const long before = allocations_so_far();
  for (auto _ : state) {
    app.engine().frame(1.0 / 60);
    benchmark::DoNotOptimize(app.engine().draw_list().vertices.data());
    ++frames;
  }
  state.counters["allocs_per_frame"] =
      benchmark::Counter(static_cast<double>(allocations_so_far() - before) / static_cast<double>(frames));
  bz::set_log_to_stderr(true);
}
BENCHMARK(BM_ToolFrameActing)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);

}  // namespace
