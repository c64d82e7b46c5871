/*
 * Restores the badge from the stored state on awake; a click clears it and stores 0.
 */
#include "ui/ButtonOther.h"

#include "platform/prefs.h"
#include "platform/tween.h"

namespace bz {

void ButtonOther::awake() { SetState(Prefs::get_int("othersState", 0)); }

void ButtonOther::Button_Click() {
  SetState(0);
  (void)Prefs::set_int("othersState", 0);
}

void ButtonOther::SetState(int state) {
  CanvasGroup* alert = Alert.get();
  if (!alert || state < 0 || state > 2) return;
  // The pulse loops without end and would keep overwriting the alpha set below.
  tw::kill(*alert);
  switch (state) {
    case 0:
      alert->alpha = 0;
      break;
    case 1:
      alert->alpha = 1;
      break;
    case 2:
      alert->alpha = 0;
      tw::fade(*alert, 1.0f, 0.8f).set_loops(-1, tw::LoopType::Yoyo);
      break;
  }
}

}  // namespace bz
