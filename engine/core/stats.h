#pragma once
// Run statistics: frame times, start-up milestones and the proximity-to-sound latency probe.
// Main thread only, in fixed-size storage: the audio device's thread never touches them; it stamps
// the mixer's first audible frames with their time instead (Mixer::mix's sound_time).
#include <functional>
#include <optional>
#include <string>

#include "engine/core/mixer.h"

namespace bz {

// Seconds on the stats clock. Wall time since process start by default; capture runs switch to
// app time so their figures repeat.
double stats_now();
void stats_use_clock(std::function<double()> now);  // empty: back to wall time
// Always the wall clock, and safe on any thread: what the audio device stamps its mixes with.
double stats_wall_now();

void stats_frame_time(double seconds);
// A window frame that showed what was already on screen, so it was neither drawn nor presented.
void stats_frame_undrawn();
// Records the first time a milestone is reached ("first_frame", "first_tool_ready"); later marks are ignored.
void stats_mark(const char* name);
std::optional<double> stats_milestone(const std::string& name);

// What reports proximity now, for the report ("held inputs", "iio-sensor-proxy").
void stats_proximity_source(const std::string& source);
// A proximity change was reported: arms the probe for the next voice that starts. The change
// happened signal_age_s before this call (a sensor's signal waits for the frame), and its latency
// counts from then; source says where it came from.
void stats_proximity_report(double signal_age_s = 0, const std::string& source = "held inputs");
// A voice of mixer was started; the first one after an armed report is watched.
void stats_voice_started(const Mixer& mixer, VoiceId v);
// After mixing, or once a frame: takes the watched voice's first audible sound from mixer.
void stats_poll(const Mixer& mixer);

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
