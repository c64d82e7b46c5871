#pragma once
// The jackhammer: the chisel strokes while the power is on; acting shakes the whole device.
#include "platform/engine/object.h"
#include "tools/SceneActingTool.h"

namespace bz {

class SceneJackHammer : public SceneActingTool {
 public:
  // Low enough that the hammering tip stays clear of the top bar.
  static constexpr float kChiselRestY = 5.55f;
  static constexpr float kChiselStrikeY = kChiselRestY - 0.42f;
  static constexpr float kStrokeLeg = 0.06f;

  Transform* TR_JackHummerHead = nullptr;

  SceneJackHammer() { shakeX = 0.05f; }
  void StopAll() override;

 protected:
  void ActiveState(bool bl) override;

 private:
  void RestChisel();
};

}  // namespace bz
