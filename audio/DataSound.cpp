/*
 * Builds a catalogue entry, taking over the clip pointer passed in.
 */
#include "audio/DataSound.h"

namespace bz {

DataSound DataSound::Create(std::shared_ptr<AudioClip> clip, float volume) {
  DataSound d;
  d.clip = std::move(clip);
  d.volume = volume;
  return d;
}

}  // namespace bz
