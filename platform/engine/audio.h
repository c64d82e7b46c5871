#pragma once
// Audio clips and audio players. Every player is a voice of the one mixer.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/object.h"

namespace bz {

struct ClipData;

class AudioClip {
 public:
  // WAV bytes; nullptr (with one log line) when they are not a usable WAV.
  static std::shared_ptr<AudioClip> from_wav(const std::vector<uint8_t>& bytes, std::string name);
  // The package sound assets/NAME.wav, cached per name; nullptr when missing.
  static std::shared_ptr<AudioClip> load(const std::string& name);
  // 48 kHz interleaved float samples.
  static std::shared_ptr<AudioClip> from_samples(std::string name, int channels, std::vector<float> samples);

  const std::string& name() const { return name_; }
  float length() const;
  int channels() const;
  bool loaded() const { return data_ != nullptr || !source_.empty(); }
  // Drops the clip's samples; a player already playing keeps its own reference until it stops.
  void unload_audio_data() {
    data_.reset();
    source_.clear();
  }
  // The samples; a package sound reads them on first use.
  const std::shared_ptr<const ClipData>& data() const;

 private:
  std::string name_;
  mutable std::shared_ptr<const ClipData> data_;
  // The package address of a sound whose samples are read when first played; cleared once read,
  // or when reading fails (logged once).
  mutable std::string source_;
  int channels_ = 0;
  float length_ = 0;
};

class AudioSource : public Component {
 public:
  AudioSource();
  ~AudioSource() override;

  const std::shared_ptr<AudioClip>& clip() const { return clip_; }
  void set_clip(std::shared_ptr<AudioClip> c);
  float volume() const;
  void set_volume(float v);
  bool loop() const;
  void set_loop(bool l);
  void play();
  void stop();
  bool is_playing() const;
  double time() const;

  void on_disable() override;

 private:
  std::shared_ptr<AudioClip> clip_;
  uint32_t voice_index_ = 0, voice_generation_ = 0;
};

}  // namespace bz
