/*
 * Registers the first camera and points the canvases of a later one at it before that one goes.
 */
#include "core/ManagerCamera.h"

namespace bz {

void ManagerCamera::awake() {
  if (ManagerCamera* main = _instance.get(); main && main != this) {
    for (Canvas* c : arrayCanvases)
      if (c) c->set_world_camera(main->cameraMain);
    GameObject::destroy(&game_object());
    return;
  }
  _instance = this;
  cameraMain = get_component<Camera>();
}

}  // namespace bz
