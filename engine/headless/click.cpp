/*
 * Builds the events of a pointer gesture as plain lists and posts nothing itself; the caller
 * decides which frame each list goes into.
 */
#include "engine/headless/click.h"

#include "engine/core/state_dump.h"

namespace bz {

std::vector<InputEvent> pointer_events(InputEvent::Type type, Vec2 logical) {
  InputEvent e;
  e.type = type;
  e.pos = logical;
  std::vector<InputEvent> out{e};
  // PointerDown gives two events at the same position, itself and then button 0 with down true;
  // PointerUp does the same with down false.
  if (type != InputEvent::Type::PointerMove) {
    e.type = InputEvent::Type::MouseButton;
    e.button = 0;
    e.down = type == InputEvent::Type::PointerDown;
    out.push_back(e);
  }
  return out;
}

Click click_object(const std::string& object_name) {
  Click c;
  GameObject* go = GameObject::find(object_name);
  std::optional<Rect> r = go ? object_screen_rect(*go) : std::nullopt;
  if (!r) {
    c.error = go ? "the object is not on screen" : "no active object of that name";
    return c;
  }
  // Worked out once, so the release lands where the press did even if the object moves in between.
  const Vec2 p = r->center();
  c.press = pointer_events(InputEvent::Type::PointerMove, p);
  for (const InputEvent& e : pointer_events(InputEvent::Type::PointerDown, p)) c.press.push_back(e);
  c.release = pointer_events(InputEvent::Type::PointerUp, p);
  return c;
}

}  // namespace bz
