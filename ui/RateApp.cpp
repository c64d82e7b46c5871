/*
 * Remembers a press as AppRated = 1; start reads it and either switches the prompt off or shows
 * its message object.
 */
#include "ui/RateApp.h"

#include "platform/engine/app.h"
#include "platform/prefs.h"

namespace bz {

void RateApp::start() {
  if (Prefs::get_int("AppRated") == 1) {
    game_object().set_active(false);
    return;
  }
  if (GameObject* msg = GO_Message1.get()) msg->set_active(true);
}

void RateApp::Trigger_ButtonClick() {
  (void)Prefs::set_int("AppRated", 1);
  Application::open_url("market://details?id=" + Application::identifier());
}

}  // namespace bz
