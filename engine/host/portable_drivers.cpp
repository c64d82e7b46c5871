/*
 * Runs frames with no window system. Each audio driver pulls one step of sound from the mixer and
 * then empties its capture buffer, while a clock decides how long that step is. WallClock measures
 * it; FixedClock repeats one value and derives app time from the frames ended.
 */
#include "engine/host/portable_drivers.h"

#include <algorithm>
#include <exception>
#include <random>
#include <thread>

#include "engine/core/stats.h"
#include "platform/engine/app.h"

namespace bz::host {

Letterbox NullVideo::view() const { return Letterbox::fit(Screen::kWidth, Screen::kHeight); }

void NullAudio::frame_done(Mixer& mixer, double step) {
  capture_.pull(mixer, step);
  capture_.clear();
}

void CaptureAudio::frame_done(Mixer& mixer, double step) {
  capture_.pull(mixer, step);
  // A failure is logged once and shows in stop().
  (void)wav_.write(capture_.samples().data(), capture_.samples().size());
  capture_.clear();
}

double WallClock::begin_frame() {
  const auto t = std::chrono::steady_clock::now();
  // A two second stall comes out as a step of 0.25 s.
  step_ = first_ ? 1.0 / 60 : std::min(std::chrono::duration<double>(t - last_).count(), kMaxStep);
  if (!first_ && !idled_) stats_frame_time(step_);
  first_ = idled_ = false;
  last_ = t;
  return step_;
}

void WallClock::idle() {
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  idled_ = true;
}

FixedClock::FixedClock(double step, int64_t wall_clock_start)
    : step_(step > 0 ? step : 1.0 / 60), wall_start_(wall_clock_start) {
  // The callback holds this, so the destructor must take it back before the object goes.
  stats_use_clock([this] { return now(); });
  Clock::set_fixed(wall_start_);
}

FixedClock::~FixedClock() {
  stats_use_clock({});
  Clock::use_system();
}

double FixedClock::begin_frame() {
  work_start_ = std::chrono::steady_clock::now();
  // The cast drops the fraction: 1.5 s of app time puts the wall clock one second after its start.
  Clock::set_fixed(wall_start_ + static_cast<int64_t>(now()));
  return step_;
}

void FixedClock::end_frame() {
  ++frames_;
  stats_frame_time(std::chrono::duration<double>(std::chrono::steady_clock::now() - work_start_).count());
}

uint32_t fresh_random_seed() {
  uint64_t s = static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()) ^
               static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  try {
    std::random_device device;
    // Two 32-bit draws fill all 64 bits; if either throws, s keeps the clock value.
    s ^= (uint64_t{device()} << 32) | device();
  } catch (const std::exception&) {
    // No entropy source: the clock alone still differs from run to run.
  }
  // splitmix64's finish, so nearby clock readings give unrelated seeds.
  s += 0x9e3779b97f4a7c15ull;
  s = (s ^ (s >> 30)) * 0xbf58476d1ce4e5b9ull;
  s = (s ^ (s >> 27)) * 0x94d049bb133111ebull;
  return static_cast<uint32_t>(s ^ (s >> 31));
}

}  // namespace bz::host
