// The saw's blade step at full speed: its cost, and that it allocates nothing per frame.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "engine/core/engine.h"
#include "tools/SceneCircularSaw.h"

namespace {
std::atomic<long> g_allocations{0};
}  // namespace

// Counts every allocation of the program; the benchmarks read the difference over their loop.
// Out of line, so the compiler does not pair an inlined free with its built-in new.
__attribute__((noinline)) void* operator new(std::size_t n) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
__attribute__((noinline)) void operator delete(void* p) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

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
  for (int i = 0; i < 60; ++i) eng.frame(1.0 / 60);
  const long before = g_allocations.load();
  for (auto _ : state) {
    saw->update();
    benchmark::DoNotOptimize(saw->TR_Head->local_euler_angles());
  }
  state.counters["allocs_per_step"] =
      benchmark::Counter(double(g_allocations.load() - before), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SawBladeStep);

}  // namespace
