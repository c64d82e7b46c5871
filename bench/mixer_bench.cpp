#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/core/mixer.h"

namespace {

// 32 looped stereo 2 s clips into one 512-frame buffer; the buffer lasts 10.7 ms,
// and the mix should cost well under 1% of that (107 us).
void BM_Mix32LoopedVoices(benchmark::State& state) {
  bz::Mixer mixer;
  const size_t frames = 2 * bz::Mixer::kSampleRate;
  for (int n = 0; n < 32; ++n) {
    auto clip = std::make_shared<bz::ClipData>();
    clip->channels = 2;
    clip->samples.resize(2 * frames);
    for (size_t k = 0; k < frames; ++k) {
      const float s = 0.02f * std::sin(0.001f * static_cast<float>(k * (n + 1)));
      clip->samples[2 * k] = s;
      clip->samples[2 * k + 1] = -s;
    }
    bz::VoiceId v = mixer.create_voice();
    mixer.set_clip(v, clip);
    mixer.set_loop(v, true);
    mixer.set_volume(v, 0.8f);
    mixer.play(v);
  }
  std::vector<float> out(2 * 512);
  int tick = 0;
  for (auto _ : state) {
    // Keep one ramp running so the fade path is part of the cost.
    mixer.set_master_volume((++tick & 1) ? 0.9f : 1.0f);
    mixer.mix(out.data(), 512);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 512);
}
BENCHMARK(BM_Mix32LoopedVoices)->Unit(benchmark::kMicrosecond);

}  // namespace
