// Sounds as the app loads and plays them: WAV bytes to a clip, looped through the mixer, or no
// clip with a log line; and the load's check from the file's head, which must say what the whole
// decode says.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/core/decode.h"
#include "engine/core/mixer.h"
#include "fuzz/harness.h"
#include "platform/engine/audio.h"
#include "platform/engine/log.h"

using bz::fuzz::log_lines;
using bz::fuzz::require;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  bz::fuzz::count_log_lines();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  log_lines() = 0;
  auto clip = bz::AudioClip::from_wav(bytes, "fuzz");
  const int lines = log_lines();
  for (size_t head : {size_t{12}, size_t{44}, size_t{4096}, size}) {
    const std::vector<uint8_t> part(bytes.begin(),
                                    bytes.begin() + static_cast<std::ptrdiff_t>(std::min(head, size)));
    log_lines() = 0;
    bz::WavShape shape;
    const bz::WavHead said = bz::wav_shape(part, size, shape);
    if (said == bz::WavHead::NeedsWhole) {
      require(log_lines() == 0, "a head that asks for the whole file logged");
      continue;
    }
    require((said == bz::WavHead::Fits) == (clip != nullptr), "a sound's head and its whole decode disagree");
    require(log_lines() == lines, "a sound's head check logged otherwise than its decode");
    if (clip)
      require(shape.channels == clip->data()->channels && shape.frames == clip->data()->frames(),
              "a sound's head tells another shape than its decode");
  }
  log_lines() = lines;
  if (!clip) {
    require(log_lines() > 0, "a refused sound did not log");
    return 0;
  }
  require(log_lines() == 0, "an accepted sound logged");
  const auto& d = clip->data();
  require(d && (d->channels == 1 || d->channels == 2), "an accepted sound has no usable channels");
  require(d->samples.size() % static_cast<size_t>(d->channels) == 0, "samples do not fill whole frames");

  // A looping channel's first blocks, past the end of a short clip.
  bz::Mixer mixer;
  bz::VoiceId v = mixer.create_voice();
  mixer.set_clip(v, d);
  mixer.set_loop(v, true);
  mixer.play(v);
  constexpr int kBlock = 512;
  std::vector<float> out(2 * kBlock);
  const size_t want = std::min<size_t>(d->frames() + kBlock, 16 * kBlock);
  for (size_t done = 0; done < want; done += kBlock) {
    mixer.mix(out.data(), kBlock);
    // Branch-free over the block: a compare per sample would cost more than the decoding.
    float sum = 0, peak = 0;
    for (float s : out) sum += s, peak = std::fmax(peak, std::fabs(s));
    require(std::isfinite(sum) && peak <= 1.0f, "the mix left [-1, 1]");
  }
  return 0;
}
