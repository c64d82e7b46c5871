// A tool change with its body picture streamed: from the choice to the frame that shows the new
// tool's body, decoded twice as the loader does on creation, round the whole catalogue. The
// counter "bodies_mb" is the body pixels still held after every tool has been shown once: only
// the current tool's, since each body goes with its scene.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "assets/SpriteTextureLoader.h"
#include "bench/app_boot.h"
#include "content/scenes/app_content.h"
#include "core/SceneMain.h"
#include "core/ToolDef.h"
#include "engine/desktop/desktop.h"
#include "engine/headless/headless.h"
#include "platform/engine/log.h"
#include "platform/prefs.h"
#include "tools/SceneBase.h"

namespace {

bz::SpriteTextureLoader* body_of(const std::string& controller) {
  bz::SceneMain* m = bz::SceneMain::Instance();
  bz::SceneBase* tool = m ? m->sceneSkin.get() : nullptr;
  if (!tool || tool->name() != controller) return nullptr;
  bz::GameObject* body = bz::GameObject::find("Body");
  if (!body) body = bz::GameObject::find("Machine");
  auto* l = body ? body->get_component<bz::SpriteTextureLoader>() : nullptr;
  return l && l->isLoaded() ? l : nullptr;
}

void BM_ToolSwapStreamedBody(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  auto app = boot_bench_app();

  const auto& table = bz::ToolTable();
  std::vector<std::weak_ptr<bz::Texture>> bodies;
  size_t next = 1;
  long swaps = 0;
  for (auto _ : state) {
    const bz::ToolDef& def = table[next++ % table.size()];
    const auto t0 = Clock::now();
    bz::SceneMain::Instance()->CallBackSelectSkin(def.itemId());
    bz::SpriteTextureLoader* body = nullptr;
    for (int n = 0; n < 120 && !(body = body_of(def.controllerName())); ++n) app->step(1);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    state.SetIterationTime(ms / 1000);
    if (!body) {
      state.SkipWithError("the tool's body did not show");
      break;
    }
    state.PauseTiming();
    bodies.push_back(body->texture());
    ++swaps;
    state.ResumeTiming();
  }
  double held = 0;
  for (const auto& w : bodies)
    if (auto t = w.lock()) held += static_cast<double>(t->width()) * t->height() * 4;
  state.counters["bodies_mb"] = held / 1e6;
  state.counters["swaps"] = static_cast<double>(swaps);
  app.reset();
  bz::set_log_to_stderr(true);
}
BENCHMARK(BM_ToolSwapStreamedBody)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(18);

}  // namespace
