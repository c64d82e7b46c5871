// World rendering: camera mapping, the draw builder's geometry and order, particles, animators,
// ray casts and textures.
#include "platform/engine/render.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>

#include "engine/core/decode.h"
#include "engine/core/engine.h"
#include "engine/core/package.h"
#include "engine/core/sprite_prefetch.h"
#include "engine/core/world_draw.h"
#include "platform/engine/web.h"
#include "tests/scene_fixture.h"

using namespace bz;

namespace {

// Fills the picture with opaque white, four bytes a pixel. The width is widened to size_t before
// multiplying, so the byte count is not worked out in int. The name matters to the draw-order
// test, which reads it back from the draw commands.
std::shared_ptr<Texture> solid(int w, int h, const char* name = "t") {
  return std::make_shared<Texture>(w, h, std::vector<uint8_t>(static_cast<size_t>(w) * h * 4, 255), name);
}

struct World : ::testing::Test, test::SceneRunner {
  DrawList list;

  // Rebuilds the one list the fixture owns and hands out a reference to it, so a reference kept
  // from an earlier call shows the newest build. Clearing first keeps vertex and command counts
  // those of a single build.
  const DrawList& draw() {
    list.clear_all();
    build_world_draw(list);
    return list;
  }
  static GameObject* camera(Vec3 at = {}) {
    auto* go = GameObject::create("Camera");
    go->transform().set_position(at);
    go->add_component<Camera>();
    return go;
  }
  static SpriteRenderer* sprite(const char* name, std::shared_ptr<Texture> t, Transform* parent = nullptr) {
    auto* go = GameObject::create(name, parent);
    auto* sr = go->add_component<SpriteRenderer>();
    sr->sprite = Sprite::from_texture(std::move(t));
    return sr;
  }
};

// The default tolerance suits values in pixels; the ray test passes a tighter one for world units.
// The checks are non-fatal, so a table loop goes on to its next case, and the caller's
// SCOPED_TRACE tells which case failed.
void expect_near(Vec2 a, Vec2 b, float eps = 1e-3f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
}

}  // namespace

TEST(RenderMath, TrsInverseAndEulerOrder) {
  // z turns first: a quarter turn about z then one about x sends +x to +y, then +y to +z.
  Mat4 r = Mat4::trs({}, {90, 0, 90}, {1, 1, 1});
  Vec3 v = r.transform_vector({1, 0, 0});
  EXPECT_NEAR(v.x, 0, 1e-5f);
  EXPECT_NEAR(v.y, 0, 1e-5f);
  EXPECT_NEAR(v.z, 1, 1e-5f);

  // Two chained transforms with uneven scales and turns about all three axes, so the product is no
  // plain TRS. A point sent through it and back through the inverse must return to where it began.
  Mat4 m = Mat4::trs({1, 2, 3}, {10, 20, 30}, {2, 0.5f, 3}) * Mat4::trs({-4, 1, 0}, {0, 0, 45}, {1, 2, 1});
  Vec3 p{0.3f, -7, 2};
  Vec3 back = m.inverse().transform_point(m.transform_point(p));
  EXPECT_NEAR(back.x, p.x, 1e-4f);
  EXPECT_NEAR(back.y, p.y, 1e-4f);
  EXPECT_NEAR(back.z, p.z, 1e-4f);

  random_seed(7);
  float a = random_range(-1, 1);
  int ai = random_range_int(3, 5);
  // Seeding again must replay the sequence, so the draws are repeated in the same order as above:
  // the float first, then the int.
  random_seed(7);
  EXPECT_EQ(random_range(-1, 1), a);
  EXPECT_EQ(random_range_int(3, 5), ai);
  // Both random ranges leave out their upper end, so the ints here run from -2 to 1. Noise may
  // reach both 0 and 1, and it is also sampled at negative coordinates.
  for (int i = 0; i < 2000; ++i) {
    float f = random_range(2, 3);
    int k = random_range_int(-2, 2);
    ASSERT_TRUE(f >= 2 && f < 3);
    ASSERT_TRUE(k >= -2 && k < 2);
    float n = perlin_noise(i * 0.37f, i * -0.11f);
    ASSERT_TRUE(n >= 0 && n <= 1);
  }
}

TEST_F(World, CameraMapsItsPositionToTheScreenCentre) {
  Camera* cam = nullptr;
  load([&] { cam = camera({2, -3, -10})->get_component<Camera>(); });
  ASSERT_EQ(Camera::main(), cam);
  // The logical screen is 540 by 960, so its centre is (270, 480). Screen y runs up here: the
  // later point 96 pixels higher is 2 units up, from -3 to -1.
  Vec3 c = cam->screen_to_world({270, 480});
  EXPECT_NEAR(c.x, 2, 1e-5f);
  EXPECT_NEAR(c.y, -3, 1e-5f);
  // 48 logical pixels per world unit at half-height 10.
  Vec3 w = cam->screen_to_world({270 + 48, 480 + 96});
  EXPECT_NEAR(w.x, 3, 1e-5f);
  EXPECT_NEAR(w.y, -1, 1e-5f);
  for (Vec2 s : {Vec2{0, 0}, Vec2{540, 960}, Vec2{13.5f, 700}})
    expect_near(cam->world_to_screen(cam->screen_to_world(s)), s);

  // A disabled camera no longer counts as the main one, and with no other in the scene the answer
  // is null rather than a stale pointer.
  cam->set_enabled(false);
  EXPECT_EQ(Camera::main(), nullptr);
}

TEST_F(World, SpriteQuadFollowsPivotTransformAndFlips) {
  SpriteRenderer* sr = nullptr;
  auto tex = solid(192, 96);  // 2 x 1 world units
  load([&] {
    camera();
    sr = sprite("S", tex);
  });
  struct Case {
    const char* what;
    Vec3 pos, euler, scale;
    Vec2 pivot;
    bool flip_x;
    // Vertices 0 and 2 are opposite corners of the quad, so these two points pin its place, size,
    // turn and mirroring. They are named for the unturned sprite: after a quarter turn the first
    // one lies at the lower right on the screen.
    Vec2 bottom_left;  // draw space (y down) of the first vertex
    Vec2 top_right;    // third vertex
  };
  // At 48 pixels a unit the sprite is 96 by 48 pixels. In the moved case the pivot lands at x 270
  // + 48 = 318 and y 480 - 96 = 384, the middle of the bottom edge, so x runs from 270 to 366 and
  // y from 384 up to 336. In the quarter turn the corner (-1, -0.5) goes to (0.5, -1), which is
  // (294, 528).
  const Case cases[] = {
      {"centred", {0, 0, 0}, {}, {1, 1, 1}, {0.5f, 0.5f}, false, {270 - 48, 480 + 24}, {270 + 48, 480 - 24}},
      {"moved, bottom pivot",
       {1, 2, 0},
       {},
       {1, 1, 1},
       {0.5f, 0},
       false,
       {270, 480 - 96},
       {270 + 96, 480 - 144}},
      {"quarter turn",
       {0, 0, 0},
       {0, 0, 90},
       {1, 1, 1},
       {0.5f, 0.5f},
       false,
       {270 + 24, 480 + 48},
       {270 - 24, 480 - 48}},
      {"scaled", {0, 0, 0}, {}, {2, 3, 1}, {0.5f, 0.5f}, false, {270 - 96, 480 + 72}, {270 + 96, 480 - 72}},
      {"flipped about its pivot", {0, 0, 0}, {}, {1, 1, 1}, {0, 0}, true, {270, 480}, {270 - 96, 480 - 48}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sr->transform().set_local_position(c.pos);
    sr->transform().set_local_euler_angles(c.euler);
    sr->transform().set_local_scale(c.scale);
    // The pivot belongs to the sprite and the flip to the renderer, so a new sprite is made for
    // each case while the renderer and its texture stay.
    sr->sprite = Sprite::create(tex, {0, 0, 192, 96}, c.pivot, 96);
    sr->flip_x = c.flip_x;
    const DrawList& d = draw();
    ASSERT_EQ(d.vertices.size(), 4u);
    expect_near({d.vertices[0].x, d.vertices[0].y}, c.bottom_left);
    expect_near({d.vertices[2].x, d.vertices[2].y}, c.top_right);
    // The bottom-left corner of the sprite keeps the texture's bottom-left texel.
    expect_near({d.vertices[0].u, d.vertices[0].v}, {0, 1});
  }
  // A sub-rect counted from the bottom lands on texture rows counted from the top.
  sr->sprite = Sprite::create(tex, {96, 0, 96, 48}, {0.5f, 0.5f}, 96);
  sr->flip_x = false;
  const DrawList& d = draw();
  // The rect covers the right half and the bottom half of a 192 by 96 picture: u runs from 96/192
  // = 0.5 to 1, and v from 1 at the bottom edge to 1 - 48/96 = 0.5 at its top.
  expect_near({d.vertices[0].u, d.vertices[0].v}, {0.5f, 1});
  expect_near({d.vertices[2].u, d.vertices[2].v}, {1, 0.5f});
}

TEST_F(World, ScrolledMeshSplitsAtTextureSeams) {
  auto mat = std::make_shared<Material>();
  mat->main_texture = solid(8, 8);
  load([&] {
    camera();
    for (const char* n : {"A", "B"}) {
      auto* mr = GameObject::create(n)->add_component<MeshRenderer>();
      mr->shared_material = mat;
      mr->size = {4, 2};
    }
  });
  struct Case {
    Vec2 offset, scale;
    // Quads expected from one renderer: the pieces along u times the pieces along v. Offset 0.3
    // with scale 2 covers u from 0.3 to 2.3 and is cut at 1 and 2, giving 3. Offset (-0.5, 0.5) is
    // cut once each way, giving 4. Whole-number offsets start on a seam and need no cut.
    size_t quads;
  };
  const Case cases[] =
      {
          {{0, 0}, {1, 1}, 1},        {{0, 0.25f}, {1, 1}, 2},  {{0.3f, 0}, {2, 1}, 3},
          {{-0.5f, 0.5f}, {1, 1}, 4}, {{0.25f, 0}, {-1, 1}, 2}, {{7.f, -3.f}, {1, 1}, 1},
          {{1e8f, 0}, {1, 1}, 1},  // a scroller that never wraps its offset
      };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "offset " << c.offset.x << "," << c.offset.y << " scale "
                                    << c.scale.x);
    // The material is changed in place between builds, so the next draw has to read the offset and
    // scale afresh instead of reusing geometry it has already cut.
    mat->main_texture_offset = c.offset;
    mat->main_texture_scale = c.scale;
    const DrawList& d = draw();
    // Both renderers share the material, so both scroll the same way.
    ASSERT_EQ(d.vertices.size(), 2 * 4 * c.quads);
    float area = 0;
    for (size_t q = 0; q < d.vertices.size() / 4; ++q) {
      const DrawVertex* v = &d.vertices[q * 4];
      // The quads are axis-aligned, so the diagonal from vertex 0 to vertex 2 gives the area. The
      // sum is compared with the two full meshes below, and a dropped or doubled piece would
      // change it.
      area += std::fabs((v[2].x - v[0].x) * (v[2].y - v[0].y));
      for (int k = 0; k < 4; ++k) {
        // The quad spans x 270±96 and y 480±48; the material's v runs up from the bottom.
        const float tx = (v[k].x - (270 - 96)) / 192, ty = ((480 + 48) - v[k].y) / 96;
        // The coordinate the material would give with no wrapping. The drawn one may differ from
        // it by whole textures, so the checks below measure how far the difference lies from the
        // nearest whole number.
        const float want_u = c.offset.x + c.scale.x * tx, want_v = c.offset.y + c.scale.y * ty;
        const float got_v = 1 - v[k].v;
        EXPECT_TRUE(v[k].u >= 0 && v[k].u <= 1 && v[k].v >= 0 && v[k].v <= 1);
        EXPECT_NEAR(want_u - v[k].u, std::round(want_u - v[k].u), 1e-4f);
        EXPECT_NEAR(want_v - got_v, std::round(want_v - got_v), 1e-4f);
      }
    }
    EXPECT_NEAR(area, 2 * 192 * 96, 1);
  }
}

TEST_F(World, DrawOrderIsLayerThenOrderThenCreation) {
  SpriteRenderer *fg = nullptr, *b = nullptr, *c = nullptr, *bg = nullptr, *unknown = nullptr;
  load([&] {
    camera();
    fg = sprite("Fg", solid(4, 4, "fg"));
    fg->set_sorting_layer_name("Foreground");
    b = sprite("B", solid(4, 4, "b"));
    b->sorting_order = 5;
    c = sprite("C", solid(4, 4, "c"));
    c->sorting_order = 5;
    bg = sprite("Bg", solid(4, 4, "bg"));
    bg->set_sorting_layer_name("Background");
    // A high order in a low layer: it must still draw first, because the layer is compared before
    // the order.
    bg->sorting_order = 100;
    unknown = sprite("U", solid(4, 4, "u"));
    unknown->set_sorting_layer_name("NoSuchLayer");  // falls back to Default
  });
  // Each sprite has a texture of its own, so the commands' texture names spell out the draw order.
  // Every call builds the list again, which is how the changes made between the checks below show
  // up.
  auto order = [&] {
    std::string s;
    for (auto& cmd : draw().cmds) s += cmd.texture->name() + " ";
    return s;
  };
  // Default holds u at 0, then b and c tied at 5, and the tie goes to b because it was created
  // first.
  EXPECT_EQ(order(), "bg u b c fg ");
  // Changes take effect on the next build.
  fg->sorting_order = -1;
  fg->set_sorting_layer_name("Default");
  c->sorting_order = 4;
  EXPECT_EQ(order(), "bg fg u c b ");
  // Two different ways to drop a sprite: hiding the renderer itself and deactivating its object.
  // Both must leave no command behind.
  b->visible = false;
  c->game_object().set_active(false);
  EXPECT_EQ(order(), "bg fg u ");
  // Reordering the layers moves sprites that already exist, without touching their own settings.
  SortingLayers::set({"Default", "Background"});
  EXPECT_EQ(order(), "fg u bg ");
  // Puts five layers back, since the list is set on the type and not on an object of this scene.
  SortingLayers::set({"Background", "Default", "Device", "Foreground", "Effects"});
}

TEST_F(World, LightsAndParticlesDrawAdditive) {
  Light2D* light = nullptr;
  ParticleSystem* ps = nullptr;
  load([&] {
    camera();
    light = GameObject::create("L")->add_component<Light2D>();
    light->color = {1, 0.5f, 0, 0.8f};
    light->intensity = 0.5f;
    light->radius = 2;
    ps = GameObject::create("P")->add_component<ParticleSystem>();
    // Places the particles after the light, so that the command indices checked below are certain.
    // With play_on_awake off, the three particles emitted by hand are the only ones.
    ps->sorting_order = 1;
    ps->play_on_awake = false;
  });
  ps->emit(3);
  const DrawList& d = draw();
  ASSERT_EQ(d.cmds.size(), 2u);
  EXPECT_EQ(d.cmds[0].blend, BlendMode::Additive);
  EXPECT_EQ(d.cmds[0].texture, glow_texture().get());
  // The light's alpha is its colour's alpha times its intensity, 0.8 * 0.5 = 0.4. Its quad spans
  // the diameter, so radius 2 makes it 4 units, or 192 pixels, wide.
  EXPECT_NEAR(d.vertices[0].color.a, 0.4f, 1e-5f);
  EXPECT_NEAR(d.vertices[2].x - d.vertices[0].x, 4 * 48, 1e-3f);
  // One command for the whole system.
  EXPECT_EQ(d.cmds[1].blend, BlendMode::Additive);
  EXPECT_EQ(d.cmds[1].index_count, 3u * 6);
}

struct Particles : World {
  ParticleSystem *ps = nullptr, *child = nullptr;
  // Builds a looping parent system and an idle child below it. The setup runs after the defaults,
  // so it can override them, and before the child exists, so it reaches the parent alone. With a
  // lifetime of 100 seconds no parent particle dies during a test unless the setup shortens it.
  void make(std::function<void(ParticleSystem&)> setup = nullptr) {
    load([&, setup] {
      camera();
      auto* go = GameObject::create("P");
      ps = go->add_component<ParticleSystem>();
      ps->rate_over_time = 10;
      ps->start_lifetime = 100;
      if (setup) setup(*ps);
      child = GameObject::create("Child", &go->transform())->add_component<ParticleSystem>();
      child->play_on_awake = false;
      child->rate_over_time = 60;
      child->start_lifetime = 0.5f;
    });
  }
};

TEST_F(Particles, EmitsAtTheRateUpToTheCap) {
  make();
  ASSERT_TRUE(ps->is_playing());
  step(59);  // one second of updates, counting the loading frame
  EXPECT_EQ(ps->particle_count(), 10);
  step(60);
  EXPECT_EQ(ps->particle_count(), 20);
  EXPECT_EQ(draw().vertices.size(), 20u * 4);

  // Two more seconds at 10 a second would bring the count to 40. Since none has died, the 25 shows
  // the cap holding.
  ps->max_particles = 25;
  step(120);
  EXPECT_EQ(ps->particle_count(), 25);
}

TEST_F(Particles, OneShotEmitsForItsDurationThenStops) {
  make([](ParticleSystem& p) {
    p.looping = false;
    p.duration = 0.5f;
    p.rate_over_time = 20;
    p.start_lifetime = 1;
  });
  step(59);
  // Half a second at 20 a second gives 10 particles. The first is born a little after the start
  // and lives one second, so all are still there now; the last ones, born around 0.5 s, are gone
  // before the 2 seconds checked below.
  EXPECT_EQ(ps->particle_count(), 10);
  EXPECT_FALSE(ps->is_emitting());
  EXPECT_TRUE(ps->is_playing());  // until the last particle is gone
  step(60);
  EXPECT_EQ(ps->particle_count(), 0);
  EXPECT_FALSE(ps->is_playing());
}

TEST_F(Particles, StopLetsParticlesLiveOutClearRemovesThem) {
  make([](ParticleSystem& p) {
    p.start_lifetime = 0.5f;
    p.rate_over_time = 60;
  });
  step(30);
  ps->stop();
  EXPECT_FALSE(ps->is_emitting());
  const int left = ps->particle_count();
  EXPECT_GT(left, 20);
  step(15);
  EXPECT_GT(ps->particle_count(), 0);
  EXPECT_LT(ps->particle_count(), left);
  // Together with the 15 frames before, this is 31 frames since the stop, just over the
  // half-second lifetime, so even the youngest particle has run out.
  step(16);
  EXPECT_EQ(ps->particle_count(), 0);

  ps->play();
  step(10);
  EXPECT_GT(ps->particle_count(), 0);
  // Clearing is the reverse of stopping: the particles go at once, but the system goes on
  // emitting.
  ps->clear();
  EXPECT_EQ(ps->particle_count(), 0);
  EXPECT_TRUE(ps->is_emitting());
}

TEST_F(Particles, ChildSystemsFollowPlayStopAndClear) {
  make();
  EXPECT_FALSE(child->is_playing());
  ps->play();  // already playing: only the child starts
  step(30);
  EXPECT_TRUE(child->is_emitting());
  EXPECT_GT(child->particle_count(), 20);
  // Half a second at 10 a second. Playing the parent again neither restarted it nor doubled its
  // rate.
  EXPECT_EQ(ps->particle_count(), 5);

  // With false the stop stays with the parent. The plain call after it reaches the child too,
  // although the parent has already stopped, and leaves the child's living particles to run out.
  ps->stop(false);
  EXPECT_TRUE(child->is_emitting());
  ps->stop();
  EXPECT_FALSE(child->is_emitting());
  EXPECT_GT(child->particle_count(), 0);
  ps->clear();
  EXPECT_EQ(child->particle_count(), 0);
  EXPECT_EQ(ps->particle_count(), 0);
}

TEST_F(Particles, SameSeedSameParticles) {
  // Clears first, because the system is playing and may already hold particles, and reads the
  // velocities before any frame runs. Each run seeds for itself, so the order in which the two
  // runs of one comparison are evaluated makes no difference.
  auto run = [this](uint32_t seed) {
    random_seed(seed);
    ps->clear();
    ps->emit(20);
    std::vector<float> xs;
    for (auto& p : ps->particles()) xs.push_back(p.vel.x);
    return xs;
  };
  make([](ParticleSystem& p) { p.start_speed_random = 0.5f; });
  EXPECT_EQ(run(3), run(3));
  EXPECT_NE(run(3), run(4));
}

namespace {

// Stands in for an interface element placed by anchors.
class Anchored : public Component, public AnchoredPositionTarget {
 public:
  void set_anchored_position(Vec2 p) override { pos = p; }
  Vec2 anchored_position() const override { return pos; }
  // The y of 7 is there to show that a track for x leaves the other coordinate as it was.
  Vec2 pos{0, 7};
};

}  // namespace

TEST_F(World, AnimatorTriggerPlaysItsClipFromTheStart) {
  Animator* anim = nullptr;
  SpriteRenderer* face = nullptr;
  GameObject* lamp = nullptr;
  Anchored* label = nullptr;
  load([&] {
    auto* go = GameObject::create("Device");
    anim = go->add_component<Animator>();
    face = sprite("Face", solid(4, 4), &go->transform());
    lamp = GameObject::create("Lamp", &face->transform());
    label = GameObject::create("Label", &go->transform())->add_component<Anchored>();
    using P = AnimTrack::Prop;
    anim->add_clip({"Idle", 1, true, {{"", P::RotZ, {{0, 0}, {1, 90}}}}});
    // Track paths count from the animator's object: the empty path is the object itself and
    // "Face/Lamp" goes down two levels. The clip lasts one second, does not loop, and names Idle
    // as the clip to follow.
    anim->add_clip({"Pop",
                    1,
                    false,
                    {{"", P::PosX, {{0, 0}, {1, 10}}},
                     {"Face", P::Alpha, {{0, 1}, {1, 0}}},
                     {"Face/Lamp", P::Active, {{0, 0}, {0.5f, 1}}},
                     {"Face", P::ScaleXY, {{0, 1}, {1, 3}}},
                     {"Label", P::PosX, {{0, 0}, {1, 100}}}},
                    "Idle"});
    anim->add_trigger("go", "Pop");
    anim->set_default_clip("Idle");
  });
  EXPECT_EQ(anim->current_clip(), "Idle");
  // With the loading frame this makes 30 frames, half of the one-second turn to 90 degrees. A
  // frame is worth 1.5 degrees, so the tolerance of 0.5 would catch being one frame off.
  step(29);
  EXPECT_NEAR(anim->transform().local_euler_angles().z, 45, 0.5f);

  // The trigger poses the first frame at once, with no step between: the lamp is already off, as
  // its key at time 0 says.
  anim->set_trigger("go");
  EXPECT_EQ(anim->current_clip(), "Pop");
  EXPECT_EQ(anim->clip_time(), 0);
  EXPECT_FALSE(lamp->active_self());
  step(30);
  EXPECT_NEAR(anim->transform().local_position().x, 5, 1e-3f);
  EXPECT_NEAR(face->color().a, 0.5f, 1e-3f);
  EXPECT_NEAR(face->transform().local_scale().x, 2, 1e-3f);
  EXPECT_NEAR(face->transform().local_scale().y, 2, 1e-3f);
  EXPECT_TRUE(lamp->active_self());
  // Anchored elements move by anchors, not by their transform.
  EXPECT_NEAR(label->pos.x, 50, 1e-3f);
  EXPECT_EQ(label->pos.y, 7);
  EXPECT_EQ(label->transform().local_position().x, 0);

  // Re-triggering restarts; at the end the last pose holds and the next clip takes over.
  step(10);
  anim->set_trigger("go");
  EXPECT_EQ(anim->transform().local_position().x, 0);
  // One frame more than the clip's second, so Idle has taken over. Idle moves the z turn alone, so
  // the x of 10 that Pop ended on stays.
  step(61);
  EXPECT_NEAR(anim->transform().local_position().x, 10, 1e-4f);
  EXPECT_EQ(anim->current_clip(), "Idle");
}

TEST_F(World, RaycastHitsTheNearestBox) {
  BoxCollider2D *near_box = nullptr, *far_box = nullptr, *turned = nullptr, *off = nullptr, *wide = nullptr;
  load([&] {
    auto box = [](const char* n, Vec3 at, Vec3 euler = {}, Vec3 scale = {1, 1, 1}) {
      auto* go = GameObject::create(n);
      go->transform().set_position(at);
      go->transform().set_local_euler_angles(euler);
      go->transform().set_local_scale(scale);
      return go->add_component<BoxCollider2D>();
    };
    far_box = box("Far", {6, 0, 0});
    near_box = box("Near", {3, 0, 0});
    // A unit box turned 45 degrees reaches sqrt(0.5) from its centre along y.
    turned = box("Turned", {0, 5, 0}, {0, 0, 45});
    // Lies nearer to the origin than the near box on the same ray, so the first cases would hit it
    // if inactive objects counted.
    off = box("Off", {1.5f, 0, 0});
    off->game_object().set_active(false);
    // The scale doubles the width and the offset lifts the box by one, so it covers x from -6 to
    // -4 around y = 1. The ray from x = -8 therefore meets it after 2 units.
    wide = box("Wide", {-5, 0, 0}, {}, {2, 1, 1});
    wide->offset = {0, 1};
  });
  struct Case {
    const char* what;
    Vec2 origin, dir;
    float dist;
    BoxCollider2D* want;
    float want_distance;
  };
  const Case cases[] = {
      {"nearest along +x", {0, 0}, {1, 0}, 1e9f, near_box, 2.5f},
      {"unnormalised direction", {0, 0}, {5, 0}, 1e9f, near_box, 2.5f},
      {"too short", {0, 0}, {1, 0}, 2.4f, nullptr, 0},
      {"from behind", {10, 0}, {-1, 0}, 1e9f, far_box, 3.5f},
      {"passes above", {0, 0.6f}, {1, 0}, 1e9f, nullptr, 0},
      {"turned box corner", {0, 0}, {0, 1}, 1e9f, turned, 5 - std::sqrt(0.5f)},
      {"starting inside", {3.2f, 0.1f}, {1, 0}, 1e9f, near_box, 0},
      {"scaled and offset", {-8, 1}, {1, 0}, 1e9f, wide, 2},
      {"zero direction", {0, 0}, {0, 0}, 1e9f, nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RaycastHit2D hit = Physics2D::raycast(c.origin, c.dir, c.dist);
    EXPECT_EQ(hit.collider, c.want);
    // A miss has no distance or point to compare. Leaving here also keeps the zero direction away
    // from the division by its length below.
    if (!hit) continue;
    EXPECT_NEAR(hit.distance, c.want_distance, 1e-4f);
    // Distances are in world units whatever the length of the direction given: (5, 0) must still
    // hit at 2.5 units, not at 2.5 times 5.
    Vec2 d = c.dir * (1 / length(c.dir));
    expect_near(hit.point, c.origin + d * c.want_distance, 1e-4f);
  }
  EXPECT_EQ(Physics2D::overlap_point({3.4f, 0.4f}), near_box);
  // The turned box reaches about 0.707 along x, so 0.65 is inside its corner, though outside the
  // same box unturned.
  EXPECT_EQ(Physics2D::overlap_point({0.65f, 5.0f}), turned);
  EXPECT_EQ(Physics2D::overlap_point({0.5f, 5.5f}), nullptr);  // inside the unturned square only
  EXPECT_EQ(Physics2D::overlap_point({1.5f, 0}), nullptr);     // inactive
  // Disabling the collider alone, with its object still active, is enough for the ray to pass on
  // to the box behind.
  near_box->set_enabled(false);
  EXPECT_EQ(Physics2D::raycast({0, 0}, {1, 0}).collider, far_box);
}

TEST_F(World, ScreenRectOfSpritesAndColliders) {
  GameObject *sprite_go = nullptr, *box_go = nullptr, *plain = nullptr;
  load([&] {
    camera();
    // 96 by 192 pixels are 1 by 2 units, or 48 by 96 on the screen. Centred on (1, 1), which is
    // (318, 528), the rect starts at (294, 480).
    sprite_go = &sprite("S", solid(96, 192))->game_object();
    sprite_go->transform().set_position({1, 1, 0});
    box_go = GameObject::create("B");
    box_go->add_component<BoxCollider2D>()->size = {2, 1};
    plain = GameObject::create("Plain");
  });
  auto r = world_screen_rect(*sprite_go);
  ASSERT_TRUE(r);
  // y up from the bottom, like the interface's rects.
  EXPECT_EQ(*r, (Rect{270 + 24, 480, 48, 96}));
  r = world_screen_rect(*box_go);
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, (Rect{270 - 48, 480 - 24, 96, 48}));
  EXPECT_FALSE(world_screen_rect(*plain));
}

TEST(RenderTexture, BadBytesGiveNoTexture) {
  Engine eng{EngineConfig{"/nonexistent-package"}};
  EXPECT_EQ(Texture::from_bytes({}), nullptr);
  EXPECT_EQ(Texture::from_bytes({0x89, 'P', 'N', 'G', 1, 2, 3}), nullptr);
  std::vector<uint8_t> junk(1000);
  // A fixed pattern rather than random bytes, so a failure can be repeated.
  for (size_t i = 0; i < junk.size(); ++i) junk[i] = static_cast<uint8_t>(i * 7919);
  EXPECT_EQ(Texture::from_bytes(junk, "junk"), nullptr);
  EXPECT_EQ(Sprite::load("missing"), nullptr);
  // Wrong pixel counts are padded so a backend never reads past the end.
  EXPECT_EQ(Texture(4, 4, {1, 2, 3}).pixels().size(), 64u);
}

TEST(RenderTexture, PackageSpriteDecodesTopRowFirstAndIsCached) {
  const std::string pkg = testing::TempDir() + "render_pkg";
  std::filesystem::create_directories(pkg + "/assets/Sprites");
  // 2 x 2: red top row, blue bottom row.
  const uint8_t px[16] = {255, 0, 0, 255, 255, 0, 0, 255, 0, 0, 255, 255, 0, 0, 255, 255};
  ASSERT_TRUE(encode_png(pkg + "/assets/Sprites/tiles.bytes", 2, 2, px));
  Engine eng{EngineConfig{pkg}};
  auto s = Sprite::load("tiles");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->name, "tiles");
  EXPECT_EQ(s->rect(), (Rect{0, 0, 2, 2}));
  EXPECT_FLOAT_EQ(s->size_units().x, 2.f / 96);
  // Rows come decoded one at a time and are not kept; the whole picture comes when asked for.
  std::vector<std::vector<uint8_t>> rows;
  // A row is 2 pixels of 4 bytes. The callback copies its 8 bytes out rather than keeping the
  // pointer.
  ASSERT_TRUE(s->texture()->for_each_row([&](int y, const uint8_t* rgba) {
    EXPECT_EQ(y, static_cast<int>(rows.size()));
    rows.emplace_back(rgba, rgba + 8);
  }));
  EXPECT_EQ(rows, (std::vector<std::vector<uint8_t>>{{px, px + 8}, {px + 8, px + 16}}));
  EXPECT_TRUE(s->texture()->pixels().empty());
  ASSERT_TRUE(s->texture()->reload_pixels());
  ASSERT_EQ(s->texture()->pixels().size(), 16u);
  EXPECT_EQ(s->texture()->pixels()[0], 255);   // red first
  EXPECT_EQ(s->texture()->pixels()[10], 255);  // blue last
  // Loading the name again gives the very same texture object, not an equal one.
  EXPECT_EQ(Sprite::load("tiles")->texture(), s->texture());
}

// A renderer that holds its own copy lets a package picture drop its pixels; they come back from
// the package, once, and not at all for pictures made in memory.
TEST(RenderTexture, PackagePixelsAreReleasedAndReadAgainFromThePackage) {
  const std::string pkg = testing::TempDir() + "release_pkg";
  std::filesystem::create_directories(pkg + "/assets/Sprites");
  const uint8_t px[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 9, 9, 9, 255};
  const std::string file = pkg + "/assets/Sprites/quad.bytes";
  ASSERT_TRUE(encode_png(file, 2, 2, px));
  Engine eng{EngineConfig{pkg}};
  auto tex = Texture::load_sprite_asset("quad");
  ASSERT_TRUE(tex);
  ASSERT_TRUE(tex->reload_pixels());
  const std::vector<uint8_t> original = tex->pixels();
  EXPECT_EQ(original, std::vector<uint8_t>(px, px + 16));
  tex->release_pixels();
  EXPECT_TRUE(tex->pixels().empty());
  EXPECT_TRUE(tex->reload_pixels());
  EXPECT_EQ(tex->pixels(), original);
  // The version stays put through release and reload, so the reload does not pass for a change of
  // content.
  EXPECT_EQ(tex->version(), 1u) << "the same picture, not a new one";

  int warnings = 0;
  const int sink = add_log_sink([&](LogLevel, const std::string&) { ++warnings; });
  tex->release_pixels();
  std::filesystem::remove(file);
  EXPECT_FALSE(tex->reload_pixels());
  // After the first failure the reload returns true with nothing read, so true does not promise
  // pixels; look at pixels() before using them.
  EXPECT_TRUE(tex->reload_pixels()) << "said once; the picture stays empty";
  EXPECT_TRUE(tex->pixels().empty());
  EXPECT_EQ(warnings, 1);
  // The sink refers to a local counter, so it must be gone before this function returns.
  remove_log_sink(sink);

  // Pixels made in memory, or written over a package picture, have nowhere to come back from.
  Texture made(2, 2, std::vector<uint8_t>(px, px + 16));
  made.release_pixels();
  EXPECT_EQ(made.pixels().size(), 16u);
  ASSERT_TRUE(encode_png(pkg + "/assets/Sprites/drawn.bytes", 2, 2, px));
  auto drawn = Texture::load_sprite_asset("drawn");
  ASSERT_TRUE(drawn);
  // Overwriting cuts the tie to the package file: the release that follows must keep these pixels,
  // since a reload would bring back the old picture.
  drawn->set_pixels(std::vector<uint8_t>(16, 7));
  drawn->release_pixels();
  EXPECT_EQ(drawn->pixels(), std::vector<uint8_t>(16, 7));
}

// Pictures read ahead on other threads arrive as if loaded on the spot: the same pixels, the same
// single log line for a missing or damaged one, and the cache afterwards.
TEST(RenderTexture, PrefetchedPicturesArriveAsIfLoadedThere) {
  const std::string pkg = testing::TempDir() + "prefetch_pkg";
  std::filesystem::create_directories(pkg + "/assets/Sprites");
  const uint8_t px[16] = {1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 10, 11, 12, 255};
  ASSERT_TRUE(encode_png(pkg + "/assets/Sprites/ahead.bytes", 2, 2, px));
  { std::ofstream(pkg + "/assets/Sprites/broken.bytes") << "not a picture"; }
  // Runs before the engine exists, which is why it is given the package path itself. Two of the
  // three names cannot give a picture, and neither may be reported until it is asked for.
  prefetch_sprite_assets(pkg, {"ahead", "broken", "absent"});
  Engine eng{EngineConfig{pkg}};
  std::vector<std::string> lines;
  const int sink = add_log_sink([&](LogLevel, const std::string& t) { lines.push_back(t); });
  auto ahead = Texture::load_sprite_asset("ahead");
  ASSERT_TRUE(ahead);
  EXPECT_EQ(ahead->pixels(), std::vector<uint8_t>(px, px + 16));
  EXPECT_EQ(Texture::load_sprite_asset("ahead"), ahead);
  EXPECT_FALSE(Texture::load_sprite_asset("broken"));
  EXPECT_FALSE(Texture::load_sprite_asset("absent"));
  remove_log_sink(sink);
  // One line each for the broken and the absent picture, in the order they were requested, and
  // none for the good one, even though it was asked for twice.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("neither PNG nor JPEG"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("could not be read"), std::string::npos) << lines[1];
}

// A request for a picture read ahead takes the read-ahead's pixels over and does not read the file
// again, though its bytes are still there when asked for; one whose read-ahead found no file fails
// as a request that reads it does.
TEST(RenderTexture, ARequestForAPictureReadAheadDoesNotReadTheFileAgain) {
  const std::string pkg = testing::TempDir() + "prefetch_request_pkg";
  std::filesystem::create_directories(pkg + "/assets/Sprites");
  const std::string file = pkg + "/assets/Sprites/ahead.bytes";
  const uint8_t px[16] = {1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 10, 11, 12, 255};
  ASSERT_TRUE(encode_png(file, 2, 2, px));
  prefetch_sprite_assets(pkg, {"ahead", "absent"});
  Engine eng{EngineConfig{pkg}};
  const std::string address = "jar:file://" + pkg + "!/assets/Sprites/ahead.bytes";
  WebRequest request = WebRequest::get(address);
  WebRequest missing = WebRequest::get("jar:file://" + pkg + "!/assets/Sprites/absent.bytes");
  request.send();
  missing.send();
  // Two frames at most, with no time passing: the requests must finish within them, and the loop
  // ends sooner if both are done.
  for (int i = 0; i < 2 && !(request.is_done() && missing.is_done()); ++i) eng.frame(0);
  ASSERT_TRUE(request.is_done() && missing.is_done());
  EXPECT_TRUE(request.error().empty()) << request.error();
  EXPECT_NE(missing.error().find("absent.bytes"), std::string::npos) << missing.error();

  // Written over once the request is done: the picture is the one read ahead, the bytes the file's now.
  const uint8_t other[4] = {200, 100, 50, 255};
  // A 1 by 1 picture over the 2 by 2 one, so that the old pixels and the new bytes cannot be
  // confused in the checks below.
  ASSERT_TRUE(encode_png(file, 1, 1, other));
  std::shared_ptr<Texture> tex = request.package_texture("ahead");
  ASSERT_TRUE(tex);
  EXPECT_EQ(tex->pixels(), std::vector<uint8_t>(px, px + 16));
  EXPECT_EQ(request.data(), read_address(address).bytes);
  std::filesystem::remove_all(pkg);
}
