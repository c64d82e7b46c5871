/*
 * A play call looks its name up in the catalogue, copies the entry and hands it to a channel from
 * the pool; a stop call finds channels by the name they carry. Channel state is read from two
 * fields: an inactive channel is free, and an active one without a name is fading out. The
 * switches are static and shared, and turning a kind off only sets its channels' volume to 0, so
 * loops run on unheard. Clips read from streaming assets join the same catalogue.
 */
#include "audio/ManagerSounds.h"

#include <algorithm>
#include <cstdio>

#include "platform/engine/app.h"
#include "platform/engine/log.h"
#include "platform/engine/web.h"
#include "platform/prefs.h"
#include "ui/ManagerMessage.h"

namespace bz {

namespace {

float VolumeOf(bool on) { return on ? 1.0f : 0.0f; }

// Off is stored as 2, not 0, because InitContent takes a 0 from the store as a switch that was
// never saved.
void StoreSwitch(const char* key, bool on) { (void)Prefs::set_int(key, on ? 1 : 2); }

// A name that stays inside the streaming-assets folder: no parent steps, no absolute path.
bool IsPlainAssetName(const std::string& name) {
  if (name.empty() || name.front() == '/' || name.find('\\') != std::string::npos) return false;
  size_t start = 0;
  // Only a whole segment counts as a parent step. In a/../b the segments are [0,1), [2,4) and
  // [5,6), and the second is refused, while ..a passes. A trailing slash leaves an empty last
  // segment, for which substr at the very end is still valid.
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    if (name.substr(start, end - start) == "..") return false;
    start = end + 1;
  }
  // The name becomes part of a URL, where these characters could start a scheme, a query or a
  // fragment.
  return name.find(':') == std::string::npos && name.find('?') == std::string::npos &&
         name.find('#') == std::string::npos;
}

}  // namespace

void ManagerSounds::awake() {
  if (!RegisterInstance(this)) return;
  InitContent();
}

void ManagerSounds::InitContent() {
  // First launch: everything on.
  if (Prefs::get_int("SoundOn") == 0) {
    StoreSwitch("SoundOn", true);
    StoreSwitch("SoundOnEffects", true);
    StoreSwitch("SoundOnBackgrounds", true);
  }
  _soundOn = Prefs::get_int("SoundOn") == 1;
  _soundOnEffects = Prefs::get_int("SoundOnEffects") == 1;
  _soundOnBackgrounds = Prefs::get_int("SoundOnBackgrounds") == 1;
  volumeGlobalEffects = VolumeOf(_soundOnEffects);
  volumeGlobalBackgrounds = VolumeOf(_soundOnBackgrounds);
  ApplyVolumes(AUDIO_TYPE::EFFECT, volumeGlobalEffects);
  ApplyVolumes(AUDIO_TYPE::BACKGROUND, volumeGlobalBackgrounds);
  // Extras go behind the entries already there, so when two share a clip name the earlier one wins
  // the lookup.
  for (auto& clip : arraySoundsExtra) arraySounds.push_back(DataSound::Create(clip, 1.0f));
}

// --- lookups ----------------------------------------------------------------------------------

const DataSound* ManagerSounds::GetAudioClip(const std::string& clipName) const {
  for (const DataSound& d : arraySounds)
    if (d.clip && d.clip->name() == clipName) return &d;
  return nullptr;
}

// Returns the first channel carrying the name. A stop clears the name at once, so a sound that is
// fading out no longer counts as playing.
ItemAudioSource* ManagerSounds::GetAudioSource(const std::string& clipName) const {
  for (const auto& ref : arrayItemAudioSource)
    if (ItemAudioSource* ch = ref.get(); ch && ch->clipName == clipName) return ch;
  return nullptr;
}

// Tries an idle channel, then a new one while the pool is below 32, and at that ceiling a channel
// whose fade-out it ends early. An active channel that still has its name is not taken, so callers
// must expect nullptr and drop the sound.
ItemAudioSource* ManagerSounds::GetFreeAudioSource() {
  for (const auto& ref : arrayItemAudioSource)
    if (ItemAudioSource* ch = ref.get(); ch && !ch->active) return ch;
  if (arrayItemAudioSource.size() < kMaxChannels) return CreateAudioSource();
  // A sensor or a script that changes faster than a fade lasts must not grow the pool without end.
  if (!_loggedCeiling)
    log_warning("sound: " + std::to_string(kMaxChannels) +
                " channels, the most the pool makes: a new sound cuts short a channel's fade-out, or is "
                "not played while every channel plays");
  _loggedCeiling = true;
  for (const auto& ref : arrayItemAudioSource)
    if (ItemAudioSource* ch = ref.get(); ch && ch->active && ch->clipName.empty()) {
      ch->EndFade();
      return ch;
    }
  return nullptr;
}

// Shrinks the pool after a burst. While more than 8 channels are busy, _crowdedAt follows the
// clock; once it is a second old, idle channels past the first 8 go. With 12 channels of which 0,
// 1 and 10 are busy, the pass removes 11, 9 and 8 and leaves 9.
void ManagerSounds::update() {
  if (arrayItemAudioSource.size() <= kUsualChannels) return;
  const double now = Time::unscaled_time();
  size_t busy = 0;
  for (const auto& ref : arrayItemAudioSource)
    if (ItemAudioSource* ch = ref.get(); ch && ch->active) ++busy;
  if (busy > kUsualChannels) _crowdedAt = now;
  if (now - _crowdedAt < kGiveBackSeconds) return;
  // Idle channels past the usual few go; the order of the others stays.
  for (size_t i = arrayItemAudioSource.size(); i-- > kUsualChannels;) {
    // The index runs from the last entry down to 8, so an erase shifts only entries already
    // visited.
    ItemAudioSource* ch = arrayItemAudioSource[i].get();
    if (ch && ch->active) continue;
    if (ch) GameObject::destroy(&ch->game_object());
    arrayItemAudioSource.erase(arrayItemAudioSource.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

ItemAudioSource* ManagerSounds::CreateAudioSource() {
  GameObject* go = templateItemAudioSource ? instantiate(templateItemAudioSource, &transform()) : nullptr;
  ItemAudioSource* ch = go ? go->get_component_in_children<ItemAudioSource>(true) : nullptr;
  if (!ch) {
    log_error("sound channel template made no ItemAudioSource");
    // An object without the component would otherwise stay behind as a child that the pool does
    // not know.
    if (go) GameObject::destroy(go);
    return nullptr;
  }
  arrayItemAudioSource.push_back(ch);
  // Restarts the give-back wait, so update does not collect an extra channel right after it was
  // made.
  if (arrayItemAudioSource.size() > kUsualChannels) _crowdedAt = Time::unscaled_time();
  return ch;
}

// --- playing ----------------------------------------------------------------------------------

void ManagerSounds::PlayEffect(const std::string& clipName) {
  ManagerSounds* m = Instance();
  if (!m) return;
  const DataSound* sound = m->GetAudioClip(clipName);
  if (!sound) {
    ManagerMessage::Warning("No audio file - " + clipName);
    return;
  }
  // Copy first: making a channel must not be able to move the entry under us.
  DataSound entry = *sound;
  if (ItemAudioSource* ch = m->GetFreeAudioSource()) ch->PlayEffect(entry);
}

// Asking again for a loop that is playing changes nothing. During its fade-out the name is already
// cleared, so the loop can be started afresh.
void ManagerSounds::PlayBackground(const std::string& clipName) {
  ManagerSounds* m = Instance();
  if (!m) return;
  // Already looping.
  if (m->GetAudioSource(clipName)) return;
  const DataSound* sound = m->GetAudioClip(clipName);
  if (!sound) {
    ManagerMessage::Warning("No audio file - " + clipName);
    return;
  }
  DataSound entry = *sound;
  if (ItemAudioSource* ch = m->GetFreeAudioSource()) ch->PlayBackground(entry);
}

void ManagerSounds::StopSound(const std::string& clipName) {
  ManagerSounds* m = Instance();
  if (!m) return;
  if (ItemAudioSource* ch = m->GetAudioSource(clipName)) ch->StopSound();
}

void ManagerSounds::StopSounds(std::span<const std::string> clipNames) {
  ManagerSounds* m = Instance();
  if (!m) return;
  for (const auto& ref : m->arrayItemAudioSource)
    if (ItemAudioSource* ch = ref.get(); ch && !ch->clipName.empty())
      if (std::find(clipNames.begin(), clipNames.end(), ch->clipName) != clipNames.end()) ch->StopSound();
}

void ManagerSounds::StopAllSounds() {
  ManagerSounds* m = Instance();
  if (!m) return;
  for (const auto& ref : m->arrayItemAudioSource)
    if (ItemAudioSource* ch = ref.get()) ch->StopSound();
}

// --- switches ---------------------------------------------------------------------------------

void ManagerSounds::ApplyVolumes(AUDIO_TYPE type, float volume) {
  // Only channels of the given kind change. An entry with volume 0.5 plays at 0.5 when switched on
  // and at 0 when off; a bare clip has the factor 1.
  ManagerSounds* m = Instance();
  if (!m) return;
  // A sound keeps its own factor across a switch: a loop switched back on is heard as it started.
  for (const auto& ref : m->arrayItemAudioSource)
    if (ItemAudioSource* ch = ref.get(); ch && ch->audioType == type)
      if (AudioSource* player = ch->source.get())
        player->set_volume(volume * (ch->dataSound ? ch->dataSound->volume : 1.0f));
}

bool ManagerSounds::SoundsOn() { return _soundOn; }

// Overwrites both kind switches, in memory and in the store, so separate choices are lost.
// Listeners are called once, after all three agree; the setters for a single kind call none.
void ManagerSounds::SetSoundsOn(bool value) {
  StoreSwitch("SoundOn", value);
  _soundOn = value;
  SetSoundOnEffects(value);
  SetSoundOnBackgrounds(value);
  if (ManagerSounds* m = Instance()) m->CallBackChanged.invoke();
}

bool ManagerSounds::SoundOnEffects() { return _soundOnEffects; }

void ManagerSounds::SetSoundOnEffects(bool value) {
  StoreSwitch("SoundOnEffects", value);
  _soundOnEffects = value;
  volumeGlobalEffects = VolumeOf(value);
  ApplyVolumes(AUDIO_TYPE::EFFECT, volumeGlobalEffects);
}

bool ManagerSounds::SoundOnBackgrounds() { return _soundOnBackgrounds; }

void ManagerSounds::SetSoundOnBackgrounds(bool value) {
  StoreSwitch("SoundOnBackgrounds", value);
  _soundOnBackgrounds = value;
  volumeGlobalBackgrounds = VolumeOf(value);
  ApplyVolumes(AUDIO_TYPE::BACKGROUND, volumeGlobalBackgrounds);
}

bool ManagerSounds::SoundsOnWithoutSave() { return _soundOn; }

// Bypasses the setters for each kind because those write to the store. The saved choice survives
// and InitContent reads it at the next start.
void ManagerSounds::SetSoundsOnWithoutSave(bool value) {
  _soundOn = _soundOnEffects = _soundOnBackgrounds = value;
  volumeGlobalEffects = volumeGlobalBackgrounds = VolumeOf(value);
  ApplyVolumes(AUDIO_TYPE::EFFECT, volumeGlobalEffects);
  ApplyVolumes(AUDIO_TYPE::BACKGROUND, volumeGlobalBackgrounds);
  if (ManagerSounds* m = Instance()) m->CallBackChanged.invoke();
}

void ManagerSounds::ChangeState() { SetSoundsOn(!SoundsOn()); }

// --- streaming assets -------------------------------------------------------------------------

std::string ManagerSounds::StreamingAssetAddress(const std::string& fileName) {
  const std::string platform = Application::platform();
  // Android keeps these assets inside the package archive, so the address names an entry within
  // it, not a file of its own.
  if (platform == "Android")
    return "jar:file://" + Application::data_path() + "!/assets/" + fileName + ".wav";
  if (platform == "IPhonePlayer") {
    std::string path = Application::streaming_assets_path() + "/" + fileName + ".wav";
    if (path.find("file://") == std::string::npos) path = "file://" + path;
    return path;
  }
  return "file://" + Application::data_path() + "/StreamingAssets/" + fileName + ".wav";
}

void ManagerSounds::LoadFromStreamingAssets(const std::string& fileName, float volume) {
  if (!IsPlainAssetName(fileName)) {
    log_warning("sound file name refused: " + fileName);
    return;
  }
  start_routine(LoadAssets(fileName, volume));
}

// The name is taken by value because the routine outlives the call that started it, and a
// reference could dangle after the wait.
Routine ManagerSounds::LoadAssets(std::string fileName, float volume) {
  WebRequest request = WebRequest::get(StreamingAssetAddress(fileName));
  co_await request.send();
  // Whatever the request yields goes in; an entry without a clip is skipped by lookups.
  arraySounds.push_back(DataSound::Create(request.audio_clip(fileName), volume));
  request.dispose();
}

// Removes the first match only; a later entry of the same name is then the one lookups find. The
// erase invalidates the iterator, so the loop must end there.
void ManagerSounds::UnloadClipFromStreamingAssets(const std::string& clipName) {
  for (auto it = arraySounds.begin(); it != arraySounds.end(); ++it) {
    if (!it->clip || it->clip->name() != clipName) continue;
    it->clip->unload_audio_data();
    it->clip.reset();
    arraySounds.erase(it);
    return;
  }
}

// --- diagnostics ------------------------------------------------------------------------------

std::string ManagerSounds::DumpChannelsJson() {
  ManagerSounds* m = Instance();
  if (!m) return "[]";
  std::string out = "[";
  bool first = true;
  for (const auto& ref : m->arrayItemAudioSource) {
    ItemAudioSource* ch = ref.get();
    if (!ch) continue;
    AudioSource* player = ch->source.get();
    char vol[32];
    std::snprintf(vol, sizeof vol, "%g", player ? player->volume() : 0.0f);
    out += first ? "" : ",";
    first = false;
    out += "{\"clip\":" + json_quote(ch->clipName);
    out += ",\"type\":" + json_quote(ch->audioType == AUDIO_TYPE::EFFECT ? "EFFECT" : "BACKGROUND");
    out += std::string(",\"volume\":") + vol;
    out += std::string(",\"loop\":") + (player && player->loop() ? "true" : "false");
    out += std::string(",\"active\":") + (ch->active ? "true" : "false") + "}";
  }
  return out + "]";
}

}  // namespace bz
