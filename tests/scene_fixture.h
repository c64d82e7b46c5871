#pragma once
// An engine whose scene is built by a lambda in the first frame, like a real load.
#include <functional>

#include "engine/core/engine.h"

namespace bz::test {

struct SceneRunner {
  Engine eng{EngineConfig{}};

  void load(std::function<void()> build) {
    SceneManager::register_builder("S", [build](Scene&) { build(); });
    eng.start("S");
    step();
  }
  void step(int n = 1) {
    for (int i = 0; i < n; ++i) eng.frame(1.0 / 60);
  }
};

}  // namespace bz::test
