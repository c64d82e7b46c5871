#pragma once
// The circular saw: the blade spins up on power and coasts down after; the idle loop follows the
// start-up sound half a second later; acting shakes the device.
#include "platform/engine/object.h"
#include "platform/tween.h"
#include "tools/SceneActingTool.h"

namespace bz {

class SceneCircularSaw : public SceneActingTool {
 public:
  static constexpr float kIdleDelay = 0.5f;

  Transform* TR_Head = nullptr;
  // Degrees per second; acceleration and damping are taken per frame.
  float rotationStartSpeed = 360;
  float rotationMaxSpeed = 1500;
  float rotationAcceleration = 12;
  float rotationDamp = 6;
  float rotationSpeedValue = 0;
  bool rotationOn = false;

  SceneCircularSaw() { shakeX = 0.04f; }

  void Trigger_ButtonClick_Power() override;
  void StopAll() override;
  void update() override;

  bool idlePending() const { return _sDelay.active(); }

 protected:
  void ActiveState(bool bl) override;
  void PowerOnSounds() override;

 private:
  void KillDelay();
  tw::Sequence _sDelay;
};

}  // namespace bz
