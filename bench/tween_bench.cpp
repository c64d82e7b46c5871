#include <benchmark/benchmark.h>

#include <vector>

#include "engine/core/tween_world.h"
#include "platform/tween.h"

namespace {

// One frame of 300 running float tweens, the busiest the app gets; endless yoyo loops
// keep them all alive so every iteration costs the same.
void BM_Update300FloatTweens(benchmark::State& state) {
  bz::tw::WorldOwner world;
  bz::tw::setup(512, 32);
  std::vector<float> values(300);
  for (size_t k = 0; k < values.size(); ++k) {
    float& v = values[k];
    bz::tw::to([&v] { return v; }, [&v](float f) { v = f; }, 1.0f, 0.5f + 0.01f * static_cast<float>(k))
        .set_ease(bz::tw::Ease::InOutSine)
        .set_loops(-1, bz::tw::LoopType::Yoyo);
  }
  for (auto _ : state) {
    bz::tw::update(1 / 60.f);
    benchmark::DoNotOptimize(values.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 300);
  bz::tw::kill_all();
}
BENCHMARK(BM_Update300FloatTweens);

// Tweens that finish and are replaced every frame: the pooled steady state.
void BM_CreateAndFinishTweens(benchmark::State& state) {
  bz::tw::setup(512, 32);
  float v = 0;
  for (auto _ : state) {
    for (int k = 0; k < 100; ++k) bz::tw::from_to([&v](float f) { v = f; }, 0, 1, 0);
    bz::tw::update(1 / 60.f);
    benchmark::DoNotOptimize(v);
  }
  state.SetItemsProcessed(state.iterations() * 100);
  bz::tw::kill_all();
}
BENCHMARK(BM_CreateAndFinishTweens);

}  // namespace
