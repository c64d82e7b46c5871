#pragma once
// The welding machine: its torch slides down to the work when switched on and back up when off.
#include "tools/ScenePowerOnly.h"

namespace bz {

class SceneWelding : public ScenePowerOnly {
 public:
  static constexpr float kWorkY = -5.76f;
  static constexpr float kParkY = -0.87f;
  static constexpr float kSlideSeconds = 0.5f;

  SceneWelding() { slide = {.enabled = true, .onY = kWorkY, .offY = kParkY, .seconds = kSlideSeconds}; }
};

}  // namespace bz
