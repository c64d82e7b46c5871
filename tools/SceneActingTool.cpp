/*
 * Runs a tool with two nested states: power, held in SC_ItemOnOff, and acting, held in _actionOn,
 * which can begin only while the power is on. The idle and working loops change places as acting
 * starts and ends. Subclasses join the power switch through PowerOnSounds and ActiveState. The
 * shake loops without end, so power-off, the end of acting and StopAll each go through StopShake.
 */
#include "tools/SceneActingTool.h"

#include "audio/ManagerSounds.h"
#include "services/ManagerPlugin.h"
#include "tools/ItemParticles.h"
#include "ui/OnOffItem.h"

namespace bz {

void SceneActingTool::start() {
  if (ParticleSystem_Idle) ParticleSystem_Idle->Stop();
  Activate();
}

void SceneActingTool::PowerOnSounds() { ManagerSounds::PlayBackground(sounds.idle); }

void SceneActingTool::Trigger_ButtonClick_Power() {
  if (!SC_ItemOnOff) return;
  SC_ItemOnOff->SetIsOn(!SC_ItemOnOff->IsOn());
  if (SC_ItemOnOff->IsOn()) {
    ManagerSounds::PlayEffect(sounds.powerOn);
    PowerOnSounds();
    ActiveState(true);
    return;
  }
  ManagerSounds::PlayEffect(sounds.powerOff);
  ManagerSounds::StopSound(sounds.idle);
  // A tool switched off while it acts stops acting: nothing else would ever end its working loop,
  // since proximity reports are ignored while it is off.
  if (_actionOn) {
    _actionOn = false;
    ManagerSounds::StopSound(sounds.working);
  }
  ActiveState(false);
}

void SceneActingTool::ActiveState(bool bl) {
  if (bl) {
    if (ParticleSystem_Idle) ParticleSystem_Idle->Play();
    return;
  }
  if (ParticleSystem_Idle) ParticleSystem_Idle->Stop();
  StopShake();
}

// The reset to local zero undoes whatever offset the shake had reached, so the device does not
// rest off centre.
void SceneActingTool::StopShake() {
  if (_sTremble.active()) _sTremble.kill();
  _sTremble = {};
  if (GO_Device) GO_Device->set_local_position({0, 0, 0});
}

void SceneActingTool::Action(bool bl) {
  // Repeated reports stop here: true, true, false starts acting once and ends it once.
  if (bl == _actionOn || !SC_ItemOnOff || !SC_ItemOnOff->IsOn()) return;
  _actionOn = bl;
  if (!bl) {
    ManagerSounds::PlayBackground(sounds.idle);
    ManagerSounds::StopSound(sounds.working);
    StopShake();
    return;
  }
  ManagerPlugin::Vibrate();
  ManagerSounds::StopSound(sounds.idle);
  ManagerSounds::PlayBackground(sounds.working);
  StopShake();
  if (!GO_Device) return;
  // Absolute world positions around x = 0: the device rests at the world origin.
  _sTremble = tw::sequence()
                  .append(tw::move(*GO_Device, {shakeX, 0, 0}, shakeLeg))
                  .append(tw::move(*GO_Device, {-shakeX, 0, 0}, shakeLeg))
                  .set_loops(-1, tw::LoopType::Restart);
}

void SceneActingTool::StopAll() {
  // The base returns early when the power is off, so the stops below run whatever the switch says.
  SceneBase::StopAll();
  if (ParticleSystem_Idle) ParticleSystem_Idle->Stop();
  StopShake();
  ManagerSounds::StopSound(sounds.working);
  ManagerSounds::StopSound(sounds.idle);
}

}  // namespace bz
