#include "engine/core/draw_damage.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

using bz::DrawDamage;
using bz::DrawList;
using bz::PixelRect;

// A 100 x 200 window showing the logical screen at twice its size from (10, 20); bars around it.
const bz::DamageView kView{100, 200, 2, 10, 20, {10, 20, 80, 160}};

void quad(DrawList& l, const bz::Texture* t, float x, float y, float w, float h, bz::Rect clip = {}) {
  const bz::Color c(1, 1, 1, 1);
  const bz::DrawVertex v[4] = {{x, y, 0, 0, c}, {x + w, y, 1, 0, c}, {x + w, y + h, 1, 1, c}, {x, y + h, 0, 1, c}};
  l.add_quad(t, bz::BlendMode::Alpha, v, clip, l.cmds.size());
}

void text(DrawList& l, const char* s, bz::Rect rect) {
  bz::DrawCmd& c = l.cmds.emplace_back();
  c.kind = bz::DrawCmd::Kind::Text;
  c.text = s;
  c.rect = rect;
}

// Texts land on their rectangle, as a rasteriser that fills it would put them.
PixelRect text_box(size_t, const bz::DrawCmd& c) {
  return {static_cast<int>(kView.offset_x + c.rect.x * kView.scale), static_cast<int>(kView.offset_y + c.rect.y * kView.scale),
          static_cast<int>(c.rect.w * kView.scale), static_cast<int>(c.rect.h * kView.scale)};
}

// The window drawn from the last frame to the next: a quad at logical (5, 5) 10 x 10 lands on
// output (20, 30) 20 x 20 and damages that plus a pixel each side.
TEST(DrawDamage, FindsWhatChangedBetweenTwoLists) {
  auto picture = std::make_shared<bz::Texture>(2, 2, std::vector<uint8_t>(16, 255), "p");
  auto other = std::make_shared<bz::Texture>(2, 2, std::vector<uint8_t>(16, 255), "q");
  const auto base = [&] {
    DrawList l;
    quad(l, nullptr, 0, 0, 40, 80);          // the background
    quad(l, picture.get(), 5, 5, 10, 10);    // a picture
    text(l, "Rate us!", {10, 40, 20, 10});   // a text
    quad(l, other.get(), 30, 60, 5, 5);      // another picture on top
    return l;
  };
  const PixelRect whole{0, 0, 100, 200};
  struct Case {
    const char* name;
    std::function<void(DrawList&)> change;  // applied to the second list
    PixelRect damaged;
  };
  const Case cases[] = {
      {"the same list", [](DrawList&) {}, {}},
      {"a picture moved: its old and new place", [](DrawList& l) { for (int i = 4; i < 8; ++i) l.vertices[i].x += 10; },
       {19, 29, 42, 22}},
      {"a colour", [](DrawList& l) { l.vertices[5].color.a = 0.5f; }, {19, 29, 22, 22}},
      {"another text in the same place", [](DrawList& l) { l.cmds[2].text = "Rate us?"; }, {30, 100, 40, 20}},
      {"a new version of a picture", [&](DrawList&) { picture->set_pixels(std::vector<uint8_t>(16, 0)); },
       {19, 29, 22, 22}},
      {"another picture", [&](DrawList& l) { l.cmds[1].texture = other.get(); }, {19, 29, 22, 22}},
      {"a command added on top", [](DrawList& l) { quad(l, nullptr, 0, 70, 5, 5); }, {10, 159, 11, 12}},
      {"a command gone from the middle",
       [](DrawList& l) { l.cmds.erase(l.cmds.begin() + 2); }, {30, 100, 40, 20}},
      {"a picture moved out of its new clip: its old place",
       [](DrawList& l) {
         for (int i = 12; i < 16; ++i) l.vertices[i].x += 100;
         l.cmds[3].clip = {30, 60, 5, 5};
       },
       {69, 139, 12, 12}},
      {"the clear colour: whole", [](DrawList& l) { l.clear = bz::Color(1, 0, 0, 1); }, whole},
      {"a shake: whole", [](DrawList& l) { l.view_offset = {1, 0}; }, whole},
  };
  for (const Case& c : cases) {
    // Fresh pictures each case: a version bump must not leak into the next one.
    picture = std::make_shared<bz::Texture>(2, 2, std::vector<uint8_t>(16, 255), "p");
    DrawDamage damage;
    EXPECT_EQ(damage.changed(base(), kView, text_box), whole) << c.name << ": the first frame";
    EXPECT_TRUE(damage.whole());
    DrawList next = base();
    c.change(next);
    EXPECT_EQ(damage.changed(next, kView, text_box), c.damaged) << c.name;
    EXPECT_EQ(damage.whole(), c.damaged == whole) << c.name;
  }
}

// Bounds stay inside clips; a wider clip damages what it adds; a clipped-away command covers
// nothing; after a lost picture and with a new window size the frame is whole.
TEST(DrawDamage, ClipsBoundsAndWholeFrames) {
  DrawList l;
  quad(l, nullptr, 0, 0, 40, 80, {0, 0, 10, 10});
  quad(l, nullptr, 0, 0, 40, 80, {100, 100, 10, 10});  // outside the screen
  DrawDamage damage;
  damage.changed(l, kView, text_box);
  ASSERT_EQ(damage.drawn().size(), 2u);
  EXPECT_EQ(damage.drawn()[0].clip, (PixelRect{10, 20, 20, 20}));
  EXPECT_EQ(damage.drawn()[0].bounds, (PixelRect{10, 20, 20, 20}));
  EXPECT_TRUE(damage.drawn()[1].bounds.empty());

  DrawList wider = l;
  wider.cmds[0].clip = {0, 0, 20, 10};
  EXPECT_EQ(damage.changed(wider, kView, text_box), (PixelRect{10, 20, 40, 20}));

  damage.forget();
  EXPECT_EQ(damage.changed(wider, kView, text_box), (PixelRect{0, 0, 100, 200}));
  bz::DamageView bigger = kView;
  bigger.width = 101;
  EXPECT_EQ(damage.changed(wider, bigger, text_box), (PixelRect{0, 0, 101, 200}));
  EXPECT_EQ(damage.changed(wider, bigger, text_box), PixelRect{});
}

}  // namespace
