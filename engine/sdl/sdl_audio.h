#pragma once
// The audio device: 48 kHz float stereo with a short buffer, pulling the engine's mixer.
// No device means silence, logged once; a lost device is reopened with a growing delay.
#include <SDL.h>

#include <string>
#include <vector>

namespace bz {
class Mixer;
}

namespace bz::sdl {

// What the device's thread runs for each buffer of len bytes: the mix, stamped with when it will be
// heard. No lock, no allocation, nothing that can block; a null mixer gives silence.
void fill_device_buffer(Mixer* mixer, double device_latency_s, Uint8* stream, int len);

// When to try a lost device again. One episode runs from a loss until a reopened device has stayed
// up for kSettle seconds; within it the wait doubles from kFirst to kMax after each failed try and
// each reopened device that dies again, so a device that opens and then dies is not hammered.
// Times are seconds on any steady clock.
class ReopenBackoff {
 public:
  static constexpr double kFirst = 0.5;
  static constexpr double kMax = 30.0;
  static constexpr double kSettle = 10.0;

  // The open device died. True for the first loss of an episode (the one to log).
  bool lost(double now);
  // A reopen attempt failed.
  void failed(double now);
  // A reopen attempt (or an announced device) opened.
  void opened(double now);
  // True once, when a reopened device has stayed up long enough to end the episode (log it).
  bool settled(double now);
  // A lost device is waiting to be tried and its wait is over.
  bool due(double now) const { return episode_ && open_since_ < 0 && now >= next_try_; }
  bool in_episode() const { return episode_; }
  double next_try() const { return next_try_; }

 private:
  void wait_longer(double now);

  bool episode_ = false;
  double delay_ = kFirst;
  double next_try_ = 0;
  double open_since_ = -1;  // < 0: closed
};

class AudioOut {
 public:
  static constexpr int kBufferFrames = 512;

  AudioOut() = default;
  ~AudioOut();
  AudioOut(const AudioOut&) = delete;
  AudioOut& operator=(const AudioOut&) = delete;

  // Starts pulling from mixer; false when no device could be opened (the program stays silent).
  bool open(Mixer* mixer);
  void close();
  bool is_open() const { return device_ != 0; }
  // For a process that is ending: the mixer is pulled no more from the return on, and the open
  // device is left to the process's end, since SDL's close waits out its thread's sleep and a
  // drain of two buffers of silence. close() then leaves it alone.
  void stop_for_exit();
  bool left_for_exit() const { return left_for_exit_; }
  // Seconds a sample waits in the device after it was mixed (one buffer).
  double latency_seconds() const;
  int buffer_frames() const { return obtained_frames_; }

  // Device removal and arrival.
  void handle_event(const SDL_Event& e);
  // Retries a lost device on the back-off schedule (and any device once one is announced); while
  // there is none, mixes into nothing at the pace of the clock. now is seconds on a steady clock.
  void tick(double now);

 private:
  static void callback(void* self, Uint8* stream, int len);
  bool try_open();
  void run_silent(double now);

  Mixer* mixer_ = nullptr;
  SDL_AudioDeviceID device_ = 0;
  int obtained_frames_ = 0;
  bool subsystem_ = false;
  bool logged_missing_ = false;
  bool retry_now_ = false;
  bool lost_pending_ = false;
  bool left_for_exit_ = false;  // removed since the last tick, which has the clock to record it
  ReopenBackoff backoff_;
  double silent_since_ = -1;  // clock already mixed into nothing; < 0: not running silent
  std::vector<float> scratch_;
};

}  // namespace bz::sdl
