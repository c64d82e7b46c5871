#include "engine/core/mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace bz {
namespace {

// Below about one 16-bit step: counts as silence for the latency probe.
constexpr float kAudibleThreshold = 1.0e-4f;

float clamp_unit(float v) {
  // NaN falls to 0 rather than poisoning the mix.
  if (!(v > 0.0f)) return 0.0f;
  return v < 1.0f ? v : 1.0f;
}

// Linear up to 0.9, then a tanh knee that never passes 1.
float soft_clip(float x) {
  constexpr float kKnee = 0.9f;
  float a = std::fabs(x);
  if (a <= kKnee) return x;
  float y = kKnee + (1.0f - kKnee) * std::tanh((a - kKnee) / (1.0f - kKnee));
  return x < 0.0f ? -y : y;
}

void add_scaled(float* __restrict dst, const float* __restrict src, int n, float g) {
  for (int k = 0; k < n; ++k) dst[k] += src[k] * g;
}

}  // namespace

size_t ClipData::frames() const { return channels > 0 ? samples.size() / static_cast<size_t>(channels) : 0; }

float ClipData::length_seconds() const {
  return static_cast<float>(frames()) / static_cast<float>(Mixer::kSampleRate);
}

Mixer::Voice* Mixer::find(VoiceId v) {
  if (v.generation == 0 || v.index >= voices_.size()) return nullptr;
  Voice& voice = voices_[v.index];
  return voice.alive && voice.generation == v.generation ? &voice : nullptr;
}

const Mixer::Voice* Mixer::find(VoiceId v) const { return const_cast<Mixer*>(this)->find(v); }

VoiceId Mixer::create_voice() {
  std::lock_guard lock(mu_);
  uint32_t index;
  if (!free_.empty()) {
    index = free_.back();
    free_.pop_back();
  } else {
    index = static_cast<uint32_t>(voices_.size());
    voices_.emplace_back();
  }
  Voice& voice = voices_[index];
  uint32_t generation = voice.generation;
  voice = Voice{};
  voice.generation = generation;
  voice.alive = true;
  return VoiceId{index, generation};
}

void Mixer::destroy_voice(VoiceId v) {
  std::lock_guard lock(mu_);
  Voice* voice = find(v);
  if (!voice) return;
  voice->alive = false;
  voice->playing = false;
  voice->clip.reset();
  // Generation 0 marks the null id, so skip it on wrap.
  if (++voice->generation == 0) voice->generation = 1;
  free_.push_back(v.index);
}

void Mixer::set_clip(VoiceId v, std::shared_ptr<const ClipData> clip) {
  std::lock_guard lock(mu_);
  Voice* voice = find(v);
  if (!voice) return;
  voice->clip = std::move(clip);
  voice->playing = false;
  voice->position = 0;
}

void Mixer::set_volume(VoiceId v, float volume) {
  std::lock_guard lock(mu_);
  Voice* voice = find(v);
  if (!voice) return;
  voice->target = clamp_unit(volume);
  // A silent voice has nothing to fade from.
  if (!voice->playing) voice->gain = voice->target;
}

float Mixer::volume(VoiceId v) const {
  std::lock_guard lock(mu_);
  const Voice* voice = find(v);
  return voice ? voice->target : 0.0f;
}

void Mixer::set_loop(VoiceId v, bool loop) {
  std::lock_guard lock(mu_);
  if (Voice* voice = find(v)) voice->loop = loop;
}

bool Mixer::loop(VoiceId v) const {
  std::lock_guard lock(mu_);
  const Voice* voice = find(v);
  return voice && voice->loop;
}

void Mixer::play(VoiceId v) {
  std::lock_guard lock(mu_);
  Voice* voice = find(v);
  // An empty looping clip would spin mix() forever.
  if (!voice || !voice->clip || voice->clip->frames() == 0) return;
  voice->playing = true;
  voice->position = 0;
  voice->gain = voice->target;
  voice->first_audible = -1;
}

void Mixer::stop(VoiceId v) {
  std::lock_guard lock(mu_);
  Voice* voice = find(v);
  if (!voice) return;
  voice->playing = false;
  voice->position = 0;
}

bool Mixer::is_playing(VoiceId v) const {
  std::lock_guard lock(mu_);
  const Voice* voice = find(v);
  return voice && voice->playing;
}

double Mixer::position_seconds(VoiceId v) const {
  std::lock_guard lock(mu_);
  const Voice* voice = find(v);
  return voice ? static_cast<double>(voice->position) / kSampleRate : 0.0;
}

void Mixer::set_master_volume(float v) {
  std::lock_guard lock(mu_);
  master_target_ = clamp_unit(v);
}

float Mixer::master_volume() const {
  std::lock_guard lock(mu_);
  return master_target_;
}

uint64_t Mixer::frames_mixed() const {
  std::lock_guard lock(mu_);
  return frames_mixed_;
}

int64_t Mixer::first_audible_frame(VoiceId v) const {
  std::lock_guard lock(mu_);
  const Voice* voice = find(v);
  return voice ? voice->first_audible : -1;
}

size_t Mixer::voice_count() const {
  std::lock_guard lock(mu_);
  return voices_.size() - free_.size();
}

size_t Mixer::playing_count() const {
  std::lock_guard lock(mu_);
  size_t n = 0;
  for (const Voice& voice : voices_) n += voice.alive && voice.playing;
  return n;
}

void Mixer::mix_voice(Voice& voice, float* out, int frames) {
  const ClipData& clip = *voice.clip;
  const size_t length = clip.frames();
  const size_t stride = static_cast<size_t>(clip.channels);
  const bool mono = clip.channels == 1;
  const float* data = clip.samples.data();
  const float g0 = voice.gain;
  const float dg = (voice.target - voice.gain) / static_cast<float>(frames);

  int i = 0;
  while (i < frames && voice.playing) {
    const int run =
        static_cast<int>(std::min<size_t>(static_cast<size_t>(frames - i), length - voice.position));
    const float* src = data + voice.position * stride;
    float* dst = out + 2 * i;
    if (voice.first_audible < 0) {
      for (int k = 0; k < run; ++k) {
        const float g = g0 + dg * static_cast<float>(i + k + 1);
        const float l = src[k * stride] * g;
        const float r = mono ? l : src[k * stride + 1] * g;
        if (std::fabs(l) > kAudibleThreshold || std::fabs(r) > kAudibleThreshold) {
          voice.first_audible = static_cast<int64_t>(frames_mixed_) + i + k;
          break;
        }
      }
    }
    if (dg == 0.0f && stride == 2) {
      // Steady stereo gain, the common case: one flat multiply-add the compiler vectorises.
      add_scaled(dst, src, 2 * run, g0);
    } else if (mono) {
      for (int k = 0; k < run; ++k) {
        const float s = src[k] * (g0 + dg * static_cast<float>(i + k + 1));
        dst[2 * k] += s;
        dst[2 * k + 1] += s;
      }
    } else {
      for (int k = 0; k < run; ++k) {
        const float g = g0 + dg * static_cast<float>(i + k + 1);
        dst[2 * k] += src[k * stride] * g;
        dst[2 * k + 1] += src[k * stride + 1] * g;
      }
    }
    i += run;
    voice.position += static_cast<size_t>(run);
    if (voice.position >= length) {
      voice.position = 0;
      if (!voice.loop) voice.playing = false;
    }
  }
  voice.gain = voice.target;
}

void Mixer::mix(float* out, int frames) {
  if (!out || frames <= 0) return;
  std::lock_guard lock(mu_);
  std::memset(out, 0, sizeof(float) * 2 * static_cast<size_t>(frames));
  for (Voice& voice : voices_) {
    if (voice.alive && voice.playing) mix_voice(voice, out, frames);
  }
  const float m0 = master_gain_;
  const float dm = (master_target_ - master_gain_) / static_cast<float>(frames);
  for (int k = 0; k < frames; ++k) {
    const float m = m0 + dm * static_cast<float>(k + 1);
    out[2 * k] = soft_clip(out[2 * k] * m);
    out[2 * k + 1] = soft_clip(out[2 * k + 1] * m);
  }
  master_gain_ = master_target_;
  frames_mixed_ += static_cast<uint64_t>(frames);
}

}  // namespace bz
