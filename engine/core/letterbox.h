#pragma once
// How the 540 x 960 logical screen sits in a window: scaled to fit, keeping the aspect, with bars.
// Logical coordinates are y up from the bottom; window coordinates are y down from the top.
#include "platform/engine/math.h"

namespace bz {

struct Letterbox {
  float scale = 1, offset_x = 0, offset_y = 0;
  static Letterbox fit(int win_w, int win_h);
  Vec2 to_window(Vec2 logical) const;
  Vec2 to_logical(Vec2 window) const;
  Rect to_window(Rect logical) const;
};

}  // namespace bz
