#include "engine/sdl/sdl_audio.h"

#include <cstring>

#include "engine/core/mixer.h"
#include "engine/core/stats.h"
#include "platform/engine/log.h"

namespace bz::sdl {

void ReopenBackoff::wait_longer(double now) {
  delay_ = delay_ * 2 < kMax ? delay_ * 2 : kMax;
  next_try_ = now + delay_;
}

bool ReopenBackoff::lost(double now) {
  open_since_ = -1;
  if (episode_) {
    wait_longer(now);
    return false;
  }
  episode_ = true;
  delay_ = kFirst;
  next_try_ = now + delay_;
  return true;
}

void ReopenBackoff::failed(double now) {
  if (episode_) wait_longer(now);
}

void ReopenBackoff::opened(double now) { open_since_ = now; }

bool ReopenBackoff::settled(double now) {
  if (!episode_ || open_since_ < 0 || now - open_since_ < kSettle) return false;
  episode_ = false;
  delay_ = kFirst;
  return true;
}

AudioOut::~AudioOut() { close(); }

bool AudioOut::open(Mixer* mixer) {
  mixer_ = mixer;
  if (!subsystem_) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      log_warning(std::string("no audio: ") + SDL_GetError() + "; running silent");
      logged_missing_ = true;
      return false;
    }
    subsystem_ = true;
  }
  return try_open();
}

bool AudioOut::try_open() {
  if (device_ || !subsystem_ || !mixer_) return device_ != 0;
  SDL_AudioSpec want{};
  want.freq = Mixer::kSampleRate;
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = kBufferFrames;
  want.callback = &AudioOut::callback;
  want.userdata = this;
  SDL_AudioSpec have{};
  // No allowed changes: SDL converts to whatever the hardware wants, so the mixer's format holds.
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (!device_) {
    if (!logged_missing_) log_warning(std::string("no audio device: ") + SDL_GetError() + "; running silent");
    logged_missing_ = true;
    return false;
  }
  obtained_frames_ = have.samples ? have.samples : kBufferFrames;
  // Within a loss episode the recovery is told once the device has stayed up.
  if (logged_missing_ && !backoff_.in_episode()) log_info("audio device opened");
  logged_missing_ = false;
  SDL_PauseAudioDevice(device_, 0);
  return true;
}

void AudioOut::stop_for_exit() {
  if (!device_) return;
  // Pausing takes the device's lock, so no callback is running once it returns, and a paused
  // device never calls it again.
  SDL_PauseAudioDevice(device_, 1);
  left_for_exit_ = true;
}

void AudioOut::close() {
  if (left_for_exit_) return;
  if (device_) {
    // The callback stops at once; closing then only waits out SDL's drain of silence.
    SDL_PauseAudioDevice(device_, 1);
    SDL_CloseAudioDevice(device_);
    device_ = 0;
  }
  if (subsystem_) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    subsystem_ = false;
  }
}

double AudioOut::latency_seconds() const {
  return static_cast<double>(obtained_frames_) / Mixer::kSampleRate;
}

void fill_device_buffer(Mixer* mixer, double device_latency_s, Uint8* stream, int len) {
  if (!mixer) {
    std::memset(stream, 0, static_cast<size_t>(len));
    return;
  }
  mixer->mix(reinterpret_cast<float*>(stream), len / static_cast<int>(2 * sizeof(float)),
             stats_wall_now() + device_latency_s);
}

// SDL's audio thread. The mixer and the latency are set before the device starts and stay until
// it is closed.
void AudioOut::callback(void* self, Uint8* stream, int len) {
  auto* a = static_cast<AudioOut*>(self);
  fill_device_buffer(a->mixer_, a->latency_seconds(), stream, len);
}

void AudioOut::handle_event(const SDL_Event& e) {
  if (e.type == SDL_AUDIODEVICEREMOVED && !e.adevice.iscapture && device_ && e.adevice.which == device_) {
    SDL_CloseAudioDevice(device_);
    device_ = 0;
    lost_pending_ = true;
  } else if (e.type == SDL_AUDIODEVICEADDED && !e.adevice.iscapture && !device_) {
    retry_now_ = true;
  }
}

void AudioOut::tick(double now) {
  if (lost_pending_) {
    lost_pending_ = false;
    if (backoff_.lost(now)) log_warning("audio device lost; running silent until it returns");
    logged_missing_ = true;
  }
  if (device_ || !mixer_) {
    silent_since_ = -1;
    if (device_ && backoff_.settled(now)) log_info("audio device back");
    return;
  }
  run_silent(now);
  if (!subsystem_) return;
  // A machine that never had a device is not polled: the drivers complain on every attempt.
  if (!retry_now_ && !backoff_.due(now)) return;
  retry_now_ = false;
  if (try_open()) {
    backoff_.opened(now);
  } else {
    backoff_.failed(now);
  }
}

void AudioOut::run_silent(double now) {
  // Without a device the mixer still moves on the clock, so sounds end and free their players.
  constexpr double kMaxCatchUp = 0.25;  // after a stall, skip ahead rather than mix seconds at once
  if (silent_since_ < 0 || now - silent_since_ > kMaxCatchUp) silent_since_ = now;
  auto frames = static_cast<int>((now - silent_since_) * Mixer::kSampleRate);
  silent_since_ += static_cast<double>(frames) / Mixer::kSampleRate;
  scratch_.resize(2 * static_cast<size_t>(kBufferFrames));
  while (frames > 0) {
    const int n = frames < kBufferFrames ? frames : kBufferFrames;
    mixer_->mix(scratch_.data(), n, Mixer::kNeverHeard);
    frames -= n;
  }
}

}  // namespace bz::sdl
