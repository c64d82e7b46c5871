#include "engine/core/stats.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/engine.h"

namespace bz {
namespace {

using SteadyClock = std::chrono::steady_clock;

// Taken during static initialisation: as close to process start as portable code gets.
const SteadyClock::time_point g_process_start = SteadyClock::now();

struct Probe {
  bool armed = false;     // a report came, no voice started yet
  bool watching = false;  // a voice is watched, its first audible frame not yet seen
  double report_time = 0;
  double wait = 0;  // from the change to its report
  std::string source;
  const Mixer* mixer = nullptr;
  uint64_t last_end = 0;  // frames_mixed at the end of the previous mix seen
  VoiceId voice;
};

struct StatsState {
  std::mutex mu;
  std::function<double()> clock;
  std::vector<double> frame_times;
  std::map<std::string, double> milestones;
  Probe probe;
  std::string proximity_source = "held inputs";
  struct Latency {
    std::string source;
    double seconds, wait;
  };
  std::vector<Latency> latencies;
};

StatsState& state() {
  static StatsState s;
  return s;
}

double wall_now() { return std::chrono::duration<double>(SteadyClock::now() - g_process_start).count(); }

double percentile(const std::vector<double>& sorted, double p) {
  if (sorted.empty()) return 0;
  size_t i = static_cast<size_t>(p * static_cast<double>(sorted.size() - 1) + 0.5);
  return sorted[std::min(i, sorted.size() - 1)];
}

}  // namespace

double stats_now() {
  auto& s = state();
  std::function<double()> clock;
  {
    std::lock_guard lock(s.mu);
    clock = s.clock;
  }
  return clock ? clock() : wall_now();
}

void stats_use_clock(std::function<double()> now) {
  auto& s = state();
  std::lock_guard lock(s.mu);
  s.clock = std::move(now);
}

void stats_frame_time(double seconds) {
  auto& s = state();
  std::lock_guard lock(s.mu);
  s.frame_times.push_back(seconds);
}

void stats_mark(const char* name) {
  double t = stats_now();
  auto& s = state();
  std::lock_guard lock(s.mu);
  s.milestones.try_emplace(name, t);
}

std::optional<double> stats_milestone(const std::string& name) {
  auto& s = state();
  std::lock_guard lock(s.mu);
  auto it = s.milestones.find(name);
  if (it == s.milestones.end()) return std::nullopt;
  return it->second;
}

void stats_proximity_source(const std::string& source) {
  auto& s = state();
  std::lock_guard lock(s.mu);
  s.proximity_source = source;
}

void stats_proximity_report(double signal_age_s, const std::string& source) {
  double t = stats_now() - signal_age_s;
  Engine* e = Engine::current();
  uint64_t mixed = e ? e->mixer().frames_mixed() : 0;
  auto& s = state();
  std::lock_guard lock(s.mu);
  // A newer report restarts the measurement: the sound answers the latest change.
  s.probe = Probe{};
  s.probe.armed = true;
  s.probe.report_time = t;
  s.probe.wait = signal_age_s;
  s.probe.source = source;
  s.probe.mixer = e ? &e->mixer() : nullptr;
  s.probe.last_end = mixed;
}

void stats_voice_started(VoiceId v) {
  auto& s = state();
  std::lock_guard lock(s.mu);
  if (!s.probe.armed) return;
  s.probe.armed = false;
  s.probe.watching = true;
  s.probe.voice = v;
}

void stats_after_mix(Mixer& mixer, double wall_time_of_mix, double device_latency_s) {
  auto& s = state();
  // The main thread holds this lock only for a few instructions, so the audio thread may wait on it.
  std::lock_guard lock(s.mu);
  Probe& p = s.probe;
  if (!p.armed && !p.watching) return;
  if (p.mixer && p.mixer != &mixer) return;
  uint64_t end = mixer.frames_mixed();
  uint64_t start = p.last_end;
  p.last_end = end;
  if (!p.watching) return;
  int64_t first = mixer.first_audible_frame(p.voice);
  if (first < 0) return;
  double offset = static_cast<double>(first - static_cast<int64_t>(start)) / Mixer::kSampleRate;
  s.latencies.push_back({p.source, wall_time_of_mix + offset + device_latency_s - p.report_time, p.wait});
  p = Probe{};
}

namespace {

// Empty source: all of them. Call with the lock held.
LatencySummary summarise(const StatsState& s, const std::string& source) {
  LatencySummary out;
  double sum = 0, waits = 0;
  for (const StatsState::Latency& l : s.latencies) {
    if (!source.empty() && l.source != source) continue;
    ++out.count;
    out.max = std::max(out.max, l.seconds);
    out.wait_max = std::max(out.wait_max, l.wait);
    sum += l.seconds;
    waits += l.wait;
  }
  if (out.count) out.mean = sum / out.count, out.wait_mean = waits / out.count;
  return out;
}

}  // namespace

LatencySummary stats_latency() { return stats_latency(std::string()); }

LatencySummary stats_latency(const std::string& source) {
  auto& s = state();
  std::lock_guard lock(s.mu);
  return summarise(s, source);
}

std::string stats_report() {
  auto& s = state();
  std::lock_guard lock(s.mu);
  const LatencySummary lat = summarise(s, "");
  std::vector<double> sorted = s.frame_times;
  std::sort(sorted.begin(), sorted.end());
  char buf[512];
  std::string out;
  std::snprintf(buf, sizeof buf, "frames: %zu, frame time ms p50 %.2f p90 %.2f p99 %.2f max %.2f\n",
                sorted.size(), percentile(sorted, 0.5) * 1e3, percentile(sorted, 0.9) * 1e3,
                percentile(sorted, 0.99) * 1e3, sorted.empty() ? 0.0 : sorted.back() * 1e3);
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
  std::vector<std::string> sources;
  for (const StatsState::Latency& l : s.latencies)
    if (std::find(sources.begin(), sources.end(), l.source) == sources.end()) sources.push_back(l.source);
  for (const std::string& from : sources) {
    const LatencySummary l = summarise(s, from);
    std::snprintf(buf, sizeof buf, "  from %s: count %d, max %.1f ms, mean %.1f ms", from.c_str(), l.count,
                  l.max * 1e3, l.mean * 1e3);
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
  std::lock_guard lock(s.mu);
  s.frame_times.clear();
  s.milestones.clear();
  s.latencies.clear();
  s.probe = Probe{};
  s.proximity_source = "held inputs";
}

}  // namespace bz
