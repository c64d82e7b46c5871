#include "tools/SawHandle.h"

#include "audio/ManagerSounds.h"
#include "platform/engine/app.h"
#include "platform/engine/render.h"

namespace bz {

void SawHandle::start() {
  if (TR_Handle) _localHandleYMin = TR_Handle->local_position().y;
  _winding = false;
  _pointerHeld = Input::mouse_button(0);
  actionState = _blocked ? 0 : 1;
}

void SawHandle::Active() {
  _blocked = false;
  // A spring-back under way makes the handle ready itself once the handle is home.
  if (!_back.active()) actionState = 1;
}

void SawHandle::Blocked() {
  const bool held = actionState == 2;
  _blocked = true;
  actionState = 0;
  // Let go at once, or the handle would stay up where the finger left it.
  if (held) HandleBack();
}

void SawHandle::HandleBack() {
  if (!TR_Handle) return;
  tw::kill(*TR_Handle);
  Ref<SawHandle> self(this);
  _back = tw::local_move_y(*TR_Handle, _localHandleYMin, kBackTime)
              .set_ease(tw::Ease::OutFlash)
              .on_complete([self] {
                if (SawHandle* h = self.get()) {
                  h->_winding = false;
                  h->actionState = h->_blocked ? 0 : 1;
                }
              });
}

float SawHandle::PointerHeight(Vec3 world) const { return transform().inverse_transform_point(world).y; }

bool SawHandle::Grabs(Vec3 world) const {
  // Looking straight down the camera's axis: whatever collider lies under the finger.
  BoxCollider2D* hit = Physics2D::overlap_point(world.xy());
  if (!hit || !TR_Handle) return false;
  for (Transform* t = &hit->transform(); t; t = t->parent())
    if (t == TR_Handle) return true;
  return false;
}

void SawHandle::Pull() {
  _winding = true;
  if (!pullSounds.empty()) {
    const int pick = random(1, static_cast<int>(pullSounds.size()));
    ManagerSounds::PlayEffect(pullSounds[static_cast<size_t>(pick - 1)]);
  }
  if (random(1, 99) <= kStartChance && CallBack) CallBack();
}

void SawHandle::update() {
  const bool held = Input::mouse_button(0);
  const bool went_down = held && !_pointerHeld, went_up = !held && _pointerHeld;
  _pointerHeld = held;
  if (actionState == 0 || !TR_Handle) return;
  Camera* cam = Camera::main();
  if (!cam) return;
  const Vec3 world = cam->screen_to_world(Input::pointer_position());

  if (went_down) {
    if (Grabs(world)) {
      actionState = 2;
      _yValue = TR_Handle->local_position().y;
      _yPrev = PointerHeight(world);
    }
  } else if (went_up) {
    actionState = 0;
    HandleBack();
  }
  if (actionState != 2) return;

  const float h = PointerHeight(world);
  const float y = _yValue + (h - _yPrev);
  _yValue = y > 0 ? 0 : (y < _localHandleYMin ? _localHandleYMin : y);
  // Half the way up from the rest height counts, a pull past the top included; a touch does not.
  if (_localHandleYMin < 0 && _yValue >= _localHandleYMin * 0.5f && !_winding) Pull();
  // The pull may have blocked the handle and sent it home: leave it to the spring-back.
  if (actionState == 2) TR_Handle->set_local_position({0, _yValue, 0});
  _yPrev = h;
}

}  // namespace bz
