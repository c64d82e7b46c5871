#pragma once
// A modal view with a background behind its content and a state. New pop-ups start hidden:
// content and background off, the background transparent and the content scaled to zero.
#include <cstdint>

#include "platform/engine/object.h"
#include "platform/engine/ui.h"
#include "ui/ViewBase.h"

namespace bz {

enum class POPUP_STATE : int32_t { PASSIVE = 0, ACTIVE = 1, IN_PROCESS = 2 };

class PopUpBase : public ViewBase {
 public:
  POPUP_STATE popUpState = POPUP_STATE::PASSIVE;
  Ref<Image> Image_Background;
  float backOpacity = 0.6f;

  void awake() override;

 protected:
  void Init() override;

 public:
  void Trigger_Enable() override;
  // Back to PASSIVE from any state, hidden, transparent and at scale zero.
  void Trigger_Disable() override;
  // How a derived pop-up shows itself; the base does nothing.
  virtual void Activate(bool animation);
  // The base only takes the buttons away from a pop-up that is not PASSIVE.
  virtual void Hide(bool animation);
};

}  // namespace bz
