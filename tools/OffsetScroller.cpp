#include "tools/OffsetScroller.h"

#include <cmath>

#include "platform/engine/app.h"

namespace bz {

void OffsetScroller::start() {
  if (saved_ || !renderer1 || !renderer1->shared_material) return;
  savedOffset = renderer1->shared_material->main_texture_offset;
  saved_ = true;
}

void OffsetScroller::update() {
  if (!_active || !renderer1 || !renderer1->shared_material) return;
  // From the clock, not accumulated: stopping and starting jumps to where the clock is.
  double v = Time::time() * scrollSpeed;
  float y = static_cast<float>(v - std::floor(v));
  renderer1->shared_material->main_texture_offset = {savedOffset.x, y};
}

void OffsetScroller::on_disable() {
  // Nothing saved yet (disabled before its start): the offset is still its own.
  if (saved_ && renderer1 && renderer1->shared_material)
    renderer1->shared_material->main_texture_offset = savedOffset;
}

}  // namespace bz
