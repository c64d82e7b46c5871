#pragma once
#include "platform/engine/object.h"

namespace bz {

// Keeps its object (and the managers on it) across scene loads.
class Manager : public Component {
 public:
  void awake() override { GameObject::dont_destroy_on_load(&game_object()); }
};

}  // namespace bz
