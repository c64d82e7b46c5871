/*
 * Decides from two stored values whether the shop button's glow pulses, and runs or stops the
 * pulse.
 */
#include "shop/ButtonShopGo.h"

#include "core/Common.h"
#include "platform/prefs.h"
#include "platform/tween.h"

namespace bz {

bool ButtonShopGo::PulseDue(int32_t timeStamp, int32_t showShopCount) {
  // A stamp of 0 means no press yet. After one press, 86,399 seconds are just under 24 hours and
  // not due; 86,400 are. After two presses the count rules it out.
  const bool due = timeStamp == 0 || static_cast<double>(Common::SecondsElapsed(timeStamp)) / 3600.0 >= 24;
  return due && showShopCount < 2;
}

void ButtonShopGo::awake() {
  SetState(PulseDue(Prefs::get_int("TimeStamp", 0), Prefs::get_int("ShowShopCount", 0)) ? 1 : 0);
}

void ButtonShopGo::SetState(int state) {
  CanvasGroup* alert = Alert.get();
  if (!alert) return;
  if (state == 1) {
    // Killed first, so a second start never leaves two pulses fighting over the alpha.
    tw::kill(*alert);
    alert->alpha = 0.2f;
    tw::fade(*alert, 1.0f, 0.8f).set_loops(-1, tw::LoopType::Yoyo);
  } else if (state == 0) {
    tw::kill(*alert);
    alert->alpha = 0;
  }
}

void ButtonShopGo::Button_Click() {
  SetState(0);
  (void)Prefs::set_int("TimeStamp", Common::TimeCurrent());
  (void)Prefs::set_int("ShowShopCount", Prefs::get_int("ShowShopCount", 0) + 1);
}

}  // namespace bz
