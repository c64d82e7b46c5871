// bz_synth [--report] OUTDIR [NAME...]   synthesise every sound (or the named ones) to OUTDIR/NAME.wav;
//                                        a level line per sound with --report or BZ_SOUND_REPORT=1,
//                                        else only for a sound that clips or clicks
// bz_synth --check DIR        re-read the written files and check levels and loop seams
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "content/sounds/sounds.h"
#include "content/sounds/wav.h"

namespace bz::synth {
namespace {

// Loudness targets, frequency weighted RMS in dBFS: working sounds sit a little
// above idling ones, and every tool lands in the same range.
double target_db(Level level) {
  switch (level) {
    case Level::Idle:
      return -17.0;
    case Level::Active:
      return -14.0;
    case Level::OneShot:
      return -16.0;
    case Level::Click:
      return -4.0;  // peak, not loudness
  }
  return -20.0;
}
constexpr double kCeilingDb = -3.0;
// The most the peak limiter may take off the loudest peak.
constexpr double kMaxSquashDb = 3.0;

// A rough ear: little weight below 100 Hz, a lift in the presence range.
double loudness_db(const Buffer& b, bool loudest_part) {
  Buffer w = b;
  Chain ear{{Biquad::highpass(100.0, 0.5), Biquad::peak(3000.0, 0.7, 4.0)}};
  apply(w, ear);
  if (!loudest_part) return 20.0 * std::log10(rms(w) + 1e-12);
  // One-shots: the loudest 300 ms, so a long quiet tail does not count.
  const int win = std::min<int>(static_cast<int>(w.size()), samples(0.3));
  double best = 0, e = 0;
  for (int i = 0; i < static_cast<int>(w.size()); ++i) {
    e += static_cast<double>(w[i]) * w[i];
    if (i >= win) e -= static_cast<double>(w[i - win]) * w[i - win];
    best = std::max(best, e);
  }
  return 10.0 * std::log10(best / win + 1e-24);
}

// Memoryless soft knee, so a loop stays a loop: linear below 3/4 of the ceiling.
void limit_peaks(Buffer& b, double ceiling) {
  const double knee = 0.75 * ceiling, room = ceiling - knee;
  for (float& s : b) {
    double a = std::fabs(s);
    if (a <= knee) continue;
    double y = knee + room * std::tanh((a - knee) / room);
    s = static_cast<float>(s < 0 ? -y : y);
  }
}

void level(Buffer& b, Level level, double trim_db) {
  if (level == Level::Click) {
    double g = db_to_gain(target_db(level) + trim_db) / (peak(b) + 1e-12);
    for (float& s : b) s = static_cast<float>(s * g);
    return;
  }
  double g = db_to_gain(target_db(level) + trim_db - loudness_db(b, level == Level::OneShot));
  // Spiky sounds stop short of the target rather than having their blows squashed.
  g = std::min(g, db_to_gain(kCeilingDb + kMaxSquashDb) / (peak(b) + 1e-12));
  for (float& s : b) s = static_cast<float>(s * g);
  limit_peaks(b, db_to_gain(kCeilingDb));
}

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  size_t k = std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())));
  std::nth_element(v.begin(), v.begin() + static_cast<long>(k), v.end());
  return v[k];
}

struct Stats {
  double seconds, peak_db, loud_db, crest_db;
  SeamReport seam;
};

Stats describe(const SoundDef& def, const Buffer& b) {
  Stats st{};
  st.seconds = static_cast<double>(b.size()) / kRate;
  st.peak_db = 20.0 * std::log10(peak(b) + 1e-12);
  st.loud_db = loudness_db(b, !def.loop);
  st.crest_db = st.peak_db - 20.0 * std::log10(rms(b) + 1e-12);
  if (def.loop) st.seam = check_seam(b);
  return st;
}

bool report(const SoundDef& def, const Stats& st, bool always) {
  bool ok = st.peak_db < -0.1 && (!def.loop || st.seam.ok);
  if (ok && !always) return true;
  std::printf("%-20s %5.2fs peak %6.1f dBFS loud %6.1f dB crest %4.1f dB", def.name.c_str(), st.seconds,
              st.peak_db, st.loud_db, st.crest_db);
  if (def.loop) {
    std::printf("  seam step %.4f/%.4f bend %.4f/%.4f surprise %.4f/%.4f%s", st.seam.seam_step,
                st.seam.typical_step, st.seam.seam_bend, st.seam.typical_bend, st.seam.seam_residual,
                st.seam.typical_residual, st.seam.ok ? "" : "  CLICK AT SEAM");
  }
  if (st.peak_db >= -0.1) std::printf("  CLIPS");
  std::printf("\n");
  return ok;
}

// Magnitude of the error of a linear predictor run around the loop: entry i is how
// badly sample i follows from the ones before it (wrapping at the start).
std::vector<double> prediction_residual(const Buffer& x) {
  constexpr int kOrder = 24;
  const long n = static_cast<long>(x.size());
  std::vector<double> ac(kOrder + 1, 0.0);
  for (int lag = 0; lag <= kOrder; ++lag) {
    for (long i = 0; i < n; ++i) ac[lag] += static_cast<double>(x[i]) * x[(i + lag) % n];
  }
  ac[0] *= 1.0 + 1e-9;
  // Levinson-Durbin.
  std::vector<double> a(kOrder + 1, 0.0), prev;
  a[0] = 1.0;
  double err = ac[0] + 1e-20;
  for (int m = 1; m <= kOrder; ++m) {
    double acc = ac[m];
    for (int j = 1; j < m; ++j) acc += a[j] * ac[m - j];
    const double k = -acc / err;
    prev = a;
    for (int j = 1; j < m; ++j) a[j] = prev[j] + k * prev[m - j];
    a[m] = k;
    err *= 1.0 - k * k;
  }
  std::vector<double> res(static_cast<size_t>(n));
  for (long i = 0; i < n; ++i) {
    double e = x[i];
    for (int j = 1; j <= kOrder; ++j) e += a[j] * x[((i - j) % n + n) % n];
    res[static_cast<size_t>(i)] = std::fabs(e);
  }
  return res;
}

}  // namespace

SeamReport check_seam(const Buffer& x) {
  SeamReport r;
  const size_t n = x.size();
  if (n < 4) return r;
  std::vector<double> steps, bends;
  steps.reserve(n);
  bends.reserve(n);
  for (size_t i = 0; i + 1 < n; ++i) steps.push_back(std::fabs(x[i + 1] - x[i]));
  for (size_t i = 1; i + 1 < n; ++i) bends.push_back(std::fabs(x[i + 1] - 2.0 * x[i] + x[i - 1]));
  // High percentiles: a genuine click stands far above them, an honest seam rarely does.
  r.typical_step = percentile(steps, 0.999);
  r.typical_bend = percentile(bends, 0.999);
  r.seam_step = std::fabs(x[0] - x[n - 1]);
  // Slope continuity on both sides of the wrap.
  r.seam_bend =
      std::max(std::fabs(x[0] - 2.0 * x[n - 1] + x[n - 2]), std::fabs(x[1] - 2.0 * x[0] + x[n - 1]));
  // A broken tone can meet itself at a small step; what it cannot hide is being
  // unpredictable from the samples before it.
  std::vector<double> residual = prediction_residual(x);
  r.seam_residual = 0;
  for (size_t i = 0; i < 4; ++i) r.seam_residual = std::max(r.seam_residual, residual[i]);
  r.typical_residual = percentile(residual, 0.995);
  r.ok =
      r.seam_step <= r.typical_step && r.seam_bend <= r.typical_bend && r.seam_residual <= r.typical_residual;
  return r;
}

namespace {
std::vector<std::pair<std::string, SoundAdder>>& sound_groups() {
  static std::vector<std::pair<std::string, SoundAdder>> groups;
  return groups;
}
}  // namespace

bool register_sounds(const char* group, SoundAdder add) {
  sound_groups().emplace_back(group, add);
  return true;
}

std::vector<SoundDef> registered_sounds() {
  auto groups = sound_groups();
  std::sort(groups.begin(), groups.end());
  std::vector<SoundDef> out;
  for (const auto& g : groups) g.second(out);
  return out;
}

}  // namespace bz::synth

int main(int argc, char** argv) {
  using namespace bz::synth;
  const std::vector<SoundDef> defs = registered_sounds();
  // The build asks for the level lines only when told to: a quiet build otherwise.
  const char* env = std::getenv("BZ_SOUND_REPORT");
  bool verbose = env && *env && std::strcmp(env, "0") != 0;
  if (argc >= 2 && std::strcmp(argv[1], "--report") == 0) {
    verbose = true;
    --argc, ++argv;
  }
  if (argc < 2) {
    std::fprintf(stderr, "usage: bz_synth [--report] OUTDIR [NAME...] | bz_synth --check DIR | bz_synth --names\n");
    return 2;
  }
  // The files a full run writes, one a line: the install rules ship exactly these.
  if (std::strcmp(argv[1], "--names") == 0) {
    for (const SoundDef& def : defs) std::printf("%s.wav\n", def.name.c_str());
    return 0;
  }

  if (std::strcmp(argv[1], "--check") == 0) {
    if (argc < 3) return 2;
    bool ok = true;
    for (const SoundDef& def : defs) {
      int channels = 0, rate = 0;
      Buffer b;
      const std::string path = std::string(argv[2]) + "/" + def.name + ".wav";
      if (!read_wav(path, channels, rate, b) || rate != kRate) {
        std::printf("%-20s missing or unreadable: %s\n", def.name.c_str(), path.c_str());
        ok = false;
        continue;
      }
      // Check the first channel; the generator writes mono.
      Buffer mono;
      for (size_t i = 0; i < b.size(); i += static_cast<size_t>(channels)) mono.push_back(b[i]);
      ok = report(def, describe(def, mono), true) && ok;
    }
    return ok ? 0 : 1;
  }

  const std::string outdir = argv[1];
  bool ok = true;
  for (const SoundDef& def : defs) {
    if (argc > 2 &&
        std::find_if(argv + 2, argv + argc, [&](const char* a) { return def.name == a; }) == argv + argc) {
      continue;
    }
    Buffer b = def.make();
    level(b, def.level, def.trim_db);
    ok = report(def, describe(def, b), verbose) && ok;
    if (!write_wav(outdir + "/" + def.name + ".wav", 1, b)) {
      std::fprintf(stderr, "bz_synth: cannot write %s/%s.wav\n", outdir.c_str(), def.name.c_str());
      ok = false;
    }
  }
  return ok ? 0 : 1;
}
