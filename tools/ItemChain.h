#pragma once
// A drive chain whose texture scrolls while it runs, with its own start rattle, loop and a
// vibration every little while; after SlowDown it loses speed each frame and stops itself.
#include <string>

#include "platform/engine/math.h"
#include "platform/engine/object.h"
#include "platform/engine/render.h"

namespace bz {

class ItemChain : public Component {
 public:
  static constexpr float kVibrationEvery = 0.45f;
  static constexpr float kStartSoundAt = 0.2f;
  static constexpr float kLoopSoundAt = 0.6f;

  MeshRenderer* rendererChain = nullptr;
  float targetSpeed = 1;  // texture lengths per second
  // The rattle as the chain starts and its loop, from the tool's row; empty plays nothing.
  std::string startSound, loopSound;
  float timer = 0;
  float speed = 0;
  float vibrationTimer = 0;
  bool isOn = false;

  void Init();
  void Activate();
  void Stop();
  void SlowDown();

  void start() override;
  void update() override;

  bool startSoundOn() const { return _startSoundOn; }
  bool loopSoundOn() const { return _loopSoundOn; }

 private:
  Vec2 _savedOffset;
  bool _startSoundOn = false;
  bool _loopSoundOn = false;
  // Taken off speed every frame; 1 while slowing down.
  float _speedDecrement = 0;
};

}  // namespace bz
