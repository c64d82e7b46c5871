// Interface layout, pointer dispatch, scrolling and the draw builder.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/ui_draw.h"

using namespace bz;
using T = InputEvent::Type;

namespace {

struct Box {
  Vec2 amin{0.5f, 0.5f}, amax{0.5f, 0.5f}, pivot{0.5f, 0.5f}, pos{0, 0}, size{100, 100};
};

GameObject* make_canvas(const char* name = "Canvas", int order = 0) {
  auto* go = GameObject::create(name);
  go->add_component<Canvas>()->sorting_order = order;
  return go;
}

GameObject* element(GameObject* parent, const char* name, Box b) {
  auto* go = GameObject::create(name, &parent->transform());
  auto* rt = go->add_component<RectTransform>();
  rt->anchor_min = b.amin;
  rt->anchor_max = b.amax;
  rt->pivot = b.pivot;
  rt->set_anchored_position(b.pos);
  rt->size_delta = b.size;
  return go;
}

Image* image(GameObject* parent, const char* name, Box b, Color c = {}) {
  auto* img = element(parent, name, b)->add_component<Image>();
  img->set_color(c);
  return img;
}

// A button with an image, counting its clicks.
Button* button(GameObject* parent, const char* name, Box b, int& clicks) {
  auto* img = image(parent, name, b);
  auto* btn = img->game_object().add_component<Button>();
  btn->add_on_click([&clicks] { ++clicks; });
  return btn;
}

// Logs enter and exit by object name.
class HoverProbe : public Component, public PointerEnterHandler, public PointerExitHandler {
 public:
  explicit HoverProbe(std::vector<std::string>& log) : log_(log) {}
  void on_pointer_enter(PointerEventData&) override { log_.push_back("enter " + name()); }
  void on_pointer_exit(PointerEventData&) override { log_.push_back("exit " + name()); }

 private:
  std::vector<std::string>& log_;
};

void expect_rect(Rect got, Rect want, const std::string& what) {
  EXPECT_NEAR(got.x, want.x, 1e-3) << what;
  EXPECT_NEAR(got.y, want.y, 1e-3) << what;
  EXPECT_NEAR(got.w, want.w, 1e-3) << what;
  EXPECT_NEAR(got.h, want.h, 1e-3) << what;
}

struct UiFixture : ::testing::Test {
  Engine eng{EngineConfig{}};

  void build(std::function<void()> fn) {
    SceneManager::register_builder("S", [fn](Scene&) { fn(); });
    eng.start("S");
    step();
  }
  void step(int n = 1) {
    for (int i = 0; i < n; ++i) eng.frame(1.0 / 60);
  }
  void post(T type, Vec2 p, int id = 0) {
    InputEvent e;
    e.type = type;
    e.pos = p;
    e.pointer = id;
    eng.post(e);
  }
  void tap(Vec2 p) {
    post(T::PointerMove, p);
    post(T::PointerDown, p);
    post(T::PointerUp, p);
    step();
  }
  // A 200 x 300 view scrolling a 900-unit list whose top 100 units are one button.
  void build_scroll_list(ScrollRect*& scroll, RectTransform*& content, int& item_clicks) {
    build([&] {
      auto* c = make_canvas();
      auto* view = image(c, "View", {.size = {200, 300}});
      scroll = view->game_object().add_component<ScrollRect>();
      content = element(&view->game_object(), "Content",
                        {.amin = {0, 1}, .amax = {1, 1}, .pivot = {0.5f, 1}, .size = {0, 900}})
                    ->get_component<RectTransform>();
      scroll->content = content;
      button(&content->game_object(), "Item",
             {.amin = {0.5f, 1}, .amax = {0.5f, 1}, .pivot = {0.5f, 1}, .size = {200, 100}}, item_clicks);
    });
  }
  DrawList draw() {
    DrawList d;
    build_ui_draw(d);
    return d;
  }
};

}  // namespace

TEST_F(UiFixture, AnchorsPivotsAndScalesLayOutRects) {
  GameObject *parent = nullptr, *stretch = nullptr, *corner = nullptr, *bottom = nullptr, *bar = nullptr;
  build([&] {
    auto* c = make_canvas();
    parent = element(c, "Parent", {.pos = {10, 20}, .size = {200, 100}});
    stretch = element(parent, "Stretch", {.amin = {0, 0}, .amax = {1, 1}, .size = {-20, -10}});
    corner = element(parent, "Corner",
                     {.amin = {1, 1}, .amax = {1, 1}, .pivot = {1, 1}, .pos = {-5, -5}, .size = {50, 30}});
    bottom = element(parent, "Bottom", {.amin = {0, 0}, .amax = {1, 0}, .pivot = {0.5f, 0}, .size = {0, 40}});
    bar = element(c, "TopBar", {.amin = {0, 1}, .amax = {1, 1}, .pivot = {0.5f, 1}, .size = {0, 100}});
  });
  struct Case {
    GameObject* go;
    Rect plain, parent_scaled;
  };
  const Case cases[] = {
      {parent, {180, 450, 200, 100}, {80, 400, 400, 200}},
      {stretch, {190, 455, 180, 90}, {100, 410, 360, 180}},
      {corner, {325, 515, 50, 30}, {370, 530, 100, 60}},
      {bottom, {180, 450, 200, 40}, {80, 400, 400, 80}},
      {bar, {0, 860, 540, 100}, {0, 860, 540, 100}},
  };
  for (const Case& c : cases)
    expect_rect(c.go->get_component<RectTransform>()->world_rect(), c.plain, c.go->name());
  expect_rect(stretch->get_component<RectTransform>()->rect(), {-90, -45, 180, 90}, "local rect");

  parent->transform().set_local_scale({2, 2, 1});
  for (const Case& c : cases)
    expect_rect(ui_screen_rect(*c.go).value(), c.parent_scaled, c.go->name() + " under a scaled parent");

  // A child scaled back down sits at its pivot with the unscaled size.
  stretch->transform().set_local_scale({0.5f, 0.5f, 1});
  expect_rect(ui_screen_rect(*stretch).value(), {190, 455, 180, 90}, "scaled child");

  // Only objects under a canvas have an interface rect.
  auto* loose = GameObject::create("Loose");
  loose->add_component<RectTransform>();
  EXPECT_FALSE(ui_screen_rect(*loose));
}

TEST_F(UiFixture, TopMostHitTakesTheClick) {
  int high = 0, low = 0, under = 0, over = 0;
  GameObject* over_go = nullptr;
  build([&] {
    // The higher sorting order wins although it was made first.
    auto* top = make_canvas("Top", 1);
    button(top, "High", {.pos = {0, 200}}, high);
    auto* bottom = make_canvas("Bottom", 0);
    button(bottom, "Low", {.pos = {0, 200}}, low);
    // Siblings: the later one draws on top.
    button(bottom, "Under", {.pos = {0, -200}}, under);
    over_go = &button(bottom, "Over", {.pos = {0, -200}}, over)->game_object();
  });
  tap({270, 680});
  EXPECT_EQ(high, 1);
  EXPECT_EQ(low, 0);
  tap({270, 280});
  EXPECT_EQ(over, 1);
  EXPECT_EQ(under, 0);
  // Hidden by deactivation or a zero scale, it no longer covers the one beneath.
  over_go->set_active(false);
  tap({270, 280});
  EXPECT_EQ(under, 1);
  over_go->set_active(true);
  over_go->transform().set_local_scale({0, 0, 0});
  tap({270, 280});
  EXPECT_EQ(under, 2);
  EXPECT_EQ(over, 1);
}

TEST_F(UiFixture, FullScreenBlockerStopsClicksOnlyWhileItBlocksRaycasts) {
  for (bool blocks : {true, false}) {
    int clicks = 0;
    build([&] {
      auto* c = make_canvas();
      button(c, "Play", {}, clicks);
      auto* overlay = element(c, "Overlay", {});
      overlay->get_component<RectTransform>()->set_fill_parent();
      overlay->add_component<CanvasGroup>()->blocks_raycasts = blocks;
      auto* shade = image(overlay, "Shade", {}, {0, 0, 0, 0.5f});
      shade->get_component<RectTransform>()->set_fill_parent();
    });
    tap({270, 480});
    EXPECT_EQ(clicks, blocks ? 0 : 1) << "blocks_raycasts=" << blocks;
  }
}

TEST_F(UiFixture, NonInteractableGroupIgnoresClicksAndDimsTheButton) {
  int clicks = 0;
  Button* btn = nullptr;
  CanvasGroup* group = nullptr;
  build([&] {
    auto* c = make_canvas();
    auto* panel = element(c, "Panel", {.size = {300, 300}});
    group = panel->add_component<CanvasGroup>();
    group->interactable = false;
    btn = button(panel, "Go", {}, clicks);
  });
  tap({270, 480});
  btn->click();
  EXPECT_EQ(clicks, 0);
  EXPECT_FLOAT_EQ(btn->target_graphic()->tint(), 0.5f);

  group->interactable = true;
  step();
  EXPECT_FLOAT_EQ(btn->target_graphic()->tint(), 1.f);
  tap({270, 480});
  EXPECT_EQ(clicks, 1);
  btn->interactable = false;
  tap({270, 480});
  EXPECT_EQ(clicks, 1);
}

TEST_F(UiFixture, ClickNeedsPressAndReleaseOnTheSameButton) {
  int a = 0, b = 0;
  Button* btn_a = nullptr;
  build([&] {
    auto* c = make_canvas();
    btn_a = button(c, "A", {.pos = {-150, 0}}, a);
    button(c, "B", {.pos = {150, 0}}, b);
  });
  post(T::PointerDown, {120, 480});
  step();
  EXPECT_FLOAT_EQ(btn_a->target_graphic()->tint(), 0.8f);
  // Sliding over to B: that is no drag (nothing drags here), but neither button is clicked.
  post(T::PointerMove, {420, 480});
  post(T::PointerUp, {420, 480});
  step();
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 0);
  EXPECT_FLOAT_EQ(btn_a->target_graphic()->tint(), 1.f);
  tap({120, 480});
  EXPECT_EQ(a, 1);
}

TEST_F(UiFixture, ExitFollowsThePointerAndWhatCoversIt) {
  std::vector<std::string> log;
  GameObject* cover = nullptr;
  build([&] {
    auto* c = make_canvas();
    image(c, "Spot", {})->game_object().add_component<HoverProbe>(log);
    cover = &image(c, "Cover", {.size = {300, 300}})->game_object();
    cover->set_active(false);
  });
  post(T::PointerMove, {270, 480});
  post(T::PointerMove, {275, 485});  // still on it: nothing new
  post(T::PointerMove, {10, 10});
  post(T::PointerMove, {270, 480});
  step();
  EXPECT_EQ(log, (std::vector<std::string>{"enter Spot", "exit Spot", "enter Spot"}));
  // Something appears on top of a pointer at rest.
  log.clear();
  cover->set_active(true);
  step(2);
  EXPECT_EQ(log, (std::vector<std::string>{"exit Spot"}));
}

TEST_F(UiFixture, ScrollRectDragsClampsAndCoasts) {
  ScrollRect* scroll = nullptr;
  RectTransform* content = nullptr;
  int item_clicks = 0;
  build_scroll_list(scroll, content, item_clicks);
  // View spans y 330..630; the item the top 100 units of it.
  EXPECT_FLOAT_EQ(scroll->normalized_position(), 1);

  // Dragged off and back onto the item: released over it, still no click.
  post(T::PointerDown, {270, 580});
  post(T::PointerMove, {270, 600});
  post(T::PointerMove, {270, 580});
  post(T::PointerUp, {270, 580});
  step();
  EXPECT_FLOAT_EQ(content->anchored_position().y, 0);
  EXPECT_EQ(item_clicks, 0);

  // The first 10 px only arm the drag, but the content still follows from the press.
  post(T::PointerDown, {270, 580});
  post(T::PointerMove, {270, 588});
  step();
  EXPECT_FLOAT_EQ(content->anchored_position().y, 0);
  post(T::PointerMove, {270, 600});
  post(T::PointerMove, {270, 700});
  step();
  EXPECT_FLOAT_EQ(content->anchored_position().y, 120);
  post(T::PointerMove, {270, 5000});
  step();
  EXPECT_FLOAT_EQ(content->anchored_position().y, 600);
  EXPECT_FLOAT_EQ(scroll->normalized_position(), 0);
  post(T::PointerMove, {270, -5000});
  post(T::PointerUp, {270, -5000});
  step();
  EXPECT_FLOAT_EQ(content->anchored_position().y, 0);

  // The viewport clips the item's drawing and its hits.
  scroll->set_normalized_position(0.75f);
  EXPECT_FLOAT_EQ(content->anchored_position().y, 150);
  DrawList d = draw();
  ASSERT_EQ(d.cmds.size(), 1u);  // view and item share texture and clip
  EXPECT_EQ(d.cmds[0].clip, (Rect{170, 330, 200, 300}));
  tap({270, 700});
  EXPECT_EQ(item_clicks, 0);

  // A throw keeps moving after release, slows down and stops inside the extent.
  scroll->set_normalized_position(1);
  post(T::PointerDown, {270, 400});
  step();
  for (int i = 1; i <= 6; ++i) {
    post(T::PointerMove, {270, 400.f + 15 * i});
    step();
  }
  post(T::PointerUp, {270, 490});
  step();
  // Released 90 units up, it has already coasted a little further in the release frame.
  const float released = content->anchored_position().y;
  EXPECT_GT(released, 90);
  EXPECT_GT(scroll->velocity(), 0);
  step(10);
  const float coasting = content->anchored_position().y;
  EXPECT_GT(coasting, released);
  step(600);
  EXPECT_EQ(scroll->velocity(), 0);
  EXPECT_GT(content->anchored_position().y, coasting);
  EXPECT_LE(content->anchored_position().y, 600);
}

TEST_F(UiFixture, WheelStepsTheListUnderThePointerWithinItsExtent) {
  ScrollRect* scroll = nullptr;
  RectTransform* content = nullptr;
  int item_clicks = 0;
  build_scroll_list(scroll, content, item_clicks);
  auto wheel = [&](Vec2 at, float notches) {
    InputEvent e;
    e.type = T::Wheel;
    e.pos = at;
    e.value = notches;
    eng.post(e);
    step();
    return content->anchored_position().y;
  };
  // View spans y 330..630, the item its top 100 units; the content may rise by 600.
  struct Case {
    Vec2 at;
    float notches, y;
  };
  for (const Case& c : {Case{{270, 600}, -2, 120},  // over the item: passed up to the list
                        Case{{270, 400}, 1, 60}, Case{{270, 400}, 5, 0}, Case{{270, 400}, -100, 600},
                        Case{{270, 700}, 3, 600},  // outside the view
                        Case{{270, 400}, 0.5f, 570}})
    EXPECT_FLOAT_EQ(wheel(c.at, c.notches), c.y) << c.notches;
  EXPECT_EQ(scroll->velocity(), 0);
  EXPECT_EQ(item_clicks, 0);

  // While a drag holds the content the wheel leaves it alone.
  post(T::PointerDown, {270, 400});
  post(T::PointerMove, {270, 380});
  step();
  const float held = content->anchored_position().y;
  EXPECT_FLOAT_EQ(wheel({270, 380}, 2), held);
  post(T::PointerUp, {270, 380});
  step();
}

TEST_F(UiFixture, DrawListCarriesOrderGroupAlphaUvsAndTexts) {
  auto tex = std::make_shared<Texture>(8, 4, std::vector<uint8_t>(8 * 4 * 4, 255), "t");
  auto sprite = Sprite::create(tex, {2, 1, 4, 2}, {0.5f, 0.5f}, 100);
  build([&] {
    // Made first but sorted above the other canvas.
    auto* front = make_canvas("Front", 5);
    auto* label =
        element(front, "Label", {.amin = {0, 1}, .amax = {1, 1}, .pivot = {0.5f, 1}, .size = {0, 50}});
    label->transform().set_local_scale({2, 2, 1});
    auto* txt = label->add_component<Text>();
    txt->text = "Buzz";
    txt->font_size = 20;
    txt->set_color({1, 0, 0, 1});

    auto* back = make_canvas("Back", 0);
    auto* outer = element(back, "Outer", {});
    outer->add_component<CanvasGroup>()->alpha = 0.5f;
    auto* inner = element(outer, "Inner", {});
    inner->add_component<CanvasGroup>()->alpha = 0.5f;
    auto* pic = image(inner, "Pic", {.amin = {0, 0}, .amax = {0, 0}, .pivot = {0, 0}}, {1, 1, 1, 0.8f});
    pic->sprite = sprite;
    pic->set_native_size();
  });
  DrawList d = draw();
  ASSERT_EQ(d.cmds.size(), 2u);
  const DrawCmd& tri = d.cmds[0];
  EXPECT_EQ(tri.kind, DrawCmd::Kind::Triangles);
  EXPECT_EQ(tri.texture, tex.get());
  ASSERT_EQ(tri.index_count, 6u);
  // Inner spans the 100 x 100 centre of the screen; the picture sits at its bottom-left corner
  // with its native size of 2 x 1 units.
  const DrawVertex& bl = d.vertices[d.indices[tri.first_index]];
  const DrawVertex& tr = d.vertices[d.indices[tri.first_index + 2]];
  EXPECT_FLOAT_EQ(bl.x, 220);
  EXPECT_FLOAT_EQ(bl.y, 530);
  EXPECT_FLOAT_EQ(tr.x, 222);
  EXPECT_FLOAT_EQ(tr.y, 529);
  EXPECT_FLOAT_EQ(bl.u, 0.25f);
  EXPECT_FLOAT_EQ(bl.v, 0.75f);
  EXPECT_FLOAT_EQ(tr.u, 0.75f);
  EXPECT_FLOAT_EQ(tr.v, 0.25f);
  EXPECT_FLOAT_EQ(bl.color.a, 0.2f);

  const DrawCmd& text = d.cmds[1];
  EXPECT_EQ(text.kind, DrawCmd::Kind::Text);
  EXPECT_EQ(text.text, "Buzz");
  EXPECT_FLOAT_EQ(text.font_px, 40);
  // The label hangs from the top edge; scaled about that pivot it is twice as tall.
  EXPECT_EQ(text.rect, (Rect{-270, 0, 1080, 100}));
  EXPECT_EQ(text.color, (Color{1, 0, 0, 1}));
}
