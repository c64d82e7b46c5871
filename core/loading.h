#pragma once
#include "platform/engine/object.h"

namespace bz {

// The first scene's component: the consent screen on the first run, else straight to the main scene.
class loading : public Component {
 public:
  void start() override;
};

}  // namespace bz
