/*
 * Shows the hint overlay and starts a 7-second routine that ends in RemoveTutorial; an earlier
 * call to RemoveTutorial stops that routine before destroying the object.
 */
#include "tools/Tutorial.h"

namespace bz {

void Tutorial::awake() { _animator = get_component<Animator>(); }

void Tutorial::Activate(Camera* camera) {
  if (auto* canvas = get_component<Canvas>()) canvas->set_world_camera(camera);
  game_object().set_active(true);
  // Covers an Activate that comes before awake.
  if (!_animator) _animator = get_component<Animator>();
  if (_animator) _animator->set_trigger("Activate");
  wait_ = start_routine(DestroyTutorial());
}

Routine Tutorial::DestroyTutorial() {
  co_await wait_seconds(7);
  RemoveTutorial();
}

void Tutorial::RemoveTutorial() {
  stop_routine(wait_);
  GameObject::destroy(&game_object());
}

}  // namespace bz
