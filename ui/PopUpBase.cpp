/*
 * Puts a pop-up into its hidden rest state on awake and again at each disable. Enabling only
 * switches the objects on, so state, colour and scale are left for the derived class to bring up.
 */
#include "ui/PopUpBase.h"

#include "platform/engine/math.h"

namespace bz {

// Through the virtual slot, so a derived pop-up prepares itself its own way.
void PopUpBase::awake() { Init(); }

void PopUpBase::Init() { Trigger_Disable(); }

void PopUpBase::Trigger_Disable() {
  ViewBase::Trigger_Disable();
  Image* back = Image_Background.get();
  if (back) back->game_object().set_active(false);
  popUpState = POPUP_STATE::PASSIVE;
  if (back) back->set_color(Color(0, 0, 0, 0));
  if (GameObject* c = GO_Content.get()) c->transform().set_local_scale({0, 0, 0});
}

void PopUpBase::Trigger_Enable() {
  ViewBase::Trigger_Enable();
  if (Image* back = Image_Background.get()) back->game_object().set_active(true);
}

void PopUpBase::Activate(bool) {}

// Leaves popUpState unchanged; a derived class has to carry the hide through to PASSIVE.
void PopUpBase::Hide(bool) {
  if (popUpState != POPUP_STATE::PASSIVE) EnableButtons(false);
}

}  // namespace bz
