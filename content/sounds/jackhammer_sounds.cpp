// The jackhammer: an idling compressor with leaking air, and the hammering itself.
#include <array>
#include <cmath>

#include "content/sounds/sounds.h"

namespace bz::synth {
namespace {

constexpr double kLoopSeconds = 2.0;

// Steel chisel modes: inharmonic, the higher ones dying first.
constexpr std::array<double, 4> kSteelHz = {1150, 2730, 4470, 6200};
constexpr std::array<double, 4> kSteelDecay = {0.028, 0.018, 0.011, 0.007};
constexpr std::array<double, 4> kSteelGain = {1.0, 0.8, 0.55, 0.35};

Buffer jackhammer_idle() {
  const int n = samples(kLoopSeconds);
  Rng rng(31);
  Buffer out(static_cast<size_t>(n), 0.0f);
  // Compressor engine: 12 firings a second, alternating strong and weak, which the ear
  // hears as a chug at half that rate. 24 firings per loop.
  const int firings = 24;
  Buffer chug_env(static_cast<size_t>(n), 0.0f);
  for (int k = 0; k < firings; ++k) {
    const double strong = k % 2 == 0 ? 1.0 : 0.55;
    const double a = strong * rng.uniform(0.85, 1.15);
    const long at = samples(k * kLoopSeconds / firings + rng.uniform(-0.003, 0.003));
    add_mode(out, at, 92 * rng.uniform(0.98, 1.02), 0.045, 0.9 * a, true);
    add_mode(out, at, 185 * rng.uniform(0.98, 1.02), 0.028, 0.6 * a, true, 1.0);
    Buffer knock = noise_burst(samples(0.06), 0.002, 0.018, rng,
                               Chain{{Biquad::bandpass(700, 1.2), Biquad::lowpass(1800)}});
    add_at(out, knock, at, static_cast<float>(1.4 * a), true);
    Buffer env(static_cast<size_t>(samples(0.08)));
    for (size_t i = 0; i < env.size(); ++i)
      env[i] = static_cast<float>(a * std::exp(-static_cast<double>(i) / (0.03 * kRate)));
    add_at(chug_env, env, at, 1.0f, true);
  }
  // Air hiss from the hose coupling, swelling a little with each stroke.
  Buffer hiss = white_noise(n, rng);
  apply_circular(hiss, Chain{{Biquad::highpass(1800), Biquad::peak(5000, 1.0, 5), Biquad::lowpass(11000)}});
  for (int i = 0; i < n; ++i) {
    out[static_cast<size_t>(i)] += static_cast<float>(0.18 * hiss[static_cast<size_t>(i)] *
                                                      (0.8 + 0.35 * chug_env[static_cast<size_t>(i)]));
  }
  // The loose chisel ticking in its sleeve.
  for (double t : poisson_times(7.0, kLoopSeconds, rng)) {
    const long at = samples(t);
    const double a = 0.05 * rng.uniform(0.4, 1.0);
    for (size_t m = 0; m < kSteelHz.size(); ++m) {
      add_mode(out, at, kSteelHz[m] * rng.uniform(0.99, 1.01), 0.4 * kSteelDecay[m], a * kSteelGain[m], true,
               rng.uniform(0, kTwoPi));
    }
  }
  apply_circular(out, Chain{{Biquad::highpass(60, 0.7)}});
  return out;
}

Buffer jackhammer_active() {
  const int n = samples(kLoopSeconds);
  Rng rng(32);
  Buffer out(static_cast<size_t>(n), 0.0f);
  Buffer exhaust_env(static_cast<size_t>(n), 0.0f);
  // 20 blows a second: 40 per loop, with the small spread of a real piston.
  const int blows = 40;
  for (int k = 0; k < blows; ++k) {
    const double a = rng.uniform(0.85, 1.15);
    const long at = samples(k * kLoopSeconds / blows + rng.uniform(-0.0015, 0.0015));
    // The thump: piston on chisel, chisel into the ground.
    add_mode(out, at, 78 * rng.uniform(0.97, 1.03), 0.02, 1.0 * a, true);
    add_mode(out, at, 160 * rng.uniform(0.97, 1.03), 0.014, 0.8 * a, true, 0.7);
    Buffer body = noise_burst(samples(0.04), 0.0003, 0.008, rng,
                              Chain{{Biquad::lowpass(900), Biquad::peak(350, 1.0, 6)}});
    add_at(out, body, at, static_cast<float>(2.2 * a), true);
    // The ring of the steel.
    const double ring = 0.35 * a * rng.uniform(0.8, 1.2);
    for (size_t m = 0; m < kSteelHz.size(); ++m) {
      add_mode(out, at, kSteelHz[m] * rng.uniform(0.99, 1.01), kSteelDecay[m], ring * kSteelGain[m], true,
               rng.uniform(0, kTwoPi));
    }
    // Crunch of the broken surface.
    Buffer crunch =
        noise_burst(samples(0.03), 0.0002, 0.006, rng,
                    Chain{{Biquad::bandpass(rng.uniform(1800, 3500), 0.8), Biquad::highpass(900)}});
    add_at(out, crunch, at, static_cast<float>(0.9 * a * rng.uniform(0.6, 1.4)), true);
    // Exhaust puff, just after the blow.
    Buffer puff(static_cast<size_t>(samples(0.05)));
    for (size_t i = 0; i < puff.size(); ++i) {
      const double t = static_cast<double>(i) / kRate;
      puff[i] = static_cast<float>(a * (t < 0.004 ? t / 0.004 : std::exp(-(t - 0.004) / 0.016)));
    }
    add_at(exhaust_env, puff, at + samples(0.008), 1.0f, true);
  }
  Buffer air = white_noise(n, rng);
  apply_circular(air, Chain{{Biquad::highpass(1200), Biquad::peak(3500, 0.9, 4), Biquad::lowpass(10000)}});
  for (int i = 0; i < n; ++i) {
    out[static_cast<size_t>(i)] +=
        static_cast<float>(0.5 * air[static_cast<size_t>(i)] * (0.15 + exhaust_env[static_cast<size_t>(i)]));
  }
  // Grit and debris between the blows.
  for (double t : poisson_times(120.0, kLoopSeconds, rng)) {
    Buffer grain = noise_burst(samples(0.004), 0.0001, 0.0008, rng,
                               Chain{{Biquad::bandpass(rng.uniform(2000, 5000), 1.5)}});
    add_at(out, grain, samples(t), static_cast<float>(0.25 * rng.uniform(0.2, 1.0)), true);
  }
  apply_circular(out, Chain{{Biquad::highpass(55, 0.7)}});
  return out;
}

}  // namespace

void add_jackhammer_sounds(std::vector<SoundDef>& out) {
  out.push_back({"jackhammer_idle", true, Level::Idle, jackhammer_idle});
  out.push_back({"jackhammer_active", true, Level::Active, jackhammer_active});
}

const bool kRegistered = register_sounds("jackhammer", add_jackhammer_sounds);

}  // namespace bz::synth
