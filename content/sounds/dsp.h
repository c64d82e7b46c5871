#pragma once
// A small DSP kit for the sound generator: seeded noise, filters, modal resonators.
// Loops are rendered on a circular timeline: periodic parts run a whole number of
// cycles, events wrap modulo the length, and filters run over the buffer twice so
// their state at the start equals their state at the end. The seam is then just
// another sample step.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace bz::synth {

constexpr int kRate = 48000;
constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;

using Buffer = std::vector<float>;

inline int samples(double seconds) { return static_cast<int>(std::lround(seconds * kRate)); }

// splitmix64: tiny, seedable, identical on every platform.
class Rng {
 public:
  explicit Rng(uint64_t seed) : state_(seed) {}
  uint64_t next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // [0, 1)
  double uniform() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }
  double uniform(double lo, double hi) { return lo + (hi - lo) * uniform(); }
  double bipolar() { return 2.0 * uniform() - 1.0; }
  double gauss() {
    double u = uniform() + 1e-12;
    double v = uniform();
    return std::sqrt(-2.0 * std::log(u)) * std::cos(kTwoPi * v);
  }

 private:
  uint64_t state_;
};

inline Buffer white_noise(int n, Rng& rng) {
  Buffer b(static_cast<size_t>(n));
  for (float& s : b) s = static_cast<float>(rng.bipolar());
  return b;
}

// Transposed direct form II biquad; coefficients after the usual cookbook forms.
struct Biquad {
  double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
  double z1 = 0, z2 = 0;

  float operator()(float x) {
    double y = b0 * x + z1;
    z1 = b1 * x - a1 * y + z2;
    z2 = b2 * x - a2 * y;
    return static_cast<float>(y);
  }
  void reset() { z1 = z2 = 0; }

  static Biquad make(double b0, double b1, double b2, double a0, double a1, double a2) {
    Biquad f;
    f.b0 = b0 / a0;
    f.b1 = b1 / a0;
    f.b2 = b2 / a0;
    f.a1 = a1 / a0;
    f.a2 = a2 / a0;
    return f;
  }
  static Biquad lowpass(double hz, double q = 0.7071) {
    double w = kTwoPi * hz / kRate, c = std::cos(w), al = std::sin(w) / (2 * q);
    return make((1 - c) / 2, 1 - c, (1 - c) / 2, 1 + al, -2 * c, 1 - al);
  }
  static Biquad highpass(double hz, double q = 0.7071) {
    double w = kTwoPi * hz / kRate, c = std::cos(w), al = std::sin(w) / (2 * q);
    return make((1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + al, -2 * c, 1 - al);
  }
  // Unity gain at the centre.
  static Biquad bandpass(double hz, double q) {
    double w = kTwoPi * hz / kRate, c = std::cos(w), al = std::sin(w) / (2 * q);
    return make(al, 0, -al, 1 + al, -2 * c, 1 - al);
  }
  static Biquad peak(double hz, double q, double db) {
    double A = std::pow(10.0, db / 40), w = kTwoPi * hz / kRate, c = std::cos(w), al = std::sin(w) / (2 * q);
    return make(1 + al * A, -2 * c, 1 - al * A, 1 + al / A, -2 * c, 1 - al / A);
  }
  // Retune in place without touching the state (for swept filters).
  void set(const Biquad& other) {
    b0 = other.b0;
    b1 = other.b1;
    b2 = other.b2;
    a1 = other.a1;
    a2 = other.a2;
  }
};

// A chain of biquads applied in series.
struct Chain {
  std::vector<Biquad> stages;
  float operator()(float x) {
    for (Biquad& s : stages) x = s(x);
    return x;
  }
};

// Straight pass for one-shots.
template <class F>
void apply(Buffer& b, F&& filter) {
  for (float& s : b) s = filter(s);
}

// Runs the filter around the loop until its state has settled, keeping the last pass.
template <class F>
void apply_circular(Buffer& b, F&& filter, int passes = 2) {
  for (int p = 0; p + 1 < passes; ++p) {
    for (float s : b) (void)filter(s);
  }
  for (float& s : b) s = filter(s);
}

// Slowly varying random control signal, zero mean, unit RMS, periodic over the buffer.
inline Buffer smooth_random(int n, double cutoff_hz, Rng& rng) {
  Buffer b = white_noise(n, rng);
  Chain lp{{Biquad::lowpass(cutoff_hz), Biquad::lowpass(cutoff_hz)}};
  apply_circular(b, lp, 3);
  double mean = 0;
  for (float s : b) mean += s;
  mean /= n;
  double rms = 0;
  for (float& s : b) {
    s = static_cast<float>(s - mean);
    rms += static_cast<double>(s) * s;
  }
  rms = std::sqrt(rms / n) + 1e-12;
  for (float& s : b) s = static_cast<float>(s / rms);
  return b;
}

// Adds src into dst at offset; wraps modulo the length when circular, else clips.
inline void add_at(Buffer& dst, const Buffer& src, long offset, float gain, bool circular) {
  const long n = static_cast<long>(dst.size());
  for (size_t k = 0; k < src.size(); ++k) {
    long at = offset + static_cast<long>(k);
    if (circular) {
      at %= n;
      if (at < 0) at += n;
    } else if (at < 0 || at >= n) {
      continue;
    }
    dst[static_cast<size_t>(at)] += gain * src[k];
  }
}

// A struck mode: exponentially decaying sine with a few-sample attack, rendered
// until it has fallen by 70 dB.
inline void add_mode(Buffer& dst, long offset, double hz, double decay_s, double amp, bool circular,
                     double phase = 0.0) {
  const long n = static_cast<long>(dst.size());
  const long len = static_cast<long>(decay_s * kRate * 8.0) + 8;
  const double k = std::exp(-1.0 / (decay_s * kRate));
  double env = amp;
  for (long i = 0; i < len; ++i) {
    long at = offset + i;
    if (circular) {
      at %= n;
      if (at < 0) at += n;
    } else if (at < 0 || at >= n) {
      if (at >= n) break;
      env *= k;
      continue;
    }
    double attack = i < 8 ? (i + 1) / 8.0 : 1.0;
    dst[static_cast<size_t>(at)] +=
        static_cast<float>(env * attack * std::sin(kTwoPi * hz * static_cast<double>(i) / kRate + phase));
    env *= k;
  }
}

// Short noise burst with a fast attack and exponential decay, filtered by f.
template <class F>
Buffer noise_burst(int len, double attack_s, double decay_s, Rng& rng, F&& f) {
  Buffer b(static_cast<size_t>(len));
  const double att = std::max(1.0, attack_s * kRate);
  const double k = std::exp(-1.0 / (decay_s * kRate));
  double env = 1.0;
  for (int i = 0; i < len; ++i) {
    double a = i < att ? (i + 1) / att : 1.0;
    b[static_cast<size_t>(i)] = f(static_cast<float>(rng.bipolar() * a * env));
    if (i >= att) env *= k;
  }
  return b;
}

inline double db_to_gain(double db) { return std::pow(10.0, db / 20.0); }

inline double rms(const Buffer& b) {
  double e = 0;
  for (float s : b) e += static_cast<double>(s) * s;
  return b.empty() ? 0.0 : std::sqrt(e / static_cast<double>(b.size()));
}

inline double peak(const Buffer& b) {
  double p = 0;
  for (float s : b) p = std::max(p, static_cast<double>(std::fabs(s)));
  return p;
}

// Fades the ends of a one-shot so it neither starts nor stops on a step.
inline void fade_edges(Buffer& b, double in_s, double out_s) {
  const int n = static_cast<int>(b.size());
  const int fi = std::min(n, samples(in_s)), fo = std::min(n, samples(out_s));
  for (int i = 0; i < fi; ++i) b[static_cast<size_t>(i)] *= static_cast<float>(i) / fi;
  for (int i = 0; i < fo; ++i) b[static_cast<size_t>(n - 1 - i)] *= static_cast<float>(i) / fo;
}

// Phase in cycles from a per-sample frequency. With whole_cycles >= 0 the rounding
// drift is spread over the buffer so a loop closes on exactly that many cycles
// (the frequency must then average to whole_cycles over the buffer).
inline std::vector<double> integrate_phase(const std::vector<double>& hz, double whole_cycles = -1) {
  const size_t n = hz.size();
  std::vector<double> phase(n);
  double acc = 0;
  for (size_t i = 0; i < n; ++i) {
    phase[i] = acc;
    acc += hz[i] / kRate;
  }
  if (whole_cycles >= 0) {
    const double err = acc - whole_cycles;
    for (size_t i = 0; i < n; ++i) phase[i] -= err * static_cast<double>(i) / static_cast<double>(n);
  }
  return phase;
}

// Whole-numbered harmonics of a running phase, amp[h - 1] for harmonic h, random
// fixed phases. Given the running frequency, partials fade out before they alias.
inline Buffer harmonics(const std::vector<double>& phase, const std::vector<double>& amp, Rng& rng,
                        const std::vector<double>* hz = nullptr) {
  const size_t n = phase.size(), count = amp.size();
  std::vector<double> cs(count), sn(count);
  for (size_t h = 0; h < count; ++h) {
    const double theta = rng.uniform(0, kTwoPi);
    cs[h] = std::cos(theta);
    sn[h] = std::sin(theta);
  }
  Buffer out(n);
  for (size_t i = 0; i < n; ++i) {
    const double x = kTwoPi * phase[i];
    const double c1 = std::cos(x), s1 = std::sin(x);
    double ch = 1.0, sh = 0.0, sum = 0.0;
    for (size_t h = 0; h < count; ++h) {
      const double c = ch * c1 - sh * s1;
      sh = sh * c1 + ch * s1;
      ch = c;
      double a = amp[h];
      if (hz) a *= std::clamp((18000.0 - static_cast<double>(h + 1) * (*hz)[i]) / 2000.0, 0.0, 1.0);
      sum += a * (sh * cs[h] + ch * sn[h]);
    }
    out[i] = static_cast<float>(sum);
  }
  return out;
}

// Amplitudes falling as (1/h)^tilt, each nudged by up to +-jitter.
inline std::vector<double> falling(int count, double tilt, double jitter, Rng& rng) {
  std::vector<double> a(static_cast<size_t>(count));
  for (int h = 1; h <= count; ++h)
    a[static_cast<size_t>(h - 1)] = std::pow(1.0 / h, tilt) * rng.uniform(1 - jitter, 1 + jitter);
  return a;
}

// Event times of a Poisson process over [0, seconds).
inline std::vector<double> poisson_times(double rate_hz, double seconds, Rng& rng) {
  std::vector<double> t;
  for (double at = -std::log(1.0 - rng.uniform()) / rate_hz; at < seconds;
       at += -std::log(1.0 - rng.uniform()) / rate_hz) {
    t.push_back(at);
  }
  return t;
}

inline void mix_into(Buffer& dst, const Buffer& src, double gain) {
  for (size_t i = 0; i < dst.size() && i < src.size(); ++i) dst[i] += static_cast<float>(gain * src[i]);
}

}  // namespace bz::synth
