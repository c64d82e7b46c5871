#include "tools/ItemChain.h"

#include <cmath>

#include "audio/ManagerSounds.h"
#include "platform/engine/app.h"
#include "platform/engine/overlay.h"
#include "services/ManagerPlugin.h"

namespace bz {

void ItemChain::start() {
  if (rendererChain && rendererChain->shared_material)
    _savedOffset = rendererChain->shared_material->main_texture_offset;
  timer = 0;
  _startSoundOn = _loopSoundOn = false;
  isOn = false;
  if (rendererChain) rendererChain->sorting_order = 3;
}

void ItemChain::Init() {
  vibrationTimer = 0;
  _speedDecrement = 0;
  speed = targetSpeed;
}

void ItemChain::Activate() {
  _speedDecrement = 0;
  isOn = true;
  speed = targetSpeed;
  vibrationTimer = 0;
}

void ItemChain::Stop() {
  _startSoundOn = _loopSoundOn = false;
  timer = 0;
  isOn = false;
  speed = targetSpeed;
  vibrationTimer = 0;
  _speedDecrement = 0;
  if (!loopSound.empty()) ManagerSounds::StopSound(loopSound);
}

void ItemChain::SlowDown() { _speedDecrement = 1; }

void ItemChain::update() {
  if (!isOn) return;
  speed -= _speedDecrement;
  const float dt = Time::delta_time();
  timer += dt;
  vibrationTimer += dt;
  if (vibrationTimer > kVibrationEvery) {
    vibrationTimer = 0;
    ManagerPlugin::Vibrate();
  }
  // One sound per frame at most: a frame that passes both marks starts the loop, the rattle follows.
  // A chain coasting to a stop starts none: its tool has been switched off or stopped.
  if (_speedDecrement == 0) {
    if (timer > kLoopSoundAt && !_loopSoundOn) {
      if (!loopSound.empty()) ManagerSounds::PlayBackground(loopSound);
      _loopSoundOn = true;
    } else if (timer > kStartSoundAt && !_startSoundOn) {
      if (!startSound.empty()) ManagerSounds::PlayEffect(startSound);
      _startSoundOn = true;
    }
  }
  if (speed <= 0) Stop();
  if (!rendererChain || !rendererChain->shared_material) return;
  // From the clock, like the razor's teeth.
  const double v = Time::time() * speed;
  rendererChain->shared_material->main_texture_offset = {_savedOffset.x,
                                                         static_cast<float>(v - std::floor(v))};
}

}  // namespace bz
