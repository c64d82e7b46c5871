// Scene effects in a real load, where the order of a batch's steps matters.
#include <gtest/gtest.h>

#include "platform/engine.h"
#include "tests/scene_fixture.h"
#include "tools/ItemParticles.h"
#include "tools/OffsetScroller.h"

using namespace bz;

namespace {

struct Effects : ::testing::Test, test::SceneRunner {};

// A builder makes the group before its systems, which play by themselves when they start.
TEST_F(Effects, ParticleGroupIsStoppedAfterItsSystemsStarted) {
  ParticleSystem* smoke = nullptr;
  ItemParticles* group = nullptr;
  load([&] {
    auto* go = GameObject::create("Sparks");
    group = go->add_component<ItemParticles>();
    smoke = GameObject::create("Smoke", &go->transform())->add_component<ParticleSystem>();
    group->arrayParticleSystems = {smoke};
  });
  step(2);
  EXPECT_FALSE(smoke->is_emitting());
  group->Play();
  step();
  EXPECT_TRUE(smoke->is_emitting());
}

// A controller made before its effects plays them from its own start step, or the user switches
// the tool on in the frame its scene starts: the group's first start must not undo that.
TEST_F(Effects, ParticleGroupPlayedBeforeItsFirstStartKeepsPlaying) {
  struct Starter : Component {
    ItemParticles* group = nullptr;
    void start() override { group->Play(); }
  };
  ParticleSystem* flame = nullptr;
  load([&] {
    auto* starter = GameObject::create("Controller")->add_component<Starter>();
    auto* go = GameObject::create("Flame");
    starter->group = go->add_component<ItemParticles>();
    flame = GameObject::create("Jet", &go->transform())->add_component<ParticleSystem>();
    starter->group->arrayParticleSystems = {flame};
  });
  step(2);
  EXPECT_TRUE(flame->is_emitting());
}

TEST_F(Effects, ScrollerFollowsTheClockAndPutsTheOffsetBackWhenDisabled) {
  auto mat = std::make_shared<Material>();
  mat->main_texture_offset = {0.25f, 0.5f};
  OffsetScroller* sc = nullptr;
  load([&] {
    auto* go = GameObject::create("Blades");
    auto* mr = go->add_component<MeshRenderer>();
    mr->shared_material = mat;
    sc = go->add_component<OffsetScroller>();
    sc->renderer1 = mr;
    sc->scrollSpeed = 0.5f;
  });
  sc->Activate();
  step(30);
  EXPECT_FLOAT_EQ(mat->main_texture_offset.x, 0.25f);
  const double v = Time::time() * 0.5;
  EXPECT_NEAR(mat->main_texture_offset.y, v - std::floor(v), 1e-4);
  sc->game_object().set_active(false);
  EXPECT_EQ(mat->main_texture_offset, (Vec2{0.25f, 0.5f}));
}

}  // namespace
