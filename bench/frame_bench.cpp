// One frame of a busy scene: 1,000 objects with sprites and a per-frame step, 300 running tweens.
#include <benchmark/benchmark.h>

#include "engine/core/engine.h"
#include "platform/tween.h"

namespace {

// Turns its object by 90 degrees a second, which is 1.5 degrees in a frame of 1/60 s, so its
// transform changes every frame.
class Spinner : public bz::Component {
 public:
  void update() override {
    auto e = transform().local_euler_angles();
    e.z += 90 * bz::Time::delta_time();
    transform().set_local_euler_angles(e);
  }
};

void BM_FrameThousandObjects(benchmark::State& state) {
  bz::Engine eng(bz::EngineConfig{});
  auto tex = bz::Texture::white();
  auto sprite = bz::Sprite::from_texture(tex, 8);
  bz::SceneManager::register_builder("Bench", [&](bz::Scene&) {
    for (int i = 0; i < 1000; ++i) {
      auto* go = bz::GameObject::create("O" + std::to_string(i));
      // A grid of 40 columns and 25 rows, with x from -5 to 4.75 and y from -9 to 7.8.
      go->transform().set_local_position({(i % 40) * 0.25f - 5, (i / 40) * 0.7f - 9, 0});
      go->add_component<bz::SpriteRenderer>()->sprite = sprite;
      if (i % 2 == 0) go->add_component<Spinner>();
    }
  });
  eng.start("Bench");
  eng.frame(1.0 / 60);
  auto roots = bz::SceneManager::active_scene()->root_objects();
  for (int i = 0; i < 300; ++i) {
    auto& t = roots[static_cast<size_t>(i)]->transform();
    // Endless back-and-forth loops keep all 300 tweens running however many iterations are timed;
    // a finite tween would end after 2 s.
    bz::tw::move_local(t, t.local_position() + bz::Vec3{0, 1, 0}, 2.0f).set_loops(-1, bz::tw::LoopType::Yoyo);
  }
  // The first frame with tweens runs outside the timed loop.
  eng.frame(1.0 / 60);
  for (auto _ : state) {
    eng.frame(1.0 / 60);
    benchmark::DoNotOptimize(eng.draw_list().vertices.data());
  }
  state.counters["tweens"] = bz::tw::running_count();
}
BENCHMARK(BM_FrameThousandObjects)->Unit(benchmark::kMicrosecond);

}  // namespace
