#include "engine/core/stats.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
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
  double wait = 0;  // from the change to its report
  size_t source = 0;
  const Mixer* mixer = nullptr;
  VoiceId voice;
};

// Latencies summed per source; a run has one or two sources, a few more go to the last slot.
struct SourceLatency {
  std::string name;
  int count = 0;
  double max = 0, sum = 0, wait_max = 0, wait_sum = 0;
  void add(double seconds, double wait) {
    max = count == 0 ? seconds : std::max(max, seconds);
    wait_max = std::max(wait_max, wait);
    sum += seconds;
    wait_sum += wait;
    ++count;
  }
  LatencySummary summary() const {
    LatencySummary out;
    out.count = count;
    out.max = max;
    out.wait_max = wait_max;
    if (count) out.mean = sum / count, out.wait_mean = wait_sum / count;
    return out;
  }
};

struct StatsState {
  std::function<double()> clock;
  FrameHistogram frames;
  unsigned long long undrawn = 0;
  std::map<std::string, double> milestones;
  Probe probe;
  std::string proximity_source = "held inputs";
  SourceLatency all;
  std::array<SourceLatency, 4> sources;
  size_t source_count = 0;
};

size_t source_slot(StatsState& s, const std::string& name) {
  for (size_t i = 0; i < s.source_count; ++i)
    if (s.sources[i].name == name) return i;
  if (s.source_count == s.sources.size()) return s.sources.size() - 1;
  s.sources[s.source_count].name = name;
  return s.source_count++;
}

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
void stats_frame_undrawn() { ++state().undrawn; }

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

void stats_proximity_source(const std::string& source) { state().proximity_source = source; }

void stats_proximity_report(double signal_age_s, const std::string& source) {
  auto& s = state();
  // A newer report restarts the measurement: the sound answers the latest change.
  s.probe = Probe{};
  s.probe.armed = true;
  s.probe.report_time = stats_now() - signal_age_s;
  s.probe.wait = signal_age_s;
  s.probe.source = source_slot(s, source);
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
  s.all.add(latency, p.wait);
  s.sources[p.source].add(latency, p.wait);
  p = Probe{};
}

LatencySummary stats_latency() { return state().all.summary(); }

LatencySummary stats_latency(const std::string& source) {
  const auto& s = state();
  for (size_t i = 0; i < s.source_count; ++i)
    if (s.sources[i].name == source) return s.sources[i].summary();
  return {};
}

std::string stats_report() {
  const LatencySummary lat = stats_latency();
  const auto& s = state();
  const FrameHistogram& f = s.frames;
  char buf[512];
  std::string out;
  std::snprintf(buf, sizeof buf, "frames: %llu, frame time ms p50 %.2f p90 %.2f p99 %.2f max %.2f\n",
                static_cast<unsigned long long>(f.count()), f.percentile(0.5) * 1e3, f.percentile(0.9) * 1e3,
                f.percentile(0.99) * 1e3, f.max() * 1e3);
  out += buf;
  std::snprintf(buf, sizeof buf, "frames left undrawn (the picture had not changed): %llu\n", s.undrawn);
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
  out += "proximity source: " + s.proximity_source + "\n";
  std::snprintf(buf, sizeof buf, "proximity to sound: count %d, max %.1f ms, mean %.1f ms\n", lat.count,
                lat.max * 1e3, lat.mean * 1e3);
  out += buf;
  for (size_t i = 0; i < s.source_count; ++i) {
    const SourceLatency& from = s.sources[i];
    if (from.count == 0) continue;
    const LatencySummary l = from.summary();
    std::snprintf(buf, sizeof buf, "  from %s: count %d, max %.1f ms, mean %.1f ms", from.name.c_str(),
                  l.count, l.max * 1e3, l.mean * 1e3);
    out += buf;
    // A sensor's signal waits for the next frame; a held key is read in its frame.
    if (l.wait_max > 0) {
      std::snprintf(buf, sizeof buf, " (waiting for the frame: max %.1f ms, mean %.1f ms)", l.wait_max * 1e3,
                    l.wait_mean * 1e3);
      out += buf;
    }
    out += "\n";
  }
  return out;
}

void stats_reset() {
  auto& s = state();
  s.frames.clear();
  s.undrawn = 0;
  s.milestones.clear();
  s.probe = Probe{};
  s.proximity_source = "held inputs";
  s.all = SourceLatency{};
  for (SourceLatency& l : s.sources) l = SourceLatency{};
  s.source_count = 0;
}

}  // namespace bz
