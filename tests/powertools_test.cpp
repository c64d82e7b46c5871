// The welding machine and the gas torch on the headless app: driven by the power button alone,
// with loops and particle groups switched together, the welding torch's slide, and stopping.
#include <ostream>

#include "tests/app_fixture.h"
#include "tools/ItemParticles.h"
#include "tools/SceneGassTorch.h"
#include "tools/SceneWelding.h"
#include "ui/OnOffItem.h"

using namespace bz;
using bz::testing::AppFixture;

namespace {

const char* kVibrate = "korvane.nativehelper.CommonHelper.Vibrate()";

// A group is switched as a whole: every system in it emits, or none does.
bool emits(const ItemParticles* g) {
  size_t n = 0;
  for (const ParticleSystem* ps : g->arrayParticleSystems) n += ps->is_emitting();
  EXPECT_TRUE(n == 0 || n == g->arrayParticleSystems.size()) << g->name() << " emits in part";
  return n > 0;
}

// What a user can see and hear of the tool.
struct Look {
  bool on, acting, activeLoop, idleLoop, activeEmits, idleEmits;
  Vec3 device;
  bool operator==(const Look&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Look& l) {
  return o << "on " << l.on << " acting " << l.acting << " loops " << l.activeLoop << l.idleLoop
           << " particles " << l.activeEmits << l.idleEmits << " device y " << l.device.y;
}

struct PowerOnly : AppFixture {
  ScenePowerOnly* tool_ = nullptr;

  void boot_tool(const std::string& id) {
    boot_to_tool({{"CurrentSelectedSkin", id}});
    tool_ = dynamic_cast<ScenePowerOnly*>(tool());
    ASSERT_NE(tool_, nullptr);
    ASSERT_NE(tool_->ParticleSystem_Active, nullptr);
    ASSERT_NE(tool_->ParticleSystem_Idle, nullptr);
  }
  Look look() const {
    return {tool_->SC_ItemOnOff->IsOn(),
            tool_->actionOn(),
            channel(tool_->sounds.working) != nullptr,
            channel(tool_->sounds.idle) != nullptr,
            emits(tool_->ParticleSystem_Active),
            emits(tool_->ParticleSystem_Idle),
            tool_->GO_Device->position()};
  }
  // Proximity reports near and far, in that order, must leave everything as it was.
  void expect_proximity_ignored() {
    const Look before = look();
    for (const char* v : {"true", "false"}) {
      report(v);
      frames(2);
      EXPECT_EQ(look(), before) << "after proximity " << v;
    }
  }
  float loudness() {
    app().clear_audio();
    run(0.5);
    return app().rms(0, 0.5);
  }
};

struct Tool {
  const char* id;
  const char* active;
  const char* idle;
  bool slides;
};
constexpr Tool kTools[] = {{"welding", "welding_active", "welding_idle", true},
                           {"gasstorch", "gasstorch_active", "gasstorch_idle", false}};

}  // namespace

TEST_F(PowerOnly, PowerAloneSwitchesLoopsAndParticlesAndProximityNeverCounts) {
  for (const Tool& t : kTools) {
    SCOPED_TRACE(t.id);
    boot_tool(t.id);
    EXPECT_EQ(tool_->sounds.working, t.active);
    EXPECT_EQ(tool_->sounds.idle, t.idle);
    const Vec3 placed = tool_->GO_Device->position();
    // Fresh: silent and still.
    EXPECT_EQ(look(), (Look{false, false, false, false, false, false, placed}));
    expect_proximity_ignored();

    ASSERT_TRUE(click("Button_Power"));
    EXPECT_NE(channel("fx_on"), nullptr);
    run(0.6);  // the welding torch has arrived
    const Vec3 at_work = t.slides ? Vec3(0, SceneWelding::kWorkY, 0) : placed;
    EXPECT_EQ(look(), (Look{true, false, true, false, true, false, at_work}));
    EXPECT_GT(loudness(), 0.01f);
    expect_proximity_ignored();

    ASSERT_TRUE(click("Button_Power"));
    EXPECT_NE(channel("fx_off"), nullptr);
    run(0.6);  // the working loop has faded out
    const Vec3 parked = t.slides ? Vec3(0, SceneWelding::kParkY, 0) : placed;
    EXPECT_EQ(look(), (Look{false, false, false, true, false, true, parked}));
    expect_proximity_ignored();
    // After use the idle loop plays on for as long as the tool stays off.
    run(5);
    EXPECT_EQ(look(), (Look{false, false, false, true, false, true, parked}));
    EXPECT_GT(loudness(), 0.005f);

    // On again from after use: the idle loop and particles give way.
    ASSERT_TRUE(click("Button_Power"));
    run(0.6);
    EXPECT_EQ(look(), (Look{true, false, true, false, true, false, at_work}));
    EXPECT_EQ(bridge_count(kVibrate), 0);
  }
}

TEST_F(PowerOnly, WeldingTorchSlideRestartsFromWhereItGotAndTakesTheFullHalfSecond) {
  boot_tool("welding");
  Transform* device = tool_->GO_Device;
  ASSERT_FLOAT_EQ(device->position().y, SceneWelding::kParkY);
  ASSERT_TRUE(click("Button_Power"));
  frames(8);

  // Switched off part way down: the frame the click lands in starts back up from where the
  // torch was, never jumping to either end.
  const float mid = device->position().y;
  ASSERT_LT(mid, SceneWelding::kParkY - 1);
  ASSERT_GT(mid, SceneWelding::kWorkY + 1);
  app().click("Button_Power");
  float from = mid;
  int frame = 0;
  while (tool_->SC_ItemOnOff->IsOn() && frame < 5) {
    from = device->position().y;
    frames(1);
    ++frame;
  }
  ASSERT_FALSE(tool_->SC_ItemOnOff->IsOn());
  EXPECT_GE(device->position().y, from);
  EXPECT_LT(device->position().y, from + 0.1f * (SceneWelding::kParkY - from));

  // 0.5 s is 30 frames of 1/60 s, the landing frame being the first.
  frames(28);
  EXPECT_LT(device->position().y, SceneWelding::kParkY - 1e-3f);
  frames(1);
  EXPECT_FLOAT_EQ(device->position().y, SceneWelding::kParkY);
  EXPECT_EQ(device->position().x, 0.f);
}

// Leaving for the shop: both loops stop whatever plays, the welding torch parks at once, both
// particle groups stop; coming back changes none of it.
TEST_F(PowerOnly, StopAllStopsBothLoopsAndBothParticleGroupsAndParksTheTorch) {
  struct Case {
    const char* id;
    int clicks;     // 0 fresh, 1 on, 2 off after use
    double settle;  // seconds after the last click
  };
  for (const Case& c :
       {Case{"welding", 1, 0.1}, Case{"welding", 1, 0.6}, Case{"welding", 2, 0.6}, Case{"welding", 0, 0},
        Case{"gasstorch", 1, 0.6}, Case{"gasstorch", 2, 0.6}, Case{"gasstorch", 0, 0}}) {
    SCOPED_TRACE(::testing::Message() << c.id << " after " << c.clicks << " clicks and " << c.settle << " s");
    boot_tool(c.id);
    const Vec3 placed = tool_->GO_Device->position();
    for (int i = 0; i < c.clicks; ++i) {
      ASSERT_TRUE(click("Button_Power"));
      run(i + 1 < c.clicks ? 0.6 : c.settle);
    }
    EXPECT_EQ(emits(tool_->ParticleSystem_Active), c.clicks == 1);

    tool_->Button_GoToShop();
    const Vec3 parked = std::string(c.id) == "welding" ? Vec3(0, SceneWelding::kParkY, 0) : placed;
    EXPECT_EQ(tool_->GO_Device->position(), parked);
    run(0.6);  // loops faded out; no slide carries on
    EXPECT_EQ(look(), (Look{false, false, false, false, false, false, parked}));

    tool_->Activate();
    run(0.6);
    EXPECT_EQ(look(), (Look{false, false, false, false, false, false, parked}));
  }
}
