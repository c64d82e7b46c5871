#pragma once
// Run statistics: frame times, start-up milestones and the proximity-to-sound latency probe.
// Thread-safe: the audio callback reports mixes from its own thread.
#include <functional>
#include <optional>
#include <string>

#include "engine/core/mixer.h"

namespace bz {

// Seconds on the stats clock. Wall time since process start by default; capture runs switch to
// app time so their figures repeat.
double stats_now();
void stats_use_clock(std::function<double()> now);  // empty: back to wall time

void stats_frame_time(double seconds);
// Records the first time a milestone is reached ("first_frame", "first_tool_ready"); later marks are ignored.
void stats_mark(const char* name);
std::optional<double> stats_milestone(const std::string& name);

// What reports proximity now, for the report ("held inputs", "iio-sensor-proxy").
void stats_proximity_source(const std::string& source);
// A proximity change was reported: arms the probe for the next voice that starts. The change
// happened signal_age_s before this call (a sensor's signal waits for the frame), and its latency
// counts from then; source says where it came from.
void stats_proximity_report(double signal_age_s = 0, const std::string& source = "held inputs");
// A voice was started; the first one after an armed report is watched.
void stats_voice_started(VoiceId v);
// After each mix: wall_time_of_mix is when the buffer was mixed and device_latency_s how long the
// device holds it before the first sample sounds.
void stats_after_mix(Mixer& mixer, double wall_time_of_mix, double device_latency_s);

struct LatencySummary {
  int count = 0;
  double max = 0, mean = 0;
  // The part before the report: how long the changes waited for their frame.
  double wait_max = 0, wait_mean = 0;
};
LatencySummary stats_latency();
// Only the changes that came from this source.
LatencySummary stats_latency(const std::string& source);

std::string stats_report();
void stats_reset();

}  // namespace bz
