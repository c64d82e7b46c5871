/*
 * Sets up the startup scene: a camera, the shared background and an object carrying the loading
 * component.
 */
#include "content/scenes/Build.h"
#include "content/scenes/Scenes.h"
#include "core/loading.h"

namespace bz::scenes {

void build_startup(Scene&) {
  GameObject* cam = GameObject::create("Main Camera");
  cam->add_component<Camera>();
  build::background();
  GameObject::create("Loading")->add_component<loading>();
}

}  // namespace bz::scenes
