/*
 * Adds a spinning blade and a delayed idle loop to the acting tool. Switching on sets rotationOn
 * and starts the delay; update then raises the speed each frame, and after power-off keeps turning
 * the blade until the speed has fallen to zero.
 */
#include "tools/SceneCircularSaw.h"

#include <algorithm>
#include <cmath>

#include "audio/ManagerSounds.h"
#include "platform/engine/app.h"
#include "ui/OnOffItem.h"

namespace bz {

void SceneCircularSaw::PowerOnSounds() {
  ManagerSounds::PlayEffect(sounds.start);
  KillDelay();
  Ref<SceneCircularSaw> self(this);
  _sDelay = tw::sequence()
                .append_interval(kIdleDelay)
                .append_callback([self] {
                  // Acting that began meanwhile owns the sound; its end brings the idle loop.
                  if (SceneCircularSaw* s = self.get(); s && !s->_actionOn)
                    ManagerSounds::PlayBackground(s->sounds.idle);
                })
                .set_alive_check([self] { return bool(self); });
}

void SceneCircularSaw::Trigger_ButtonClick_Power() {
  // Tested before the base flips the switch: on here means this click turns the power off, and a
  // pending idle loop must not start afterwards.
  if (SC_ItemOnOff && SC_ItemOnOff->IsOn()) KillDelay();
  SceneActingTool::Trigger_ButtonClick_Power();
}

void SceneCircularSaw::ActiveState(bool bl) {
  SceneActingTool::ActiveState(bl);
  rotationOn = bl;
  if (bl) rotationSpeedValue = rotationStartSpeed;
}

void SceneCircularSaw::StopAll() {
  SceneActingTool::StopAll();
  KillDelay();
  rotationOn = false;
}

void SceneCircularSaw::KillDelay() {
  if (_sDelay.active()) _sDelay.kill();
  _sDelay = {};
}

void SceneCircularSaw::update() {
  if (rotationOn) {
    // With the defaults, 360 climbs by 12 a frame to 1500 in 95 frames; losing 6 a frame, it stops
    // after 250.
    rotationSpeedValue = std::min(rotationMaxSpeed, rotationSpeedValue + rotationAcceleration);
  } else {
    if (rotationSpeedValue <= 0) return;
    rotationSpeedValue = std::max(0.f, rotationSpeedValue - rotationDamp);
  }
  if (!TR_Head) return;
  // Kept within one turn, so the angle never grows past what a float holds exactly.
  float z = std::fmod(TR_Head->euler_angles().z - rotationSpeedValue * Time::delta_time(), 360.f);
  // fmod keeps the sign: 10 - 30 gives -20, stored as 340.
  if (z < 0) z += 360;
  TR_Head->set_euler_angles({0, 0, z});
}

}  // namespace bz
