// Overlays: canvases above the tools that show, fade and hide as one group.
#include <algorithm>
#include <vector>

#include "platform/engine/overlay.h"

#include "engine/core/engine.h"

namespace bz {
namespace {

// Never destroyed: overlays may go from static destructors after main returns.
std::vector<Overlay*>& live_overlays() {
  static auto* v = new std::vector<Overlay*>;
  return *v;
}

// An overlay can be marked destroyed while still listed, because its entry goes when the
// destructor runs; searches must skip it until then.
bool alive(const Overlay* o) { return !o->destroyed() && !o->game_object().destroyed(); }

}  // namespace

Overlay::Overlay() = default;

Overlay::~Overlay() {
  auto& v = live_overlays();
  v.erase(std::remove(v.begin(), v.end(), this), v.end());
}

Overlay* Overlay::find(const std::string& name) {
  for (Overlay* o : live_overlays())
    if (alive(o) && o->name() == name) return o;
  return nullptr;
}

// An overlay that is fading out still counts, since its content stays active until finish_hide;
// shown() already answers false for it.
bool Overlay::any_up(OverlayOrder order) {
  for (Overlay* o : live_overlays()) {
    if (!alive(o) || o->spec_.order != order) continue;
    if (const GameObject* c = o->content(); c && c->active_self()) return true;
  }
  return false;
}

// Names act as keys: a second call with the same name returns the existing overlay and ignores the
// new spec.
Overlay* Overlay::create(const std::string& name, const OverlaySpec& spec) {
  if (Overlay* existing = find(name)) return existing;
  GameObject* root = GameObject::create(name);
  auto* canvas = root->add_component<Canvas>();
  canvas->sorting_order = sorting_order(spec.order);
  auto* o = root->add_component<Overlay>();
  o->spec_ = spec;

  // Showing and hiding switch this child on and off; the root with the Overlay component is left
  // active.
  GameObject* content = GameObject::create("Content", &root->transform());
  content->add_component<RectTransform>()->set_fill_parent();
  auto* g = content->add_component<CanvasGroup>();
  auto* back = content->add_component<Image>();
  back->set_color(spec.backdrop);
  back->raycast_target = spec.blocks_input;
  o->group_ = g;
  o->backdrop_ = back;
  // The same state finish_hide leaves behind, so the first show() fades in from 0.
  if (!spec.shown) {
    content->set_active(false);
    g->alpha = 0;
    g->interactable = false;
    g->blocks_raycasts = false;
  }
  live_overlays().push_back(o);
  return o;
}

GameObject* Overlay::content() const {
  CanvasGroup* g = group();
  return g ? &g->game_object() : nullptr;
}

void Overlay::show() {
  CanvasGroup* g = group();
  if (!g) return;
  g->game_object().set_active(true);
  g->interactable = true;
  g->blocks_raycasts = true;
  if (Image* b = backdrop()) b->raycast_target = spec_.blocks_input;
  // A fade-out may still be at alpha 1 in the frame it began; it must not switch the content off.
  if (fade_out_.active()) fade_out_.kill();
  fade_out_ = {};
  // Nothing is left to fade in. Below, other fades on the group are stopped first so that two
  // tweens do not drive the same alpha.
  if (g->alpha == 1.f) return;
  tw::kill(*g);
  if (spec_.fade.in <= 0) {
    g->alpha = 1;
    return;
  }
  tw::Tween t = tw::fade(*g, 1.f, spec_.fade.in);
  if (spec_.fade.ease) t.set_ease(*spec_.fade.ease);
}

void Overlay::show_for(float seconds) {
  show();
  // A new call replaces the earlier timer: show_for(4) followed 3 seconds later by show_for(5)
  // hides at 8 seconds, not at 4.
  if (timed_hide_.running()) stop_routine(timed_hide_);
  timed_hide_ = start_routine(HideAfter(seconds));
}

Routine Overlay::HideAfter(float seconds) {
  co_await wait_seconds(seconds);
  // Cleared before hide(), which stops a timed_hide_ that is still running; that would be this
  // very routine.
  timed_hide_ = {};
  hide();
}

void Overlay::hide() {
  if (timed_hide_.running()) stop_routine(timed_hide_);
  timed_hide_ = {};
  CanvasGroup* g = group();
  if (!g) return;
  tw::kill(*g);
  fade_out_ = {};
  // Hidden before any frame was shown (the loader, once the start's tool is ready): there is no
  // picture of it to fade from.
  const Engine* e = Engine::current();
  if (spec_.fade.out <= 0 || (e && e->nothing_shown())) {
    finish_hide();
    return;
  }
  fade_out_ = tw::fade(*g, 0.f, spec_.fade.out).on_complete([self = Ref<Overlay>(this)] {
    if (Overlay* o = self.get()) o->finish_hide();
  });
  if (spec_.fade.ease) fade_out_.set_ease(*spec_.fade.ease);
}

void Overlay::finish_hide() {
  fade_out_ = {};
  CanvasGroup* g = group();
  if (!g) return;
  g->game_object().set_active(false);
  g->alpha = 0;
  g->interactable = false;
  g->blocks_raycasts = false;
}

bool Overlay::shown() const {
  const GameObject* c = content();
  return c && c->active_self() && !fade_out_.active();
}

}  // namespace bz
