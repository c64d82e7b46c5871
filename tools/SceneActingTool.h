#pragma once
// A special tool that acts under the proximity sensor with loops of its own, one vibration per
// start of acting and a sideways shake of its device (the circular saw and the jackhammer).
#include "platform/engine/action.h"
#include "platform/tween.h"
#include "tools/SceneBase.h"

namespace bz {

class ItemParticles;

class SceneActingTool : public SceneBase {
 public:
  ItemParticles* ParticleSystem_Idle = nullptr;
  // World x of the device at each end of the shake, and the time of one leg.
  float shakeX = 0.05f;
  float shakeLeg = 0.05f;

  void start() override;
  void Trigger_ButtonClick_Power() override;
  void Action(bool bl) override;
  void StopAll() override;

  bool shaking() const { return _sTremble.active(); }

 protected:
  // What runs with the power: particles, moving parts.
  virtual void ActiveState(bool bl);
  // The power-on sounds after the switch click; the idle loop at once unless a tool delays it.
  virtual void PowerOnSounds();
  void StopShake();
  tw::Sequence _sTremble;
};

}  // namespace bz
