// The saw's blade step at full speed: its cost, and that it allocates nothing per frame.
#include <benchmark/benchmark.h>

#include "bench/alloc_count.h"
#include "engine/core/engine.h"
#include "tools/SceneCircularSaw.h"

namespace {

// saw stays null until the engine has built the scene. The timed loop calls update() directly, so
// the rest of a frame is not in the cost.
void BM_SawBladeStep(benchmark::State& state) {
  bz::Engine eng(bz::EngineConfig{});
  bz::SceneCircularSaw* saw = nullptr;
  bz::SceneManager::register_builder("Bench", [&](bz::Scene&) {
    saw = bz::GameObject::create("Scenecircularsaw")->add_component<bz::SceneCircularSaw>();
    saw->TR_Head = &bz::GameObject::create("Head")->transform();
    saw->rotationMaxSpeed = 1500;
    saw->rotationAcceleration = 40;
  });
  eng.start("Bench");
  eng.frame(1.0 / 60);
  saw->rotationOn = true;
  // One second of turning first, so that allocations made while starting up stay out of the count.
  for (int i = 0; i < 60; ++i) eng.frame(1.0 / 60);
  const long before = allocations_so_far();
  for (auto _ : state) {
    saw->update();
    benchmark::DoNotOptimize(saw->TR_Head->local_euler_angles());
  }
  // Averaged over the iterations: 500 allocations in 1000 steps show as 0.5.
  state.counters["allocs_per_step"] =
      benchmark::Counter(double(allocations_so_far() - before), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SawBladeStep);

}  // namespace
