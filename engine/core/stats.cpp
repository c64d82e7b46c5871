#include "engine/core/stats.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <vector>

namespace bz {
namespace {

using SteadyClock = std::chrono::steady_clock;

// Taken during static initialisation: as close to process start as portable code gets.
const SteadyClock::time_point g_process_start = SteadyClock::now();

// Frame times by 20 microsecond steps up to 250 ms (the wall clock's longest step), the rest in
// one last bin: the same memory after a minute or a day.
class FrameHistogram {
 public:
  static constexpr double kBin = 20e-6;
  static constexpr size_t kBins = 12500;

  void add(double seconds) {
    const double b = std::round(std::max(seconds, 0.0) / kBin);
    ++bins_[b < static_cast<double>(kBins) ? static_cast<size_t>(b) : kBins];
    ++count_;
    max_ = std::max(max_, seconds);
  }
  uint64_t count() const { return count_; }
  double max() const { return max_; }
  // The frame time at rank round(p * (count - 1)) in sorted order, to one bin; past the last
  // bin, the longest frame.
  double percentile(double p) const {
    if (count_ == 0) return 0;
    const uint64_t rank = static_cast<uint64_t>(p * static_cast<double>(count_ - 1) + 0.5);
    uint64_t seen = 0;
    for (size_t b = 0; b < kBins; ++b) {
      seen += bins_[b];
      if (seen > rank) return static_cast<double>(b) * kBin;
    }
    return max_;
  }
  void clear() {
    bins_.fill(0);
    count_ = 0;
    max_ = 0;
  }

 private:
  std::array<uint32_t, kBins + 1> bins_{};
  uint64_t count_ = 0;
  double max_ = 0;
};

struct Probe {
  bool armed = false;     // a report came, no voice started yet
  bool watching = false;  // a voice is watched, its first audible frame not yet seen
  double report_time = 0;
  const Mixer* mixer = nullptr;
  VoiceId voice;
};

struct StatsState {
  std::function<double()> clock;
  FrameHistogram frames;
  std::map<std::string, double> milestones;
  Probe probe;
  int latency_count = 0;
  double latency_max = 0, latency_sum = 0;
};

StatsState& state() {
  static StatsState s;
  return s;
}

}  // namespace

double stats_wall_now() {
  return std::chrono::duration<double>(SteadyClock::now() - g_process_start).count();
}

double stats_now() {
  const auto& clock = state().clock;
  return clock ? clock() : stats_wall_now();
}

void stats_use_clock(std::function<double()> now) { state().clock = std::move(now); }

void stats_frame_time(double seconds) { state().frames.add(seconds); }

void stats_mark(const char* name) {
  double t = stats_now();
  state().milestones.try_emplace(name, t);
}

std::optional<double> stats_milestone(const std::string& name) {
  auto& s = state();
  auto it = s.milestones.find(name);
  if (it == s.milestones.end()) return std::nullopt;
  return it->second;
}

void stats_proximity_report() {
  auto& s = state();
  // A newer report restarts the measurement: the sound answers the latest change.
  s.probe = Probe{};
  s.probe.armed = true;
  s.probe.report_time = stats_now();
}

void stats_voice_started(const Mixer& mixer, VoiceId v) {
  Probe& p = state().probe;
  if (!p.armed) return;
  p.armed = false;
  p.watching = true;
  p.mixer = &mixer;
  p.voice = v;
}

void stats_poll(const Mixer& mixer) {
  auto& s = state();
  Probe& p = s.probe;
  if (!p.watching || p.mixer != &mixer) return;
  std::optional<double> heard = mixer.first_audible_time(p.voice);
  if (!heard) return;
  const double latency = *heard - p.report_time;
  ++s.latency_count;
  s.latency_sum += latency;
  s.latency_max = s.latency_count == 1 ? latency : std::max(s.latency_max, latency);
  p = Probe{};
}

LatencySummary stats_latency() {
  const auto& s = state();
  LatencySummary out;
  out.count = s.latency_count;
  out.max = s.latency_max;
  if (out.count) out.mean = s.latency_sum / out.count;
  return out;
}

std::string stats_report() {
  LatencySummary lat = stats_latency();
  const auto& s = state();
  const FrameHistogram& f = s.frames;
  char buf[512];
  std::string out;
  std::snprintf(buf, sizeof buf, "frames: %llu, frame time ms p50 %.2f p90 %.2f p99 %.2f max %.2f\n",
                static_cast<unsigned long long>(f.count()), f.percentile(0.5) * 1e3, f.percentile(0.9) * 1e3,
                f.percentile(0.99) * 1e3, f.max() * 1e3);
  out += buf;
  static constexpr const char* kStartup[] = {"first_frame", "first_tool_ready"};
  for (const char* m : kStartup) {
    auto it = s.milestones.find(m);
    if (it == s.milestones.end())
      std::snprintf(buf, sizeof buf, "start-up to %s: not reached\n", m);
    else
      std::snprintf(buf, sizeof buf, "start-up to %s: %.1f ms\n", m, it->second * 1e3);
    out += buf;
  }
  // Milestones the app reports later in a run, in the order they were reached.
  std::vector<std::pair<double, std::string>> later;
  for (const auto& [name, t] : s.milestones)
    if (std::find(std::begin(kStartup), std::end(kStartup), name) == std::end(kStartup))
      later.emplace_back(t, name);
  std::sort(later.begin(), later.end());
  for (const auto& [t, name] : later) {
    std::snprintf(buf, sizeof buf, "start-up to %s: %.1f ms\n", name.c_str(), t * 1e3);
    out += buf;
  }
  std::snprintf(buf, sizeof buf, "proximity to sound: count %d, max %.1f ms, mean %.1f ms\n", lat.count,
                lat.max * 1e3, lat.mean * 1e3);
  out += buf;
  return out;
}

void stats_reset() {
  auto& s = state();
  s.frames.clear();
  s.milestones.clear();
  s.probe = Probe{};
  s.latency_count = 0;
  s.latency_max = s.latency_sum = 0;
}

}  // namespace bz
