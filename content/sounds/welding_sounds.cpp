// The welding machine: a transformer humming at twice the mains, and the arc.
#include <cmath>

#include "content/sounds/sounds.h"

namespace bz::synth {
namespace {

constexpr double kLoopSeconds = 2.0;
constexpr double kMainsHz = 60.0;  // 120 cycles per loop

// Magnetostriction hums at the even harmonics of the mains; loose laminations add a
// thin buzz above. load brings out the upper partials.
Buffer transformer(int n, double load, Rng& rng) {
  std::vector<double> hz(static_cast<size_t>(n), kMainsHz);
  const std::vector<double> phase = integrate_phase(hz, kMainsHz * kLoopSeconds);
  const int count = 60;
  std::vector<double> a(static_cast<size_t>(count));
  for (int h = 1; h <= count; ++h) {
    double v = h % 2 == 0 ? std::pow(2.0 / h, 1.3 - 0.4 * load) : 0.05 * std::pow(1.0 / h, 0.6);
    if (h > 16) v *= 0.3 + 0.5 * load;
    a[static_cast<size_t>(h - 1)] = v * rng.uniform(0.7, 1.3);
  }
  a[0] = 0.15;
  return harmonics(phase, a, rng);
}

Buffer welding_idle() {
  const int n = samples(kLoopSeconds);
  Rng rng(61);
  Buffer out = transformer(n, 0.0, rng);
  // The cooling fan behind it.
  Buffer fan = white_noise(n, rng);
  apply_circular(fan, Chain{{Biquad::lowpass(1500), Biquad::peak(350, 4.0, 8)}});
  mix_into(out, fan, 0.25);
  apply_circular(out, Chain{{Biquad::highpass(70, 0.7), Biquad::peak(240, 1.5, 3)}});
  return out;
}

Buffer welding_active() {
  const int n = samples(kLoopSeconds);
  Rng rng(62);
  Buffer out = transformer(n, 1.0, rng);
  for (float& s : out) s *= 0.45f;
  // The arc burns brighter on each half cycle of the mains: a 120 Hz frying hiss.
  Buffer hiss = white_noise(n, rng);
  apply_circular(hiss, Chain{{Biquad::highpass(900), Biquad::lowpass(12000)}});
  for (int i = 0; i < n; ++i) {
    const double m = std::fabs(std::sin(kTwoPi * kMainsHz * i / kRate));
    out[static_cast<size_t>(i)] +=
        static_cast<float>(0.3 * hiss[static_cast<size_t>(i)] * (0.35 + 0.65 * std::pow(m, 1.5)));
  }
  // Dense pops in clusters, most small, a few big.
  const Buffer cluster = smooth_random(n, 6.0, rng);
  for (double t : poisson_times(1600.0, kLoopSeconds, rng)) {
    const long at = samples(t) % n;
    const double p = std::min(1.0, 0.45 * std::exp(0.7 * cluster[static_cast<size_t>(at)]));
    if (rng.uniform() > p) continue;
    const double a = std::min(0.6, 0.15 * std::pow(1.0 - rng.uniform(), -1.0 / 2.5));
    Chain f{{Biquad::highpass(1200), Biquad::bandpass(rng.uniform(2000, 9000), 0.7)}};
    Buffer pop = noise_burst(samples(0.0015), 0.00002, rng.uniform(0.00008, 0.0004), rng, f);
    add_at(out, pop, at, static_cast<float>(5.0 * a), true);
  }
  // Spatter: the occasional louder crack.
  for (double t : poisson_times(12.0, kLoopSeconds, rng)) {
    Buffer crack = noise_burst(samples(0.02), 0.0001, rng.uniform(0.002, 0.005), rng,
                               Chain{{Biquad::highpass(600), Biquad::lowpass(9000)}});
    add_at(out, crack, samples(t), static_cast<float>(0.5 * rng.uniform(0.6, 1.2)), true);
  }
  apply_circular(out, Chain{{Biquad::highpass(70, 0.7)}});
  return out;
}

}  // namespace

void add_welding_sounds(std::vector<SoundDef>& out) {
  out.push_back({"welding_idle", true, Level::Idle, welding_idle, -2.0});
  out.push_back({"welding_active", true, Level::Active, welding_active});
}

const bool kRegistered = register_sounds("welding", add_welding_sounds);

}  // namespace bz::synth
