/*
 * Fades one shared colour cover in and out. _lineValue is the progress from 0 to 1 and _direction
 * its sign; update moves it only while it lies strictly between the ends, so a finished cover
 * rests at 1 until Destroy turns it round.
 */
#include "ui/BackCover.h"

#include "platform/engine/app.h"

namespace bz {

BackCover* BackCover::Create(Color color, Transform* parent, float speed) {
  // An existing cover is returned as it is, and the new colour, parent and speed are ignored.
  if (BackCover* existing = instance.get()) return existing;
  GameObject* go = GameObject::create("BackCover");
  go->add_component<RectTransform>();
  go->add_component<Image>();
  BackCover* cover = go->add_component<BackCover>();
  instance = cover;
  cover->SetData(color, speed);
  if (parent) {
    go->transform().set_parent(parent, false);
    go->transform().set_as_first_sibling();  // drawn behind the parent's other children
  }
  auto* rt = go->get_component<RectTransform>();
  rt->anchor_min = {0, 0};
  rt->anchor_max = {1, 1};
  rt->pivot = {0.5f, 0.5f};
  rt->size_delta = {0, 0};
  return cover;
}

void BackCover::SetData(Color color, float speed) {
  _colorFinish = color;
  _fadeSpeed = speed;
  inAction = true;
  _direction = 1;
  // Starts one frame in, because update skips a value of 0: 0.02 s at speed 2 gives 0.04.
  _lineValue = Time::delta_time() * _fadeSpeed * _direction;
  _colorStart = Color(color.r, color.g, color.b, _lineValue);
  image = get_component<Image>();
  if (image) image->set_color(_colorStart);
  transform().set_as_last_sibling();
}

void BackCover::update() {
  if (!(_lineValue > 0 && _lineValue < 1)) return;
  _lineValue += Time::delta_time() * _fadeSpeed * _direction;
  if (_lineValue > 1) {
    _lineValue = 1;
    inAction = false;
  } else if (_lineValue <= 0) {
    _lineValue = 0;
    inAction = false;
    GameObject::destroy(&game_object());
    instance.reset();
    return;
  }
  if (image) image->set_color(lerp(_colorStart, _colorFinish, _lineValue));
}

void BackCover::Destroy() {
  BackCover* c = instance.get();
  if (!c || c->inAction) return;
  c->StartDestruction();
}

void BackCover::StartDestruction() {
  _direction = -1;
  inAction = true;
  // Steps below 1, say to 0.96, or update would skip the resting cover and never fade it out.
  _lineValue += Time::delta_time() * _fadeSpeed * _direction;
}

}  // namespace bz
