#pragma once
// The one software mixer: every audio player is a voice here; the device callback,
// the tests and the capture mode all pull stereo float frames from mix().
//
// Threads: every call but mix() comes from one thread (the main one). mix() runs on one thread at
// a time: the device's, or the main thread's when there is no device; the hand-over between them
// must be ordered (closing the device joins its thread). Calls travel to the mixing side through a
// bounded single-producer queue and the voices' state comes back through atomics, so mix() never
// locks, allocates or waits, and a call never waits for a mix.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/spsc_queue.h"

namespace bz {

// A decoded sound at 48 kHz, interleaved: 16-bit samples as the file held them (pcm16), or float
// (samples) when it was anything else. The mixer converts 16-bit samples as it mixes them.
struct ClipData {
  std::string name;
  int channels = 2;  // 1 or 2
  std::vector<float> samples;
  std::vector<int16_t> pcm16;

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
  // Voices alive at once; create_voice() gives the null id beyond this (logged once).
  static constexpr size_t kMaxVoices = 4096;
  // Calls a mix can be behind by before they wait on the main side for the next flush().
  static constexpr size_t kQueueCapacity = 1024;

  Mixer();
  ~Mixer();
  Mixer(const Mixer&) = delete;
  Mixer& operator=(const Mixer&) = delete;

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
  // Held (the app paused): the mix fades out over the next buffer, then gives silence without
  // moving any voice on, so that the sounds go on from where they were once let go.
  void set_held(bool held);
  bool held() const { return held_; }
  // Sends calls that found the queue full; each call and each mix on the main thread does it too.
  void flush();

  // Writes frames stereo frames (2 * frames floats) to out, after applying the calls sent so far.
  // sound_time is when the buffer's first frame will be heard, on the stats clock; kNeverHeard
  // when it goes nowhere (no device), so no sound of it counts as heard.
  static constexpr double kNeverHeard = std::numeric_limits<double>::quiet_NaN();
  void mix(float* out, int frames, double sound_time = 0);
  // Any thread.
  uint64_t frames_mixed() const { return frames_mixed_.load(std::memory_order_acquire); }
  // First frame (in frames_mixed() units) where the voice was audible since its last play(), or -1;
  // and when that frame is heard, from the sound_time of its mix (nullopt if it never is).
  int64_t first_audible_frame(VoiceId v) const;
  std::optional<double> first_audible_time(VoiceId v) const;

  size_t voice_count() const;
  size_t playing_count() const;

 private:
  struct Command {
    enum class Op : uint8_t { Reset, Clip, Volume, Loop, Play, Stop, Master, Hold };
    Op op = Op::Reset;
    uint32_t index = 0;
    uint32_t serial = 0;
    float value = 0;
    const ClipData* clip = nullptr;
  };

  // The main thread's view of a voice: what it last asked for.
  struct Shadow {
    uint32_t generation = 1;
    bool alive = false;
    bool loop = false;
    bool playing = false;  // until the mixing side reports the end of this play
    float target = 1.0f;
    // Numbers each play (and each new voice in the slot), so reports of an older one are ignored.
    uint32_t serial = 0;
    std::shared_ptr<const ClipData> clip;
  };

  // The mixing side of a voice. Plain fields belong to the mixing thread; the atomics are how it
  // reports to the main thread.
  struct Voice {
    const ClipData* clip = nullptr;
    float target = 1.0f;
    float gain = 1.0f;
    bool loop = false;
    bool playing = false;
    size_t position = 0;
    uint32_t serial = 0;
    int64_t first_audible = -1;
    // The serial of the play, whether it ended, and the position reached.
    std::atomic<uint64_t> status{0};
    // The serial of the play and its first audible frame plus one (0: none yet).
    std::atomic<uint64_t> audible{0};
    std::atomic<double> audible_time{0};
  };

  static constexpr size_t kChunk = 64;

  const Shadow* find(VoiceId v) const;
  Shadow* find(VoiceId v) { return const_cast<Shadow*>(std::as_const(*this).find(v)); }
  Voice& voice(uint32_t index) const { return chunks_[index / kChunk][index % kChunk]; }
  bool ended(uint32_t index, const Shadow& s) const;
  void send(const Command& c);
  void retire(std::shared_ptr<const ClipData> clip);
  void apply(const Command& c);
  template <class Sample>
  void mix_voice(Voice& v, const Sample* data, float* out, int frames, double sound_time);

  // Main thread.
  std::vector<Shadow> shadows_;
  std::vector<uint32_t> free_;
  float master_volume_ = 1.0f;
  bool held_ = false;
  bool logged_full_ = false;
  uint64_t issued_ = 0;  // calls sent, in queue order
  std::deque<Command> backlog_;
  // Clips the mixing side may still read, kept until the call that replaced them is applied.
  std::deque<std::pair<uint64_t, std::shared_ptr<const ClipData>>> retired_;

  // Allocated by the main thread before the first call naming one of their slots is sent.
  std::unique_ptr<Voice[]> chunks_[kMaxVoices / kChunk];
  SpscQueue<Command, kQueueCapacity> queue_;

  // Mixing thread.
  size_t voice_end_ = 0;  // one past the highest slot named so far
  float master_target_ = 1.0f;
  float master_gain_ = 1.0f;
  float hold_target_ = 1.0f;  // 0 while held
  float hold_gain_ = 1.0f;
  std::atomic<uint64_t> frames_mixed_{0};
  std::atomic<uint64_t> applied_{0};  // calls applied, read by the main thread
};

}  // namespace bz
