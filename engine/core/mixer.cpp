/*
 * Mixes many clips into one stereo float stream, with the work split between a calling side and a
 * mixing side. A public call edits a Shadow, then send() counts it and queues a Command; mix()
 * drains the queue through apply(), adds the playing voices into the buffer with mix_voice(), then
 * applies the master and hold gains and soft_clip(). Reports come back as atomic words tagged with
 * a play serial, which the queries compare with the Shadow's serial so that old ones drop out.
 * Clips cross as raw pointers, so a replaced clip waits in retired_ until applied_ has caught up.
 */
#include "engine/core/mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/engine/log.h"

namespace bz {
namespace {

// Below about one 16-bit step: counts as silence for the latency probe.
constexpr float kAudibleThreshold = 1.0e-4f;
// The exact factor SDL's converter uses, so a 16-bit clip mixes to the same floats as it did
// when it was converted at load.
constexpr float kFrom16 = 1.0f / 32768.0f;

// Status and audible words: a 23-bit play serial above a 41-bit field.
constexpr int kSerialShift = 41;
constexpr uint32_t kSerialMask = (1u << 23) - 1;
// In a status word bit 40 flags the end of a play and bits 0 to 39 hold the position. An audible
// word has no end flag and uses all 41 low bits, so it is read with kFieldMask.
constexpr uint64_t kEndedBit = uint64_t{1} << 40;
constexpr uint64_t kPositionMask = kEndedBit - 1;
constexpr uint64_t kFieldMask = (uint64_t{1} << kSerialShift) - 1;

uint32_t serial_of(uint64_t word) { return static_cast<uint32_t>(word >> kSerialShift); }

// Serials run from 1 to 8388607 and then wrap to 1, so they fit the 23 bits above the field.
uint32_t next_serial(uint32_t s) {
  s = (s + 1) & kSerialMask;
  // 0 is what a slot reports before its first play.
  return s ? s : 1;
}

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
  // The knee has slope 1 where it starts, so the two parts join without a kink. An input of 1.0
  // gives 0.9 + 0.1 * tanh(1), about 0.976.
  float y = kKnee + (1.0f - kKnee) * std::tanh((a - kKnee) / (1.0f - kKnee));
  return x < 0.0f ? -y : y;
}

// The two overloads let one mixing template serve both sample types; the float one costs nothing.
inline float to_float(float s) { return s; }
inline float to_float(int16_t s) { return static_cast<float>(s) * kFrom16; }

// n counts samples, not frames, so a stereo caller passes twice its run. The two ranges must not
// overlap, as __restrict promises the compiler.
template <class Sample>
void add_scaled(float* __restrict dst, const Sample* __restrict src, int n, float g) {
  for (int k = 0; k < n; ++k) dst[k] += to_float(src[k]) * g;
}

}  // namespace

size_t ClipData::frames() const {
  if (channels <= 0) return 0;
  // pcm16 wins if both vectors are filled. The division drops an incomplete last frame: 5 stereo
  // samples make 2 frames.
  return (pcm16.empty() ? samples.size() : pcm16.size()) / static_cast<size_t>(channels);
}

float ClipData::length_seconds() const {
  return static_cast<float>(frames()) / static_cast<float>(Mixer::kSampleRate);
}

Mixer::Mixer() = default;
Mixer::~Mixer() = default;

// --- main thread ------------------------------------------------------------------------------

const Mixer::Shadow* Mixer::find(VoiceId v) const {
  if (v.generation == 0 || v.index >= shadows_.size()) return nullptr;
  const Shadow& s = shadows_[v.index];
  // An old id can name a slot that now has another owner; the generation test keeps it from
  // reaching that voice.
  return s.alive && s.generation == v.generation ? &s : nullptr;
}

void Mixer::send(const Command& c) {
  // Counted even if the call ends up in the backlog. mix() counts calls in the same order as it
  // applies them, so the two totals can be compared.
  ++issued_;
  // Once anything waits, later calls wait behind it so their order holds.
  if (!backlog_.empty() || !queue_.push(c)) backlog_.push_back(c);
  flush();
}

void Mixer::flush() {
  while (!backlog_.empty() && queue_.push(backlog_.front())) backlog_.pop_front();
  // Pairs with the release store in mix(), so the mixing side is done with a clip before it is
  // freed here. retired_ is in rising call order, which lets the loop stop at the first call not
  // yet applied.
  const uint64_t applied = applied_.load(std::memory_order_acquire);
  while (!retired_.empty() && retired_.front().first <= applied) retired_.pop_front();
}

// Must run after send(), when issued_ is the number of the replacing call. If that is call 7, the
// clip is let go once applied_ reaches 7, and on this thread rather than inside mix().
void Mixer::retire(std::shared_ptr<const ClipData> clip) {
  // The mixing side drops its pointer when it applies the call just sent.
  if (clip) retired_.emplace_back(issued_, std::move(clip));
}

bool Mixer::ended(uint32_t index, const Shadow& s) const {
  const uint64_t status = voice(index).status.load(std::memory_order_acquire);
  return serial_of(status) == s.serial && (status & kEndedBit);
}

VoiceId Mixer::create_voice() {
  uint32_t index;
  if (!free_.empty()) {
    index = free_.back();
    free_.pop_back();
  } else {
    if (shadows_.size() == kMaxVoices) {
      if (!logged_full_)
        log_warning("mixer: " + std::to_string(kMaxVoices) + " voices in use; a player stays silent");
      logged_full_ = true;
      return {};
    }
    index = static_cast<uint32_t>(shadows_.size());
    // Voices hold atomics and cannot be moved, so they live in fixed blocks that stay put as the
    // count grows. New slots are taken in order: slot 64 is the first to need chunks_[1] and
    // allocates it, and slots 65 to 127 find it there.
    if (index % kChunk == 0) chunks_[index / kChunk] = std::make_unique<Voice[]>(kChunk);
    shadows_.emplace_back();
  }
  Shadow& s = shadows_[index];
  s.alive = true;
  s.loop = false;
  s.playing = false;
  s.target = 1.0f;
  // A new voice must not read the last one's first audible frame.
  s.serial = next_serial(s.serial);
  send({Command::Op::Reset, index});
  return VoiceId{index, s.generation};
}

void Mixer::destroy_voice(VoiceId v) {
  Shadow* s = find(v);
  if (!s) return;
  s->alive = false;
  s->playing = false;
  // Generation 0 marks the null id, so skip it on wrap.
  if (++s->generation == 0) s->generation = 1;
  free_.push_back(v.index);
  send({Command::Op::Reset, v.index});
  retire(std::move(s->clip));
  s->clip.reset();
}

void Mixer::set_clip(VoiceId v, std::shared_ptr<const ClipData> clip) {
  Shadow* s = find(v);
  if (!s) return;
  s->playing = false;
  send({Command::Op::Clip, v.index, 0, 0, clip.get()});
  // Setting the same clip again only rewinds the voice. Retiring it then would be pointless, as
  // the Shadow still owns it.
  if (s->clip != clip) retire(std::exchange(s->clip, std::move(clip)));
}

void Mixer::set_volume(VoiceId v, float volume) {
  Shadow* s = find(v);
  if (!s) return;
  s->target = clamp_unit(volume);
  send({Command::Op::Volume, v.index, 0, s->target});
}

float Mixer::volume(VoiceId v) const {
  const Shadow* s = find(v);
  return s ? s->target : 0.0f;
}

void Mixer::set_loop(VoiceId v, bool loop) {
  Shadow* s = find(v);
  if (!s) return;
  s->loop = loop;
  send({Command::Op::Loop, v.index, 0, loop ? 1.0f : 0.0f});
}

bool Mixer::loop(VoiceId v) const {
  const Shadow* s = find(v);
  return s && s->loop;
}

void Mixer::play(VoiceId v) {
  Shadow* s = find(v);
  // An empty looping clip would spin mix() forever.
  if (!s || !s->clip || s->clip->frames() == 0) return;
  s->playing = true;
  // The new serial makes an end reported for the previous play stop counting, so is_playing() is
  // true at once, before a mix has seen the call.
  s->serial = next_serial(s->serial);
  send({Command::Op::Play, v.index, s->serial});
}

void Mixer::stop(VoiceId v) {
  Shadow* s = find(v);
  if (!s) return;
  s->playing = false;
  send({Command::Op::Stop, v.index});
}

bool Mixer::is_playing(VoiceId v) const {
  const Shadow* s = find(v);
  return s && s->playing && !ended(v.index, *s);
}

double Mixer::position_seconds(VoiceId v) const {
  // A voice that is not playing is always rewound.
  if (!is_playing(v)) return 0.0;
  const uint64_t status = voice(v.index).status.load(std::memory_order_acquire);
  // Not reported yet: the play has not reached a mix.
  if (serial_of(status) != find(v)->serial) return 0.0;
  // The position counts clip frames, so 24000 reads as 0.5 seconds. A looping voice starts again
  // from 0 at each wrap.
  return static_cast<double>(status & kPositionMask) / kSampleRate;
}

void Mixer::set_master_volume(float v) {
  master_volume_ = clamp_unit(v);
  send({Command::Op::Master, 0, 0, master_volume_});
}

float Mixer::master_volume() const { return master_volume_; }

void Mixer::set_held(bool held) {
  if (held == held_) return;
  held_ = held;
  send({Command::Op::Hold, 0, 0, held ? 0.0f : 1.0f});
}

int64_t Mixer::first_audible_frame(VoiceId v) const {
  const Shadow* s = find(v);
  if (!s) return -1;
  const uint64_t word = voice(v.index).audible.load(std::memory_order_acquire);
  if (serial_of(word) != s->serial || !(word & kFieldMask)) return -1;
  // Undoes the plus one of the stored field: 1 means frame 0, which leaves 0 free for "none yet".
  return static_cast<int64_t>(word & kFieldMask) - 1;
}

std::optional<double> Mixer::first_audible_time(VoiceId v) const {
  if (first_audible_frame(v) < 0) return std::nullopt;
  // A relaxed load is enough because first_audible_frame() has just done an acquire load of the
  // word that is stored after this time.
  const double t = voice(v.index).audible_time.load(std::memory_order_relaxed);
  if (std::isnan(t)) return std::nullopt;
  return t;
}

size_t Mixer::voice_count() const { return shadows_.size() - free_.size(); }

size_t Mixer::playing_count() const {
  size_t n = 0;
  for (uint32_t i = 0; i < shadows_.size(); ++i) {
    const Shadow& s = shadows_[i];
    n += s.alive && s.playing && !ended(i, s);
  }
  return n;
}

// --- mixing thread ----------------------------------------------------------------------------

void Mixer::apply(const Command& c) {
  using Op = Command::Op;
  // Master and Hold name no slot. They leave before voice() is called, since their index of 0 may
  // point into a block that was not allocated yet.
  if (c.op == Op::Master) {
    master_target_ = c.value;
    return;
  }
  if (c.op == Op::Hold) {
    hold_target_ = c.value;
    return;
  }
  Voice& v = voice(c.index);
  voice_end_ = std::max(voice_end_, static_cast<size_t>(c.index) + 1);
  switch (c.op) {
    case Op::Reset:
      v.clip = nullptr;
      v.target = v.gain = 1.0f;
      v.loop = v.playing = false;
      v.position = 0;
      v.first_audible = -1;
      break;
    case Op::Clip:
      v.clip = c.clip;
      v.playing = false;
      v.position = 0;
      break;
    case Op::Volume:
      v.target = c.value;
      // A silent voice has nothing to fade from.
      if (!v.playing) v.gain = v.target;
      break;
    case Op::Loop:
      v.loop = c.value != 0.0f;
      break;
    case Op::Play:
      v.playing = true;
      v.position = 0;
      // Starts at the wanted volume, so a change made before the play is not heard as a ramp.
      v.gain = v.target;
      v.first_audible = -1;
      v.serial = c.serial;
      // Replaces the last play's report with position 0 and no end flag, which is what makes
      // position_seconds() accept the word for this play.
      v.status.store(uint64_t{c.serial} << kSerialShift, std::memory_order_release);
      break;
    case Op::Stop:
      v.playing = false;
      v.position = 0;
      break;
    case Op::Master:
    case Op::Hold:
      break;
  }
}

// Adds one voice to out. The clip must hold at least one frame, which play() checks; otherwise run
// would stay 0 and a looping voice would not get out of the loop.
template <class Sample>
void Mixer::mix_voice(Voice& voice, const Sample* data, float* out, int frames, double sound_time) {
  const ClipData& clip = *voice.clip;
  const size_t length = clip.frames();
  const size_t stride = static_cast<size_t>(clip.channels);
  const bool mono = clip.channels == 1;
  const float g0 = voice.gain;
  // The ramp spans the whole buffer and ends on the target because frame k uses k + 1 steps: from
  // 1 to 0 over 4 frames the gains are 0.75, 0.5, 0.25 and 0.
  const float dg = (voice.target - voice.gain) / static_cast<float>(frames);
  const uint64_t mixed = frames_mixed_.load(std::memory_order_relaxed);

  int i = 0;
  while (i < frames && voice.playing) {
    // A run ends at the buffer's end or the clip's, whichever is nearer. With 512 frames wanted
    // and a 1000-frame clip at 900, the first run is 100; a looping voice then takes 412 more from
    // the start.
    const int run =
        static_cast<int>(std::min<size_t>(static_cast<size_t>(frames - i), length - voice.position));
    const Sample* src = data + voice.position * stride;
    float* dst = out + 2 * i;
    if (voice.first_audible < 0) {
      for (int k = 0; k < run; ++k) {
        const float g = g0 + dg * static_cast<float>(i + k + 1);
        const float l = to_float(src[k * stride]) * g;
        const float r = mono ? l : to_float(src[k * stride + 1]) * g;
        if (std::fabs(l) > kAudibleThreshold || std::fabs(r) > kAudibleThreshold) {
          // mixed is the total before this buffer, so adding the offset gives a frame number on
          // the frames_mixed() scale.
          voice.first_audible = static_cast<int64_t>(mixed) + i + k;
          voice.audible_time.store(sound_time + static_cast<double>(i + k) / kSampleRate,
                                   std::memory_order_relaxed);
          voice.audible.store((uint64_t{voice.serial} << kSerialShift) |
                                  (static_cast<uint64_t>(voice.first_audible + 1) & kFieldMask),
                              std::memory_order_release);
          break;
        }
      }
    }
    if (dg == 0.0f && stride == 2) {
      // Steady stereo gain, the common case: one flat multiply-add the compiler vectorises.
      add_scaled(dst, src, 2 * run, g0);
    } else if (mono) {
      for (int k = 0; k < run; ++k) {
        const float s = to_float(src[k]) * (g0 + dg * static_cast<float>(i + k + 1));
        dst[2 * k] += s;
        dst[2 * k + 1] += s;
      }
    } else {
      for (int k = 0; k < run; ++k) {
        const float g = g0 + dg * static_cast<float>(i + k + 1);
        dst[2 * k] += to_float(src[k * stride]) * g;
        dst[2 * k + 1] += to_float(src[k * stride + 1]) * g;
      }
    }
    i += run;
    voice.position += static_cast<size_t>(run);
    if (voice.position >= length) {
      voice.position = 0;
      if (!voice.loop) voice.playing = false;
    }
  }
  // Set to the target itself, not the last ramp value, so that rounding leaves no residue and the
  // next steady buffer sees dg as exactly 0.
  voice.gain = voice.target;
  voice.status.store((uint64_t{voice.serial} << kSerialShift) | (voice.playing ? 0 : kEndedBit) |
                         (static_cast<uint64_t>(voice.position) & kPositionMask),
                     std::memory_order_release);
}

void Mixer::mix(float* out, int frames, double sound_time) {
  if (!out || frames <= 0) return;
  Command c;
  uint64_t applied = applied_.load(std::memory_order_relaxed);
  while (queue_.pop(c)) {
    apply(c);
    ++applied;
  }
  // Stored only after the loop, when apply() has replaced the old clip pointers. An earlier store
  // would let flush() free a clip that a voice still points to.
  applied_.store(applied, std::memory_order_release);

  std::memset(out, 0, sizeof(float) * 2 * static_cast<size_t>(frames));
  // Both values must be 0: with the target at 0 and the gain still above it, this is the fading
  // buffer and voices must be mixed. Skipped voices keep their positions.
  const bool faded_out = hold_target_ == 0.0f && hold_gain_ == 0.0f;
  for (size_t n = 0; n < voice_end_ && !faded_out; ++n) {
    Voice& v = voice(static_cast<uint32_t>(n));
    if (!v.playing) continue;
    if (v.clip->pcm16.empty())
      mix_voice(v, v.clip->samples.data(), out, frames, sound_time);
    else
      mix_voice(v, v.clip->pcm16.data(), out, frames, sound_time);
  }
  const float m0 = master_gain_;
  const float dm = (master_target_ - master_gain_) / static_cast<float>(frames);
  const float h0 = hold_gain_;
  const float dh = (hold_target_ - hold_gain_) / static_cast<float>(frames);
  for (int k = 0; k < frames && !faded_out; ++k) {
    // Two ramps multiplied, so a hold and a master change can overlap in one buffer without a
    // jump.
    const float m = (m0 + dm * static_cast<float>(k + 1)) * (h0 + dh * static_cast<float>(k + 1));
    out[2 * k] = soft_clip(out[2 * k] * m);
    out[2 * k + 1] = soft_clip(out[2 * k + 1] * m);
  }
  master_gain_ = master_target_;
  hold_gain_ = hold_target_;
  // Counts silent and held buffers too, so frame numbers follow the output stream and not the
  // voices.
  frames_mixed_.store(frames_mixed_.load(std::memory_order_relaxed) + static_cast<uint64_t>(frames),
                      std::memory_order_release);
}

}  // namespace bz
