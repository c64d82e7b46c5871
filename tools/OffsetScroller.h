#pragma once
#include "platform/engine/math.h"
#include "platform/engine/object.h"
#include "platform/engine/render.h"

namespace bz {

// Scrolls a shared material's main texture vertically while active (a razor's moving blades).
class OffsetScroller : public Component {
 public:
  MeshRenderer* renderer1 = nullptr;
  float scrollSpeed = 1;  // texture lengths per second
  Vec2 savedOffset;

  void Activate() { _active = true; }
  void Stop() { _active = false; }
  bool active() const { return _active; }

  void start() override;
  void update() override;
  void on_disable() override;

 private:
  bool _active = false;
  bool saved_ = false;
};

}  // namespace bz
