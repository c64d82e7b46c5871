#include "tools/ScenePowerOnly.h"

#include "audio/ManagerSounds.h"
#include "platform/tween.h"
#include "tools/ItemParticles.h"
#include "ui/OnOffItem.h"

namespace bz {

void ScenePowerOnly::start() {
  if (ParticleSystem_Idle) ParticleSystem_Idle->Stop();
  if (ParticleSystem_Active) ParticleSystem_Active->Stop();
  Activate();
}

// Unlike the base it leaves sounds, particles and the device as they are: coming back from the
// shop keeps what StopAll left.
void ScenePowerOnly::Activate() {
  if (SC_ItemOnOff) SC_ItemOnOff->SetIsOn(false);
  _actionOn = false;
  Send("FinishedLoad");
}

void ScenePowerOnly::Trigger_ButtonClick_Power() {
  if (!SC_ItemOnOff) return;
  SC_ItemOnOff->SetIsOn(!SC_ItemOnOff->IsOn());
  if (SC_ItemOnOff->IsOn()) {
    ManagerSounds::PlayEffect(sounds.powerOn);
    ManagerSounds::PlayBackground(sounds.working);
    ManagerSounds::StopSound(sounds.idle);
    ActiveState(true);
  } else {
    ManagerSounds::PlayEffect(sounds.powerOff);
    ManagerSounds::PlayBackground(sounds.idle);
    ManagerSounds::StopSound(sounds.working);
    ActiveState(false);
  }
}

void ScenePowerOnly::ActiveState(bool bl) {
  if (ParticleSystem_Idle) {
    if (bl)
      ParticleSystem_Idle->Stop();
    else
      ParticleSystem_Idle->Play();
  }
  if (ParticleSystem_Active) {
    if (bl)
      ParticleSystem_Active->Play();
    else
      ParticleSystem_Active->Stop();
  }
  if (!slide.enabled || !GO_Device) return;
  // From wherever a slide still under way has got to, always over the full time.
  tw::kill(*GO_Device);
  tw::move_y(*GO_Device, bl ? slide.onY : slide.offY, slide.seconds);
}

void ScenePowerOnly::StopAll() {
  SceneBase::StopAll();
  // The active group too: a flame or sparks left burning with the power off and no sound would
  // be a tool that looks on while it is off.
  if (ParticleSystem_Idle) ParticleSystem_Idle->Stop();
  if (ParticleSystem_Active) ParticleSystem_Active->Stop();
  ManagerSounds::StopSound(sounds.idle);
  ManagerSounds::StopSound(sounds.working);
  if (!slide.enabled || !GO_Device) return;
  tw::kill(*GO_Device);
  GO_Device->set_position({0, slide.offY, 0});
}

}  // namespace bz
