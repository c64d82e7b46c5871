#pragma once
// One channel of the sound pool: an audio player that carries one named sound at a time, fades
// out when stopped and frees itself once the fade has ended.
#include <memory>
#include <optional>
#include <string>

#include "audio/DataSound.h"
#include "platform/engine/audio.h"
#include "platform/engine/object.h"

namespace bz {

class ItemAudioSource : public Component {
 public:
  // Empty on a channel that never played and from the start of a stop on.
  std::string clipName;
  AUDIO_TYPE audioType = AUDIO_TYPE::EFFECT;
  Ref<AudioSource> source;
  // The catalogue entry being played; none for a bare clip and once a stop has begun.
  std::optional<DataSound> dataSound;
  bool active = false;

  void PlayEffect(const DataSound& sound);
  void PlayEffect(std::shared_ptr<AudioClip> clip);
  void PlayBackground(const DataSound& sound);
  void PlayBackground(std::shared_ptr<AudioClip> clip);
  void StopSound();
  // Ends a fade-out at once, freeing the channel; nothing happens unless it is fading.
  void EndFade();

  void update() override;

  // The stock channel object (an audio player and this component) under parent; fits a Template.
  static GameObject* MakeChannel(Transform* parent);

 private:
  void StartEffect(const std::shared_ptr<AudioClip>& clip, float volume);
  void StartBackground(const std::shared_ptr<AudioClip>& clip, float volume);
  AudioSource& Player() const;
};

}  // namespace bz
