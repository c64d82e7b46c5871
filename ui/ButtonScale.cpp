/*
 * Animates the scale with two routines, Grow and Shrink, that share _scaleAmount, the extra scale
 * now shown. A press or release stops the running routine and starts the other, so the motion
 * carries on from where it had got to.
 */
#include "ui/ButtonScale.h"

#include "platform/engine/app.h"

namespace bz {

void ButtonScale::awake() { _tr = &transform(); }

void ButtonScale::start() {
  _imageInteraction = get_component<Image>();
  if (Image* img = _imageInteraction.get()) img->raycast_target = buttonEnabled;
  _tr = &transform();
  // Only y is read, and SetScale writes one value to all three axes, so the button is expected to
  // have a uniform scale.
  _scaleFrom = _tr->local_scale().y;
  _scaleAmount = 0;
  _routine = {};
}

void ButtonScale::Enable(bool bl) {
  buttonEnabled = bl;
  if (Image* img = _imageInteraction.get()) img->raycast_target = bl;
}

void ButtonScale::on_pointer_down(PointerEventData&) {
  // A second finger does nothing.
  if (!buttonEnabled || _touchDown) return;
  _touchDown = true;
  stop_routine(_routine);
  _routine = start_routine(Grow());
}

void ButtonScale::on_pointer_up(PointerEventData&) { Release(); }

// Leaving the button while pressing lets go like a release.
void ButtonScale::on_pointer_exit(PointerEventData&) { Release(); }

void ButtonScale::Release() {
  // Up and exit can both follow one press; the second finds _touchDown false and does nothing.
  if (!buttonEnabled || !_touchDown) return;
  _touchDown = false;
  stop_routine(_routine);
  _routine = start_routine(Shrink());
}

void ButtonScale::on_pointer_click(PointerEventData&) {
  if (buttonEnabled) onClick.invoke();
}

void ButtonScale::SetScale(float s) { _tr->set_local_scale({s, s, s}); }

Routine ButtonScale::Grow() {
  for (;;) {
    // With the defaults a 0.02 s frame adds 0.04, a fifth of the way. A scaleTime of 0 skips the
    // division and jumps to full size.
    if (scaleTime > 0) _scaleAmount += scaleTotal * (Time::delta_time() / scaleTime);
    if (scaleTime > 0 && _scaleAmount < scaleTotal) {
      SetScale(_scaleFrom + _scaleAmount);
      co_await next_frame();
      continue;
    }
    _scaleAmount = scaleTotal;
    SetScale(_scaleFrom + scaleTotal);
    _routine = {};
    co_return;
  }
}

Routine ButtonScale::Shrink() {
  for (;;) {
    // Released half grown, at 0.1, the button needs only half of scaleBackTime.
    if (scaleBackTime > 0) _scaleAmount -= scaleTotal * (Time::delta_time() / scaleBackTime);
    if (scaleBackTime > 0 && _scaleAmount > 0) {
      SetScale(_scaleFrom + _scaleAmount);
      co_await next_frame();
      continue;
    }
    _scaleAmount = 0;
    SetScale(_scaleFrom);
    _routine = {};
    co_return;
  }
}

}  // namespace bz
