// The circular saw: a universal motor geared 4:1 to a 24-tooth blade, and its pull cord.
#include <cmath>

#include "content/sounds/sounds.h"

namespace bz::synth {
namespace {

constexpr double kLoopSeconds = 2.0;
constexpr double kMotorHz = 350.0;  // 21000 rpm unloaded
constexpr int kGear = 4;            // motor turns per blade turn
constexpr int kPinionTeeth = 10;    // gear mesh whine at 10x the motor: 3.5 kHz
constexpr int kBladeTeeth = 24;

// Everything turns with the blade, so one spectrum over the blade phase holds the
// motor (every 4th harmonic), the gear whine and the tooth whistle; a loop needs only
// a whole number of blade turns.
std::vector<double> saw_spectrum(Rng& rng) {
  const int count = kGear * kPinionTeeth * 2 + 2;
  std::vector<double> a(static_cast<size_t>(count), 0.0);
  auto set = [&](int h, double v) { a[static_cast<size_t>(h - 1)] += v; };
  set(1, 0.12);  // blade imbalance
  set(2, 0.06);
  for (int k = 1; k * kGear <= count; ++k)
    set(k * kGear, 0.6 * std::pow(1.0 / k, 1.1) * rng.uniform(0.7, 1.3));
  set(kBladeTeeth, 0.08);
  const int whine = kGear * kPinionTeeth;
  set(whine, 0.55);
  set(whine - 1, 0.12);  // the gear runs a touch eccentric on the blade shaft
  set(whine + 1, 0.12);
  set(whine - 2, 0.04);
  set(whine + 2, 0.04);
  set(2 * whine, 0.12);
  return a;
}

struct SawRun {
  std::vector<double> speed;  // relative to kMotorHz, per sample
  double load = 0;            // 0 free running, 1 cutting
  bool loop = true;
  uint64_t seed = 1;
};

Buffer render_saw(const SawRun& run) {
  const size_t n = run.speed.size();
  Rng rng(run.seed);
  std::vector<double> blade_hz(n);
  double sum = 0;
  for (size_t i = 0; i < n; ++i) {
    blade_hz[i] = run.speed[i] * kMotorHz / kGear;
    sum += blade_hz[i];
  }
  const double turns = std::round(sum / kRate);
  const double mean_speed = sum / static_cast<double>(n) / (kMotorHz / kGear);
  const std::vector<double> blade = integrate_phase(blade_hz, run.loop ? turns : -1.0);

  Buffer tone = harmonics(blade, saw_spectrum(rng), rng, &blade_hz);
  // Torque ripple of an AC motor: a small 120 Hz buzz.
  Buffer mains(n);
  for (size_t i = 0; i < n; ++i) {
    const double x = kTwoPi * 120.0 * static_cast<double>(i) / kRate;
    mains[i] = static_cast<float>(std::sin(x) + 0.5 * std::sin(2 * x + 0.4) + 0.25 * std::sin(3 * x + 1.3));
  }
  // Brushes on the commutator, and the air the blade pushes.
  Buffer brush = white_noise(static_cast<int>(n), rng);
  Buffer air = white_noise(static_cast<int>(n), rng);
  Chain brush_f{{Biquad::highpass(4500), Biquad::lowpass(12000)}};
  Chain air_f{{Biquad::bandpass(1400, 0.6), Biquad::lowpass(5000)}};
  // Gear mesh is never a pure tone: a narrow band of noise around the whine.
  Buffer mesh = white_noise(static_cast<int>(n), rng);
  Chain mesh_f{{Biquad::bandpass(kMotorHz * kPinionTeeth * mean_speed, 30.0)}};
  if (run.loop) {
    apply_circular(brush, brush_f);
    apply_circular(air, air_f);
    apply_circular(mesh, mesh_f);
  } else {
    apply(brush, brush_f);
    apply(air, air_f);
    mesh.assign(n, 0.0f);
  }

  Buffer out(n, 0.0f);
  for (size_t i = 0; i < n; ++i) {
    const double s = run.speed[i];
    const double turn = std::sin(kTwoPi * blade[i]);
    out[i] = static_cast<float>(0.5 * tone[i] * std::pow(s, 0.8) + 0.05 * mains[i] * std::min(1.0, 4 * s) +
                                0.15 * brush[i] * std::pow(s, 1.5) +
                                0.35 * air[i] * s * s * (0.85 + 0.15 * turn) + 0.5 * mesh[i] * s * s);
  }

  if (run.load > 0) {
    // Ragged cutting roar: the wood bites unevenly, each tooth takes a chip.
    const Buffer bite = smooth_random(static_cast<int>(n), 7.0, rng);
    Buffer roar = white_noise(static_cast<int>(n), rng);
    Buffer roar_hi = white_noise(static_cast<int>(n), rng);
    apply_circular(roar, Chain{{Biquad::bandpass(900, 0.7), Biquad::lowpass(4000)}});
    apply_circular(roar_hi, Chain{{Biquad::bandpass(2400, 1.0)}});
    for (size_t i = 0; i < n; ++i) {
      const double b = std::exp(0.7 * bite[i]);
      const double tooth = 0.5 + 0.5 * std::sin(kTwoPi * kBladeTeeth * blade[i]);
      out[i] += static_cast<float>(run.load * b * (0.7 * roar[i] + 0.5 * roar_hi[i] * (0.4 + 0.6 * tooth)));
    }
    for (double t : poisson_times(260.0, static_cast<double>(n) / kRate, rng)) {
      const long at = samples(t);
      Buffer chip =
          noise_burst(samples(0.005), 0.0001, rng.uniform(0.0005, 0.0018), rng,
                      Chain{{Biquad::bandpass(rng.uniform(1000, 4000), 1.2), Biquad::lowpass(8000)}});
      const double b = std::exp(0.7 * bite[static_cast<size_t>(at) % n]);
      add_at(out, chip, at, static_cast<float>(run.load * 0.6 * b * rng.uniform(0.3, 1.0)), true);
    }
  }

  // Plastic housing and guard.
  Chain body{{Biquad::highpass(80, 0.7), Biquad::peak(900, 1.2, 3), Biquad::lowpass(14000)}};
  if (run.loop) {
    apply_circular(out, body);
  } else {
    apply(out, body);
  }
  return out;
}

Buffer saw_idle() {
  return render_saw({std::vector<double>(static_cast<size_t>(samples(kLoopSeconds)), 1.0), 0.0, true, 41});
}

Buffer saw_active() {
  // Under load the motor drops to 288 Hz (a whole number of blade turns per loop) and
  // hunts a little as the wood varies.
  const int n = samples(kLoopSeconds);
  Rng rng(42);
  const Buffer hunt = smooth_random(n, 4.0, rng);
  std::vector<double> speed(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i)
    speed[static_cast<size_t>(i)] = (288.0 / kMotorHz) * (1.0 + 0.015 * hunt[static_cast<size_t>(i)]);
  return render_saw({speed, 1.0, true, 43});
}

Buffer saw_start() {
  // Spins up over 0.55 s and runs on briefly at full speed, ending where the idle loop begins.
  const int n = samples(0.8);
  const double spin = 0.55;
  std::vector<double> speed(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    const double u = std::min(1.0, static_cast<double>(i) / kRate / spin);
    speed[static_cast<size_t>(i)] = 1.0 - std::pow(1.0 - u, 2.5);
  }
  Buffer out = render_saw({speed, 0.0, false, 44});
  // The trigger and the jolt of the motor taking up.
  Rng rng(45);
  Buffer clack = noise_burst(samples(0.02), 0.0001, 0.002, rng, Chain{{Biquad::bandpass(2500, 1.0)}});
  add_at(out, clack, 0, 0.5f, false);
  add_mode(out, samples(0.004), 140, 0.03, 0.35, false);
  fade_edges(out, 0.0005, 0.02);
  return out;
}

// A rope pulled through its guide: friction rising and falling with the pull speed, and
// the starter's pawls rattling at a rate that follows it.
Buffer pull_cord(double pull_s, double peak_at, double recoil, uint64_t seed) {
  const int n = samples(pull_s + 0.25);
  Rng rng(seed);
  std::vector<double> v(static_cast<size_t>(n), 0.0);
  for (int i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / kRate;
    if (t < pull_s) {
      // A skewed hump peaking at peak_at of the pull.
      const double u = t / pull_s;
      const double k = std::log(0.5) / std::log(peak_at);
      v[static_cast<size_t>(i)] = std::pow(std::sin(kPi * std::pow(u, k)), 1.3);
    } else if (t < pull_s + 0.18) {
      // The spring winds the rope back in, slower and softer.
      const double u = (t - pull_s) / 0.18;
      v[static_cast<size_t>(i)] = recoil * std::sin(kPi * u);
    }
  }
  Buffer noise = white_noise(n, rng);
  Buffer out(static_cast<size_t>(n), 0.0f);
  Biquad band = Biquad::bandpass(800, 2.0);
  Biquad rough = Biquad::lowpass(300);
  Buffer fibre = white_noise(n, rng);
  for (int i = 0; i < n; ++i) {
    const double s = v[static_cast<size_t>(i)];
    if (i % 32 == 0) band.set(Biquad::bandpass(500 + 2800 * s, 1.6));
    // Rope fibres make the friction grainy rather than a smooth hiss.
    const double grain = 0.6 + 0.8 * std::fabs(rough(fibre[static_cast<size_t>(i)]) * 6.0);
    out[static_cast<size_t>(i)] =
        static_cast<float>(band(noise[static_cast<size_t>(i)]) * std::pow(s, 1.2) * grain);
  }
  // Pawl rattle.
  double phase = 0;
  for (int i = 0; i < n; ++i) {
    const double s = v[static_cast<size_t>(i)];
    phase += (8.0 + 55.0 * s) / kRate;
    if (phase < 1.0 || s < 0.05) continue;
    phase -= 1.0;
    const double a = 0.35 * s * rng.uniform(0.6, 1.2);
    add_mode(out, i, 2300 * rng.uniform(0.95, 1.05), 0.0018, a, false, rng.uniform(0, kTwoPi));
    add_mode(out, i, 3900 * rng.uniform(0.95, 1.05), 0.0012, 0.6 * a, false, rng.uniform(0, kTwoPi));
    Buffer tick = noise_burst(samples(0.002), 0.00005, 0.0003, rng,
                              Chain{{Biquad::highpass(2000), Biquad::lowpass(10000)}});
    add_at(out, tick, i, static_cast<float>(0.5 * a), false);
  }
  // The handle knocking the housing at full stretch.
  const long end = samples(pull_s);
  add_mode(out, end, 190, 0.025, 0.4, false);
  Buffer knock = noise_burst(samples(0.03), 0.0002, 0.004, rng, Chain{{Biquad::bandpass(1200, 0.8)}});
  add_at(out, knock, end, 0.5f, false);
  apply(out, Biquad::highpass(120));
  fade_edges(out, 0.002, 0.02);
  return out;
}

}  // namespace

void add_saw_sounds(std::vector<SoundDef>& out) {
  out.push_back({"circularsaw_start", false, Level::OneShot, saw_start});
  out.push_back({"circularsaw_idle", true, Level::Idle, saw_idle});
  out.push_back({"circularsaw_active", true, Level::Active, saw_active});
  out.push_back({"amoqoqva_1", false, Level::OneShot, [] { return pull_cord(0.34, 0.4, 0.35, 46); }});
  out.push_back({"amoqoqva_2", false, Level::OneShot, [] { return pull_cord(0.42, 0.55, 0.25, 47); }});
}

const bool kRegistered = register_sounds("saw", add_saw_sounds);

}  // namespace bz::synth
