/*
 * Draws the switch from ManagerPlugin::VibrationOn; a click changes that flag first, then stores
 * it and redraws, while start just shows it.
 */
#include "ui/ButtonVibrate.h"

#include "platform/prefs.h"
#include "services/ManagerPlugin.h"

namespace bz {

void ButtonVibrate::start() { UpdateState(); }

void ButtonVibrate::Button_Click() {
  ManagerPlugin::VibrationOn = !ManagerPlugin::VibrationOn;
  (void)Prefs::set_int("EnableVibration", ManagerPlugin::VibrationOn ? 1 : 0);
  UpdateState();
}

void ButtonVibrate::UpdateState() {
  if (GameObject* on = Image_On.get()) on->set_active(ManagerPlugin::VibrationOn);
}

}  // namespace bz
