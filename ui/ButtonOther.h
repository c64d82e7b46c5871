#pragma once
// The attention badge on the other-apps button: hidden (0), shown (1) or pulsing (2), stored.
#include "platform/engine/object.h"
#include "platform/engine/ui.h"

namespace bz {

class ButtonOther : public Component {
 public:
  Ref<CanvasGroup> Alert;

  void awake() override;
  // Bound to the button's click: the badge goes away for good.
  void Button_Click();
  void SetState(int state);
};

}  // namespace bz
