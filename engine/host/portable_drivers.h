#pragma once
// The drivers that need no window system: no video, captured or no sound, and both clocks.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/host_drivers.h"
#include "engine/core/wav_writer.h"
#include "engine/headless/audio_capture.h"

namespace bz::host {

// No window: nothing is drawn, pictures fail, scripts address the logical screen.
class NullVideo final : public VideoOut {
 public:
  void render(const DrawList&) override {}
  bool save_png(const std::string&) override { return false; }
  void present() override {}
  Letterbox view() const override;
};

// Mixes into nothing on the frame clock, so sounds still end and free their players.
class NullAudio final : public AudioOut {
 public:
  void frame_done(Mixer& mixer, double step) override;

 private:
  AudioCapture capture_{false};
};

// Writes the run's sound to a WAV file frame by frame, so a capture of any length takes the same
// memory; one too long for a WAV file goes on in more files beside it (see WavWriter).
class CaptureAudio final : public AudioOut {
 public:
  explicit CaptureAudio(std::string wav_path) : wav_(std::move(wav_path), Mixer::kSampleRate, 2) {}
  void frame_done(Mixer& mixer, double step) override;
  bool stop() override { return wav_.close(); }

 private:
  AudioCapture capture_;
  WavWriter wav_;
};

// Real time between frame starts, from a first step of 1/60 s.
class WallClock final : public FrameClock {
 public:
  // A stall (a dragged window, a debugger) must not become one giant step.
  static constexpr double kMaxStep = 0.25;

  double begin_frame() override;
  void end_frame() override { now_ += step_; }
  double now() const override { return now_; }
  // A paused app presents nothing, so nothing else would hold the loop back.
  void idle() override;

 private:
  std::chrono::steady_clock::time_point last_;
  bool first_ = true;
  bool idled_ = false;  // the frame after an idle wait is no frame time of the app's
  double step_ = 0, now_ = 0;
};

// 2026-12-23 10:13:20 UTC: where a capture's wall clock starts unless it is told another start.
inline constexpr int64_t kCaptureWallClockStart = 1'798'020'800;

// Exact steps as fast as the machine allows. While it lives, the stats run on app time, so a
// capture's figures repeat; its frame times are the work each frame took. The wall clock that
// stored time stamps and the interstitial rule read starts at wall_clock_start and follows the
// frames, so a run repeats to the byte however fast the machine and whatever holds it up; the
// system clock again at destruction.
class FixedClock final : public FrameClock {
 public:
  explicit FixedClock(double step = 1.0 / 60, int64_t wall_clock_start = kCaptureWallClockStart);
  ~FixedClock() override;
  FixedClock(const FixedClock&) = delete;
  FixedClock& operator=(const FixedClock&) = delete;

  double begin_frame() override;
  void end_frame() override;
  double now() const override { return static_cast<double>(frames_) * step_; }

 private:
  double step_;
  uint64_t frames_ = 0;
  int64_t wall_start_;
  std::chrono::steady_clock::time_point work_start_;
};

// A seed for a run that need not repeat (a window run): the system's entropy, mixed with the
// clock, or the clock alone where there is no entropy to be had.
uint32_t fresh_random_seed();

}  // namespace bz::host
