#pragma once
// The rate-this-app prompt: opens the store page when pressed and from the next start on stays away.
#include "platform/engine/object.h"

namespace bz {

class RateApp : public Component {
 public:
  Ref<GameObject> GO_Message1;

  void start() override;
  // Bound to the prompt's click.
  void Trigger_ButtonClick();
};

}  // namespace bz
