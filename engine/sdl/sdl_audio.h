#pragma once
// The audio device: 48 kHz float stereo with a short buffer, pulling the engine's mixer.
// No device means silence, logged once; a lost device is reopened every couple of seconds.
#include <SDL.h>

#include <string>
#include <vector>

namespace bz {
class Mixer;
}

namespace bz::sdl {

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
  // Seconds a sample waits in the device after it was mixed (one buffer).
  double latency_seconds() const;
  int buffer_frames() const { return obtained_frames_; }

  // Device removal and arrival.
  void handle_event(const SDL_Event& e);
  // Retries a lost device now and then (and any device once one is announced); while there is
  // none, mixes into nothing at the pace of the clock. now is seconds on any steady clock.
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
  bool lost_ = false;  // had a device and lost it: poll for its return
  double next_retry_ = 0;
  double silent_since_ = -1;  // clock already mixed into nothing; < 0: not running silent
  std::vector<float> scratch_;
};

}  // namespace bz::sdl
