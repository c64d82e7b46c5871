/*
 * Plays one sound at a time on an AudioSource and frees the channel again through a short fade. A
 * play call checks the clip, records it and starts the player; update() notices when the player
 * has stopped and calls StopSound(). Two fields carry the state: active with a clipName is
 * playing, active with an empty clipName is fading, and not active is free. Standard exceptions in
 * the play and stop calls are shown as a message instead of reaching the caller.
 */
#include "audio/ItemAudioSource.h"

#include <exception>
#include <stdexcept>

#include "audio/ManagerSounds.h"
#include "platform/tween.h"
#include "ui/ManagerMessage.h"

namespace bz {

namespace {

constexpr float kFadeOutSeconds = 0.2f;

void ReportChannelError(const std::exception& e) {
  ManagerMessage::Message(std::string("Exception Message: ") + e.what());
}

const std::shared_ptr<AudioClip>& RequireClip(const std::shared_ptr<AudioClip>& clip) {
  if (!clip) throw std::invalid_argument("the sound has no clip");
  return clip;
}

}  // namespace

AudioSource& ItemAudioSource::Player() const {
  AudioSource* p = source.get();
  if (!p) throw std::runtime_error("the channel has no audio player");
  return *p;
}

void ItemAudioSource::StartEffect(const std::shared_ptr<AudioClip>& clip, float volume) {
  clipName = clip->name();
  audioType = AUDIO_TYPE::EFFECT;
  active = true;
  AudioSource& p = Player();
  p.set_volume(volume);
  p.set_loop(false);
  p.set_clip(clip);
  p.play();
}

void ItemAudioSource::StartBackground(const std::shared_ptr<AudioClip>& clip, float volume) {
  clipName = clip->name();
  audioType = AUDIO_TYPE::BACKGROUND;
  active = true;
  AudioSource& p = Player();
  p.set_loop(true);
  p.set_clip(clip);
  p.set_volume(volume);
  p.play();
}

void ItemAudioSource::PlayEffect(const DataSound& sound) {
  try {
    // Checked before any field changes, so a missing clip leaves the channel's current sound as it
    // was.
    RequireClip(sound.clip);
    dataSound = sound;
    // The factors multiply: a global volume of 0.5 and a sound volume of 0.8 play at 0.4.
    StartEffect(sound.clip, ManagerSounds::volumeGlobalEffects * sound.volume);
  } catch (const std::exception& e) {
    ReportChannelError(e);
  }
}

void ItemAudioSource::PlayEffect(std::shared_ptr<AudioClip> clip) {
  try {
    RequireClip(clip);
    // A bare clip has no catalogue entry, and the previous sound's must not stay behind.
    dataSound.reset();
    StartEffect(clip, ManagerSounds::volumeGlobalEffects);
  } catch (const std::exception& e) {
    ReportChannelError(e);
  }
}

void ItemAudioSource::PlayBackground(const DataSound& sound) {
  try {
    RequireClip(sound.clip);
    dataSound = sound;
    StartBackground(sound.clip, sound.volume * ManagerSounds::volumeGlobalBackgrounds);
  } catch (const std::exception& e) {
    ReportChannelError(e);
  }
}

void ItemAudioSource::PlayBackground(std::shared_ptr<AudioClip> clip) {
  try {
    RequireClip(clip);
    dataSound.reset();
    StartBackground(clip, ManagerSounds::volumeGlobalBackgrounds);
  } catch (const std::exception& e) {
    ReportChannelError(e);
  }
}

void ItemAudioSource::StopSound() {
  // Already fading, or stopped before.
  if (clipName.empty()) return;
  try {
    dataSound.reset();
    // The empty name marks the fade as begun, so the calls update() may make during it return at
    // the top.
    clipName.clear();
    AudioSource& p = Player();
    tw::kill(p);
    // The channel may be destroyed before the fade ends, so the callback looks it up again.
    Ref<ItemAudioSource> self(this);
    tw::fade(p, 0.0f, kFadeOutSeconds).on_complete([self] {
      ItemAudioSource* c = self.get();
      if (!c) return;
      c->active = false;
      if (AudioSource* player = c->source.get()) {
        player->set_clip(nullptr);
        player->stop();
      }
    });
  } catch (const std::exception& e) {
    ReportChannelError(e);
  }
}

// Cuts a fade short and frees the channel at once; a playing or free channel is left alone. The
// play calls do not kill a running fade, which would go on lowering the next sound's volume.
void ItemAudioSource::EndFade() {
  if (!active || !clipName.empty()) return;
  active = false;
  if (AudioSource* player = source.get()) {
    tw::kill(*player);
    player->set_clip(nullptr);
    player->stop();
  }
}

void ItemAudioSource::update() {
  // A sound played once, or one that never started, frees its channel through the fade.
  if (active && !(source && source->is_playing())) StopSound();
}

GameObject* ItemAudioSource::MakeChannel(Transform* parent) {
  GameObject* go = GameObject::create("ItemAudioSource", parent);
  auto* player = go->add_component<AudioSource>();
  auto* channel = go->add_component<ItemAudioSource>();
  // Without this link Player() throws and nothing can play.
  channel->source = player;
  return go;
}

}  // namespace bz
