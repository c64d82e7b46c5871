// The press-scale button through real pointer events, and the small stored toggles.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/desktop/desktop.h"
#include "platform/java_bridge.h"
#include "platform/prefs.h"
#include "platform/tween.h"
#include "services/ManagerPlugin.h"
#include "ui/ButtonOther.h"
#include "ui/ButtonScale.h"
#include "ui/ButtonVibrate.h"
#include "ui/OnOffItem.h"
#include "ui/RateApp.h"

using namespace bz;

namespace {

constexpr double kDt = 1.0 / 60;
constexpr Vec2 kOnButton{270, 480};  // centre of the default 100 x 100 rect
constexpr Vec2 kOffButton{20, 20};

// An engine with a canvas; build adds what a test needs before the creation steps run.
struct UiWorld {
  Engine eng{EngineConfig{}};
  Transform* canvas = nullptr;
  std::vector<std::string> urls;
  SystemServices saved = system_services();

  explicit UiWorld(std::function<void(UiWorld&)> build) {
    system_services().open_url = [this](const std::string& u) { urls.push_back(u); };
    desktop_install();
    SceneManager::register_builder("S", [this, build](Scene&) {
      GameObject* c = GameObject::create("Canvas");
      c->add_component<Canvas>();
      canvas = &c->transform();
      build(*this);
    });
    eng.start("S");
    step();
  }
  ~UiWorld() { system_services() = saved; }
  void step(int n = 1) {
    for (int i = 0; i < n; ++i) eng.frame(kDt);
  }
  void pointer(InputEvent::Type t, Vec2 at) {
    InputEvent e;
    e.type = t;
    e.pos = at;
    eng.post(e);
  }
  void down(Vec2 at = kOnButton) { pointer(InputEvent::Type::PointerDown, at); }
  void up(Vec2 at = kOnButton) { pointer(InputEvent::Type::PointerUp, at); }
  void move(Vec2 at) { pointer(InputEvent::Type::PointerMove, at); }
};

struct ToggleTest : ::testing::Test {
  void SetUp() override { Prefs::use_memory(); }
};

struct ScaleButton {
  ButtonScale* button = nullptr;
  int clicks = 0;
  float scale() const { return button->transform().local_scale().y; }
};

// A press-scale button filling the default rect at the centre of the canvas.
std::function<void(UiWorld&)> ScaleButtonScene(ScaleButton& b, float back_time) {
  return [&b, back_time](UiWorld& w) {
    GameObject* go = GameObject::create("Button", w.canvas);
    go->add_component<RectTransform>();
    go->add_component<Image>();
    b.button = go->add_component<ButtonScale>();
    b.button->scaleBackTime = back_time;
    b.button->onClick.add([&b] { ++b.clicks; });
  };
}

}  // namespace

TEST_F(ToggleTest, ButtonScaleGrowsWhilePressedAndShrinksFromWhereItWas) {
  ScaleButton b;
  // Shrinking at half the growth speed tells the two steps apart.
  UiWorld w(ScaleButtonScene(b, 0.2f));

  // Pressed and released within one frame: one growth step, then the shrink starts from it.
  const float grow_step = 0.2f * float(kDt) / 0.1f, shrink_step = 0.2f * float(kDt) / 0.2f;
  w.down();
  w.up();
  w.step();
  EXPECT_NEAR(b.scale(), 1 + grow_step - shrink_step, 1e-5);
  EXPECT_EQ(b.clicks, 1);
  w.step();
  EXPECT_FLOAT_EQ(b.scale(), 1.0f);

  // Growth is absolute and stops at the full press; the routine ends there.
  w.down();
  w.step(3);
  EXPECT_NEAR(b.scale(), 1 + 3 * grow_step, 1e-5);
  w.step(10);
  EXPECT_FLOAT_EQ(b.scale(), 1.2f);

  // Leaving the button shrinks it like a release, and the later release there is no click.
  w.move(kOffButton);
  w.step(3);
  EXPECT_NEAR(b.scale(), 1.2f - 3 * shrink_step, 1e-5);
  w.up(kOffButton);
  w.step(20);
  EXPECT_FLOAT_EQ(b.scale(), 1.0f);
  EXPECT_EQ(b.clicks, 1);

  // A thumb that slides 15 px on the button drags it (the button takes its own drags):
  // the release still shrinks it and clicks.
  w.down();
  w.step(3);
  w.move(kOnButton + Vec2{15, 0});
  w.step();
  w.up(kOnButton + Vec2{15, 0});
  w.step(20);
  EXPECT_FALSE(b.button->TouchDown());
  EXPECT_FLOAT_EQ(b.scale(), 1.0f);
  EXPECT_EQ(b.clicks, 2);
}

TEST_F(ToggleTest, DisabledButtonScaleKeepsItsPressAndRunsNoClicks) {
  ScaleButton b;
  UiWorld w(ScaleButtonScene(b, 0.1f));
  Image* image = b.button->get_component<Image>();

  w.down();
  w.step(10);
  b.button->Enable(false);
  EXPECT_FALSE(image->raycast_target);
  w.up();
  w.step(10);
  EXPECT_TRUE(b.button->TouchDown());
  EXPECT_FLOAT_EQ(b.scale(), 1.2f);
  EXPECT_EQ(b.clicks, 0);
  PointerEventData e;
  b.button->on_pointer_click(e);
  EXPECT_EQ(b.clicks, 0);

  // Enabled again: the next press is ignored, the next release shrinks it.
  b.button->Enable(true);
  EXPECT_TRUE(image->raycast_target);
  w.down();
  w.step();
  EXPECT_FLOAT_EQ(b.scale(), 1.2f);
  w.up();
  w.step(10);
  EXPECT_FLOAT_EQ(b.scale(), 1.0f);
  EXPECT_FALSE(b.button->TouchDown());
  EXPECT_EQ(b.clicks, 1);
}

TEST_F(ToggleTest, OnOffItemRefadesFromWhereTheFirstFadeStopped) {
  OnOffItem* item = nullptr;
  Image* on = nullptr;
  UiWorld w([&](UiWorld& w) {
    on = GameObject::create("On", w.canvas)->add_component<Image>();
    on->set_alpha(0);
    item = GameObject::create("Power", w.canvas)->add_component<OnOffItem>();
    item->Image_On = on;
  });
  EXPECT_FALSE(item->IsOn());
  item->SetIsOn(true);
  EXPECT_TRUE(item->IsOn());
  w.step(6);
  const float mid = on->alpha();
  EXPECT_GT(mid, 0.2f);
  EXPECT_LT(mid, 0.95f);

  item->SetIsOn(false);
  EXPECT_EQ(tw::running_count(), 1);  // the first fade is gone, not fighting the second
  w.step();
  EXPECT_LT(on->alpha(), mid);
  EXPECT_GT(on->alpha(), mid - 0.3f);
  w.step(12);
  EXPECT_EQ(on->alpha(), 0.0f);
  EXPECT_FALSE(item->IsOn());
}

TEST_F(ToggleTest, VibrationButtonFlipsStoresAndGatesTheBridge) {
  GameObject* picture = nullptr;
  ButtonVibrate* button = nullptr;
  UiWorld w([&](UiWorld& w) {
    ManagerPlugin* plugin = GameObject::create("Managers")->add_component<ManagerPlugin>();
    plugin->enableCommon = true;
    picture = GameObject::create("VibrateOn", w.canvas);
    button = GameObject::create("Vibrate", w.canvas)->add_component<ButtonVibrate>();
    button->Image_On = picture;
  });
  EXPECT_TRUE(picture->active_self());

  const std::string vibrate = "korvane.nativehelper.CommonHelper.Vibrate()";
  struct Step {
    int stored;
    bool shown;
  };
  for (Step s : {Step{0, false}, Step{1, true}}) {
    button->Button_Click();
    EXPECT_EQ(Prefs::get_int("EnableVibration", -1), s.stored);
    EXPECT_EQ(picture->active_self(), s.shown);
    java_bridge_clear_calls();
    ManagerPlugin::Vibrate();
    EXPECT_EQ(java_bridge_calls(), s.shown ? std::vector<std::string>{vibrate} : std::vector<std::string>{});
  }
}

TEST_F(ToggleTest, OtherAppsBadgeFollowsItsStoredState) {
  struct Case {
    int stored;
    float at_start, after_0_4s, after_0_8s, after_1_6s;
  };
  // State 2 pulses 0 -> 1 over 0.8 s and back, endlessly; values are eased, so only bounds matter.
  for (Case c : {Case{0, 0, 0, 0, 0}, Case{1, 1, 1, 1, 1}, Case{2, 0, 0.5f, 1, 0},
                 Case{7, 0.25f, 0.25f, 0.25f, 0.25f}}) {
    SCOPED_TRACE(c.stored);
    Prefs::use_memory();
    (void)Prefs::set_int("othersState", c.stored);
    CanvasGroup* alert = nullptr;
    ButtonOther* other = nullptr;
    UiWorld w([&](UiWorld& w) {
      GameObject* badge = GameObject::create("Alert", w.canvas);
      alert = badge->add_component<CanvasGroup>();
      alert->alpha = 0.25f;
      other = GameObject::create("Others", w.canvas)->add_component<ButtonOther>();
      other->Alert = alert;
    });
    EXPECT_NEAR(alert->alpha, c.at_start, 0.06f);  // one frame in
    w.step(23);
    EXPECT_NEAR(alert->alpha, c.after_0_4s, 0.3f);
    w.step(24);
    EXPECT_NEAR(alert->alpha, c.after_0_8s, 0.02f);
    w.step(48);
    EXPECT_NEAR(alert->alpha, c.after_1_6s, 0.06f);

    other->Button_Click();
    w.step(30);
    EXPECT_EQ(alert->alpha, 0.0f);
    EXPECT_EQ(Prefs::get_int("othersState", -1), 0);
  }
}

TEST_F(ToggleTest, RatePromptOpensTheStoreOnceRatedStaysAway) {
  for (int rated : {0, 1}) {
    SCOPED_TRACE(rated);
    Prefs::use_memory();
    if (rated) (void)Prefs::set_int("AppRated", 1);
    RateApp* rate = nullptr;
    GameObject* message = nullptr;
    UiWorld w([&](UiWorld& w) {
      message = GameObject::create("Message1", w.canvas);
      message->set_active(false);
      rate = GameObject::create("Rate", w.canvas)->add_component<RateApp>();
      rate->GO_Message1 = message;
    });
    EXPECT_EQ(rate->game_object().active_self(), !rated);
    EXPECT_EQ(message->active_self(), !rated);
    if (rated) continue;

    rate->Trigger_ButtonClick();
    EXPECT_EQ(Prefs::get_int("AppRated"), 1);
    // A desktop's store is its software centre, asked by the app's id.
    EXPECT_EQ(w.urls, std::vector<std::string>{"appstream://org.buzzbox.Buzzbox"});
    EXPECT_TRUE(rate->game_object().active_self());
  }
}
