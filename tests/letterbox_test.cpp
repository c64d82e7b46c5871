// The logical screen fitted into windows of other sizes and aspects.
#include "engine/core/letterbox.h"

#include <gtest/gtest.h>

using namespace bz;

TEST(Letterbox, FitsThePortraitScreenWithBars) {
  struct Case {
    int w, h;
    float scale, ox, oy;
  };
  for (Case c : {Case{540, 960, 1, 0, 0}, Case{1080, 1920, 2, 0, 0}, Case{1920, 1080, 1.125f, 656.25f, 0},
                 Case{540, 1060, 1, 0, 50}}) {
    Letterbox b = Letterbox::fit(c.w, c.h);
    EXPECT_FLOAT_EQ(b.scale, c.scale);
    EXPECT_FLOAT_EQ(b.offset_x, c.ox);
    EXPECT_FLOAT_EQ(b.offset_y, c.oy);
    Vec2 p = b.to_logical(b.to_window(Vec2{12, 34}));
    EXPECT_NEAR(p.x, 12, 1e-3);
    EXPECT_NEAR(p.y, 34, 1e-3);
  }
  // The bottom strip of the logical screen lands at the bottom of the window.
  Rect r = Letterbox::fit(540, 1060).to_window(Rect{0, 0, 540, 100});
  EXPECT_EQ(r, (Rect{0, 910, 540, 100}));
}
