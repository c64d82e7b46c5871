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
  // Heard as soon as it is mixed: the capture is the speaker.
  mixer.flush();
  mixer.mix(scratch_.data(), n, heard_ ? stats_now() : Mixer::kNeverHeard);
  stats_poll(mixer);
  samples_.insert(samples_.end(), scratch_.begin(), scratch_.end());
}

}  // namespace bz
