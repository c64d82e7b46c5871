#pragma once
// The vibration switch: flips and stores the app-wide setting, shows its "on" picture to match.
#include "platform/engine/object.h"

namespace bz {

class ButtonVibrate : public Component {
 public:
  Ref<GameObject> Image_On;

  void start() override;
  // Bound to the button's click.
  void Button_Click();
  void UpdateState();
};

}  // namespace bz
