/*
 * Times how long it takes to turn a scene into a draw list. The sprite cases share one world and
 * differ in whether transforms change between builds, which sets the cost of recomputing matrices
 * apart from that of drawing. The particle case also times the engine's frame. Each iteration
 * clears the list and reuses it, so its contents do not pile up.
 */
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/world_draw.h"
#include "platform/engine/render.h"

namespace {

// Fills all four channels of an 8 by 8 texture with the byte n; the callers pass 0, 60, 120 and
// 180.
std::shared_ptr<bz::Texture> solid(int n) {
  return std::make_shared<bz::Texture>(8, 8, std::vector<uint8_t>(8 * 8 * 4, static_cast<uint8_t>(n)));
}

// A camera and n sprites over four textures in two layers, loaded as a scene.
struct SpriteWorld {
  bz::Engine eng{bz::EngineConfig{}};
  std::vector<bz::SpriteRenderer*> sprites;
  bz::DrawList list;

  explicit SpriteWorld(int n) {
    // The builder captures this and fills sprites when the scene loads, so the world must stay at
    // its address.
    bz::SceneManager::register_builder("Bench", [this, n](bz::Scene&) {
      bz::GameObject::create("Camera")->add_component<bz::Camera>();
      std::shared_ptr<bz::Sprite> art[4];
      for (int i = 0; i < 4; ++i) art[i] = bz::Sprite::from_texture(solid(i * 60));
      for (int i = 0; i < n; ++i) {
        auto* go = bz::GameObject::create("S");
        go->transform().set_position(
            {static_cast<float>(i % 20) * 0.5f - 5, static_cast<float>(i / 20) * 0.4f - 9});
        go->transform().set_local_euler_angles({0, 0, static_cast<float>(i)});
        auto* sr = go->add_component<bz::SpriteRenderer>();
        // Sprites share a texture in runs of 50, so number 200 is back at the first. Orders 0 to 2
        // and the second layer cut across these runs, which gives the sort real work.
        sr->sprite = art[(i / 50) % 4];
        sr->sorting_order = i % 3;
        if (i % 7 == 0) sr->set_sorting_layer_name("Foreground");
        sprites.push_back(sr);
      }
    });
    eng.start("Bench");
    eng.frame(1.0 / 60);
    bz::build_world_draw(list);  // warm the order cache and the list's capacity
  }
};

// Budget: well under 100 us per frame for 1,000 sprites.
void BM_BuildWorld1000StillSprites(benchmark::State& state) {
  SpriteWorld w(1000);
  for (auto _ : state) {
    w.list.clear_all();
    bz::build_world_draw(w.list);
    benchmark::DoNotOptimize(w.list.vertices.data());
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_BuildWorld1000StillSprites);

// Every sprite moves each frame, so every world matrix is recomputed too.
void BM_BuildWorld1000MovingSprites(benchmark::State& state) {
  SpriteWorld w(1000);
  float t = 0;
  for (auto _ : state) {
    t += 0.01f;
    for (auto* s : w.sprites) {
      bz::Vec3 p = s->transform().local_position();
      // Only z changes, and by the same amount for all, so the layout on screen keeps its x and y.
      s->transform().set_local_position({p.x, p.y, t});
    }
    w.list.clear_all();
    bz::build_world_draw(w.list);
    benchmark::DoNotOptimize(w.list.vertices.data());
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_BuildWorld1000MovingSprites);

// Three busy particle systems: one frame of simulation plus drawing.
void BM_Particles3x500(benchmark::State& state) {
  bz::Engine eng{bz::EngineConfig{}};
  bz::SceneManager::register_builder("Bench", [](bz::Scene&) {
    bz::GameObject::create("Camera")->add_component<bz::Camera>();
    for (int i = 0; i < 3; ++i) {
      auto* ps = bz::GameObject::create("P")->add_component<bz::ParticleSystem>();
      ps->rate_over_time = 500;
      ps->start_lifetime = 1;
      ps->start_speed_random = 0.3f;
      ps->gravity = 0.5f;
      ps->end_color = bz::Color{1, 0.3f, 0, 0};
    }
  });
  eng.start("Bench");
  // 90 frames are 1.5 s, longer than the 1 s lifetime, so each system has reached its steady count
  // of about 500 particles before timing starts.
  for (int i = 0; i < 90; ++i) eng.frame(1.0 / 60);
  bz::DrawList list;
  for (auto _ : state) {
    eng.frame(1.0 / 60);
    list.clear_all();
    bz::build_world_draw(list);
    benchmark::DoNotOptimize(list.vertices.data());
  }
}
BENCHMARK(BM_Particles3x500);

}  // namespace
