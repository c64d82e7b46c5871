#pragma once
// The one software mixer: every audio player is a voice here; the device callback,
// the tests and the capture mode all pull stereo float frames from mix().
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace bz {

// A decoded sound, 48 kHz float, interleaved.
struct ClipData {
  std::string name;
  int channels = 2;  // 1 or 2
  std::vector<float> samples;

  size_t frames() const;
  float length_seconds() const;
};

// Slot index plus generation; a destroyed voice's id reads as stale from then on.
struct VoiceId {
  uint32_t index = 0;
  uint32_t generation = 0;

  explicit operator bool() const { return generation != 0; }
  bool operator==(const VoiceId&) const = default;
};

class Mixer {
 public:
  static constexpr int kSampleRate = 48000;

  VoiceId create_voice();
  void destroy_voice(VoiceId v);
  // Stops the voice and rewinds it.
  void set_clip(VoiceId v, std::shared_ptr<const ClipData> clip);
  // Clamped to 0..1; ramped across the next mixed buffer.
  void set_volume(VoiceId v, float volume);
  float volume(VoiceId v) const;
  void set_loop(VoiceId v, bool loop);
  bool loop(VoiceId v) const;
  // Restarts from the beginning; a voice without a clip stays silent.
  void play(VoiceId v);
  void stop(VoiceId v);
  bool is_playing(VoiceId v) const;
  double position_seconds(VoiceId v) const;
  void set_master_volume(float v);
  float master_volume() const;

  // Writes frames stereo frames (2 * frames floats) to out. Allocation free.
  void mix(float* out, int frames);
  uint64_t frames_mixed() const;
  // First frame (in frames_mixed() units) where the voice was audible since its
  // last play(), or -1.
  int64_t first_audible_frame(VoiceId v) const;

  size_t voice_count() const;
  size_t playing_count() const;

 private:
  struct Voice {
    uint32_t generation = 1;
    bool alive = false;
    std::shared_ptr<const ClipData> clip;
    float target = 1.0f;
    float gain = 1.0f;
    bool loop = false;
    bool playing = false;
    size_t position = 0;
    int64_t first_audible = -1;
  };

  Voice* find(VoiceId v);
  const Voice* find(VoiceId v) const;
  void mix_voice(Voice& voice, float* out, int frames);

  mutable std::mutex mu_;
  std::vector<Voice> voices_;
  std::vector<uint32_t> free_;
  float master_target_ = 1.0f;
  float master_gain_ = 1.0f;
  uint64_t frames_mixed_ = 0;
};

}  // namespace bz
