/*
 * The smaller axis ratio becomes the scale, so the whole logical screen fits, and the spare pixels
 * are split evenly into bars. A 1080 x 1080 window gives ratios 2 and 1.125, so the picture is
 * 607.5 wide with 236.25 on each side.
 */
#include "engine/core/letterbox.h"

#include "platform/engine/app.h"

namespace bz {

Letterbox Letterbox::fit(int win_w, int win_h) {
  Letterbox b;
  // A window without area keeps scale 1, so to_logical() has no zero to divide by.
  if (win_w <= 0 || win_h <= 0) return b;
  float sx = static_cast<float>(win_w) / Screen::kWidth;
  float sy = static_cast<float>(win_h) / Screen::kHeight;
  b.scale = sx < sy ? sx : sy;
  b.offset_x = (static_cast<float>(win_w) - Screen::kWidth * b.scale) * 0.5f;
  b.offset_y = (static_cast<float>(win_h) - Screen::kHeight * b.scale) * 0.5f;
  return b;
}

Vec2 Letterbox::to_window(Vec2 p) const {
  return {offset_x + p.x * scale, offset_y + (Screen::kHeight - p.y) * scale};
}

Vec2 Letterbox::to_logical(Vec2 p) const {
  return {(p.x - offset_x) / scale, Screen::kHeight - (p.y - offset_y) / scale};
}

Rect Letterbox::to_window(Rect r) const {
  // With y flipped, the logical top edge y + h becomes the window rect's origin.
  Vec2 top_left = to_window(Vec2{r.x, r.y + r.h});
  return {top_left.x, top_left.y, r.w * scale, r.h * scale};
}

}  // namespace bz
