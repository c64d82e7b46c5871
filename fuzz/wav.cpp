// Sounds as the app loads and plays them: WAV bytes to a clip, looped through the mixer, or no
// clip with a log line.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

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
