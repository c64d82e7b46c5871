// The controller stand-ins against SDL's virtual joystick: a game controller attached in the test,
// with a rumble callback, drives the whole app through the SDL backend's input and rumble.
#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "engine/sdl/sdl_backend.h"
#include "services/ManagerPlugin.h"
#include "tests/app_fixture.h"

namespace bz::testing {
namespace {

// A trigger pulled this far, as the virtual pad's axis, whose whole range maps onto the trigger.
Sint16 pulled(double part) { return static_cast<Sint16>(-32768 + std::lround(part * 65535)); }
// What the stand-in asks of a controller for each vibration: 0.8 of full strength for 250 ms.
constexpr Uint16 kStrength = 52428;
constexpr Uint32 kLengthMs = 250;

struct Rumble {
  Uint16 low, high;
  Uint32 at_ms;
};

// A virtual game controller with the standard layout; records what it is asked to rumble.
class VirtualPad {
 public:
  VirtualPad() {
    SDL_VirtualJoystickDesc d{};
    d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    d.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    d.naxes = SDL_CONTROLLER_AXIS_MAX;
    d.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    d.name = "Buzzbox test pad";
    d.userdata = this;
    d.Rumble = [](void* self, Uint16 low, Uint16 high) {
      static_cast<VirtualPad*>(self)->rumbles.push_back({low, high, SDL_GetTicks()});
      return 0;
    };
    const int index = SDL_JoystickAttachVirtualEx(&d);
    if (index >= 0) joy_ = SDL_JoystickOpen(index);
  }
  ~VirtualPad() { unplug(); }
  VirtualPad(const VirtualPad&) = delete;
  VirtualPad& operator=(const VirtualPad&) = delete;

  bool attached() const { return joy_ != nullptr; }
  void axis(SDL_GameControllerAxis a, Sint16 v) { SDL_JoystickSetVirtualAxis(joy_, a, v); }
  void button(SDL_GameControllerButton b, bool down) { SDL_JoystickSetVirtualButton(joy_, b, down ? 1 : 0); }
  void unplug() {
    if (!joy_) return;
    const SDL_JoystickID id = SDL_JoystickInstanceID(joy_);
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
      if (SDL_JoystickGetDeviceInstanceID(i) == id) SDL_JoystickDetachVirtual(i);
    SDL_JoystickClose(joy_);
    joy_ = nullptr;
  }
  // The rumbles that started something (a zero one ends the last).
  int starts() const {
    int n = 0;
    for (const Rumble& r : rumbles) n += r.low || r.high;
    return n;
  }

  std::vector<Rumble> rumbles;

 private:
  SDL_Joystick* joy_ = nullptr;
};

class ControllerTest : public AppFixture {
 protected:
  void SetUp() override {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    // The dummy window never has the focus, and SDL drops pad input for unfocused windows.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    sdl::BackendOptions o;
    o.software_renderer = true;
    o.vsync = false;
    o.fixed_size = true;
    ASSERT_TRUE(backend_.init(o));
    // Pads open once the first frame is out.
    backend_.present();
    backend_.pump();
    ASSERT_TRUE(SDL_WasInit(SDL_INIT_GAMECONTROLLER)) << "no game controller support in this SDL";
  }
  void TearDown() override {
    backend_.detach();
    AppFixture::TearDown();
  }

  // The app on its tool, switched on, its input and rumble through the SDL backend.
  void boot_pad(const std::map<std::string, Stored>& prefs = {}) {
    boot_to_tool(prefs);
    backend_.attach(app().engine());
    ManagerPlugin::Instance()->callBackProximitySensor.add([this](bool near) { reports_.push_back(near); });
    ASSERT_TRUE(click("Button_Power"));
  }
  void step(int n = 1) {
    for (int i = 0; i < n; ++i) {
      backend_.pump();
      app().step(1);
    }
  }
  // Steps frames for this long of wall time, so SDL can end a timed rumble.
  void step_for(std::chrono::milliseconds ms) {
    const auto end = std::chrono::steady_clock::now() + ms;
    while (std::chrono::steady_clock::now() < end) {
      step();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  bool acting() const { return tool() && tool()->actionOn(); }

  sdl::Backend backend_;
  std::vector<bool> reports_;
};

TEST_F(ControllerTest, EachNearInputActsOnceWithOneRumbleOfTheAgreedStrengthAndLength) {
  struct Case {
    const char* name;
    std::function<void(VirtualPad&, bool)> hold;
  };
  const Case cases[] = {
      {"right trigger",
       [](VirtualPad& p, bool on) { p.axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, on ? pulled(1) : pulled(0)); }},
      {"left trigger",
       [](VirtualPad& p, bool on) { p.axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, on ? pulled(1) : pulled(0)); }},
      {"A button", [](VirtualPad& p, bool on) { p.button(SDL_CONTROLLER_BUTTON_A, on); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reports_.clear();
    boot_pad();
    VirtualPad pad;
    ASSERT_TRUE(pad.attached()) << SDL_GetError();
    step(2);
    // Under the threshold nothing is near.
    pad.axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, pulled(0.4));
    step(3);
    EXPECT_TRUE(reports_.empty());
    pad.axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, pulled(0));
    step(2);

    c.hold(pad, true);
    step(2);
    EXPECT_TRUE(acting());
    ASSERT_EQ(pad.rumbles.size(), 1u);
    EXPECT_EQ(pad.rumbles[0].low, kStrength);
    EXPECT_EQ(pad.rumbles[0].high, kStrength);
    // SDL ends the rumble itself when its length is up, not before.
    step_for(std::chrono::milliseconds(kLengthMs + 150));
    ASSERT_EQ(pad.rumbles.size(), 2u);
    EXPECT_EQ(pad.rumbles[1].low, 0);
    EXPECT_GE(pad.rumbles[1].at_ms - pad.rumbles[0].at_ms, kLengthMs);

    c.hold(pad, false);
    step(2);
    EXPECT_FALSE(acting());
    EXPECT_EQ(reports_, (std::vector<bool>{true, false}));
    EXPECT_EQ(pad.starts(), 1);
    EXPECT_EQ(bridge_count("korvane.nativehelper.CommonHelper.Vibrate()"), 1);
    backend_.detach();
  }
}

TEST_F(ControllerTest, WithTheVibrationSwitchOffTheControllerNeverRumbles) {
  boot_pad({{"EnableVibration", 0}});
  VirtualPad pad;
  ASSERT_TRUE(pad.attached()) << SDL_GetError();
  for (int i = 0; i < 3; ++i) {
    pad.axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, pulled(1));
    step(2);
    EXPECT_TRUE(acting());
    pad.axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, pulled(0));
    step(2);
    EXPECT_FALSE(acting());
  }
  EXPECT_TRUE(pad.rumbles.empty());
}

TEST_F(ControllerTest, UnpluggingAHeldPadStopsTheToolAndAPadPluggedInLaterWorks) {
  boot_pad();
  auto pad = std::make_unique<VirtualPad>();
  ASSERT_TRUE(pad->attached()) << SDL_GetError();
  step(2);
  pad->axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, pulled(1));
  step(2);
  ASSERT_TRUE(acting());

  pad->unplug();
  step(2);
  EXPECT_FALSE(acting());
  EXPECT_EQ(reports_, (std::vector<bool>{true, false}));
  // Rumbling with no pad left reaches nothing and breaks nothing.
  ManagerPlugin::Vibrate();
  step(2);

  // A pad plugged in while the tool runs starts at rest, and then works like the first.
  auto second = std::make_unique<VirtualPad>();
  ASSERT_TRUE(second->attached()) << SDL_GetError();
  step(3);
  EXPECT_FALSE(acting());
  second->button(SDL_CONTROLLER_BUTTON_A, true);
  step(2);
  EXPECT_TRUE(acting());
  EXPECT_EQ(second->starts(), 1);
  second->button(SDL_CONTROLLER_BUTTON_A, false);
  step(2);
  EXPECT_FALSE(acting());
  EXPECT_EQ(reports_, (std::vector<bool>{true, false, true, false}));
}

}  // namespace
}  // namespace bz::testing
