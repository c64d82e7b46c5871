// The gas torch: gas hissing from the nozzle, and the roar once it burns.
#include <cmath>

#include "content/sounds/sounds.h"

namespace bz::synth {
namespace {

constexpr double kLoopSeconds = 2.0;

Buffer torch_idle() {
  const int n = samples(kLoopSeconds);
  Rng rng(71);
  Buffer hiss = white_noise(n, rng);
  apply_circular(hiss, Chain{{Biquad::highpass(1200), Biquad::peak(6000, 0.8, 4), Biquad::lowpass(12000)}});
  Buffer flow = white_noise(n, rng);
  apply_circular(flow, Chain{{Biquad::lowpass(500), Biquad::highpass(80)}});
  const Buffer drift = smooth_random(n, 1.5, rng);
  Buffer out(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    const size_t k = static_cast<size_t>(i);
    out[k] = static_cast<float>((hiss[k] + 0.3 * flow[k]) * (1.0 + 0.04 * drift[k]));
  }
  return out;
}

Buffer torch_active() {
  const int n = samples(kLoopSeconds);
  Rng rng(72);
  // Combustion roar: low-passed noise with a resonance of the flame column.
  Buffer roar = white_noise(n, rng);
  apply_circular(roar, Chain{{Biquad::lowpass(550), Biquad::lowpass(550), Biquad::peak(180, 1.5, 6),
                              Biquad::highpass(60)}});
  Buffer mid = white_noise(n, rng);
  apply_circular(mid, Chain{{Biquad::bandpass(1000, 0.7)}});
  Buffer jet = white_noise(n, rng);
  apply_circular(jet, Chain{{Biquad::highpass(2500), Biquad::lowpass(10000)}});
  // Flutter: an uneven 11 Hz beat (22 per loop) on top of random swells.
  const Buffer swell = smooth_random(n, 14.0, rng);
  Buffer out(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    const size_t k = static_cast<size_t>(i);
    const double t = static_cast<double>(i) / kRate;
    const double flutter = std::exp(0.35 * swell[k]) * (1.0 + 0.2 * std::sin(kTwoPi * 11.0 * t));
    out[k] = static_cast<float>(2.2 * roar[k] * flutter + 0.35 * mid[k] * std::sqrt(flutter) + 0.12 * jet[k]);
  }
  // A few soft pops of unburnt gas.
  for (double t : poisson_times(25.0, kLoopSeconds, rng)) {
    Buffer pop = noise_burst(samples(0.01), 0.0002, 0.0015, rng, Chain{{Biquad::bandpass(1500, 1.0)}});
    add_at(out, pop, samples(t), static_cast<float>(0.3 * rng.uniform(0.3, 1.0)), true);
  }
  return out;
}

}  // namespace

void add_torch_sounds(std::vector<SoundDef>& out) {
  out.push_back({"gasstorch_idle", true, Level::Idle, torch_idle, -4.0});
  out.push_back({"gasstorch_active", true, Level::Active, torch_active});
}

const bool kRegistered = register_sounds("torch", add_torch_sounds);

}  // namespace bz::synth
