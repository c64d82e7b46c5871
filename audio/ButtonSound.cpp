/*
 * Flips the sound switch in ManagerSounds on a click, then shows or hides Image_On to match.
 */
#include "audio/ButtonSound.h"

#include "audio/ManagerSounds.h"

namespace bz {

void ButtonSound::start() { UpdateState(); }

void ButtonSound::UpdateState() {
  if (GameObject* on = Image_On.get()) on->set_active(ManagerSounds::SoundsOn());
}

void ButtonSound::Button_Click() {
  ManagerSounds::ChangeState();
  UpdateState();
}

}  // namespace bz
