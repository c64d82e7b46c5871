// Scene effects in a real load, where the order of a batch's steps matters.
#include <gtest/gtest.h>

#include "platform/engine.h"
#include "tests/scene_fixture.h"
#include "tools/ItemParticles.h"
#include "tools/MeshRendererSortingLayersEditor.h"
#include "tools/OffsetScroller.h"
#include "tools/ParticleScale.h"
#include "ui/BackCover.h"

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

// Small components the scenes may place on their objects, each on its own.
TEST_F(Effects, ParticleScaleStepsSizeAndSpeedOfNewParticles) {
  ParticleSystem* ps = nullptr;
  ParticleScale* scale = nullptr;
  ParticleScale* bare = nullptr;
  load([&] {
    auto* go = GameObject::create("Dust");
    ps = go->add_component<ParticleSystem>();
    scale = go->add_component<ParticleScale>();
    bare = GameObject::create("NoSystem")->add_component<ParticleScale>();
  });
  ps->start_size = 2.0f;
  ps->start_speed = 1.0f;
  scale->UpdateScale(0.1f);
  EXPECT_FLOAT_EQ(ps->start_size, 2.2f);
  EXPECT_FLOAT_EQ(ps->start_speed, 1.1f);
  // Down by the same factor does not undo it: (1 + m)(1 - m).
  scale->ReduceScale(0.1f);
  EXPECT_FLOAT_EQ(ps->start_size, 1.98f);
  EXPECT_FLOAT_EQ(ps->start_speed, 0.99f);
  EXPECT_EQ(bare->particle(), nullptr);
  bare->UpdateScale(0.5f);  // no system on its object: nothing happens
}

TEST_F(Effects, SortingLayerEditorPutsItsRendererIntoTheLayerAtStart) {
  SpriteRenderer* own = nullptr;
  SpriteRenderer* other = nullptr;
  MeshRendererSortingLayersEditor* named = nullptr;
  load([&] {
    auto* go = GameObject::create("Blade");
    own = go->add_component<SpriteRenderer>();
    auto* e = go->add_component<MeshRendererSortingLayersEditor>();
    e->MySortingLayer = "Effects";
    e->MySortingOrderInLayer = 4;
    other = GameObject::create("Other")->add_component<SpriteRenderer>();
    named = GameObject::create("Editor")->add_component<MeshRendererSortingLayersEditor>();
    named->MyRenderer = other;
    named->MySortingLayer = "Device";
    named->MySortingOrderInLayer = 2;
  });
  step();
  EXPECT_EQ(own->sorting_layer_name(), "Effects");
  EXPECT_EQ(own->sorting_order, 4);
  EXPECT_EQ(other->sorting_layer_name(), "Device");
  EXPECT_EQ(other->sorting_order, 2);
}

// The interface kit's colour cover: one at a time, fading in to its colour behind its parent's
// other children, and out again to nothing.
TEST_F(Effects, BackCoverFadesInOnceAndOutToNothing) {
  Transform* parent = nullptr;
  load([&] {
    parent = &GameObject::create("Panel")->transform();
    GameObject::create("Text", parent);
  });
  BackCover* cover = BackCover::Create(Color(0, 0, 0, 0.8f), parent, 2.0f);
  ASSERT_NE(cover, nullptr);
  EXPECT_EQ(BackCover::Create(Color(1, 1, 1, 1), parent, 9.0f), cover) << "a second cover";
  EXPECT_EQ(parent->child(0), &cover->transform()) << "drawn behind the parent's other children";
  EXPECT_TRUE(cover->inAction);
  step(40);  // 2 per second: in after half a second
  EXPECT_FALSE(cover->inAction);
  EXPECT_FLOAT_EQ(cover->lineValue(), 1.0f);
  EXPECT_FLOAT_EQ(cover->image->color().a, 0.8f);

  Ref<BackCover> gone = cover;
  BackCover::Destroy();
  EXPECT_TRUE(cover->inAction);
  step(40);
  EXPECT_EQ(gone.get(), nullptr);
  EXPECT_EQ(BackCover::Instance(), nullptr);
}

}  // namespace
