#include "platform/engine/audio.h"

#include <map>

#include "engine/core/decode.h"
#include "engine/core/engine.h"
#include "engine/core/package.h"
#include "engine/core/stats.h"

namespace bz {

namespace {

// A WAV's chunks before its samples are a few dozen bytes; one page holds them and then some.
constexpr size_t kWavHeadBytes = 4096;

std::shared_ptr<ClipData> clip_data(const std::string& name, int channels) {
  auto d = std::make_shared<ClipData>();
  d->name = name;
  d->channels = channels == 1 ? 1 : 2;
  return d;
}

}  // namespace

std::shared_ptr<AudioClip> AudioClip::from_wav(const std::vector<uint8_t>& bytes, std::string name) {
  // The decoder logs its own failures; one line per bad sound is enough.
  auto pcm = decode_wav(bytes, WavSamples::Keep16);
  if (!pcm) return nullptr;
  // 16-bit files stay 16-bit until mixed (the mixer converts as it goes); others come as float.
  auto d = clip_data(name, pcm->channels);
  d->samples = std::move(pcm->samples);
  d->pcm16 = std::move(pcm->pcm16);
  auto c = std::make_shared<AudioClip>();
  c->name_ = std::move(name);
  c->data_ = std::move(d);
  return c;
}

std::shared_ptr<AudioClip> AudioClip::from_samples(std::string name, int channels,
                                                   std::vector<float> samples) {
  auto d = clip_data(name, channels);
  d->samples = std::move(samples);
  auto c = std::make_shared<AudioClip>();
  c->name_ = std::move(name);
  c->data_ = std::move(d);
  return c;
}

std::shared_ptr<AudioClip> AudioClip::load(const std::string& name) {
  // Read once per engine; clips are immutable so sharing is safe. The engine keeps them, so
  // another engine (on another package) never plays a stale sound.
  Engine* engine = Engine::current();
  const std::string address = "jar:file://" + Application::data_path() + "!/assets/" + name + ".wav";
  if (engine) {
    auto& cache = engine->clip_cache();
    auto it = cache.find(address);
    if (it != cache.end() && it->second->loaded()) return it->second;
  }
  // Checked now, so a bad sound is named at load; the samples wait for the first play, since most
  // of the catalogue belongs to tools not shown. The header and the file's size tell all there is
  // to check, except float samples, which are read whole.
  uint64_t size = 0;
  ReadResult r = read_address_head(address, kWavHeadBytes, size);
  if (!r.ok()) {
    log_warning("sound '" + name + "' is missing: " + r.error);
    return nullptr;
  }
  WavShape shape;
  const WavHead head = wav_shape(r.bytes, size, shape);
  if (head == WavHead::Refused) return nullptr;
  auto c = std::make_shared<AudioClip>();
  if (head == WavHead::NeedsWhole) {
    if (r.bytes.size() < size) r = read_address(address);
    if (!r.ok()) {
      log_warning("sound '" + name + "' is missing: " + r.error);
      return nullptr;
    }
    c = from_wav(r.bytes, name);
    if (!c) return nullptr;
    shape.channels = c->data_->channels;
    shape.frames = c->data_->frames();
    c->data_.reset();
  }
  c->name_ = name;
  c->channels_ = shape.channels;
  c->length_ = static_cast<float>(shape.frames) / static_cast<float>(Mixer::kSampleRate);
  c->source_ = address;
  if (engine) engine->clip_cache()[address] = c;
  return c;
}

const std::shared_ptr<const ClipData>& AudioClip::data() const {
  if (data_ || source_.empty()) return data_;
  const std::string address = std::move(source_);
  source_.clear();
  ReadResult r = read_address(address);
  std::shared_ptr<AudioClip> again = r.ok() ? from_wav(r.bytes, name_) : nullptr;
  if (!again || again->channels() != channels_ || again->length() != length_) {
    log_warning("sound '" + name_ + "' cannot be read again: " + (r.ok() ? "it changed" : r.error));
    return data_;
  }
  data_ = std::move(again->data_);
  return data_;
}

float AudioClip::length() const { return data_ ? data_->length_seconds() : length_; }
int AudioClip::channels() const { return data_ ? data_->channels : channels_; }

static Mixer* mixer() {
  Engine* e = Engine::current();
  return e ? &e->mixer() : nullptr;
}

AudioSource::AudioSource() {
  if (auto* m = mixer()) {
    VoiceId v = m->create_voice();
    voice_index_ = v.index;
    voice_generation_ = v.generation;
  }
}

AudioSource::~AudioSource() {
  if (auto* m = mixer()) m->destroy_voice({voice_index_, voice_generation_});
}

void AudioSource::set_clip(std::shared_ptr<AudioClip> c) {
  clip_ = std::move(c);
  if (auto* m = mixer()) m->set_clip({voice_index_, voice_generation_}, clip_ ? clip_->data() : nullptr);
}

float AudioSource::volume() const {
  auto* m = mixer();
  return m ? m->volume({voice_index_, voice_generation_}) : 0.f;
}
void AudioSource::set_volume(float v) {
  if (auto* m = mixer()) m->set_volume({voice_index_, voice_generation_}, v);
}
bool AudioSource::loop() const {
  auto* m = mixer();
  return m && m->loop({voice_index_, voice_generation_});
}
void AudioSource::set_loop(bool l) {
  if (auto* m = mixer()) m->set_loop({voice_index_, voice_generation_}, l);
}

void AudioSource::play() {
  auto* m = mixer();
  if (!m) return;
  VoiceId v{voice_index_, voice_generation_};
  // The clip's samples may have been released since it was set.
  m->set_clip(v, clip_ ? clip_->data() : nullptr);
  m->play(v);
  stats_voice_started(*m, v);
}

void AudioSource::stop() {
  if (auto* m = mixer()) m->stop({voice_index_, voice_generation_});
}

bool AudioSource::is_playing() const {
  auto* m = mixer();
  return m && m->is_playing({voice_index_, voice_generation_});
}

double AudioSource::time() const {
  auto* m = mixer();
  return m ? m->position_seconds({voice_index_, voice_generation_}) : 0.0;
}

void AudioSource::on_disable() { stop(); }

}  // namespace bz
