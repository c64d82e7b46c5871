#pragma once
// A special tool driven by its power button alone (the welding machine and the gas torch): on
// runs the working loop and the active particles, off leaves the idle loop and idle particles
// running after use. Proximity reports do nothing here.
#include "platform/engine/action.h"
#include "tools/SceneBase.h"

namespace bz {

class ItemParticles;

class ScenePowerOnly : public SceneBase {
 public:
  // Where the device moves when the power switches; off by default (the gas torch stands still).
  struct Slide {
    bool enabled = false;
    float onY = 0;   // world height while switched on
    float offY = 0;  // world height while off, and where StopAll parks it
    float seconds = 0;
  };

  ItemParticles* ParticleSystem_Idle = nullptr;
  ItemParticles* ParticleSystem_Active = nullptr;
  Slide slide;

  void start() override;
  void Activate() override;
  void Trigger_ButtonClick_Power() override;
  void Action(bool) override {}
  void StopAll() override;

  void ActiveState(bool bl);
};

}  // namespace bz
