// The chain: links striking an 8-tooth sprocket and slapping the guide.
#include <cmath>

#include "content/sounds/sounds.h"

namespace bz::synth {
namespace {

// Kept so that links and sprocket turns both come out whole: 2 s at 48 links a second is 96 links,
// or 12 turns of 8 teeth, and the heavy tooth stays regular across the seam.
constexpr double kLoopSeconds = 2.0;
constexpr double kLinkHz = 48.0;  // 96 links per loop
constexpr int kSprocketTeeth = 8;

// Three short ringing modes over a band of noise. Each hit draws from the shared rng, so adding or
// removing a draw changes everything rendered after it from the same seed.
void link_hit(Buffer& out, long at, double a, Rng& rng, bool circular) {
  add_mode(out, at, 3200 * rng.uniform(0.93, 1.07), rng.uniform(0.003, 0.006), 0.45 * a, circular,
           rng.uniform(0, kTwoPi));
  add_mode(out, at, 5100 * rng.uniform(0.93, 1.07), rng.uniform(0.002, 0.004), 0.3 * a, circular,
           rng.uniform(0, kTwoPi));
  add_mode(out, at, 7400 * rng.uniform(0.93, 1.07), 0.0015, 0.2 * a, circular, rng.uniform(0, kTwoPi));
  Buffer clack = noise_burst(samples(0.02), 0.0001, 0.004, rng, Chain{{Biquad::bandpass(1300, 1.0)}});
  add_at(out, clack, at, static_cast<float>(1.2 * a), circular);
}

void slap(Buffer& out, long at, double a, Rng& rng, bool circular) {
  Buffer thud = noise_burst(samples(0.06), 0.0005, 0.012, rng,
                            Chain{{Biquad::lowpass(900), Biquad::peak(400, 1.0, 5)}});
  add_at(out, thud, at, static_cast<float>(1.5 * a), circular);
  add_mode(out, at, 620 * rng.uniform(0.95, 1.05), 0.01, 0.4 * a, circular);
}

// Links arriving at link_hz(t); on a loop the count is whole and events wrap.
Buffer render_chain(double seconds, double ramp_s, bool loop, uint64_t seed) {
  const int n = samples(seconds);
  Rng rng(seed);
  Buffer out(static_cast<size_t>(n), 0.0f);
  // Fraction of full speed, which also scales loudness. With a ramp of 0.45 s it starts at 0.25
  // (12 links a second) and reaches 1 at 0.45 s; a ramp of 0 means full speed throughout.
  auto speed = [&](double t) {
    return ramp_s > 0 ? std::min(1.0, 0.25 + 0.75 * std::pow(t / ramp_s, 0.7)) : 1.0;
  };
  if (loop) {
    const int links = static_cast<int>(std::lround(kLinkHz * seconds));
    for (int k = 0; k < links; ++k) {
      const double heavy = k % kSprocketTeeth == 0 ? 1.25 : 1.0;
      // The jitter can put the first link before zero; circular adding wraps it to the end of the
      // loop.
      const double t = k / kLinkHz + rng.uniform(-0.0015, 0.0015);
      link_hit(out, samples(t), heavy * rng.uniform(0.65, 1.35), rng, true);
    }
  } else {
    // Almost a full cycle, so the first link strikes within a few samples instead of after a whole
    // slow link period.
    double phase = 0.999;
    int k = 0;
    for (int i = 0; i < n; ++i) {
      phase += kLinkHz * speed(static_cast<double>(i) / kRate) / kRate;
      if (phase < 1.0) continue;
      phase -= 1.0;
      const double heavy = k++ % kSprocketTeeth == 0 ? 1.25 : 1.0;
      const double s = speed(static_cast<double>(i) / kRate);
      // The jitter here only delays, as nothing wraps in a one-shot. At quarter speed a hit has
      // 0.625 of its full strength.
      link_hit(out, i + samples(rng.uniform(0, 0.0015)), heavy * (0.5 + 0.5 * s) * rng.uniform(0.65, 1.35),
               rng, false);
    }
  }
  // Links jostling each other between the sprocket hits.
  for (double t : poisson_times(160.0, seconds, rng)) {
    Buffer tick = noise_burst(samples(0.004), 0.00005, rng.uniform(0.0003, 0.001), rng,
                              Chain{{Biquad::bandpass(rng.uniform(2500, 6000), 2.0)}});
    add_at(out, tick, samples(t), static_cast<float>(0.6 * rng.uniform(0.2, 1.0) * speed(t)), loop);
  }
  for (double t : poisson_times(9.0, seconds, rng)) {
    slap(out, samples(t), rng.uniform(0.3, 1.0) * speed(t), rng, loop);
  }
  // Bar friction, pulsing with the links.
  Buffer rub = white_noise(n, rng);
  Chain rub_f{{Biquad::bandpass(2600, 0.9)}};
  // A straight pass would start the filter from silence and leave a step at the loop's seam.
  if (loop) {
    apply_circular(rub, rub_f);
  } else {
    apply(rub, rub_f);
  }
  for (int i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / kRate;
    // Follows the constant full link rate even during a ramp; over the 2 s loop it closes on 96
    // whole cycles.
    const double pulse = 0.7 + 0.3 * std::sin(kTwoPi * kLinkHz * t);
    out[static_cast<size_t>(i)] += static_cast<float>(0.08 * rub[static_cast<size_t>(i)] * pulse * speed(t));
  }
  Chain body{{Biquad::highpass(90, 0.7)}};
  if (loop) {
    apply_circular(out, body);
  } else {
    apply(out, body);
  }
  return out;
}

Buffer chain_start() {
  Rng rng(51);
  Buffer out = render_chain(0.6, 0.45, false, 52);
  // The jolt as the chain is yanked taut.
  add_mode(out, 0, 880, 0.015, 0.5, false, 0.3);
  add_mode(out, 0, 2140, 0.01, 0.35, false, 1.2);
  add_mode(out, 0, 3330, 0.006, 0.25, false, 2.0);
  slap(out, samples(0.002), 1.2, rng, false);
  // Comes last so that it also covers the jolt, whose modes start at a nonzero phase.
  fade_edges(out, 0.0005, 0.03);
  return out;
}

}  // namespace

void add_chain_sounds(std::vector<SoundDef>& out) {
  // The chain runs beside a motor: well under the saw's own loops, so it colours them.
  out.push_back({"start", false, Level::OneShot, chain_start, -8.0});
  // The trim is added to the level's target: -14 - 10 aims the loop at -24 dB, and -16 - 8 gives
  // the start the same.
  out.push_back(
      {"loop_active", true, Level::Active, [] { return render_chain(kLoopSeconds, 0.0, true, 53); }, -10.0});
}

// Initialised before main runs, which is how the group is already listed when main collects the
// sounds.
const bool kRegistered = register_sounds("chain", add_chain_sounds);

}  // namespace bz::synth
