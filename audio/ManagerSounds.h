#pragma once
// The app's one door to sound: plays, loops and stops sounds by name on a pool of channels that
// grows on demand, and keeps the user's sound switches in the stored preferences.
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "audio/DataSound.h"
#include "audio/ItemAudioSource.h"
#include "core/SingleInstance.h"
#include "platform/engine/action.h"
#include "platform/engine/audio.h"
#include "platform/engine/object.h"
#include "platform/engine/routine.h"

namespace bz {

class ManagerSounds : public Component, public SingleInstance<ManagerSounds> {
 public:
  // The catalogue, searched front to back; extended at start and by the streaming-asset loader.
  std::vector<DataSound> arraySounds;
  // 1 when the kind is switched on, 0 when off; shared by every channel.
  static inline float volumeGlobalEffects = 1.0f;
  static inline float volumeGlobalBackgrounds = 1.0f;
  Template templateItemAudioSource = &ItemAudioSource::MakeChannel;
  // The pool: grows on demand up to kMaxChannels, and gives back what a burst made beyond
  // kUsualChannels once it has been idle for kGiveBackSeconds.
  std::vector<Ref<ItemAudioSource>> arrayItemAudioSource;
  static constexpr size_t kMaxChannels = 32;
  static constexpr size_t kUsualChannels = 8;
  static constexpr double kGiveBackSeconds = 1.0;
  Action<> CallBackChanged;
  // Added to the catalogue at start with volume 1.
  std::vector<std::shared_ptr<AudioClip>> arraySoundsExtra;

  void awake() override;
  void update() override;

  // Static operations act on the registered manager and do nothing without one.
  static void PlayEffect(const std::string& clipName);
  static void PlayBackground(const std::string& clipName);
  static void StopSound(const std::string& clipName);
  // Every channel that carries one of these names, effects too, not only the first of each.
  static void StopSounds(std::span<const std::string> clipNames);
  static void StopAllSounds();

  // Switch setters store the keys at once (1 on, 2 off), with or without a manager.
  static bool SoundsOn();
  static void SetSoundsOn(bool value);
  static bool SoundOnEffects();
  static void SetSoundOnEffects(bool value);
  static bool SoundOnBackgrounds();
  static void SetSoundOnBackgrounds(bool value);
  // For pausing: sets all three switches and stores nothing.
  static bool SoundsOnWithoutSave();
  static void SetSoundsOnWithoutSave(bool value);
  static void ChangeState();

  // The entry stays valid until the catalogue changes; nullptr when no entry has that name.
  const DataSound* GetAudioClip(const std::string& clipName) const;
  // The sound becomes available in a later frame, once the file has been read.
  void LoadFromStreamingAssets(const std::string& fileName, float volume);
  void UnloadClipFromStreamingAssets(const std::string& clipName);

  // The pool as JSON: [{"clip","type","volume","loop","active"}], for state dumps.
  static std::string DumpChannelsJson();

 private:
  void InitContent();
  ItemAudioSource* GetAudioSource(const std::string& clipName) const;
  ItemAudioSource* GetFreeAudioSource();
  ItemAudioSource* CreateAudioSource();
  Routine LoadAssets(std::string fileName, float volume);
  static void ApplyVolumes(AUDIO_TYPE type, float volume);
  static std::string StreamingAssetAddress(const std::string& fileName);

  // App time when more than kUsualChannels were last busy, or a channel beyond them was made.
  double _crowdedAt = 0;
  bool _loggedCeiling = false;

  static inline bool _soundOn = false;
  static inline bool _soundOnEffects = false;
  static inline bool _soundOnBackgrounds = false;
};

}  // namespace bz
