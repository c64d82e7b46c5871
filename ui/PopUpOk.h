#pragma once
// A pop-up that tells the user something and closes with its one button. It is made from
// ManagerPopUps' template the first time it is asked for, and lives on the overlay layer: the
// background fades to its opacity and the content scales in, then back out when it closes.
#include <string>

#include "core/SingleInstance.h"
#include "platform/engine/object.h"
#include "platform/engine/overlay.h"
#include "platform/engine/ui.h"
#include "ui/PopUpBase.h"

namespace bz {

class PopUpOk : public PopUpBase, public SingleInstance<PopUpOk> {
 public:
  Text* Text_Message = nullptr;
  Text* Text_Ok = nullptr;
  Ref<Overlay> overlay;
  float animationTime = 0.25f;

  // The registered pop-up; the first call makes it from ManagerPopUps' template.
  static PopUpOk* Instance();

  void awake() override;

  // Ignored unless the pop-up is PASSIVE.
  void ActivateWithMessage(const std::string& message, const std::string& okValue);
  // Bound to the pop-up's button; closes an ACTIVE pop-up only.
  void Button_Close();

  // IN_PROCESS while the content scales in, then ACTIVE with its buttons on. Both always
  // animate: the close button asks for none, and a pop-up that vanishes at once reads as a fault.
  void Activate(bool animation) override;
  // IN_PROCESS while the content scales out, then PASSIVE and off the overlay.
  void Hide(bool animation) override;

 private:
  void KillTweens();
  void FinishShow();
  void FinishHide();

  bool _hiding = false;
};

}  // namespace bz
