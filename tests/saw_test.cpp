// The circular saw on the headless app (power, the delayed idle loop, acting, the blade, the pull
// cord and the chain wired to the power), and the pull cord and the chain alone in small scenes.
#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>
#include <vector>

#include "audio/ItemAudioSource.h"
#include "audio/ManagerSounds.h"
#include "engine/desktop/ads.h"
#include "platform/ads.h"
#include "services/ManagerAds.h"
#include "shop/SceneShop.h"
#include "tests/app_fixture.h"
#include "tests/scene_fixture.h"
#include "tools/ItemChain.h"
#include "tools/ItemParticles.h"
#include "tools/SawHandle.h"
#include "tools/SceneCircularSaw.h"
#include "ui/OnOffItem.h"
#include "ui/PopUpLoader.h"
#include "ui/PopUpOk.h"

using namespace bz;
using bz::testing::AppFixture;

namespace {

const char* kVibrate = "korvane.nativehelper.CommonHelper.Vibrate()";

// The channel that carries this sound, if one does.
ItemAudioSource* playing(const std::string& clip) {
  ManagerSounds* m = ManagerSounds::Instance();
  if (!m) return nullptr;
  for (auto& r : m->arrayItemAudioSource)
    if (ItemAudioSource* c = r.get(); c && c->active && c->clipName == clip) return c;
  return nullptr;
}

// The blade's turn between two readings, in (-180, 180].
float turned(float from, float to) {
  float d = std::fmod(to - from, 360.f);
  if (d > 180) d -= 360;
  if (d <= -180) d += 360;
  return d;
}

// Draws handed out in order and the ranges asked for; past the end, the lowest value.
struct ScriptedDraws {
  std::vector<int> values;
  std::vector<std::pair<int, int>> asked{};
  size_t next = 0;
  RandomInt source() {
    return [this](int lo, int hi) {
      asked.emplace_back(lo, hi);
      return next < values.size() ? values[next++] : lo;
    };
  }
};

struct Saw : AppFixture {
  SceneCircularSaw* saw = nullptr;
  ItemChain* chain = nullptr;
  SawHandle* cord = nullptr;

  void SetUp() override { load(); }
  void load(std::map<std::string, Stored> prefs = {}) {
    prefs.emplace("CurrentSelectedSkin", std::string("circularsaw"));
    boot_to_tool(prefs);
    saw = dynamic_cast<SceneCircularSaw*>(tool());
    ASSERT_NE(saw, nullptr);
    Transform* chain_t = saw->GO_Device->find("Chain");
    Transform* cord_t = saw->GO_Device->find("PullCord");
    ASSERT_TRUE(chain_t && cord_t);
    chain = chain_t->game_object().get_component<ItemChain>();
    cord = cord_t->game_object().get_component<SawHandle>();
    ASSERT_TRUE(chain && cord);
  }
  bool tap(const std::string& name) { return click(name); }
  bool shop_shown() const {
    SceneShop* s = SceneMain::Instance() ? SceneMain::Instance()->sceneShop.get() : nullptr;
    return s && s->GO_Content && s->GO_Content->active_self();
  }
  static bool ad_on_screen() {
    const std::vector<std::string> v = Ads::on_screen();
    return std::find(v.begin(), v.end(), "interstitial") != v.end();
  }
  void proximity(const std::string& v) { app().engine().send_message("Managers", "CallBackProximity", v); }
  bool on() const { return saw->SC_ItemOnOff->IsOn(); }
  bool dust() const { return saw->ParticleSystem_Idle->arrayParticleSystems.front()->is_emitting(); }
  float speed() const { return saw->rotationSpeedValue; }
  float angle() const { return saw->TR_Head->euler_angles().z; }
  // Steps n frames; the vibrations asked for meanwhile by anything but the running chain, whose
  // own timer restarts each time it vibrates.
  int other_vibrations(int n) {
    const int before = bridge_count(kVibrate);
    int chain_ticks = 0;
    for (int i = 0; i < n; ++i) {
      const float t = chain->vibrationTimer;
      const bool running = chain->isOn;
      frames(1);
      chain_ticks += running && chain->isOn && chain->vibrationTimer < t;
    }
    return bridge_count(kVibrate) - before - chain_ticks;
  }
  // The pointer in window pixels (y down) over a world point.
  Vec2 window_of(Vec3 world) const {
    Vec2 s = Camera::main()->world_to_screen(world);
    return {s.x, Screen::kHeight - s.y};
  }
  // Grabs the grip, drags it up by `up` world units in a few frames, and lets go unless told.
  void pull(float up, bool release = true) {
    Vec2 p = window_of(cord->TR_Handle->position());
    app().pointer_down(p.x, p.y);
    frames(1);
    for (int k = 1; k <= 4; ++k) {
      app().pointer_move(p.x, p.y - up * k / 4 * Camera::main()->pixels_per_unit());
      frames(1);
    }
    if (release) {
      app().pointer_up(p.x, p.y);
      frames(1);
    }
  }
};

}  // namespace

TEST_F(Saw, PowerSpinsUpIdlesAfterTheStartAndActingShakesWithOneVibration) {
  EXPECT_EQ(saw->GO_Device->position(), Vec3(0, 0, 0));
  proximity("true");  // while off: nothing
  frames(2);
  EXPECT_FALSE(saw->actionOn());
  EXPECT_EQ(bridge_count(kVibrate), 0);
  EXPECT_FALSE(dust());

  ASSERT_TRUE(click("Button_Power"));
  EXPECT_TRUE(on());
  EXPECT_NE(playing("fx_on"), nullptr);
  EXPECT_NE(playing("circularsaw_start"), nullptr);
  EXPECT_EQ(playing("circularsaw_idle"), nullptr);
  EXPECT_EQ(playing("fx_loop_2"), nullptr);
  EXPECT_TRUE(saw->rotationOn);
  EXPECT_TRUE(dust());
  run(0.6);
  EXPECT_NE(playing("circularsaw_idle"), nullptr);

  proximity("true");
  proximity("true");  // the same state again asks for nothing more
  EXPECT_EQ(other_vibrations(2), 1);
  EXPECT_TRUE(saw->actionOn());
  EXPECT_TRUE(saw->shaking());
  EXPECT_NE(playing("circularsaw_active"), nullptr);
  EXPECT_EQ(playing("fx_actionloop"), nullptr);
  // Absolute world x around the origin, never beyond the shake's ends.
  float swing = 0;
  for (int i = 0; i < 30; ++i) {
    frames(1);
    Vec3 p = saw->GO_Device->position();
    swing = std::max(swing, std::abs(p.x));
    ASSERT_LE(std::abs(p.x), 0.04f + 1e-5f);
    ASSERT_EQ(p.y, 0.f);
  }
  EXPECT_GT(swing, 0.03f);
  EXPECT_EQ(other_vibrations(30), 0);
  EXPECT_EQ(playing("circularsaw_idle"), nullptr);  // faded out and freed
  EXPECT_EQ(speed(), saw->rotationMaxSpeed);        // acting leaves the blade alone

  proximity("false");
  frames(2);
  EXPECT_FALSE(saw->actionOn());
  EXPECT_FALSE(saw->shaking());
  EXPECT_EQ(saw->GO_Device->position(), Vec3(0, 0, 0));
  EXPECT_NE(playing("circularsaw_idle"), nullptr);
  EXPECT_EQ(playing("circularsaw_active"), nullptr);

  ASSERT_TRUE(click("Button_Power"));
  EXPECT_FALSE(on());
  EXPECT_NE(playing("fx_off"), nullptr);
  EXPECT_EQ(playing("circularsaw_idle"), nullptr);
  EXPECT_FALSE(saw->rotationOn);
  EXPECT_GT(speed(), 0.f);  // coasting
  EXPECT_FALSE(dust());
}

// Otherwise nothing would end the working loop: reports are ignored while the saw is off.
TEST_F(Saw, SwitchingOffWhileActingEndsActing) {
  saw->Trigger_ButtonClick_Power();
  run(0.6);
  proximity("true");
  frames(2);
  ASSERT_TRUE(saw->actionOn());
  ASSERT_TRUE(click("Button_Power"));
  EXPECT_FALSE(saw->actionOn());
  EXPECT_FALSE(saw->shaking());
  EXPECT_EQ(saw->GO_Device->position(), Vec3(0, 0, 0));
  EXPECT_EQ(playing("circularsaw_active"), nullptr);
  EXPECT_EQ(playing("circularsaw_idle"), nullptr);
  proximity("true");  // ignored while off
  frames(2);
  EXPECT_FALSE(saw->actionOn());

  // On again: idle as after any start, and the end of a report changes nothing.
  ASSERT_TRUE(click("Button_Power"));
  run(0.6);
  EXPECT_NE(playing("circularsaw_idle"), nullptr);
  proximity("false");
  frames(2);
  EXPECT_NE(playing("circularsaw_idle"), nullptr);
  EXPECT_EQ(playing("circularsaw_active"), nullptr);
}

TEST_F(Saw, IdleLoopWaitsHalfASecondAndNeverStartsAfterOffShopOrUnderActing) {
  saw->Trigger_ButtonClick_Power();
  run(0.45);
  EXPECT_EQ(playing("circularsaw_idle"), nullptr);
  EXPECT_TRUE(saw->idlePending());
  run(0.1);
  EXPECT_NE(playing("circularsaw_idle"), nullptr);
  EXPECT_FALSE(saw->idlePending());

  struct Case {
    const char* name;
    std::function<void(Saw&)> within;
    bool acting;
  } cases[] = {
      {"off", [](Saw& t) { t.saw->Trigger_ButtonClick_Power(); }, false},
      {"shop", [](Saw& t) { ASSERT_TRUE(t.tap("Button_Shop")); }, false},
      {"acting", [](Saw& t) { t.proximity("true"); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    load();
    saw->Trigger_ButtonClick_Power();
    run(0.25);
    c.within(*this);
    bool idle = false;
    for (int i = 0; i < 60; ++i) {
      frames(1);
      idle |= playing("circularsaw_idle") != nullptr;
    }
    EXPECT_FALSE(idle);
    EXPECT_FALSE(saw->idlePending());
    EXPECT_EQ(saw->actionOn(), c.acting);
    if (!c.acting) continue;
    EXPECT_NE(playing("circularsaw_active"), nullptr);
    // Acting that ends brings the idle loop.
    proximity("false");
    frames(2);
    EXPECT_NE(playing("circularsaw_idle"), nullptr);
  }
}

TEST_F(Saw, BladeTurnsClockwiseAndCoastsDownByItsDampToExactlyZero) {
  saw->Trigger_ButtonClick_Power();
  EXPECT_EQ(speed(), saw->rotationStartSpeed);
  run(1.0);
  ASSERT_EQ(speed(), saw->rotationMaxSpeed);
  const float a = angle();
  frames(1);
  EXPECT_NEAR(turned(a, angle()), -saw->rotationMaxSpeed * float(app().step_seconds()), 1e-2f);

  saw->Trigger_ButtonClick_Power();
  int n = 0;
  for (float prev = speed(); speed() > 0 && n < 1000; prev = speed()) {
    frames(1);
    ++n;
    ASSERT_EQ(speed(), std::max(0.f, prev - saw->rotationDamp)) << "frame " << n;
  }
  EXPECT_EQ(speed(), 0.f);
  EXPECT_EQ(n, int(std::ceil(saw->rotationMaxSpeed / saw->rotationDamp)));
  const Vec3 rest = saw->TR_Head->local_euler_angles();
  frames(30);
  EXPECT_EQ(saw->TR_Head->local_euler_angles(), rest);
}

TEST_F(Saw, PowerOnWhileCoastingJumpsToTheStartSpeed) {
  saw->Trigger_ButtonClick_Power();
  run(1.0);
  saw->Trigger_ButtonClick_Power();
  frames(10);
  ASSERT_GT(speed(), saw->rotationStartSpeed);
  saw->Trigger_ButtonClick_Power();  // down
  EXPECT_EQ(speed(), saw->rotationStartSpeed);
  frames(1);
  EXPECT_EQ(speed(), saw->rotationStartSpeed + saw->rotationAcceleration);

  saw->Trigger_ButtonClick_Power();
  while (speed() >= saw->rotationStartSpeed / 2) frames(1);
  ASSERT_GT(speed(), 0.f);
  saw->Trigger_ButtonClick_Power();  // up
  EXPECT_EQ(speed(), saw->rotationStartSpeed);
}

TEST_F(Saw, PullThatCatchesStartsTheSawAndTheCordRestsWhileItRuns) {
  ScriptedDraws draws{.values = {1, 31, 2, 30}};
  cord->random = draws.source();
  const float rest = cord->TR_Handle->local_position().y;
  const float travel = -rest * cord->transform().lossy_scale().y;

  pull(travel);  // 31: no start
  EXPECT_NE(playing("amoqoqva_1"), nullptr);
  EXPECT_FALSE(on());
  run(0.2);
  EXPECT_EQ(cord->actionState, 1);
  EXPECT_EQ(cord->TR_Handle->local_position().y, rest);

  pull(travel, false);  // 30: starts, with the finger still on the grip
  EXPECT_NE(playing("amoqoqva_2"), nullptr);
  EXPECT_EQ(draws.asked.size(), 4u);
  EXPECT_TRUE(on());
  EXPECT_NE(playing("fx_on"), nullptr);
  EXPECT_NE(playing("circularsaw_start"), nullptr);
  EXPECT_TRUE(chain->isOn);
  EXPECT_EQ(cord->actionState, 0);
  // Let go of at once and kept home while the saw runs, whatever the finger does.
  run(0.2);
  EXPECT_EQ(cord->TR_Handle->local_position().y, rest);
  Vec2 p = window_of(cord->TR_Handle->position());
  app().pointer_move(p.x, p.y - 80);
  frames(2);
  app().pointer_up(p.x, p.y - 80);
  frames(2);
  pull(travel);
  EXPECT_EQ(cord->TR_Handle->local_position().y, rest);
  EXPECT_EQ(draws.asked.size(), 4u);

  // The chain runs with the saw: it alone vibrates, every 0.45 s, while the saw is not acting.
  for (int i = 0; i < 30 && chain->vibrationTimer != 0; ++i) frames(1);
  ASSERT_EQ(chain->vibrationTimer, 0.f);
  const int vib = bridge_count(kVibrate);
  EXPECT_EQ(other_vibrations(60), 0);
  EXPECT_EQ(bridge_count(kVibrate) - vib, 2);
  EXPECT_NE(playing("loop_active"), nullptr);

  // A catch while running does not switch it off.
  cord->CallBack();
  EXPECT_TRUE(on());

  ASSERT_TRUE(click("Button_Power"));
  run(0.2);
  EXPECT_EQ(cord->actionState, 1);
  EXPECT_FALSE(chain->isOn);
  EXPECT_EQ(playing("loop_active"), nullptr);
  draws.values.insert(draws.values.end(), {1, 1});
  pull(travel);
  EXPECT_TRUE(on());
}

// Minimised, the app runs no frame: the chain asks for no vibration, nothing turns or counts on,
// nothing is heard; restored, it all goes on from where it stopped.
TEST_F(Saw, PausedTheRunningSawAsksForNothingAndGoesOnWhereItStopped) {
  ASSERT_TRUE(click("Button_Power"));
  run(1.0);
  ASSERT_TRUE(chain->isOn);
  ASSERT_NE(playing("loop_active"), nullptr);
  InputEvent e;
  e.type = InputEvent::Type::Pause;
  app().post(e);
  frames(1);
  const int vibrations = bridge_count(kVibrate);
  const size_t rumbles = app().rumbles.size();
  const float timer = chain->vibrationTimer, head = angle();
  const double time = Time::time();
  const size_t from = app().audio().size() / 2;

  run(3.0);
  EXPECT_EQ(bridge_count(kVibrate), vibrations);
  EXPECT_EQ(app().rumbles.size(), rumbles);
  EXPECT_EQ(chain->vibrationTimer, timer);
  EXPECT_EQ(angle(), head);
  EXPECT_EQ(Time::time(), time);
  // After the one buffer that fades it out.
  const double heard_from = static_cast<double>(from) / Mixer::kSampleRate + 0.05;
  EXPECT_EQ(app().rms(heard_from, heard_from + 2.9), 0.0f);

  e.type = InputEvent::Type::Resume;
  app().post(e);
  run(1.0);
  EXPECT_TRUE(chain->isOn);
  EXPECT_NE(turned(head, angle()), 0.f);
  // One second on the chain's own clock: every 0.45 s, as before the pause.
  EXPECT_GE(bridge_count(kVibrate) - vibrations, 2);
  EXPECT_LE(bridge_count(kVibrate) - vibrations, 3);
  EXPECT_GT(app().rms(heard_from + 3.2, heard_from + 3.9), 0.01f);
}

// Whatever of the interface covers the cord takes a drag from the cord's spot: the list scrolls,
// the overlay keeps it, and the cord never counts a pull.
TEST_F(Saw, ADragOverTheCordUnderAnyOverlayNeverPullsIt) {
  messages_ = true;
  load({{"FirstInterstitial", 1}});
  // Past the ads' start and the full-screen ad's load.
  run(desktop::kInterstitialLoadSeconds + 0.5);
  ScriptedDraws draws{.values = {2, 1}};
  cord->random = draws.source();
  const float travel = -cord->TR_Handle->local_position().y * cord->transform().lossy_scale().y;
  struct Case {
    const char* what;
    std::function<void()> cover, uncover;
    std::function<bool()> covers;
  };
  const auto overlay_shown = [](const char* name) {
    return [name] {
      Overlay* o = Overlay::find(name);
      return o && o->shown();
    };
  };
  const Case cases[] = {
      {"a full-screen ad", [] { ManagerAds::ShowInterstitial(); },
       [&] { ASSERT_TRUE(click("Button_AdClose")); }, ad_on_screen},
      {"the loading pop-up", [] { PopUpLoader::Message("Loading", true); }, [] { PopUpLoader::Hide(); },
       overlay_shown("PopUpLoader")},
      {"the message panel", [&] { ASSERT_TRUE(click("Button_Show")); },
       [&] { ASSERT_TRUE(click("Button_Hide")); },
       [] { return GameObject::find("Panel_Message") != nullptr; }},
      {"the OK pop-up", [] { PopUpOk::Instance()->ActivateWithMessage("Nothing here opens it.", "OK"); },
       [&] { ASSERT_TRUE(click("Button_Close")); }, overlay_shown("PopUpOk")},
      {"the shop", [&] { ASSERT_TRUE(click("Button_Shop")); }, [&] { ASSERT_TRUE(click("Button_Back")); },
       [&] { return shop_shown(); }},
  };
  for (const Case& c : cases) {
    c.cover();
    run(1.0);
    ASSERT_TRUE(c.covers()) << c.what;
    pull(travel);
    EXPECT_TRUE(draws.asked.empty()) << c.what;
    EXPECT_EQ(playing("amoqoqva_1"), nullptr) << c.what;
    EXPECT_EQ(playing("amoqoqva_2"), nullptr) << c.what;
    EXPECT_FALSE(on()) << c.what;
    c.uncover();
    run(1.0);
    ASSERT_FALSE(c.covers()) << c.what;
    ASSERT_FALSE(ad_on_screen()) << c.what;
  }
  // Uncovered, the same drag pulls.
  pull(travel);
  EXPECT_EQ(draws.asked.size(), 2u);
}

// Leaving for the shop stops the saw and hides it: the cord is out of use until the saw is back,
// whether the saw ran or not.
TEST_F(Saw, TheCordIsOutOfUseFromLeavingForTheShopUntilTheSawIsBack) {
  for (bool powered : {false, true}) {
    const std::string what = powered ? "powered" : "off";
    if (powered) {
      ASSERT_TRUE(click("Button_Power"));
    }
    ASSERT_TRUE(click("Button_Shop"));
    EXPECT_EQ(cord->actionState, 0) << what;
    run(1.0);
    ASSERT_TRUE(shop_shown()) << what;
    EXPECT_EQ(cord->actionState, 0) << what;
    ASSERT_TRUE(click("Button_Back"));
    run(0.5);
    if (ad_on_screen()) {
      ASSERT_TRUE(click("Button_AdClose"));
    }
    EXPECT_EQ(cord->actionState, 1) << what;
  }
}

namespace {

std::shared_ptr<AudioClip> Tone(const std::string& name, double seconds) {
  return AudioClip::from_samples(name, 1, std::vector<float>(size_t(seconds * Mixer::kSampleRate), 0.2f));
}

// A scene with a camera and a sound manager that knows the named short sounds; the mixer is
// pulled with every frame, so sounds end and free their channels.
struct PartScene : ::testing::Test, test::SceneRunner {
  std::vector<float> mix_buf;
  void SetUp() override { Prefs::use_memory(); }
  void frame(double dt) {
    eng.frame(dt);
    const int n = int(std::lround(dt * Mixer::kSampleRate));
    mix_buf.resize(size_t(n) * 2);
    eng.mixer().mix(mix_buf.data(), n);
  }
  void step(int n = 1) {
    for (int i = 0; i < n; ++i) frame(1.0 / 60);
  }
  void build(std::vector<std::string> sounds, std::function<void()> parts) {
    load([sounds = std::move(sounds), parts = std::move(parts)] {
      GameObject::create("Camera")->add_component<Camera>();
      auto* m = GameObject::create("Sounds")->add_component<ManagerSounds>();
      for (const std::string& s : sounds) m->arraySounds.push_back(DataSound::Create(Tone(s, 0.05), 1));
      parts();
    });
  }
};

struct HandleScene : PartScene {
  static constexpr float kRest = -2;
  SawHandle* cord = nullptr;
  Transform* grip = nullptr;
  ScriptedDraws draws;
  int starts = 0;

  void SetUp() override {
    PartScene::SetUp();
    build({"amoqoqva_1", "amoqoqva_2"}, [this] {
      GameObject* go = GameObject::create("PullCord");
      cord = go->add_component<SawHandle>();
      GameObject* h = GameObject::create("Handle", &go->transform());
      h->transform().set_local_position({0, kRest, 0});
      h->add_component<BoxCollider2D>()->size = {2, 1};
      // Something else under the finger that is not the handle.
      GameObject::create("Other")->add_component<BoxCollider2D>()->offset = {4, kRest};
      cord->TR_Handle = grip = &h->transform();
      cord->pullSounds = {"amoqoqva_1", "amoqoqva_2"};
      cord->CallBack = [this] { ++starts; };
      cord->random = draws.source();
    });
  }
  // The primary pointer at a world point (the camera sits at the origin), then one frame.
  void touch(InputEvent::Type type, float world_y, float world_x = 0) {
    InputEvent e;
    e.type = type;
    e.pos = {Screen::kWidth / 2 + 48 * world_x, Screen::kHeight / 2 + 48 * world_y};
    eng.post(e);
    step();
  }
  float y() const { return grip->local_position().y; }
  // Grab at rest, one drag to `to`, release, and wait out the spring-back.
  void pull_to(float to) {
    touch(InputEvent::Type::PointerDown, kRest);
    touch(InputEvent::Type::PointerMove, to);
    touch(InputEvent::Type::PointerUp, to);
    step(8);
  }
};

}  // namespace

TEST_F(HandleScene, CountsOnceHalfWayUpAndSpringsBackAfterRelease) {
  EXPECT_EQ(cord->actionState, 1);
  EXPECT_EQ(cord->restHeight(), kRest);
  draws.values = {2, 99};

  touch(InputEvent::Type::PointerDown, kRest);
  EXPECT_EQ(cord->actionState, 2);
  EXPECT_TRUE(draws.asked.empty());  // a touch on the resting handle is no pull
  touch(InputEvent::Type::PointerMove, -1.1f);
  EXPECT_FLOAT_EQ(y(), -1.1f);
  EXPECT_FALSE(cord->winding());
  touch(InputEvent::Type::PointerMove, -1.0f);  // half way up
  EXPECT_TRUE(cord->winding());
  EXPECT_EQ(draws.asked, (std::vector<std::pair<int, int>>{{1, 2}, {1, 99}}));
  EXPECT_NE(playing("amoqoqva_2"), nullptr);
  EXPECT_EQ(playing("amoqoqva_1"), nullptr);
  EXPECT_EQ(starts, 0);
  // Up and down within the same grab counts nothing more; the travel ends at both ends.
  for (float to : {-1.8f, -0.2f, -1.5f, 3.f}) touch(InputEvent::Type::PointerMove, to);
  EXPECT_EQ(y(), 0.f);
  touch(InputEvent::Type::PointerMove, -6.f);
  EXPECT_EQ(y(), kRest);
  touch(InputEvent::Type::PointerMove, -4.5f);
  EXPECT_FLOAT_EQ(y(), kRest + 1.5f);
  EXPECT_EQ(draws.asked.size(), 2u);

  touch(InputEvent::Type::PointerUp, -4.5f);
  EXPECT_EQ(cord->actionState, 0);
  // A touch before the handle is home is ignored.
  touch(InputEvent::Type::PointerDown, kRest);
  touch(InputEvent::Type::PointerUp, kRest);
  EXPECT_EQ(cord->actionState, 0);
  step(5);
  EXPECT_EQ(y(), kRest);
  EXPECT_EQ(cord->actionState, 1);
  EXPECT_FALSE(cord->winding());
}

TEST_F(HandleScene, OnlyAGrabOfTheHandleThatTravelsFarEnoughCounts) {
  struct Case {
    const char* name;
    float grab_x, to;
    bool counts;
    float ends_at;
  } cases[] = {
      {"touch and release at rest", 0, kRest, false, kRest},
      {"just under half way", 0, kRest * 0.5f - 0.01f, false, kRest * 0.5f - 0.01f},
      {"past the top in one frame", 0, 5, true, 0},
      {"another collider", 4, 5, false, kRest},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    draws = {};
    touch(InputEvent::Type::PointerDown, kRest, c.grab_x);
    touch(InputEvent::Type::PointerMove, c.to, c.grab_x);
    EXPECT_FLOAT_EQ(y(), c.ends_at);
    EXPECT_EQ(cord->winding(), c.counts);
    EXPECT_EQ(draws.asked.size(), c.counts ? 2u : 0u);
    touch(InputEvent::Type::PointerUp, c.to, c.grab_x);
    step(8);
    EXPECT_EQ(cord->actionState, 1);
    EXPECT_EQ(y(), kRest);
  }
}

TEST_F(HandleScene, ThirtyOfNinetyNineDrawsStartAndEitherCordSoundPlays) {
  std::vector<int> started;
  for (int d = 1; d <= 99; ++d) {
    const int sound = 1 + d % 2;
    draws = {.values = {sound, d}};
    const int before = starts;
    touch(InputEvent::Type::PointerDown, kRest);
    touch(InputEvent::Type::PointerMove, 0);
    ASSERT_NE(playing(sound == 1 ? "amoqoqva_1" : "amoqoqva_2"), nullptr) << d;
    ASSERT_EQ(playing(sound == 1 ? "amoqoqva_2" : "amoqoqva_1"), nullptr) << d;
    touch(InputEvent::Type::PointerUp, 0);
    step(8);
    if (starts > before) started.push_back(d);
  }
  std::vector<int> expected(30);
  for (int i = 0; i < 30; ++i) expected[size_t(i)] = i + 1;
  EXPECT_EQ(started, expected);

  // The engine's own source draws both ends of a range and nothing outside it.
  int lo = 100, hi = 0, ones = 0;
  for (int i = 0; i < 5000; ++i) {
    const int v = EngineRandomInt(1, 99);
    lo = std::min(lo, v);
    hi = std::max(hi, v);
    ones += EngineRandomInt(1, 2) == 1;
  }
  EXPECT_EQ(lo, 1);
  EXPECT_EQ(hi, 99);
  EXPECT_GT(ones, 2200);
  EXPECT_LT(ones, 2800);
}

TEST_F(HandleScene, BlockedWhileHeldLetsGoAndStaysBlockedUntilActive) {
  touch(InputEvent::Type::PointerDown, kRest);
  touch(InputEvent::Type::PointerMove, -1.5f);
  cord->Blocked();
  step(8);
  EXPECT_EQ(y(), kRest);
  EXPECT_EQ(cord->actionState, 0);
  touch(InputEvent::Type::PointerMove, 0);
  EXPECT_EQ(y(), kRest);
  touch(InputEvent::Type::PointerUp, 0);
  touch(InputEvent::Type::PointerDown, kRest);
  EXPECT_EQ(cord->actionState, 0);
  touch(InputEvent::Type::PointerUp, kRest);
  step(8);
  EXPECT_EQ(cord->actionState, 0);

  cord->Active();
  EXPECT_EQ(cord->actionState, 1);
  draws = {.values = {1, 30}};
  pull_to(0);
  EXPECT_EQ(starts, 1);
}

namespace {

struct ChainScene : PartScene {
  ItemChain* chain = nullptr;
  std::shared_ptr<Material> mat = std::make_shared<Material>();

  void SetUp() override {
    PartScene::SetUp();
    mat->main_texture_offset = {0.25f, 0.5f};
    build({"start", "loop_active"}, [this] {
      GameObject* go = GameObject::create("Chain");
      auto* mr = go->add_component<MeshRenderer>();
      mr->shared_material = mat;
      chain = go->add_component<ItemChain>();
      chain->rendererChain = mr;
      chain->targetSpeed = 5;
      chain->startSound = "start";
      chain->loopSound = "loop_active";
    });
  }
};

}  // namespace

TEST_F(ChainScene, SlowsDownToAStopOnTheFifthFrame) {
  EXPECT_EQ(chain->rendererChain->sorting_order, 3);
  chain->Activate();
  step(3);
  const double v = Time::time() * 5;
  EXPECT_EQ(mat->main_texture_offset.x, 0.25f);
  EXPECT_NEAR(mat->main_texture_offset.y, v - std::floor(v), 1e-4);

  chain->SlowDown();
  for (int f = 1; f <= 4; ++f) {
    step();
    ASSERT_TRUE(chain->isOn) << "frame " << f;
    EXPECT_EQ(chain->speed, 5.f - f);
  }
  step();
  EXPECT_FALSE(chain->isOn);
  EXPECT_EQ(chain->timer, 0.f);
  EXPECT_EQ(chain->speed, chain->targetSpeed);
  const Vec2 stopped = mat->main_texture_offset;
  step(10);
  EXPECT_EQ(mat->main_texture_offset, stopped);
}

TEST_F(ChainScene, RattlesAfterAFifthOfASecondLoopsAfterThreeFifthsAndNotWhileCoasting) {
  chain->Activate();
  step(10);  // 0.17 s
  EXPECT_EQ(playing("start"), nullptr);
  step(3);  // 0.22 s
  EXPECT_NE(playing("start"), nullptr);
  step(22);  // 0.58 s
  EXPECT_EQ(playing("loop_active"), nullptr);
  step(3);  // 0.63 s
  EXPECT_NE(playing("loop_active"), nullptr);

  // Stopped: the loop ends and a new run plays both again; a frame that passes both marks
  // starts the loop first and rattles in the next.
  chain->Stop();
  EXPECT_EQ(playing("loop_active"), nullptr);
  step(10);
  chain->Activate();
  step(6);
  frame(0.55);
  EXPECT_TRUE(chain->loopSoundOn());
  EXPECT_FALSE(chain->startSoundOn());
  EXPECT_NE(playing("loop_active"), nullptr);
  EXPECT_EQ(playing("start"), nullptr);
  step();
  EXPECT_NE(playing("start"), nullptr);

  // Coasting to a stop past the rattle's mark starts nothing: the chain's tool was switched off.
  chain->Stop();
  step(60);
  chain->Activate();
  step(11);  // 0.18 s
  chain->SlowDown();
  for (int f = 1; f <= 5; ++f) {
    step();
    EXPECT_EQ(playing("start"), nullptr) << "frame " << f;
  }
  EXPECT_FALSE(chain->isOn);
}
