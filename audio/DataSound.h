#pragma once
// One entry of the sound catalogue: a clip, named by the clip's own name, and its volume factor.
#include <memory>

#include "platform/engine/audio.h"

namespace bz {

// Kind of a channel's current sound.
enum class AUDIO_TYPE { EFFECT = 0, BACKGROUND = 1 };

struct DataSound {
  std::shared_ptr<AudioClip> clip;
  float volume = 1.0f;

  static DataSound Create(std::shared_ptr<AudioClip> clip, float volume);
};

}  // namespace bz
