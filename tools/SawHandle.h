#pragma once
// The pull cord: the user drags the handle up from where it hangs; a long enough pull plays the
// cord and starts the engine by chance; on release the handle springs back.
#include <functional>
#include <string>
#include <vector>

#include "platform/engine/math.h"
#include "platform/engine/object.h"
#include "platform/tween.h"
#include "tools/RandomSource.h"

namespace bz {

class SawHandle : public Component {
 public:
  static constexpr float kBackTime = 0.1f;
  // Draws of 1..99 at or under this start the engine.
  static constexpr int kStartChance = 30;

  // A child of this object, moved along this object's local y axis.
  Transform* TR_Handle = nullptr;
  // 0 blocked, 1 ready, 2 dragging.
  int actionState = 0;
  // Invoked when a pull starts the engine.
  std::function<void()> CallBack;
  // One of these is played, drawn at random, for each pull that counts; from the tool's row.
  std::vector<std::string> pullSounds;
  RandomInt random = EngineRandomInt;

  void Active();
  void Blocked();
  void HandleBack();

  void start() override;
  void update() override;

  // The bottom of the handle's travel: its local height when the component started.
  float restHeight() const { return _localHandleYMin; }
  bool winding() const { return _winding; }

 private:
  float PointerHeight(Vec3 world) const;
  bool Grabs(Vec3 world) const;
  void Pull();

  float _yPrev = 0;
  float _yValue = 0;
  float _localHandleYMin = 0;
  bool _winding = false;
  // Held last frame: a touch or a release is a change of it.
  bool _pointerHeld = false;
  // Blocked from outside; the spring-back then leaves the handle blocked.
  bool _blocked = false;
  tw::Tween _back;
};

}  // namespace bz
