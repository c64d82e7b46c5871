// The overlay layer: order, input beneath, fades and the one live instance per name.
#include "platform/engine/overlay.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/ui_draw.h"
#include "engine/core/ui_layout.h"
#include "engine/headless/click.h"
#include "tests/scene_fixture.h"

using namespace bz;
using bz::test::SceneRunner;

namespace {

constexpr Vec2 kMiddle{270, 480};

OverlaySpec spec(OverlayOrder order, bool blocks, bool shown = false, OverlayFade fade = {}) {
  OverlaySpec s;
  s.order = order;
  s.blocks_input = blocks;
  s.fade = fade;
  s.shown = shown;
  return s;
}

// A full-screen button on a tool's canvas, counting its clicks.
void tool_button(int& clicks) {
  auto* c = GameObject::create("ToolCanvas");
  c->add_component<Canvas>()->sorting_order = sorting_order(OverlayOrder::Tools);
  auto* b = GameObject::create("ToolButton", &c->transform());
  b->add_component<RectTransform>()->set_fill_parent();
  b->add_component<Image>();
  b->add_component<Button>()->add_on_click([&clicks] { ++clicks; });
}

void tap(SceneRunner& r, Vec2 p) {
  for (auto type :
       {InputEvent::Type::PointerMove, InputEvent::Type::PointerDown, InputEvent::Type::PointerUp}) {
    InputEvent e;
    e.type = type;
    e.pos = p;
    r.eng.post(e);
  }
  r.step();
}

void run(SceneRunner& r, double seconds) { r.step(static_cast<int>(seconds * 60 + 0.5)); }

// A world object under the middle of the screen that counts the presses it sees, the way a
// world control reads the pointer: button 0 going down, then a look for its collider.
class WorldPad : public Component {
 public:
  int presses = 0;
  void update() override {
    const bool down = Input::mouse_button(0);
    if (down && !was_) {
      Camera* cam = Camera::main();
      const Vec3 p = cam ? cam->screen_to_world(Input::pointer_position()) : Vec3{};
      if (cam && Physics2D::overlap_point(p.xy()) == get_component<BoxCollider2D>()) ++presses;
    }
    was_ = down;
  }

 private:
  bool was_ = false;
};

// A press and a release as a backend sends them: the pointer events with the left button's copy.
void press(SceneRunner& r, Vec2 p) {
  for (auto type : {InputEvent::Type::PointerDown, InputEvent::Type::PointerUp}) {
    for (const InputEvent& e : pointer_events(type, p)) r.eng.post(e);
    r.step();
  }
}

}  // namespace

TEST(Overlay, TheOrderTableDecidesWhatDrawsAndTakesThePointerOnTop) {
  SceneRunner r;
  const std::vector<std::pair<const char*, OverlayOrder>> made = {
      {"Interstitial", OverlayOrder::Interstitial},
      {"Notice", OverlayOrder::Notice},
      {"Loading", OverlayOrder::Loading},
      {"Hint", OverlayOrder::Hint},
      {"PopUp", OverlayOrder::PopUp},
      {"Banner", OverlayOrder::Banner},
      {"Messages", OverlayOrder::Messages},
  };
  int clicks = 0;
  r.load([&] {
    for (auto& [name, order] : made) Overlay::create(name, spec(order, true, true));
    tool_button(clicks);
  });
  std::vector<std::string> drawn;
  std::vector<Canvas*> canvases;
  ui_detail::root_canvases(canvases);
  for (Canvas* c : canvases) drawn.push_back(c->game_object().name());
  EXPECT_EQ(drawn, (std::vector<std::string>{"ToolCanvas", "Hint", "Notice", "Banner", "Loading", "PopUp",
                                             "Interstitial", "Messages"}));
  auto hit = ui_raycast(kMiddle);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->canvas->game_object().name(), "Messages");
}

TEST(Overlay, OnlyABlockingOverlayThatShowsKeepsThePointerFromBeneath) {
  struct Case {
    const char* what;
    bool blocks, shown, hide_again;
    int tool_clicks;
  };
  const Case cases[] = {
      {"blocking, shown", true, true, false, 0},
      {"blocking, hidden", true, false, false, 1},
      {"blocking, shown then hidden", true, true, true, 1},
      {"passing, shown", false, true, false, 1},
  };
  for (const Case& c : cases) {
    SceneRunner r;
    int clicks = 0, own_clicks = 0;
    Overlay* o = nullptr;
    r.load([&] {
      tool_button(clicks);
      o = Overlay::create("Banner", spec(OverlayOrder::Banner, c.blocks));
      // The overlay's own control, like a banner's, away from where the tool is tapped.
      auto* b = GameObject::create("Own", &o->content()->transform());
      auto* rt = b->add_component<RectTransform>();
      rt->set_anchors({0, 0}, {1, 0});
      rt->size_delta = {0, 80};
      rt->pivot = {0.5f, 0};
      b->add_component<Image>();
      b->add_component<Button>()->add_on_click([&own_clicks] { ++own_clicks; });
    });
    if (c.shown) o->show();
    if (c.hide_again) o->hide();
    r.step();
    tap(r, kMiddle);
    EXPECT_EQ(clicks, c.tool_clicks) << c.what;
    // A shown overlay's own controls take their taps whether it blocks or not.
    tap(r, {270, 40});
    EXPECT_EQ(own_clicks, c.shown && !c.hide_again ? 1 : 0) << c.what;
  }
}

TEST(Overlay, FadesFromWhereItIsAndSwitchesOffOnlyAtTheEnd) {
  SceneRunner r;
  Overlay* o = nullptr;
  Overlay* linear = nullptr;
  Overlay* instant = nullptr;
  r.load([&] {
    o = Overlay::create("Timed",
                        spec(OverlayOrder::Loading, true, false, {.in = 0.12f, .out = 0.1f, .ease = {}}));
    linear = Overlay::create("Linear", spec(OverlayOrder::Notice, false, true, {0, 0.3f, tw::Ease::Linear}));
    instant = Overlay::create("Instant", spec(OverlayOrder::Banner, false));
  });
  CanvasGroup* g = o->group();
  EXPECT_FALSE(o->content()->active_self());
  EXPECT_EQ(g->alpha, 0.f);

  o->show();
  EXPECT_TRUE(o->shown());
  EXPECT_TRUE(g->blocks_raycasts);
  r.step(3);
  EXPECT_GT(g->alpha, 0.f);
  EXPECT_LT(g->alpha, 1.f);
  run(r, 0.1);
  EXPECT_EQ(g->alpha, 1.f);

  o->hide();
  EXPECT_FALSE(o->shown());
  r.step(3);
  EXPECT_TRUE(o->content()->active_self()) << "still fading out";
  EXPECT_LT(g->alpha, 1.f);
  run(r, 0.1);
  EXPECT_FALSE(o->content()->active_self());
  EXPECT_EQ(g->alpha, 0.f);
  EXPECT_FALSE(g->interactable);
  EXPECT_FALSE(g->blocks_raycasts);

  // A show in the frame of a hide, while the alpha is still 1, keeps the overlay up.
  o->show();
  run(r, 0.2);
  o->hide();
  o->show();
  run(r, 0.3);
  EXPECT_TRUE(o->shown());
  EXPECT_TRUE(o->content()->active_self());
  EXPECT_EQ(g->alpha, 1.f);

  // A linear fade-out is half done halfway.
  linear->hide();
  run(r, 0.15);
  EXPECT_NEAR(linear->group()->alpha, 0.5f, 0.06f);

  // Without fades it switches at once.
  instant->show();
  EXPECT_EQ(instant->group()->alpha, 1.f);
  instant->hide();
  EXPECT_FALSE(instant->content()->active_self());
}

TEST(Overlay, OneLiveInstancePerNameAndShowingAgainRestartsItsTime) {
  SceneRunner r;
  Overlay* o = nullptr;
  r.load([&] { o = Overlay::create("Notice", spec(OverlayOrder::Notice, false)); });
  EXPECT_EQ(Overlay::create("Notice", spec(OverlayOrder::Interstitial, true)), o);
  EXPECT_EQ(o->spec().order, OverlayOrder::Notice) << "the live one is returned as it is";
  int named = 0;
  for (GameObject* go : SceneManager::active_scene()->root_objects()) named += go->name() == "Notice";
  EXPECT_EQ(named, 1);

  o->show_for(1.0f);
  run(r, 0.6);
  o->show_for(1.0f);
  run(r, 0.6);
  EXPECT_TRUE(o->shown()) << "the second call's time counts";
  run(r, 0.5);
  EXPECT_FALSE(o->shown());

  // A hide calls off a pending timed hide, so a later show stays.
  o->show_for(0.5f);
  o->hide();
  o->show();
  run(r, 1.0);
  EXPECT_TRUE(o->shown());

  GameObject::destroy(&o->game_object());
  r.step();
  EXPECT_EQ(Overlay::find("Notice"), nullptr);
  Overlay* again = Overlay::create("Notice", spec(OverlayOrder::Notice, false));
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(Overlay::find("Notice"), again);
}

TEST(Overlay, APressTheInterfaceTakesNeverReachesTheWorldBeneath) {
  // Where the press lands: on the overlay's own control at the middle, or beside it.
  struct Case {
    const char* what;
    bool blocks, shown, own_control_at_middle;
    OverlayOrder order;
    int world_presses;
  };
  const Case cases[] = {
      {"nothing of the interface there", false, true, false, OverlayOrder::Notice, 1},
      {"a blocking overlay's backdrop", true, true, false, OverlayOrder::Loading, 0},
      {"a blocking overlay, hidden", true, false, false, OverlayOrder::Interstitial, 1},
      {"a passing overlay's own control", false, true, true, OverlayOrder::Diagnostics, 0},
      {"a passing overlay's control, hidden", false, false, true, OverlayOrder::Banner, 1},
      {"a tool's button", false, true, true, OverlayOrder::Tools, 0},
  };
  for (const Case& c : cases) {
    SceneRunner r;
    WorldPad* pad = nullptr;
    int own_clicks = 0;
    r.load([&] {
      GameObject::create("Camera")->add_component<Camera>();
      GameObject* go = GameObject::create("Pad");
      go->add_component<BoxCollider2D>()->size = {4, 4};
      pad = go->add_component<WorldPad>();
      Overlay* o = Overlay::create("Over", spec(c.order, c.blocks, c.shown));
      auto* b = GameObject::create("Own", &o->content()->transform());
      auto* rt = b->add_component<RectTransform>();
      rt->anchor_min = rt->anchor_max = c.own_control_at_middle ? Vec2{0.5f, 0.5f} : Vec2{0.5f, 0};
      rt->size_delta = {80, 80};
      b->add_component<Image>();
      b->add_component<Button>()->add_on_click([&own_clicks] { ++own_clicks; });
    });
    press(r, kMiddle);
    EXPECT_EQ(pad->presses, c.world_presses) << c.what;
    EXPECT_EQ(own_clicks, c.shown && c.own_control_at_middle ? 1 : 0) << c.what;
    EXPECT_FALSE(Input::mouse_button(0)) << c.what;
    // The next press beside the interface reaches the world again.
    if (Overlay* o = Overlay::find("Over")) o->hide();
    r.step();
    press(r, kMiddle);
    EXPECT_EQ(pad->presses, c.world_presses + 1) << c.what;
  }
}
