#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/alloc_count.h"
#include "bench/lock_count.h"
#include "engine/core/mixer.h"
#include "engine/sdl/sdl_audio.h"

namespace {

constexpr int kBuffer = bz::sdl::AudioOut::kBufferFrames;
constexpr double kBufferSeconds = static_cast<double>(kBuffer) / bz::Mixer::kSampleRate;

// 2 s looped stereo clips, 16-bit as the package's sounds are, or float as made in code.
std::shared_ptr<bz::ClipData> clip(int n, bool sixteen_bit) {
  auto c = std::make_shared<bz::ClipData>();
  c->channels = 2;
  const size_t frames = 2 * bz::Mixer::kSampleRate;
  for (size_t k = 0; k < frames; ++k) {
    const float s = 0.02f * std::sin(0.001f * static_cast<float>(k * (n + 1)));
    if (sixteen_bit) {
      c->pcm16.push_back(static_cast<int16_t>(s * 32767));
      c->pcm16.push_back(static_cast<int16_t>(-s * 32767));
    } else {
      c->samples.push_back(s);
      c->samples.push_back(-s);
    }
  }
  return c;
}

std::vector<bz::VoiceId> start_voices(bz::Mixer& mixer, int count, bool sixteen_bit) {
  std::vector<bz::VoiceId> voices;
  for (int n = 0; n < count; ++n) {
    bz::VoiceId v = mixer.create_voice();
    mixer.set_clip(v, clip(n, sixteen_bit));
    mixer.set_loop(v, true);
    mixer.set_volume(v, 0.8f);
    mixer.play(v);
    voices.push_back(v);
  }
  return voices;
}

// 32 looped voices into one device buffer (512 frames, 10.7 ms); the mix should cost well under 1%
// of that (107 us). Arg 1: the voices' clips are 16-bit.
void BM_Mix32LoopedVoices(benchmark::State& state) {
  bz::Mixer mixer;
  start_voices(mixer, 32, state.range(0) != 0);
  std::vector<float> out(2 * kBuffer);
  int tick = 0;
  for (auto _ : state) {
    // Keep one ramp running so the fade path is part of the cost.
    mixer.set_master_volume((++tick & 1) ? 0.9f : 1.0f);
    mixer.mix(out.data(), kBuffer);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kBuffer);
  state.SetLabel(state.range(0) ? "16-bit clips" : "float clips");
}
BENCHMARK(BM_Mix32LoopedVoices)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// The device callback as SDL's audio thread runs it, on this thread, while another thread plays
// the part of the main one: volume fades, stops and restarts, new and destroyed voices, master
// volume, as fast as it can. The callback must take no lock and allocate nothing (counted on its
// thread: "locks" and "allocations" per buffer, 0), and its slowest buffer stay well under one
// buffer's time ("worst %").
void BM_DeviceCallback32VoicesWhileMainThreadPlays(benchmark::State& state) {
  bz::Mixer mixer;
  std::vector<bz::VoiceId> voices = start_voices(mixer, 32, true);
  auto shot = clip(99, true);
  std::atomic<bool> stop{false};
  std::thread main_side([&] {
    for (unsigned k = 0; !stop.load(std::memory_order_relaxed); ++k) {
      bz::VoiceId v = voices[k % voices.size()];
      mixer.set_volume(v, (k & 1) ? 0.5f : 0.8f);
      if (k % 7 == 0) {
        mixer.stop(v);
        mixer.play(v);
      }
      if (k % 13 == 0) {
        bz::VoiceId extra = mixer.create_voice();
        mixer.set_clip(extra, shot);
        mixer.play(extra);
        mixer.destroy_voice(extra);
      }
      if (k % 29 == 0) mixer.set_master_volume((k & 2) ? 0.9f : 1.0f);
      // Roughly a busy frame's worth of calls between pauses, so the queue is not just full.
      if (k % 64 == 63) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  std::vector<float> out(2 * kBuffer);
  auto* bytes = reinterpret_cast<Uint8*>(out.data());
  const int len = static_cast<int>(out.size() * sizeof(float));
  long locks = 0, allocs = 0;
  double worst = 0;
  for (auto _ : state) {
    // Counted around the callback alone: the benchmark's own loop takes locks of its own.
    const long l0 = locks_on_this_thread(), a0 = allocations_on_this_thread();
    const auto t0 = std::chrono::steady_clock::now();
    bz::sdl::fill_device_buffer(&mixer, kBufferSeconds, bytes, len);
    const auto t1 = std::chrono::steady_clock::now();
    locks += locks_on_this_thread() - l0;
    allocs += allocations_on_this_thread() - a0;
    worst = std::max(worst, std::chrono::duration<double>(t1 - t0).count());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  stop = true;
  main_side.join();
  const double n = static_cast<double>(state.iterations());
  state.counters["locks"] = static_cast<double>(locks) / n;
  state.counters["allocations"] = static_cast<double>(allocs) / n;
  state.counters["worst %"] = 100 * worst / kBufferSeconds;
  if (locks || allocs)
    state.SkipWithError(("the device callback locked " + std::to_string(locks) + " times and allocated " +
                         std::to_string(allocs) + " times")
                            .c_str());
}
BENCHMARK(BM_DeviceCallback32VoicesWhileMainThreadPlays)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
