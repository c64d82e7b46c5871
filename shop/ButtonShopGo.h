#pragma once
// The glow on the tool screen's shop button: it pulses until the button has been used, again a
// day after the last press, and never after the second press. The presses are stored.
#include <cstdint>

#include "platform/engine/object.h"
#include "platform/engine/ui.h"

namespace bz {

class ButtonShopGo : public Component {
 public:
  Ref<CanvasGroup> Alert;

  void awake() override;
  // 1 starts the pulse, 0 stops it; other values do nothing.
  void SetState(int state);
  // Records the press and stops the pulse; opening the shop is the button's other handler.
  void Button_Click();

  // Whether a button created now pulses, given the stored "TimeStamp" and "ShowShopCount".
  static bool PulseDue(int32_t timeStamp, int32_t showShopCount);
};

}  // namespace bz
