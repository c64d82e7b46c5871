// The jackhammer on the headless app: power, strokes, acting with its shake, and stopping; and
// acting that ends when a tool is switched off while it acts.
#include <algorithm>

#include "tests/app_fixture.h"
#include "tools/ItemParticles.h"
#include "tools/SceneJackHammer.h"
#include "ui/OnOffItem.h"

using namespace bz;
using bz::testing::AppFixture;

namespace {

const char* kVibrate = "korvane.nativehelper.CommonHelper.Vibrate()";

struct Jackhammer : AppFixture {
  SceneJackHammer* hammer = nullptr;
  void SetUp() override {
    boot_to_tool({{"CurrentSelectedSkin", std::string("jackhammer")}});
    hammer = dynamic_cast<SceneJackHammer*>(tool());
    ASSERT_NE(hammer, nullptr);
  }
  bool dust_emitting() const {
    return hammer->ParticleSystem_Idle->arrayParticleSystems.front()->is_emitting();
  }
  float chisel_y() const { return hammer->TR_JackHummerHead->position().y; }
  // Lowest and highest chisel height and widest device swing over these frames.
  struct Span {
    float lo = 1e9f, hi = -1e9f, swing = 0;
  };
  Span watch(int n) {
    Span s;
    for (int i = 0; i < n; ++i) {
      frames(1);
      s.lo = std::min(s.lo, chisel_y());
      s.hi = std::max(s.hi, chisel_y());
      s.swing = std::max(s.swing, std::abs(hammer->GO_Device->position().x));
    }
    return s;
  }
};

}  // namespace

TEST_F(Jackhammer, PowerStrokesActingShakesAndReleaseSnapsBack) {
  report("true");  // while off: nothing
  frames(2);
  EXPECT_FALSE(hammer->actionOn());
  EXPECT_FALSE(dust_emitting());
  EXPECT_FLOAT_EQ(chisel_y(), SceneJackHammer::kChiselRestY);

  ASSERT_TRUE(click("Button_Power"));
  EXPECT_NE(channel("jackhammer_idle"), nullptr);
  EXPECT_EQ(channel("fx_loop_2"), nullptr);
  EXPECT_TRUE(dust_emitting());
  // Legs of 0.06 s are sampled at 60 frames a second, so the turning points are seen only near.
  Span idle = watch(30);
  EXPECT_NEAR(idle.lo, SceneJackHammer::kChiselStrikeY, 0.07f);
  EXPECT_NEAR(idle.hi, SceneJackHammer::kChiselRestY, 0.07f);
  EXPECT_GE(idle.lo, SceneJackHammer::kChiselStrikeY - 1e-4f);
  EXPECT_LE(idle.hi, SceneJackHammer::kChiselRestY + 1e-4f);
  EXPECT_EQ(idle.swing, 0.f);

  report("true");
  report("true");  // the same state again asks for nothing more
  frames(2);
  EXPECT_TRUE(hammer->actionOn());
  EXPECT_EQ(bridge_count(kVibrate), 1);
  EXPECT_NE(channel("jackhammer_active"), nullptr);
  EXPECT_TRUE(hammer->shaking());
  Span acting = watch(30);
  EXPECT_GT(acting.swing, 0.03f);
  EXPECT_LE(acting.swing, 0.05f + 1e-4f);
  EXPECT_LT(acting.lo, SceneJackHammer::kChiselRestY - 0.2f);  // still stroking
  run(0.3);
  EXPECT_EQ(channel("jackhammer_idle"), nullptr);

  report("false");
  frames(2);
  EXPECT_FALSE(hammer->shaking());
  EXPECT_EQ(hammer->GO_Device->local_position(), Vec3(0, 0, 0));
  EXPECT_NE(channel("jackhammer_idle"), nullptr);
  run(0.3);
  EXPECT_EQ(channel("jackhammer_active"), nullptr);
  EXPECT_LT(watch(10).lo, SceneJackHammer::kChiselRestY - 0.2f);
}

TEST_F(Jackhammer, PowerOffRestsTheChiselSoTheNextStrokeStartsFromRest) {
  ASSERT_TRUE(click("Button_Power"));
  watch(7);  // part way down a stroke
  ASSERT_TRUE(click("Button_Power"));
  EXPECT_FALSE(dust_emitting());
  EXPECT_FLOAT_EQ(chisel_y(), SceneJackHammer::kChiselRestY);
  run(0.3);
  EXPECT_EQ(channel("jackhammer_idle"), nullptr);

  // The first leg runs from rest straight down.
  app().click("Button_Power");
  float prev = chisel_y();
  for (int i = 0; i < 3; ++i) {
    frames(1);
    EXPECT_LE(chisel_y(), prev);
    prev = chisel_y();
  }
  EXPECT_LT(prev, SceneJackHammer::kChiselRestY - 0.1f);
  Span s = watch(30);
  EXPECT_GE(s.lo, SceneJackHammer::kChiselStrikeY - 1e-4f);
  EXPECT_LE(s.hi, SceneJackHammer::kChiselRestY + 1e-4f);
}

TEST_F(Jackhammer, StopAllStopsLoopsParticlesAndChiselAlsoWhenOff) {
  ASSERT_TRUE(click("Button_Power"));
  report("true");
  frames(3);
  ASSERT_TRUE(click("Button_Shop"));
  run(0.3);
  EXPECT_FALSE(hammer->SC_ItemOnOff->IsOn());
  EXPECT_FALSE(hammer->actionOn());
  EXPECT_EQ(channel("jackhammer_idle"), nullptr);
  EXPECT_EQ(channel("jackhammer_active"), nullptr);
  EXPECT_FALSE(dust_emitting());
  EXPECT_FALSE(hammer->shaking());
  EXPECT_EQ(hammer->GO_Device->local_position(), Vec3(0, 0, 0));
  EXPECT_FLOAT_EQ(chisel_y(), SceneJackHammer::kChiselRestY);

  hammer->StopAll();  // off already: still safe, still at rest
  frames(2);
  EXPECT_FLOAT_EQ(chisel_y(), SceneJackHammer::kChiselRestY);
}

// Switching a tool off while it acts ends acting; otherwise its working loop would play on with
// proximity reports ignored until the power came back.
TEST_F(AppFixture, PowerOffWhileActingEndsActing) {
  struct Case {
    const char* id;
    const char* working;
  };
  for (const Case& c : {Case{"simple", "fx_actionloop"}, Case{"jackhammer", "jackhammer_active"}}) {
    SCOPED_TRACE(c.id);
    boot_to_tool({{"CurrentSelectedSkin", std::string(c.id)}, {"TutorialShown", 1}});
    ASSERT_TRUE(click("Button_Power"));
    report("true");
    frames(2);
    ASSERT_TRUE(tool()->actionOn());
    ASSERT_TRUE(click("Button_Power"));
    run(0.3);
    EXPECT_FALSE(tool()->actionOn());
    EXPECT_EQ(channel(c.working), nullptr);
    EXPECT_EQ(channel(tool()->sounds.idle), nullptr);

    // On again: idle, and acting starts afresh with a new vibration.
    ASSERT_TRUE(click("Button_Power"));
    EXPECT_NE(channel(tool()->sounds.idle), nullptr);
    report("true");
    frames(2);
    EXPECT_TRUE(tool()->actionOn());
    EXPECT_EQ(bridge_count("korvane.nativehelper.CommonHelper.Vibrate()"), 2);
  }
}
