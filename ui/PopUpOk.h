#pragma once
// A pop-up that tells the user something and closes with its one button.
#include <string>

#include "core/SingleInstance.h"
#include "platform/engine.h"

namespace bz {

class PopUpOk : public Component, public SingleInstance<PopUpOk> {
 public:
  void awake() override;
  void ActivateWithMessage(const std::string& message, const std::string& okValue);
  void Button_Close();
};

}  // namespace bz
