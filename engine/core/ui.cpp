// Interface components and layout.
#include <algorithm>
#include <cmath>

#include "engine/core/ui_draw.h"
#include "engine/core/ui_layout.h"
#include "platform/engine/app.h"

namespace bz {
namespace {

// Never destroyed: components may unregister from static destructors after main returns.
struct Registry {
  // Holds enabled canvases in the order they were enabled; root_canvases does the sorting.
  std::vector<Canvas*> canvases;
  std::vector<ScrollRect*> scroll_rects;
  uint32_t next_serial = 1;
  // Starts at the largest value so that frame 0 is not mistaken for one already handled.
  uint64_t last_pointer_frame = ~uint64_t{0};
};

Registry& reg() {
  static Registry* r = new Registry;
  return *r;
}

// Keeps the order of the remaining entries; a pointer that is not in the list is ignored.
template <class T>
void remove_from(std::vector<T*>& v, T* p) {
  auto it = std::find(v.begin(), v.end(), p);
  if (it != v.end()) v.erase(it);
}

// Walks from the object itself up to the top. One enabled group that is not interactable blocks
// everything beneath it, and a disabled group has no say.
bool groups_allow_interaction(const GameObject& go) {
  for (const GameObject* g = &go; g; g = g->parent())
    if (auto* cg = g->get_component<CanvasGroup>(); cg && cg->enabled() && !cg->interactable) return false;
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Layout

namespace ui_detail {

// Size is the anchor span plus size_delta, and the frame's origin sits at the pivot. In a 200 by
// 100 parent with local rect (-100, -50), anchors and pivot at (1, 1), size_delta (40, 20) and
// position (-10, -10) put the pivot at (90, 40) and give a local rect of (-40, -20, 40, 20).
Frame child_frame(const Frame& parent, const GameObject& go) {
  const RectTransform* rt = go.get_component<RectTransform>();
  // An object without a RectTransform fills its parent, centred.
  Vec2 amin{0, 0}, amax{1, 1}, pivot{0.5f, 0.5f}, size_delta{0, 0}, pos{0, 0};
  if (rt) {
    amin = rt->anchor_min;
    amax = rt->anchor_max;
    pivot = rt->pivot;
    size_delta = rt->size_delta;
    pos = rt->anchored_position();
  }
  const Rect& p = parent.local;
  const float ax0 = p.x + amin.x * p.w, ax1 = p.x + amax.x * p.w;
  const float ay0 = p.y + amin.y * p.h, ay1 = p.y + amax.y * p.h;
  const float w = ax1 - ax0 + size_delta.x, h = ay1 - ay0 + size_delta.y;
  // The anchored position offsets the pivot from its place within the anchor rect.
  const Vec2 pivot_in_parent{ax0 + (ax1 - ax0) * pivot.x + pos.x, ay0 + (ay1 - ay0) * pivot.y + pos.y};
  const Vec3 s = go.transform().local_scale();
  Frame f;
  f.origin = parent.to_canvas(pivot_in_parent);
  // Scale multiplies down the hierarchy but leaves w and h alone, so local sizes stay in the
  // object's own units.
  f.scale = {parent.scale.x * s.x, parent.scale.y * s.y};
  f.local = {-pivot.x * w, -pivot.y * h, w, h};
  return f;
}

// Later matches overwrite earlier ones, so the outermost canvas wins; null means there is no
// canvas on the object or above it.
const GameObject* root_canvas_object(const GameObject& go) {
  const GameObject* root = nullptr;
  for (const GameObject* g = &go; g; g = g->parent())
    if (g->get_component<Canvas>()) root = g;
  return root;
}

// Collects the ancestors from the object upward, then applies them from the top down, since each
// frame needs its parent's. The root canvas object is left out of the chain, so its own anchors
// and scale have no effect.
Frame frame_of(const GameObject& go) {
  const GameObject* root = root_canvas_object(go);
  std::vector<const GameObject*> chain;
  for (const GameObject* g = &go; g && g != root; g = g->parent()) chain.push_back(g);
  Frame f = canvas_frame();
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) f = child_frame(f, **it);
  return f;
}

void root_canvases(std::vector<Canvas*>& out) {
  out.clear();
  for (Canvas* c : reg().canvases) {
    if (!c->active_and_enabled()) continue;
    bool nested = false;
    for (const GameObject* g = c->game_object().parent(); g && !nested; g = g->parent())
      nested = g->get_component<Canvas>() != nullptr;
    if (!nested) out.push_back(c);
  }
  // Lower sorting_order comes first. Serials break ties, which keeps the order steady because
  // std::sort does not preserve the order of equal elements.
  std::sort(out.begin(), out.end(), [](const Canvas* a, const Canvas* b) {
    if (a->sorting_order != b->sorting_order) return a->sorting_order < b->sorting_order;
    return a->serial() < b->serial();
  });
}

// This is the live list, not a copy: enabling or disabling a ScrollRect while iterating over it
// invalidates the iterators.
const std::vector<ScrollRect*>& live_scroll_rects() { return reg().scroll_rects; }

}  // namespace ui_detail

// ---------------------------------------------------------------------------------------------
// Canvas

Canvas::Canvas() : serial_(reg().next_serial++) {}

// Covers destruction while still registered, which would otherwise leave a dangling pointer in the
// registry.
Canvas::~Canvas() {
  if (registered_) remove_from(reg().canvases, this);
}

void Canvas::on_enable() {
  if (registered_) return;
  registered_ = true;
  reg().canvases.push_back(this);
}

void Canvas::on_disable() {
  if (!registered_) return;
  registered_ = false;
  remove_from(reg().canvases, this);
}

void Canvas::update() {
  // Once a frame, whichever canvas steps first: hover follows objects that appear or vanish
  // under a pointer that does not move.
  Registry& r = reg();
  const uint64_t frame = Time::frame_count();
  if (r.last_pointer_frame == frame) return;
  // Stamped before the refresh, so a canvas update reached from within it returns at once.
  r.last_pointer_frame = frame;
  ui_refresh_hover();
}

// ---------------------------------------------------------------------------------------------
// RectTransform

Rect RectTransform::rect() const { return ui_detail::frame_of(game_object()).local; }

Rect RectTransform::world_rect() const {
  // The canvas object spans the canvas whatever its own values say.
  if (ui_detail::root_canvas_object(game_object()) == &game_object())
    return ui_detail::canvas_frame().world();
  return ui_detail::frame_of(game_object()).world();
}

void RectTransform::set_fill_parent() {
  anchor_min = {0, 0};
  anchor_max = {1, 1};
  size_delta = {0, 0};
  pivot = {0.5f, 0.5f};
  anchored_position_ = {0, 0};
}

// ---------------------------------------------------------------------------------------------
// Image

void Image::set_native_size() {
  if (!sprite) return;
  auto* rt = get_component<RectTransform>();
  if (!rt) return;
  const Rect r = sprite->rect();
  // Takes half the sprite's rect: 128 by 64 gives 64 by 32. This equals the final size only when
  // the anchors coincide, because size_delta is added to the anchor span.
  rt->size_delta = {r.w * 0.5f, r.h * 0.5f};
}

// ---------------------------------------------------------------------------------------------
// Selectable and Button

Graphic* Selectable::target_graphic() const {
  if (target_graphic_) return target_graphic_.get();
  return get_component<Graphic>();
}

bool Selectable::is_interactable() const {
  return interactable && active_and_enabled() && groups_allow_interaction(game_object());
}

// Disabled takes precedence over pressed. With tint_transition off, the graphic's tint is left
// untouched.
void Selectable::refresh_tint() {
  if (!tint_transition) return;
  Graphic* g = target_graphic();
  if (!g) return;
  float b = normal_brightness;
  if (!is_interactable())
    b = disabled_brightness;
  else if (is_pressed())
    b = pressed_brightness;
  g->set_tint(b);
}

void Selectable::on_pointer_down(PointerEventData&) {
  pressed_ = true;
  inside_ = true;
  refresh_tint();
}

void Selectable::on_pointer_up(PointerEventData&) {
  pressed_ = false;
  refresh_tint();
}

void Selectable::on_pointer_enter(PointerEventData&) {
  inside_ = true;
  refresh_tint();
}

void Selectable::on_pointer_exit(PointerEventData&) {
  inside_ = false;
  refresh_tint();
}

// Groups and the flag may change at any time; the tint follows within a frame.
void Selectable::update() { refresh_tint(); }

// Sets the normal tint directly, since refresh_tint would choose the disabled one for an inactive
// component.
void Selectable::on_disable() {
  pressed_ = inside_ = false;
  if (!tint_transition) return;
  if (Graphic* g = target_graphic()) g->set_tint(normal_brightness);
}

// Checks interactability at the moment of the click, for calls from code as well as from the
// pointer.
void Button::click() {
  if (!is_interactable()) return;
  on_click.invoke();
}

void Button::on_pointer_click(PointerEventData&) { click(); }

// ---------------------------------------------------------------------------------------------
// ScrollRect

ScrollRect::~ScrollRect() {
  if (registered_) remove_from(reg().scroll_rects, this);
}

void ScrollRect::on_enable() {
  if (registered_) return;
  registered_ = true;
  reg().scroll_rects.push_back(this);
  velocity_ = 0;
  dragging_ = false;
}

void ScrollRect::on_disable() {
  if (!registered_) return;
  registered_ = false;
  remove_from(reg().scroll_rects, this);
  velocity_ = 0;
  dragging_ = false;
}

RectTransform* ScrollRect::viewport_rect() const {
  if (viewport) return viewport.get();
  return get_component<RectTransform>();
}

// Finds the limits of the content's anchored y and the parent's scale; false means there is
// nothing usable to scroll. Limits are offsets from the current y, so they hold for any anchors or
// pivot. With a view from 0 to 100, content 300 tall with its top at 100, y 0 and scale 1, lo is 0
// and hi is 200.
bool ScrollRect::range(Range& r) const {
  RectTransform* c = content.get();
  RectTransform* v = viewport_rect();
  if (!c || !v) return false;
  const ui_detail::Frame cf = ui_detail::frame_of(c->game_object());
  const GameObject* cp = c->game_object().parent();
  // Anchored positions are in the parent's units, so canvas distances are divided by the parent's
  // scale, not the content's own.
  const float ps = cp ? ui_detail::frame_of(*cp).scale.y : 1.f;
  if (std::abs(ps) < 1e-6f) return false;
  const Rect view = ui_detail::frame_of(v->game_object()).world();
  const Rect cont = cf.world();
  const float view_top = view.y + view.h;
  const float cont_top = cont.y + cont.h;
  const float y = c->anchored_position().y;
  // Content shorter than the view stays top-aligned; taller content may rise until its bottom
  // meets the view's bottom.
  const float top_lo = view_top;
  const float top_hi = std::max(view_top, view.y + cont.h);
  float lo = y + (top_lo - cont_top) / ps;
  float hi = y + (top_hi - cont_top) / ps;
  // A negative scale reverses the limits, and std::clamp needs lo to be no greater than hi.
  if (lo > hi) std::swap(lo, hi);
  r = {lo, hi, ps};
  return true;
}

// Needs content to be set and a range that succeeded; callers check both through range.
void ScrollRect::set_y(float y, const Range& r) {
  Vec2 p = content->anchored_position();
  p.y = std::clamp(y, r.lo, r.hi);
  content->set_anchored_position(p);
}

// Returns 1 at lo and 0 at hi: with limits 0 and 200, y 50 gives 0.75. Also returns 1 when there
// is no range or no room to scroll.
float ScrollRect::normalized_position() const {
  Range r;
  if (!range(r) || r.hi - r.lo < 1e-4f) return 1;
  return std::clamp(1 - (content->anchored_position().y - r.lo) / (r.hi - r.lo), 0.f, 1.f);
}

void ScrollRect::set_normalized_position(float v) {
  Range r;
  if (!range(r)) return;
  set_y(r.lo + (1 - clamp01(v)) * (r.hi - r.lo), r);
  velocity_ = 0;
  // Moves the reference along with the jump, so the next velocity sample does not count it as
  // movement.
  prev_y_ = content->anchored_position().y;
}

void ScrollRect::on_begin_drag(PointerEventData& e) {
  if (!vertical || !content) return;
  dragging_ = true;
  velocity_ = 0;
  // Follow from the press, so the drag threshold does not swallow the first pixels.
  last_pointer_y_ = e.press_position.y;
  prev_y_ = content->anchored_position().y;
}

void ScrollRect::on_drag(PointerEventData& e) {
  if (!dragging_) return;
  Range r;
  if (!range(r)) return;
  const float dy = e.position.y - last_pointer_y_;
  // Updated even when the content is held at a limit, so reversing the pointer moves it straight
  // away.
  last_pointer_y_ = e.position.y;
  set_y(content->anchored_position().y + dy / r.scale, r);
}

void ScrollRect::on_end_drag(PointerEventData&) {
  // The release frame's own movement counts toward the throw.
  track_velocity();
  dragging_ = false;
}

void ScrollRect::on_scroll(PointerEventData& e) {
  // A drag in progress owns the content.
  if (!vertical || dragging_ || e.scroll == 0) return;
  Range r;
  if (!range(r)) return;
  // Turning away from the user brings the top of the list back into view.
  velocity_ = 0;
  set_y(content->anchored_position().y - e.scroll * scroll_step / r.scale, r);
  prev_y_ = content->anchored_position().y;
}

// Velocity is in the parent's units per second, on unscaled time so the game's time scale does not
// affect it. At dt 0.02 a new sample weighs 0.2: from rest, a move of 4 units samples 200 and
// yields 40. From dt 0.1 upward the sample replaces the old value.
void ScrollRect::track_velocity() {
  const float dt = Time::unscaled_delta_time();
  if (!content || dt <= 0) return;
  const float y = content->anchored_position().y;
  // Smoothed, so one uneven frame does not decide the throw.
  velocity_ = lerp(velocity_, (y - prev_y_) / dt, std::min(1.f, dt * 10));
  prev_y_ = y;
}

void ScrollRect::update() {
  Range r;
  if (!range(r)) return;
  const float dt = Time::unscaled_delta_time();
  const float y = content->anchored_position().y;
  if (dragging_) {
    track_velocity();
  } else if (inertia && velocity_ != 0 && dt > 0) {
    // Raising to the power dt makes inertia_decel the fraction left after one second, whatever the
    // frame rate: at 0.25, half remains after 0.5 seconds.
    velocity_ *= std::pow(inertia_decel, dt);
    // Exponential decay never reaches zero by itself, so slow motion is cut off here.
    if (std::abs(velocity_) < 1) velocity_ = 0;
    const float ny = y + velocity_ * dt;
    set_y(ny, r);
    if (content->anchored_position().y != ny) velocity_ = 0;  // hit an end
  } else {
    if (!inertia) velocity_ = 0;
    // The content or the view may have changed size.
    if (y < r.lo || y > r.hi) set_y(y, r);
  }
  prev_y_ = content->anchored_position().y;
}

}  // namespace bz
