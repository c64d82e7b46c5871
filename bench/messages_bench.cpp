// One frame of the app with the message log holding many rows, its panel closed and open at the
// newest rows: only the rows in view should cost the frame, however many came before.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/app_boot.h"
#include "engine/headless/headless.h"
#include "platform/engine/log.h"
#include "ui/ManagerMessage.h"

namespace {

void BM_MessageLogFrame(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  const bool open = state.range(1) != 0;
  state.SetLabel(std::to_string(rows) + (open ? " rows, open" : " rows, closed"));
  auto booted = boot_bench_app({{"TutorialShown", 1}}, {.messages = true});
  bz::HeadlessApp& app = *booted;
  for (int i = 0; i < rows; ++i) bz::ManagerMessage::Message("report " + std::to_string(i) + " of the bench");
  if (open && !app.click("Button_Show")) {
    state.SkipWithError("no show button");
    return;
  }
  app.step(2);
  for (auto _ : state) {
    app.step(1);
    benchmark::DoNotOptimize(app.last_draw_list().vertices.data());
  }
  bz::set_log_to_stderr(true);
}
BENCHMARK(BM_MessageLogFrame)
    ->ArgsProduct({{0, 4000}, {0, 1}})
    ->ArgNames({"rows", "open"})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
