#pragma once
#include "platform/engine/object.h"
#include "platform/engine/render.h"

namespace bz {

// Jumps the light to a new level below its base every frame.
class LightFlicker : public Component {
 public:
  bool flicker = true;
  float flickerIntensity = 0.5f;
  float baseIntensity = 0;
  Light2D* lightComp = nullptr;

  void awake() override;
  void update() override;
};

}  // namespace bz
