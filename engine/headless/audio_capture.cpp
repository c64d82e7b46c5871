#include "engine/headless/audio_capture.h"

#include <cmath>

#include "engine/core/stats.h"

namespace bz {

void AudioCapture::pull(Mixer& mixer, double seconds) {
  carry_ += seconds * Mixer::kSampleRate;
  int n = static_cast<int>(std::floor(carry_ + 1e-9));
  carry_ -= n;
  if (n <= 0) return;
  scratch_.resize(2 * static_cast<size_t>(n));
  mixer.mix(scratch_.data(), n);
  stats_after_mix(mixer, stats_now(), 0);
  samples_.insert(samples_.end(), scratch_.begin(), scratch_.end());
}

}  // namespace bz
