// Pointer events: the top-most hit decides, handlers are found from it upward.
#include <map>

#include "engine/core/ui_draw.h"

namespace bz {
namespace {

constexpr float kDragThreshold = 10;

struct PointerState {
  bool known = false;
  bool down = false;
  bool dragging = false;
  Vec2 position;
  Vec2 press_position;
  Ref<GameObject> hovered;       // the object that got enter
  Ref<GameObject> pressed;       // takes up; cleared when another object's drag takes over
  Ref<GameObject> click_target;  // click handler under the press; cleared the same way
  Ref<GameObject> drag_target;
};

struct Pointers {
  const Engine* engine = nullptr;
  std::map<int, PointerState> by_id;
};

Pointers& pointers() {
  static Pointers* p = new Pointers;
  // Handles from an earlier engine never resolve, but hovering flags would linger.
  if (p->engine != Engine::current()) {
    p->engine = Engine::current();
    p->by_id.clear();
  }
  return *p;
}

bool handles(const Component& c) { return !c.destroyed() && c.enabled(); }

// The nearest object from go upward with an enabled component implementing H.
template <class H, class H2 = H>
GameObject* find_handler(GameObject* go) {
  for (GameObject* g = go; g; g = g->parent()) {
    if (g->destroyed() || !g->active_in_hierarchy()) continue;
    for (auto& c : g->components())
      if (handles(*c) && (dynamic_cast<H*>(c.get()) || dynamic_cast<H2*>(c.get()))) return g;
  }
  return nullptr;
}

// Runs fn on every enabled H of go; a handler may destroy or disable the others.
template <class H, class F>
void deliver(GameObject* go, F&& fn) {
  if (!go || go->destroyed()) return;
  std::vector<Handle> hs;
  for (auto& c : go->components())
    if (dynamic_cast<H*>(c.get())) hs.push_back(c->handle());
  for (Handle h : hs) {
    auto* c = static_cast<Component*>(resolve(h));
    if (c && c->active_and_enabled()) fn(*dynamic_cast<H*>(c));
  }
}

PointerEventData make_data(int id, const PointerState& st, Vec2 delta, GameObject* current) {
  PointerEventData d;
  d.position = st.position;
  d.delta = delta;
  d.pointer_id = id;
  d.pressed = st.pressed.get();
  d.dragging = st.dragging;
  d.press_position = st.press_position;
  d.current = current;
  return d;
}

void update_hover(int id, PointerState& st, GameObject* hit) {
  GameObject* target = find_handler<PointerEnterHandler, PointerExitHandler>(hit);
  GameObject* old = st.hovered.get();
  if (target == old) return;
  st.hovered = target;
  PointerEventData d = make_data(id, st, {}, hit);
  if (old) deliver<PointerExitHandler>(old, [&](PointerExitHandler& h) { h.on_pointer_exit(d); });
  if (target) deliver<PointerEnterHandler>(target, [&](PointerEnterHandler& h) { h.on_pointer_enter(d); });
}

GameObject* hit_at(Vec2 pos) {
  auto hit = ui_raycast(pos);
  return hit ? hit->object : nullptr;
}

}  // namespace

bool ui_dispatch_pointer(const InputEvent& e) {
  using T = InputEvent::Type;
  if (e.type == T::Wheel) {
    // Goes to what lies under the pointer and moves nothing else: no hover, no press.
    GameObject* hit = hit_at(e.pos);
    GameObject* target = find_handler<ScrollHandler>(hit);
    if (!target) return false;
    PointerEventData d;
    d.position = e.pos;
    d.pointer_id = e.pointer;
    d.current = hit;
    d.scroll = e.value;
    deliver<ScrollHandler>(target, [&](ScrollHandler& h) { h.on_scroll(d); });
    return false;
  }
  if (e.type != T::PointerDown && e.type != T::PointerUp && e.type != T::PointerMove) return false;
  PointerState& st = pointers().by_id[e.pointer];
  const Vec2 delta = st.known ? e.pos - st.position : Vec2{};
  st.known = true;
  st.position = e.pos;
  GameObject* hit = hit_at(e.pos);
  update_hover(e.pointer, st, hit);

  switch (e.type) {
    case T::PointerDown: {
      st.down = true;
      st.dragging = false;
      st.press_position = e.pos;
      GameObject* down = find_handler<PointerDownHandler>(hit);
      GameObject* click = find_handler<PointerClickHandler>(hit);
      st.pressed = down ? down : click;
      st.click_target = click;
      st.drag_target = find_handler<DragHandler, BeginDragHandler>(hit);
      PointerEventData d = make_data(e.pointer, st, delta, hit);
      deliver<PointerDownHandler>(down, [&](PointerDownHandler& h) { h.on_pointer_down(d); });
      break;
    }
    case T::PointerMove: {
      if (!st.down) break;
      GameObject* drag = st.drag_target.get();
      if (!st.dragging && drag && length(e.pos - st.press_position) > kDragThreshold) {
        st.dragging = true;
        // A drag taken by another object (a list under a button) takes the pointer: the
        // pressed control lets go without a click. A control that takes its own drags keeps
        // the press, its release and its click.
        if (GameObject* p = st.pressed.get(); p && p != drag) {
          PointerEventData d = make_data(e.pointer, st, delta, hit);
          deliver<PointerUpHandler>(p, [&](PointerUpHandler& h) { h.on_pointer_up(d); });
          st.pressed.reset();
          st.click_target.reset();
        }
        PointerEventData d = make_data(e.pointer, st, delta, hit);
        deliver<BeginDragHandler>(drag, [&](BeginDragHandler& h) { h.on_begin_drag(d); });
      }
      if (st.dragging && drag) {
        PointerEventData d = make_data(e.pointer, st, delta, hit);
        deliver<DragHandler>(drag, [&](DragHandler& h) { h.on_drag(d); });
      }
      break;
    }
    case T::PointerUp: {
      if (!st.down) break;
      PointerEventData d = make_data(e.pointer, st, delta, hit);
      if (GameObject* p = st.pressed.get())
        deliver<PointerUpHandler>(p, [&](PointerUpHandler& h) { h.on_pointer_up(d); });
      GameObject* click = st.click_target.get();
      if (click && find_handler<PointerClickHandler>(hit) == click)
        deliver<PointerClickHandler>(click, [&](PointerClickHandler& h) { h.on_pointer_click(d); });
      if (st.dragging)
        deliver<EndDragHandler>(st.drag_target.get(), [&](EndDragHandler& h) { h.on_end_drag(d); });
      st.down = false;
      st.dragging = false;
      st.pressed.reset();
      st.click_target.reset();
      st.drag_target.reset();
      break;
    }
    default:
      break;
  }
  // Decided by what lay under the press before any handler ran: a control that hides itself on
  // the press has still taken it.
  return e.type == T::PointerDown && hit != nullptr;
}

void ui_refresh_hover() {
  for (auto& [id, st] : pointers().by_id)
    if (st.known) update_hover(id, st, hit_at(st.position));
}

// Entries stay, so a handler that resets mid-dispatch leaves no dangling state behind.
void ui_reset_pointers() {
  for (auto& [id, st] : pointers().by_id) st = PointerState{};
}

}  // namespace bz
