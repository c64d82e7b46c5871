#pragma once
// The sound on/off button: shows its "on" picture while the overall sound switch is on.
#include "platform/engine/object.h"

namespace bz {

class ButtonSound : public Component {
 public:
  Ref<GameObject> Image_On;

  void start() override;
  void UpdateState();
  // Bound to the button's click.
  void Button_Click();
};

}  // namespace bz
