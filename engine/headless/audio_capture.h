#pragma once
// Sound pulled from the mixer on the frame clock instead of by a device: exactly seconds * 48000
// frames a step, the fraction carried, so a run's sound has the same length on every machine.
#include <cstdint>
#include <vector>

#include "engine/core/mixer.h"

namespace bz {

class AudioCapture {
 public:
  // heard: the frames go to a speaker (a capture file is one); without, no sound is ever heard
  // and the latency probe never counts one.
  explicit AudioCapture(bool heard = true) : heard_(heard) {}
  // Mixes the frames that fall into the next `seconds` and keeps them.
  void pull(Mixer& mixer, double seconds);
  // Stereo interleaved, since construction or the last clear().
  const std::vector<float>& samples() const { return samples_; }
  void clear() { samples_.clear(); }

 private:
  bool heard_;
  double carry_ = 0;
  std::vector<float> samples_;
  std::vector<float> scratch_;
};

}  // namespace bz
