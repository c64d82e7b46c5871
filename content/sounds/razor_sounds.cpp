// The electric razor: power switch clicks and the hum of its vibrating motor.
#include <array>
#include <cmath>

#include "content/sounds/sounds.h"

namespace bz::synth {
namespace {

constexpr double kLoopSeconds = 2.0;

struct Motor {
  double f0;        // Hz; f0 * kLoopSeconds must be whole so the tone loops
  double fm_depth;  // slow pitch wobble, fraction of f0
  double am_depth;  // slow level wobble
  double rattle;    // housing ticks once per stroke
  double hiss;      // blade friction
  double cut;       // cutting bursts at the blade rate; 0 when idle
  double strain;    // stroke to stroke level jitter under load
  double bright;    // tilt of the upper harmonics
  uint64_t seed;
};

// Motor phase in cycles, one entry per sample plus the end; exactly f0 * length cycles.
std::vector<double> motor_phase(const Motor& m, int n, Rng& rng) {
  const Buffer drift = smooth_random(n, 3.0, rng);
  std::vector<double> hz(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / kRate;
    // LFO rates are whole cycles per loop (0.5 Hz and 1.5 Hz over 2 s) and the drift
    // has zero mean, so the wobble leaves the cycle count whole.
    const double dev = m.fm_depth * (0.6 * std::sin(kTwoPi * 0.5 * t) +
                                     0.3 * std::sin(kTwoPi * 1.5 * t + 1.1) + 0.25 * drift[i]);
    hz[static_cast<size_t>(i)] = m.f0 * (1.0 + dev);
  }
  std::vector<double> phase = integrate_phase(hz, m.f0 * kLoopSeconds);
  phase.push_back(m.f0 * kLoopSeconds);
  return phase;
}

Buffer render_motor(const Motor& m) {
  const int n = samples(kLoopSeconds);
  Rng rng(m.seed);
  const std::vector<double> phase = motor_phase(m, n, rng);
  const int cycles = static_cast<int>(std::lround(m.f0 * kLoopSeconds));

  // Harmonic recipe: a strong 2nd to 6th over the fundamental, then a falling tail.
  const int harmonics = std::min(110, static_cast<int>(15000.0 / m.f0));
  constexpr std::array<double, 6> kLow = {0.55, 1.0, 0.8, 0.7, 0.55, 0.45};
  std::vector<double> amp(static_cast<size_t>(harmonics) + 1), cs(amp.size()), sn(amp.size());
  for (int h = 1; h <= harmonics; ++h) {
    double a = h <= 6 ? kLow[static_cast<size_t>(h - 1)] : 0.45 * std::pow(6.0 / h, m.bright);
    amp[static_cast<size_t>(h)] = a * rng.uniform(0.7, 1.3);
    const double theta = rng.uniform(0, kTwoPi);
    cs[static_cast<size_t>(h)] = std::cos(theta);
    sn[static_cast<size_t>(h)] = std::sin(theta);
  }

  // Per-stroke level, interpolated across each cycle; the upper partials, carried by
  // the parts knocking together, vary far more than the body of the tone.
  std::vector<double> stroke(static_cast<size_t>(cycles)), rasp(stroke.size());
  for (double& g : stroke) g = std::max(0.5, 1.0 + m.strain * rng.gauss());
  for (double& g : rasp) g = std::max(0.2, 1.0 + (0.1 + 2 * m.strain) * rng.gauss());
  const Buffer slow = smooth_random(n, 2.0, rng);

  Buffer out(static_cast<size_t>(n), 0.0f);
  for (int i = 0; i < n; ++i) {
    const double p = phase[static_cast<size_t>(i)];
    const double x = kTwoPi * p;
    const double c1 = std::cos(x), s1 = std::sin(x);
    // sin(h x + theta) by rotating the first harmonic, far cheaper than one sin per partial.
    double ch = 1.0, sh = 0.0, low = 0.0, high = 0.0;
    for (int h = 1; h <= harmonics; ++h) {
      const double c = ch * c1 - sh * s1;
      sh = sh * c1 + ch * s1;
      ch = c;
      const double v =
          amp[static_cast<size_t>(h)] * (sh * cs[static_cast<size_t>(h)] + ch * sn[static_cast<size_t>(h)]);
      (h <= 6 ? low : high) += v;
    }
    const long k = static_cast<long>(std::floor(p));
    const double f = p - static_cast<double>(k), w = f * f * (3 - 2 * f);
    const size_t k0 = static_cast<size_t>(k % cycles), k1 = static_cast<size_t>((k + 1) % cycles);
    const double g = stroke[k0] * (1 - w) + stroke[k1] * w;
    const double r = rasp[k0] * (1 - w) + rasp[k1] * w;
    const double t = static_cast<double>(i) / kRate;
    const double am =
        1.0 + m.am_depth * (0.7 * std::sin(kTwoPi * 0.5 * t + 0.3) + 0.3 * slow[static_cast<size_t>(i)]);
    out[static_cast<size_t>(i)] = static_cast<float>(0.25 * (low + r * high) * g * am);
  }

  // Blade friction: peaks twice a cycle when the cutter moves fastest.
  Buffer hiss = white_noise(n, rng);
  apply_circular(hiss, Chain{{Biquad::bandpass(5500, 0.7)}});
  for (int i = 0; i < n; ++i) {
    const double s = std::sin(kTwoPi * phase[static_cast<size_t>(i)]);
    out[static_cast<size_t>(i)] += static_cast<float>(m.hiss * hiss[static_cast<size_t>(i)] * (0.25 + s * s));
  }

  // Events at each stroke: housing rattle, and under load the hair being cut.
  const Buffer density = smooth_random(n, 6.0, rng);
  for (int i = 1; i <= n; ++i) {
    const double a = phase[static_cast<size_t>(i - 1)] * 2.0, b = phase[static_cast<size_t>(i)] * 2.0;
    if (std::floor(a) == std::floor(b)) continue;
    const bool return_stroke = static_cast<long>(std::floor(b)) % 2 != 0;
    const long at = i % n;
    const double r = m.rattle * rng.uniform(0.6, 1.4) * (return_stroke ? 0.5 : 1.0);
    Buffer tick = noise_burst(samples(0.002), 0.0001, 0.0005, rng, Chain{{Biquad::bandpass(3200, 2.0)}});
    add_at(out, tick, at, static_cast<float>(r), true);
    add_mode(out, at, 2900 * rng.uniform(0.97, 1.03), 0.0007, 0.5 * r, true, rng.uniform(0, kTwoPi));
    add_mode(out, at, 4600 * rng.uniform(0.97, 1.03), 0.0005, 0.3 * r, true, rng.uniform(0, kTwoPi));
    if (m.cut > 0) {
      double c = m.cut * std::exp(0.35 * density[static_cast<size_t>(at)] + 0.35 * rng.gauss());
      if (rng.uniform() < 0.04) c *= 1.6;
      Chain band{
          {Biquad::bandpass(rng.uniform(2200, 5000), 1.5), Biquad::highpass(1200), Biquad::lowpass(9000)}};
      Buffer snip = noise_burst(samples(0.004), 0.0002, rng.uniform(0.0006, 0.0015), rng, band);
      add_at(out, snip, at + static_cast<long>(rng.uniform(0, 40)), static_cast<float>(c), true);
    }
  }
  if (m.cut > 0) {
    // A steady grit under the snips, swelling with the same hair density.
    Buffer grit = white_noise(n, rng);
    apply_circular(grit, Chain{{Biquad::bandpass(3500, 0.8)}});
    for (int i = 0; i < n; ++i) {
      out[static_cast<size_t>(i)] += static_cast<float>(0.12 * m.cut * grit[static_cast<size_t>(i)] *
                                                        std::exp(0.35 * density[static_cast<size_t>(i)]));
    }
  }

  // Small plastic body: resonances in the mids, nothing below what a shell can carry.
  Chain body{{Biquad::highpass(90, 0.7), Biquad::peak(650, 1.4, 5), Biquad::peak(1700, 2.0, 4),
              Biquad::peak(3300, 2.5, 3), Biquad::lowpass(13000)}};
  apply_circular(out, body);
  return out;
}

struct Click {
  double base;      // lowest shell mode, Hz
  double snap;      // delay from the first touch to the snap, s
  double thump_hz;  // body knock
  double pre;       // level of the first touch
  uint64_t seed;
};

// A plastic switch: the actuator touches, then the spring snaps over and bounces once.
Buffer render_click(const Click& c) {
  Buffer out(static_cast<size_t>(samples(0.12)), 0.0f);
  Rng rng(c.seed);
  auto transient = [&](double t, double amp, double pitch) {
    const long at = samples(t);
    Buffer tick = noise_burst(samples(0.003), 0.00005, 0.0004, rng,
                              Chain{{Biquad::highpass(1800), Biquad::lowpass(11000)}});
    add_at(out, tick, at, static_cast<float>(0.8 * amp), false);
    constexpr std::array<double, 5> kRatio = {1.0, 1.52, 2.27, 3.06, 4.35};
    constexpr std::array<double, 5> kDecay = {0.006, 0.0045, 0.003, 0.002, 0.0014};
    constexpr std::array<double, 5> kGain = {1.0, 0.7, 0.5, 0.35, 0.25};
    for (size_t i = 0; i < kRatio.size(); ++i) {
      add_mode(out, at, c.base * pitch * kRatio[i] * rng.uniform(0.97, 1.03), kDecay[i],
               amp * kGain[i] * rng.uniform(0.8, 1.2), false, rng.uniform(0, kTwoPi));
    }
    add_mode(out, at, c.thump_hz * pitch, 0.009, 0.45 * amp, false, 0.0);
  };
  transient(0.0005, c.pre, 0.85);
  transient(c.snap, 1.0, 1.0);
  transient(c.snap + 0.0035, 0.18, 1.1);
  apply(out, Biquad::highpass(120));
  fade_edges(out, 0.0, 0.01);
  return out;
}

}  // namespace

void add_razor_sounds(std::vector<SoundDef>& out) {
  out.push_back({"fx_on", false, Level::Click, [] { return render_click({2700, 0.013, 330, 0.3, 11}); }});
  out.push_back({"fx_off", false, Level::Click, [] { return render_click({1850, 0.009, 240, 0.4, 12}); }});
  out.push_back({"fx_loop_2", true, Level::Idle, [] {
                   return render_motor({120, 0.004, 0.04, 0.9, 0.12, 0.0, 0.02, 1.0, 21});
                 }});
  // Under load: 7.5 % slower, rougher, with the cutting on top.
  out.push_back({"fx_actionloop", true, Level::Active, [] {
                   return render_motor({111, 0.006, 0.06, 1.3, 0.2, 1.6, 0.07, 0.9, 22});
                 }});
}

const bool kRegistered = register_sounds("razor", add_razor_sounds);

}  // namespace bz::synth
