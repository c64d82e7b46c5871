/*
 * Runs the object world one frame at a time: input, scene loads, component steps, routines,
 * tweens, deferred destruction, then the draw list. Objects register in a slot table and are
 * reached through generation-checked handles, because nearly every callback may create or destroy
 * others. Destruction and scene changes are first queued and take effect at fixed points of
 * frame(). The Engine instance holds the shared state, and the static classes at the end forward
 * to it, so most calls need a live engine.
 */
#include "engine/core/engine.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "engine/core/state_dump.h"
#include "engine/core/stats.h"
#include "engine/core/ui_draw.h"
#include "engine/core/world_draw.h"
#include "platform/engine/web.h"
#include "platform/tween.h"

namespace bz {
namespace {

// Set early in the Engine constructor and cleared at the end of its destructor, so objects can
// register and unregister throughout its life.
Engine* g_engine = nullptr;
// Generations are unique across engine instances, so a handle kept in a static from an earlier
// run never resolves to an object of a later one.
uint32_t g_next_generation = 1;

// Zero is skipped when the counter wraps, because a freed slot or ended routine holds generation
// 0: after 4294967295 comes 1.
uint32_t next_generation() {
  if (g_next_generation == 0) g_next_generation = 1;
  return g_next_generation++;
}

// For calls that need an engine. Code that may run without one, such as object destructors, tests
// g_engine itself.
Engine& eng() {
  assert(g_engine && "no engine instance");
  return *g_engine;
}

std::chrono::steady_clock::time_point process_start() {
  static const auto t = std::chrono::steady_clock::now();
  return t;
}
[[maybe_unused]] const auto g_touch_start = process_start();

}  // namespace

// ---------------------------------------------------------------------------------------------
// Object table

Object::Object() {
  if (g_engine) handle_ = g_engine->register_object(this);
}

Object::~Object() {
  // An object that outlives the engine finds g_engine null and leaves the vanished table alone.
  if (g_engine && handle_.index) g_engine->unregister_object(handle_);
}

Object* resolve(Handle h) { return g_engine ? g_engine->resolve(h) : nullptr; }

// Reuses the slot freed last, else appends one. The fresh generation is what makes old handles
// fail: if slot 5 was held as {5, 9} and is handed out again as {5, 12}, resolving {5, 9} gives
// null.
Handle Engine::register_object(Object* o) {
  uint32_t idx;
  if (!free_slots_.empty()) {
    idx = free_slots_.back();
    free_slots_.pop_back();
  } else {
    idx = static_cast<uint32_t>(slots_.size());
    slots_.push_back({});
  }
  slots_[idx].obj = o;
  slots_[idx].generation = next_generation();
  return {idx, slots_[idx].generation};
}

void Engine::unregister_object(Handle h) {
  if (h.index >= slots_.size()) return;
  Slot& s = slots_[h.index];
  s.obj = nullptr;
  s.generation = 0;
  free_slots_.push_back(h.index);
}

// An object marked destroyed already resolves to null, although its memory and slot last until
// destroy_pending frees it. Code that keeps a handle across a callback therefore sees the
// destruction at once.
Object* Engine::resolve(Handle h) const {
  if (h.index == 0 || h.index >= slots_.size()) return nullptr;
  const Slot& s = slots_[h.index];
  if (s.generation != h.generation || !s.obj || s.obj->destroyed_) return nullptr;
  return s.obj;
}

// Sets the flag only; the slot is released by the object's destructor.
void Engine::invalidate(Object* o) { o->destroyed_ = true; }

// ---------------------------------------------------------------------------------------------
// Transform

Transform* Transform::parent() const { return go_->parent_ ? &go_->parent_->transform_ : nullptr; }

size_t Transform::child_count() const { return go_->children_.size(); }

Transform* Transform::child(size_t i) const {
  return i < go_->children_.size() ? &go_->children_[i]->transform_ : nullptr;
}

// Looks at direct children only. Inactive children are found, unlike in GameObject::find.
Transform* Transform::find(std::string_view child_name) const {
  for (auto& c : go_->children_)
    if (!c->destroyed() && c->name() == child_name) return &c->transform_;
  return nullptr;
}

// An object without a parent is counted among its scene's roots. The position includes siblings
// marked destroyed but not yet removed.
int Transform::sibling_index() const {
  const auto& list = go_->parent_ ? go_->parent_->children_ : go_->scene_->roots_;
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].get() == go_) return static_cast<int>(i);
  return -1;
}

void Transform::set_sibling_index(int i) {
  auto& list = go_->parent_ ? go_->parent_->children_ : go_->scene_->roots_;
  int cur = sibling_index();
  if (cur < 0) return;
  // Clamped to the size before the erase, so the largest index means the end of the shortened
  // list: moving A to 2 in [A, B, C] leaves [B, C], and the insert gives [B, C, A].
  i = std::clamp(i, 0, static_cast<int>(list.size()) - 1);
  auto p = std::move(list[cur]);
  list.erase(list.begin() + cur);
  list.insert(list.begin() + i, std::move(p));
}

void Transform::set_as_last_sibling() {
  const auto& list = go_->parent_ ? go_->parent_->children_ : go_->scene_->roots_;
  set_sibling_index(static_cast<int>(list.size()) - 1);
}

// A world matrix contains those of its ancestors, so the whole subtree goes stale together. Every
// setter of a local value must come through here, or local_to_world returns an old matrix.
void Transform::mark_dirty() {
  dirty_ = true;
  for (auto& c : go_->children_) c->transform_.mark_dirty();
}

void Transform::set_local_position(Vec3 p) {
  local_pos_ = p;
  mark_dirty();
}
void Transform::set_local_euler_angles(Vec3 e) {
  local_euler_ = e;
  mark_dirty();
}
void Transform::set_local_scale(Vec3 s) {
  local_scale_ = s;
  mark_dirty();
}

// Recomputed on demand, asking the parent first, which refreshes any stale ancestors on the way
// up. Only this object's flag is cleared here; children keep theirs until they are asked.
const Mat4& Transform::local_to_world() const {
  if (dirty_) {
    Mat4 local = Mat4::trs(local_pos_, local_euler_, local_scale_);
    world_ = go_->parent_ ? go_->parent_->transform_.local_to_world() * local : local;
    dirty_ = false;
  }
  return world_;
}

Vec3 Transform::position() const { return local_to_world().translation(); }

void Transform::set_position(Vec3 p) {
  if (go_->parent_)
    set_local_position(go_->parent_->transform_.inverse_transform_point(p));
  else
    set_local_position(p);
}

// Adds the local angles up the chain axis by axis instead of composing rotations: a parent at z 30
// with a child at local z 15 gives 45. set_euler_angles subtracts the same sum, so the two stay
// each other's inverse.
Vec3 Transform::euler_angles() const {
  Vec3 e = local_euler_;
  for (GameObject* p = go_->parent_; p; p = p->parent_) e = e + p->transform_.local_euler_;
  return e;
}

void Transform::set_euler_angles(Vec3 e) {
  Vec3 pe = go_->parent_ ? go_->parent_->transform_.euler_angles() : Vec3{};
  set_local_euler_angles(e - pe);
}

// The product of the local scales up the chain, component by component; rotations in between play
// no part.
Vec3 Transform::lossy_scale() const {
  Vec3 s = local_scale_;
  for (GameObject* p = go_->parent_; p; p = p->parent_) {
    s.x *= p->transform_.local_scale_.x;
    s.y *= p->transform_.local_scale_.y;
    s.z *= p->transform_.local_scale_.z;
  }
  return s;
}

// Moves ownership between child or root lists. A null parent makes the object a root of the scene
// it is already in. Parents that are the object itself or one of its descendants are refused
// without a word.
void Transform::set_parent(Transform* parent, bool world_position_stays) {
  GameObject* np = parent ? &parent->game_object() : nullptr;
  if (np == go_->parent_) return;
  for (GameObject* a = np; a; a = a->parent_)
    if (a == go_) return;  // would make a cycle
  // Read before the move, while the old parent chain still defines them.
  Vec3 wp = position(), we = euler_angles(), ws = lossy_scale();
  bool was_active = go_->active_in_hierarchy();

  auto& from = go_->parent_ ? go_->parent_->children_ : go_->scene_->roots_;
  // Holds the object between the two lists; without an owner, erasing the entry would delete it.
  std::unique_ptr<GameObject> self;
  for (auto it = from.begin(); it != from.end(); ++it)
    if (it->get() == go_) {
      self = std::move(*it);
      from.erase(it);
      break;
    }
  assert(self);
  go_->parent_ = np;
  if (np) {
    np->children_.push_back(std::move(self));
    set_scene_recursive(go_, np->scene_);
  } else {
    go_->scene_->roots_.push_back(std::move(self));
  }
  // Needed even when the local values are kept, since the same local values under another parent
  // give another world matrix.
  mark_dirty();
  if (world_position_stays) {
    set_position(wp);
    set_euler_angles(we);
    Vec3 ps = np ? np->transform_.lossy_scale() : Vec3{1, 1, 1};
    // Turns the world scale back into a local one: world 2 under a parent scale of 4 becomes 0.5.
    // Under a parent scale of 0 no quotient exists, so the world value is stored as it is.
    auto div = [](float a, float b) { return b != 0 ? a / b : a; };
    set_local_scale({div(ws.x, ps.x), div(ws.y, ps.y), div(ws.z, ps.z)});
  }
  // Moving under an inactive parent, or out from one, changes whether the components should run
  // even though active_self_ did not change.
  if (was_active != go_->active_in_hierarchy()) eng().refresh_activation(go_);
}

// Each object stores its scene directly, so a move to another scene has to update the whole
// subtree.
void set_scene_recursive(GameObject* go, Scene* s) {
  go->scene_ = s;
  for (auto& c : go->children_) set_scene_recursive(c.get(), s);
}

// ---------------------------------------------------------------------------------------------
// GameObject

GameObject::GameObject(std::string name) : name_(std::move(name)), transform_(this) {}

GameObject::~GameObject() {
  // Components first: they may still look at their object while going.
  components_.clear();
  children_.clear();
}

// The parent's child list, or the scene's root list, owns the new object; the returned pointer is
// only borrowed. A child takes its parent's scene, whatever scene is active.
GameObject* GameObject::create(std::string name, Transform* parent) {
  Engine& e = eng();
  std::unique_ptr<GameObject> go(new GameObject(std::move(name)));
  GameObject* raw = go.get();
  if (parent) {
    GameObject* p = &parent->game_object();
    raw->parent_ = p;
    raw->scene_ = p->scene_;
    p->children_.push_back(std::move(go));
  } else {
    Scene* s = e.scene_for_new_objects();
    raw->scene_ = s;
    s->roots_.push_back(std::move(go));
  }
  return raw;
}

// Depth first, an object before its children. An inactive or destroyed object hides its whole
// subtree from the search.
static GameObject* find_in(GameObject* go, std::string_view name) {
  if (go->destroyed() || !go->active_self()) return nullptr;
  if (go->name() == name) return go;
  for (auto& c : go->children()) {
    if (auto* f = find_in(c.get(), name)) return f;
  }
  return nullptr;
}

GameObject* GameObject::find(std::string_view name) {
  GameObject* found = nullptr;
  eng().for_each_scene([&](Scene& s) {
    // for_each_scene cannot be stopped early, so later scenes are passed over once something is
    // found. The kept scene comes last and loses to a loaded scene with the same name in it.
    if (found) return;
    for (auto& r : s.roots_) {
      if ((found = find_in(r.get(), name))) return;
    }
  });
  return found;
}

// Flags the whole tree at once, so no handle into it resolves from here on, even before anything
// is freed.
static void mark_destroyed(GameObject* go) {
  eng().invalidate(go);
  for (auto& c : go->components()) eng().invalidate(c.get());
  for (auto& ch : go->children()) mark_destroyed(ch.get());
}

void GameObject::destroy(GameObject* go) {
  if (!go || go->destroyed()) return;
  eng().schedule_destroy(go);
}

void GameObject::dont_destroy_on_load(GameObject* go) {
  if (!go) return;
  while (go->parent_) go = go->parent_;
  // Only roots move between scenes, hence the climb to the top: keeping a child keeps its whole
  // tree.
  eng().keep_across_loads(go);
}

bool GameObject::active_in_hierarchy() const {
  for (const GameObject* g = this; g; g = g->parent_)
    if (!g->active_self_) return false;
  return true;
}

// Under an inactive parent only the flag changes; components are told when the combined state of
// the object and its ancestors flips.
void GameObject::set_active(bool on) {
  if (active_self_ == on) return;
  bool before = active_in_hierarchy();
  active_self_ = on;
  if (before != active_in_hierarchy()) eng().refresh_activation(this);
}

void GameObject::attach(std::unique_ptr<Component> c) {
  Component* raw = c.get();
  // Must be set before on_component_attached, which reads the object's active state through go_.
  raw->go_ = this;
  components_.push_back(std::move(c));
  eng().on_component_attached(raw);
}

void Component::set_enabled(bool on) {
  if (enabled_ == on) return;
  enabled_ = on;
  // A destroyed component keeps the new flag but gets no more enable steps; its on_disable comes
  // from the destroy path.
  if (destroyed()) return;
  eng().refresh_activation(go_);
}

bool Component::active_and_enabled() const { return !destroyed() && enabled_ && go_->active_in_hierarchy(); }

void destroy_component(Component* c) {
  if (!c || c->destroyed()) return;
  eng().schedule_destroy(c);
}

GameObject* instantiate(const Template& t, Transform* parent) {
  Engine& e = eng();
  // The template may build a whole tree. The batch holds back awake until all of it exists, so
  // components can find their siblings and children there.
  e.begin_batch();
  GameObject* go = t ? t(parent) : nullptr;
  e.end_batch();
  return go;
}

std::vector<GameObject*> Scene::root_objects() const {
  std::vector<GameObject*> out;
  for (auto& r : roots_)
    if (!r->destroyed()) out.push_back(r.get());
  return out;
}

// ---------------------------------------------------------------------------------------------
// Lifecycle

Engine::Engine(EngineConfig cfg) : cfg_(std::move(cfg)) {
  assert(!g_engine && "one engine at a time");
  // From here on new objects find their table.
  g_engine = this;
  slots_.push_back({});  // index 0 is the null handle
  kept_ = std::make_unique<Scene>();
  kept_->name_ = "DontDestroyOnLoad";
  // The kept scene is not in scenes_, so a Single load, which removes every scene in that list,
  // leaves it alone.
  kept_->id_ = next_scene_id_++;
  kept_->loaded_ = true;
  random_seed(cfg_.random_seed);
  tw::setup(300, 80);
  // The section captures this, so the destructor has to unregister it.
  register_dump_section("links", [this] {
    std::string out = "[";
    for (const LinkRecord& r : links_) {
      if (out.size() > 1) out += ", ";
      out += "{\"asked\": " + json_quote(r.asked) + ", \"tried\": [";
      for (size_t i = 0; i < r.tried.size(); ++i) out += (i ? ", " : "") + json_quote(r.tried[i]);
      out +=
          "], \"opened\": " + json_quote(r.opened) + ", \"failed\": " + (r.failed ? "true" : "false") + "}";
    }
    return out + "]";
  });
  // The default drawing; the interface is built after the world and so lies over it in painter's
  // order. Hooks can replace the function.
  hooks_.build_draw_list = [](DrawList& d) {
    build_world_draw(d);
    build_ui_draw(d);
  };
}

// Tears down in dependency order: hooks see a whole engine, routines go before the components they
// may refer to, and g_engine is cleared last so object destructors can still unregister. Objects
// are simply deleted here, without on_disable or on_destroy.
Engine::~Engine() {
  for (auto& f : hooks_.before_shutdown) f();
  unregister_dump_section("links");
  tw::kill_all();
  ui_reset_pointers();
  for (auto& r : routines_)
    if (r.alive && r.h) r.h.destroy();
  routines_.clear();
  // Objects go before the mixer and the tables they unregister from.
  live_.clear();
  for (auto& s : scenes_) s->roots_.clear();
  scenes_.clear();
  for (auto& s : dying_scenes_) s->roots_.clear();
  dying_scenes_.clear();
  kept_->roots_.clear();
  g_engine = nullptr;
}

Engine* Engine::current() { return g_engine; }

// While a scene's builder runs, parentless objects go to that scene, even if another is the active
// one.
Scene* Engine::scene_for_new_objects() {
  if (building_) return building_;
  if (active_scene_) return active_scene_;
  // Objects made before any scene loaded live in an unnamed scene.
  auto s = std::make_unique<Scene>();
  s->id_ = next_scene_id_++;
  s->loaded_ = true;
  active_scene_ = s.get();
  scenes_.push_back(std::move(s));
  return active_scene_;
}

// Outside a batch, awake and on_enable run before attach returns. On an inactive object or a
// disabled component nothing happens yet; refresh_activation does the awake later.
void Engine::on_component_attached(Component* c) {
  if (batch_depth_ > 0) {
    batch_.push_back(c);
    return;
  }
  if (c->go_->active_in_hierarchy() && c->enabled_) {
    c->awoken_ = true;
    c->awake();
    // awake may have destroyed or disabled the component, or switched its object off, so all is
    // checked again.
    if (!c->destroyed() && c->enabled_ && c->go_->active_in_hierarchy()) enable_component(c);
  }
}

void Engine::end_batch() {
  assert(batch_depth_ > 0);
  // Nested batches add to the same list, and only the outermost end runs it.
  if (--batch_depth_ > 0) return;
  std::vector<Component*> batch;
  // Taken out first: depth is 0 now, so components made by the awakes below are handled at once
  // and not added to this list.
  batch.swap(batch_);
  run_batch(std::move(batch));
}

void Engine::run_batch(std::vector<Component*> batch) {
  // Handles guard against components destroyed by an earlier creation step of the batch.
  std::vector<Handle> hs;
  hs.reserve(batch.size());
  for (auto* c : batch) hs.push_back(c->handle());
  for (size_t i = 0; i < batch.size(); ++i) {
    Component* c = static_cast<Component*>(resolve(hs[i]));
    if (!c || !c->enabled_ || !c->go_->active_in_hierarchy()) continue;
    if (!c->awoken_) {
      c->awoken_ = true;
      c->awake();
    }
    // live_ is tested too, because awake may have toggled the component and had it enabled
    // already.
    if (resolve(hs[i]) && c->enabled_ && c->go_->active_in_hierarchy() && !c->live_) enable_component(c);
  }
}

// live_ holds the components to update, and live_index_ their places for quick removal. The
// bookkeeping is finished before on_enable, which may disable the component again.
void Engine::enable_component(Component* c) {
  if (c->live_) return;
  c->live_ = true;
  c->live_index_ = live_.size();
  live_.push_back(c);
  // Toggling before the first start can queue a component twice; the started_ test in
  // run_starts_and_updates keeps start to one call.
  if (!c->started_) to_start_.push_back(c->handle());
  c->on_enable();
}

void Engine::disable_component(Component* c) {
  if (!c->live_) return;
  c->live_ = false;
  size_t i = c->live_index_;
  if (i < live_.size() && live_[i] == c) {
    // The last entry fills the gap, which avoids shifting but changes the update order: removing B
    // from [A, B, C, D] leaves [A, D, C], with D's index now 1.
    live_[i] = live_.back();
    live_[i]->live_index_ = i;
    live_.pop_back();
  }
  c->on_disable();
}

// An object's components come before those of its children, which is also the order of their
// callbacks.
static void collect_tree(GameObject* go, std::vector<Component*>& out) {
  for (auto& c : go->components()) out.push_back(c.get());
  for (auto& ch : go->children()) collect_tree(ch.get(), out);
}

// Brings each component of the subtree in line with its flags, waking those that never woke.
// Handles are taken up front because any of these callbacks may destroy components further down
// the list.
void Engine::refresh_activation(GameObject* go) {
  if (batch_depth_ > 0) return;  // the batch end settles everything
  std::vector<Component*> comps;
  collect_tree(go, comps);
  std::vector<Handle> hs;
  for (auto* c : comps) hs.push_back(c->handle());
  for (size_t i = 0; i < comps.size(); ++i) {
    Component* c = static_cast<Component*>(resolve(hs[i]));
    if (!c) continue;
    // Worked out anew for each component, since an earlier callback may have changed the flags.
    bool want = c->enabled_ && c->go_->active_in_hierarchy();
    if (want && !c->live_) {
      if (!c->awoken_) {
        c->awoken_ = true;
        c->awake();
        if (!resolve(hs[i]) || !(c->enabled_ && c->go_->active_in_hierarchy())) continue;
      }
      enable_component(c);
    } else if (!want && c->live_) {
      disable_component(c);
    }
  }
}

void Engine::schedule_destroy(GameObject* go) {
  mark_destroyed(go);
  // Only queued: the caller may be a method of this very object, so the memory has to last until
  // destroy_pending.
  destroy_objects_.push_back(go);
}

void Engine::schedule_destroy(Component* c) {
  invalidate(c);
  destroy_components_.push_back(c);
}

// Expects a root, as dont_destroy_on_load passes; a child would not be found in the root list.
void Engine::keep_across_loads(GameObject* go) {
  if (go->scene_ == kept_.get()) return;
  auto& from = go->scene_->roots_;
  for (auto it = from.begin(); it != from.end(); ++it)
    if (it->get() == go) {
      auto p = std::move(*it);
      from.erase(it);
      kept_->roots_.push_back(std::move(p));
      break;
    }
  set_scene_recursive(go, kept_.get());
}

// Every live component in the tree is disabled before the first on_destroy, so on_destroy still
// finds all its neighbours allocated. Components that never woke get no on_destroy.
void Engine::finalize_destroy(GameObject* go) {
  std::vector<Component*> comps;
  collect_tree(go, comps);
  for (auto* c : comps) {
    if (c->live_) disable_component(c);
  }
  for (auto* c : comps) {
    if (c->awoken_) c->on_destroy();
    stop_routines_of(c);
  }
  auto& list = go->parent_ ? go->parent_->children_ : go->scene_->roots_;
  for (auto it = list.begin(); it != list.end(); ++it)
    if (it->get() == go) {
      // Taken off the list before deletion, so destructors do not meet a half-deleted entry there.
      auto doomed = std::move(*it);
      list.erase(it);
      doomed.reset();
      break;
    }
}

void Engine::destroy_pending() {
  // Steps run here may destroy more; loop until settled.
  for (int guard = 0; guard < 16 && (!destroy_objects_.empty() || !destroy_components_.empty()); ++guard) {
    std::vector<Component*> comps;
    // Swapped out, so what the callbacks destroy lands in the emptied queue and is handled in the
    // next round.
    comps.swap(destroy_components_);
    for (auto* c : comps) {
      GameObject* go = c->go_;
      if (go->destroyed()) continue;  // goes with its object
      if (c->live_) disable_component(c);
      if (c->awoken_) c->on_destroy();
      stop_routines_of(c);
      auto& list = go->components_;
      for (auto it = list.begin(); it != list.end(); ++it)
        if (it->get() == c) {
          auto doomed = std::move(*it);
          list.erase(it);
          break;
        }
    }
    std::vector<GameObject*> objs;
    objs.swap(destroy_objects_);
    // Only the top-most doomed objects are removed; their subtrees go with them.
    std::vector<GameObject*> tops;
    for (auto* go : objs) {
      bool covered = false;
      // If a child was destroyed first and its parent later in the same frame, both are queued;
      // finalizing the child separately would leave a dangling pointer once the parent's tree is
      // freed.
      for (GameObject* p = go->parent_; p; p = p->parent_)
        if (std::find(objs.begin(), objs.end(), p) != objs.end()) covered = true;
      if (!covered && std::find(tops.begin(), tops.end(), go) == tops.end()) tops.push_back(go);
    }
    for (auto* go : tops) finalize_destroy(go);
  }
  if ((!destroy_objects_.empty() || !destroy_components_.empty()) && !warned_destroy_cap_) {
    warned_destroy_cap_ = true;
    log_warning("destroy steps kept destroying more for 16 rounds; the rest waits for the next frame");
  }
  // Scenes whose objects are all gone.
  std::erase_if(dying_scenes_, [](auto& s) { return s->roots_.empty(); });
}

// ---------------------------------------------------------------------------------------------
// Scenes

AsyncOperation Engine::load_scene_async(const std::string& name, LoadMode mode) {
  auto st = std::make_shared<AsyncState>();
  st->scene_name = name;
  // An unknown name fails now but is still queued, so a waiting routine is resumed in the next
  // frame as for a real load.
  if (!builders_.count(name)) {
    st->failed = true;
    st->error = "Scene '" + name + "' couldn't be loaded because it is not known to the app";
    log_error(st->error);
  }
  // The frame number keeps a load from completing in the frame that asked for it. A load asked by
  // start() carries 0 and completes in frame 1.
  pending_loads_.push_back({name, mode, st, frame_count_});
  return AsyncOperation(st);
}

AsyncOperation Engine::unload_scene_async(Scene* s) {
  auto st = std::make_shared<AsyncState>();
  // A null, already removed or kept scene cannot be unloaded; the failed operation still completes
  // through the queue.
  if (!s || !s->loaded_ || s == kept_.get()) {
    st->failed = true;
    st->error = "scene is not loaded";
  } else {
    st->scene_name = s->name_;
    st->scene_id = s->id_;
    s->unloading_ = true;
  }
  pending_unloads_.push_back({s, st, frame_count_});
  return AsyncOperation(st);
}

Scene* Engine::scene_by_name(const std::string& name) const {
  for (auto& s : scenes_)
    if (s->loaded_ && s->name_ == name) return s.get();
  return nullptr;
}

// The unnamed scene made for early objects is left out.
std::vector<Scene*> Engine::loaded_scenes() const {
  std::vector<Scene*> out;
  for (auto& s : scenes_)
    if (s->loaded_ && !s->name_.empty()) out.push_back(s.get());
  return out;
}

// Includes the kept scene, which scenes_ does not hold, and passes over a scene still being built.
void Engine::for_each_scene(const std::function<void(Scene&)>& fn) {
  for (auto& s : scenes_)
    if (s->loaded_) fn(*s);
  fn(*kept_);
}

void Engine::destroy_scene_objects(Scene* s) {
  for (auto& r : s->roots_)
    if (!r->destroyed()) schedule_destroy(r.get());
}

// The scene moves to dying_scenes_ because its objects still point to it and their roots stay in
// its list until destroy_pending has run their last steps.
void Engine::remove_scene(Scene* s) {
  destroy_scene_objects(s);
  s->loaded_ = false;
  if (active_scene_ == s) active_scene_ = nullptr;
  for (auto it = scenes_.begin(); it != scenes_.end(); ++it)
    if (it->get() == s) {
      dying_scenes_.push_back(std::move(*it));
      scenes_.erase(it);
      break;
    }
}

void Engine::complete_loads() {
  // Unloads first, so a swap frees the old tool before the new one builds.
  std::vector<PendingUnload> unloads;
  for (auto it = pending_unloads_.begin(); it != pending_unloads_.end();) {
    // Only requests from earlier frames are taken; one made in this frame by an input handler or
    // message waits for the next.
    if (it->requested_frame < frame_count_) {
      unloads.push_back(std::move(*it));
      it = pending_unloads_.erase(it);
    } else {
      ++it;
    }
  }
  for (auto& u : unloads) {
    if (!u.state->failed) {
      // The pointer is only compared, not followed: an earlier unload may have removed the scene
      // already. Such a request still counts as done.
      bool still = false;
      for (auto& s : scenes_)
        if (s.get() == u.scene) still = true;
      if (still) remove_scene(u.scene);
    }
    // Set before the waiters resume, so they find the operation finished.
    u.state->done = true;
    run_routines_waiting(u.state);
  }

  std::vector<PendingLoad> loads;
  for (auto it = pending_loads_.begin(); it != pending_loads_.end();) {
    if (it->requested_frame < frame_count_) {
      loads.push_back(std::move(*it));
      it = pending_loads_.erase(it);
    } else {
      ++it;
    }
  }
  for (auto& l : loads) {
    if (l.state->failed) {
      l.state->done = true;
      run_routines_waiting(l.state);
      continue;
    }
    if (l.mode == LoadMode::Single) {
      // A copy, because remove_scene erases from scenes_.
      std::vector<Scene*> all;
      for (auto& s : scenes_) all.push_back(s.get());
      for (auto* s : all) remove_scene(s);
    }
    auto sc = std::make_unique<Scene>();
    sc->name_ = l.name;
    sc->id_ = next_scene_id_++;
    Scene* raw = sc.get();
    scenes_.push_back(std::move(sc));
    if (l.mode == LoadMode::Single || !active_scene_) active_scene_ = raw;
    // Awake is held back until the builder has returned and the scene counts as loaded.
    begin_batch();
    Scene* prev_building = building_;
    building_ = raw;
    builders_[l.name](*raw);
    building_ = prev_building;
    // Set before end_batch, so an awake can already find the scene by name and its objects through
    // GameObject::find.
    raw->loaded_ = true;
    end_batch();
    l.state->scene_id = raw->id_;
    l.state->done = true;
    run_routines_waiting(l.state);
  }
}

// ---------------------------------------------------------------------------------------------
// Routines

void Routine::promise_type::unhandled_exception() { log_error("a routine ended with an exception"); }

Routine& Routine::operator=(Routine&& o) noexcept {
  if (this != &o) {
    if (h_) h_.destroy();
    h_ = o.h_;
    // The source gives up its handle, otherwise both would destroy the same coroutine.
    o.h_ = {};
  }
  return *this;
}

Routine::~Routine() {
  if (h_) h_.destroy();
}

detail::WaitAwaiter wait_seconds(double seconds) {
  detail::WaitAwaiter a;
  a.state.kind = WaitState::Seconds;
  // Measured in scaled game time: at time scale 0.5, a wait of 1 second takes 2 real ones, and at
  // 0 it does not end.
  a.state.until_time = eng().time() + seconds;
  return a;
}

detail::WaitAwaiter next_frame() {
  detail::WaitAwaiter a;
  a.state.kind = WaitState::Frames;
  a.state.until_frame = eng().frame_count() + 1;
  return a;
}

detail::WaitAwaiter wait_until(std::function<bool()> pred) {
  detail::WaitAwaiter a;
  a.state.kind = WaitState::Until;
  a.state.until = std::move(pred);
  return a;
}

detail::WaitAwaiter AsyncOperation::operator co_await() const {
  detail::WaitAwaiter a;
  a.state.kind = WaitState::Async;
  // An operation without a state gets one made here, so the waiting routine always has a state to
  // look at.
  a.state.async = s_ ? s_ : std::make_shared<AsyncState>(AsyncState{true, true, "no operation", "", 0});
  return a;
}

const std::string& AsyncOperation::error() const {
  // Static, because the function returns a reference.
  static const std::string none = "no operation";
  return s_ ? s_->error : none;
}

bool RoutineHandle::running() const { return g_engine && g_engine->routine_running(*this); }

RoutineHandle Component::start_routine(Routine r) { return eng().start_routine(this, std::move(r)); }

void Component::stop_routine(RoutineHandle& h) {
  if (g_engine) g_engine->stop_routine(h);
  // Cleared whether or not the routine was still running.
  h = {};
}

void Component::stop_all_routines() {
  if (g_engine) g_engine->stop_routines_of(this);
}

// Takes the coroutine over and runs it to its first suspension before returning. If it finishes
// there, the slot is already freed and the returned handle reports not running.
RoutineHandle Engine::start_routine(Component* owner, Routine r) {
  auto h = r.release();
  if (!h) return {};
  uint32_t idx;
  if (!free_routines_.empty()) {
    idx = free_routines_.back();
    free_routines_.pop_back();
  } else {
    idx = static_cast<uint32_t>(routines_.size());
    routines_.push_back({});
  }
  RoutineEntry& e = routines_[idx];
  e.h = h;
  e.owner = owner ? owner->handle() : Handle{};
  e.generation = next_generation();
  e.alive = true;
  e.running = false;
  e.cancelled = false;
  // Handles count from 1 so that index 0 can mean none: entry 0 is handed out as index 1.
  RoutineHandle rh{idx + 1, e.generation};
  resume(idx);
  return rh;
}

void Engine::resume(size_t idx) {
  {
    RoutineEntry& e = routines_[idx];
    // A routine that is already executing cannot be resumed from inside itself, for example
    // through a load it waits on.
    if (!e.alive || e.running) return;
    e.running = true;
    // Cleared so that an old condition is not tested again; the next co_await fills it in.
    e.h.promise().wait = {};
  }
  // Copied out, because the routine may start others and move the entries while it runs.
  auto h = routines_[idx].h;
  h.resume();
  RoutineEntry& e = routines_[idx];  // the vector may have grown meanwhile
  e.running = false;
  // Either it ended or something stopped it while it ran; now that it is suspended, its frame can
  // be destroyed and the slot reused.
  if (e.cancelled || h.done()) {
    h.destroy();
    e.h = {};
    e.alive = false;
    e.generation = 0;
    free_routines_.push_back(static_cast<uint32_t>(idx));
  }
}

bool Engine::routine_running(RoutineHandle h) const {
  if (h.index == 0 || h.index > routines_.size()) return false;
  const RoutineEntry& e = routines_[h.index - 1];
  // The generation tells an old handle from the routine that now uses the slot, and a cancelled
  // routine counts as stopped although it is still finishing its step.
  return e.alive && !e.cancelled && e.generation == h.generation;
}

void Engine::stop_routine(RoutineHandle h) {
  if (!routine_running(h)) return;
  size_t idx = h.index - 1;
  RoutineEntry& e = routines_[idx];
  // A coroutine that stops itself, directly or through what it calls, is still executing on its
  // own frame, so resume() destroys it afterwards.
  if (e.running) {
    e.cancelled = true;  // freed when it next suspends
    return;
  }
  e.h.destroy();
  e.h = {};
  e.alive = false;
  e.generation = 0;
  free_routines_.push_back(static_cast<uint32_t>(idx));
}

void Engine::stop_routines_of(Component* owner) {
  Handle oh = owner->handle();
  for (size_t i = 0; i < routines_.size(); ++i) {
    RoutineEntry& e = routines_[i];
    if (e.alive && e.owner == oh) stop_routine({static_cast<uint32_t>(i + 1), e.generation});
  }
}

// Lets routines continue inside complete_loads, before this frame's updates, instead of waiting
// for run_routines.
void Engine::run_routines_waiting(const std::shared_ptr<AsyncState>& st) {
  size_t n = routines_.size();
  for (size_t i = 0; i < n; ++i) {
    RoutineEntry& e = routines_[i];
    if (!e.alive || e.running || e.cancelled) continue;
    auto& w = e.h.promise().wait;
    if (w.kind == WaitState::Async && w.async == st) {
      // The owner is gone, so its routine is stopped, not resumed.
      if (e.owner && !resolve(e.owner)) {
        stop_routine({static_cast<uint32_t>(i + 1), e.generation});
        continue;
      }
      resume(i);
    }
  }
}

void Engine::run_routines(bool) {
  // Fixed before the loop: entries appended by a resumed routine are first looked at in the next
  // frame.
  size_t n = routines_.size();
  for (size_t i = 0; i < n; ++i) {
    RoutineEntry& e = routines_[i];
    if (!e.alive || e.running) continue;
    if (e.owner && !resolve(e.owner)) {
      stop_routine({static_cast<uint32_t>(i + 1), e.generation});
      continue;
    }
    auto& w = e.h.promise().wait;
    bool ready = false;
    switch (w.kind) {
      case WaitState::None:
        ready = true;
        break;
      case WaitState::Seconds:
        // The margin absorbs rounding in the summed time: ten steps of 0.1 add up to
        // 0.9999999999999999, which still ends a wait until 1.0.
        ready = time_ >= w.until_time - 1e-9;
        break;
      case WaitState::Frames:
        // A routine that asks in frame 10 has until_frame 11, so the pass at the end of frame 10
        // leaves it suspended.
        ready = frame_count_ >= w.until_frame;
        break;
      case WaitState::Async:
        ready = w.async && w.async->done;
        break;
      case WaitState::Until:
        // An empty predicate counts as true; otherwise it would wait for good.
        ready = !w.until || w.until();
        break;
    }
    if (ready) resume(i);
  }
}

// ---------------------------------------------------------------------------------------------
// The frame

void Engine::start(const std::string& first_scene) {
  first_scene_ = first_scene;
  load_scene_async(first_scene, LoadMode::Single);
}

void Engine::post(const InputEvent& e) {
  // The queues are what other threads may touch, so each access to them holds this lock.
  std::lock_guard lock(queue_mu_);
  events_.push_back(e);
}

void Engine::send_message(const std::string& object_name, const std::string& method, const std::string& arg) {
  std::lock_guard lock(queue_mu_);
  messages_.push_back({object_name, method, arg});
}

void Engine::set_pause(bool p) {
  if (paused_ == p) return;
  paused_ = p;
  // Handles, because a pause callback may enable, disable or destroy components and so reorder
  // live_.
  std::vector<Handle> hs;
  for (auto* c : live_) hs.push_back(c->handle());
  for (auto h : hs)
    if (auto* c = static_cast<Component*>(resolve(h))) c->on_application_pause(p);
  // After the components' own calls, so what they fade on pausing is heard fading.
  mixer_.set_held(p);
}

// Run in place of a frame while paused. It uses up queued events until a Resume; later ones stay
// for deliver_events in the same frame. Key changes applied here lose their edges when
// deliver_events clears them.
bool Engine::take_resume() {
  using T = InputEvent::Type;
  bool resume = false;
  {
    std::lock_guard lock(queue_mu_);
    for (auto it = events_.begin(); it != events_.end() && !resume;) {
      // Nobody sees the screen: presses, moves and the wheel go nowhere. A release waits, so that
      // a press from before the pause still ends; keys and buttons keep their state, without edges.
      if (it->type == T::PointerUp) {
        ++it;
        continue;
      }
      if (it->type == T::Quit) quit_ = true;
      apply_input_state(*it);
      resume = it->type == T::Resume;
      it = events_.erase(it);
    }
  }
  // Called after the lock is released, since a component's pause callback may call post or
  // send_message, which take it too.
  if (resume) set_pause(false);
  return resume;
}

void Engine::apply_input_state(const InputEvent& e) {
  switch (e.type) {
    case InputEvent::Type::KeyDown:
    case InputEvent::Type::KeyUp:
    case InputEvent::Type::MouseButton:
    case InputEvent::Type::GamepadTrigger:
      input_.arrived = e.arrived;
      break;
    default:
      break;
  }
  switch (e.type) {
    case InputEvent::Type::KeyDown: {
      int k = static_cast<int>(e.key);
      // The key arrays have 128 entries, and 0 is not used as a key.
      if (k > 0 && k < 128) {
        // An edge needs a real change: repeated KeyDown events for a held key raise keys_down
        // once.
        if (!input_.keys[k]) input_.keys_down[k] = true;
        input_.keys[k] = true;
      }
      break;
    }
    case InputEvent::Type::KeyUp: {
      int k = static_cast<int>(e.key);
      if (k > 0 && k < 128) {
        if (input_.keys[k]) input_.keys_up[k] = true;
        input_.keys[k] = false;
      }
      break;
    }
    case InputEvent::Type::MouseButton:
      // The left button's copy of a press the interface took stays from the world too.
      if (e.button >= 0 && e.button < 3)
        input_.mouse[e.button] = e.down && !(e.button == 0 && input_.pointer_taken);
      break;
    case InputEvent::Type::GamepadTrigger:
      input_.trigger = e.value;
      break;
    case InputEvent::Type::GamepadConnected:
      input_.gamepad = e.down;
      // A gamepad that disappears sends no release, so the trigger is let go here.
      if (!e.down) input_.trigger = 0;
      break;
    default:
      break;
  }
}

void Engine::deliver_events() {
  // Swapped with the queues, so a steady frame reuses the same storage and allocates nothing.
  std::vector<InputEvent>& evs = delivering_events_;
  std::vector<Message>& msgs = delivering_messages_;
  evs.clear();
  msgs.clear();
  {
    std::lock_guard lock(queue_mu_);
    evs.swap(events_);
    msgs.swap(messages_);
  }
  // Edges last one frame: they are cleared before this frame's events set new ones.
  std::memset(input_.keys_down, 0, sizeof input_.keys_down);
  std::memset(input_.keys_up, 0, sizeof input_.keys_up);
  for (size_t i = 0; i < evs.size(); ++i) {
    if (paused_) {
      // What came after the pause waits for the resume, in order, ahead of anything newer.
      std::lock_guard lock(queue_mu_);
      // With KeyDown, Pause, KeyUp and Resume in one batch, KeyDown and Pause are handled; KeyUp
      // and Resume go back to the front, and take_resume reads them in the next frame.
      events_.insert(events_.begin(), evs.begin() + static_cast<std::ptrdiff_t>(i), evs.end());
      break;
    }
    const InputEvent& e = evs[i];
    switch (e.type) {
      case InputEvent::Type::PointerDown:
      case InputEvent::Type::PointerUp:
      case InputEvent::Type::PointerMove: {
        if (e.pointer == 0) input_.pointer = e.pos;
        // The interface sees the pointer first. A press it takes does not reach the world as mouse
        // button 0.
        const bool taken = ui_dispatch_pointer(e);
        // Only pointer 0 stands in for the mouse; other fingers reach the interface alone.
        if (e.pointer != 0) break;
        if (e.type == InputEvent::Type::PointerDown) {
          input_.pointer_taken = taken;
          input_.mouse[0] = !taken;
        } else if (e.type == InputEvent::Type::PointerUp) {
          input_.pointer_taken = false;
          input_.mouse[0] = false;
        }
        break;
      }
      case InputEvent::Type::Wheel:
        ui_dispatch_pointer(e);
        break;
      case InputEvent::Type::KeyDown:
      case InputEvent::Type::KeyUp:
      case InputEvent::Type::MouseButton:
      case InputEvent::Type::GamepadTrigger:
      case InputEvent::Type::GamepadConnected:
        apply_input_state(e);
        break;
      case InputEvent::Type::Pause:
        set_pause(true);
        break;
      case InputEvent::Type::Resume:
        set_pause(false);
        break;
      case InputEvent::Type::Quit:
        quit_ = true;
        break;
    }
  }
  if (!hooks_.after_input.empty()) {
    for (auto& f : hooks_.after_input) f();
    std::lock_guard lock(queue_mu_);
    // Messages sent by the hooks are delivered in this same frame, after those already waiting.
    for (auto& m : messages_) msgs.push_back(std::move(m));
    messages_.clear();
  }
  if (paused_) {
    std::lock_guard lock(queue_mu_);
    // Put back ahead of newer messages, so the order of sending holds across the pause.
    messages_.insert(messages_.begin(), std::make_move_iterator(msgs.begin()),
                     std::make_move_iterator(msgs.end()));
    return;
  }
  for (auto& m : msgs) {
    // find() passes over inactive objects, so a message to one ends in the warning below.
    GameObject* go = GameObject::find(m.object);
    bool handled = false;
    if (go) {
      std::vector<Handle> hs;
      for (auto& c : go->components()) hs.push_back(c->handle());
      for (auto h : hs)
        if (auto* c = static_cast<Component*>(resolve(h)); c && c->active_and_enabled())
          handled = c->on_message(m.method, m.arg) || handled;
    }
    if (!handled) log_warning("message " + m.method + " to '" + m.object + "' has no receiver");
  }
}

void Engine::run_starts_and_updates() {
  // Starts may create components that need starting themselves. Each round takes the current
  // queue, and the limit stops an endless chain from hanging the frame.
  for (int guard = 0; guard < 8 && !to_start_.empty(); ++guard) {
    std::vector<Handle> starts;
    starts.swap(to_start_);
    for (auto h : starts) {
      auto* c = static_cast<Component*>(resolve(h));
      // A component disabled before its start is dropped here; enable_component queues it again
      // when it comes back.
      if (c && c->live_ && !c->started_) {
        c->started_ = true;
        c->start();
      }
    }
  }
  if (!to_start_.empty() && !warned_start_cap_) {
    warned_start_cap_ = true;
    log_warning("start steps kept making components for 8 rounds; the rest start in the next frame");
  }
  // A snapshot of handles: components enabled during the updates wait for the next frame, and
  // destroyed ones resolve to null. The vector is a member, so its storage is reused.
  std::vector<Handle>& hs = updating_;
  hs.clear();
  for (auto* c : live_)
    if (c->started_) hs.push_back(c->handle());
  for (auto h : hs)
    if (auto* c = static_cast<Component*>(resolve(h)); c && c->live_) c->update();
  for (auto& f : hooks_.after_update) f();
}

void Engine::frame(double dt) {
  // Paused, as on a phone, no frame runs until the resume.
  if (paused_ && !take_resume()) return;
  // A clock that steps back must not turn game time backwards.
  if (dt < 0) dt = 0;
  ++frame_count_;
  unscaled_delta_ = static_cast<float>(dt);
  delta_ = static_cast<float>(dt * time_scale_);
  unscaled_time_ += dt;
  time_ += dt * time_scale_;

  deliver_events();
  // A Pause among the events ends the frame here, leaving the last draw list as it was.
  if (paused_) return;
  complete_loads();
  run_starts_and_updates();
  if (!pending_web_.empty()) {
    std::vector<std::function<void()>> web;
    // Swapped out first, so a callback may queue another, which then runs in the next frame.
    web.swap(pending_web_);
    for (auto& f : web) f();
  }
  run_routines(false);
  tw::update(delta_);
  // Before the draw list is built, so nothing destroyed in this frame is drawn.
  destroy_pending();
  draw_list_.clear_all();
  if (hooks_.build_draw_list) hooks_.build_draw_list(draw_list_);
  for (auto& f : hooks_.after_draw) f(draw_list_);
}

// ---------------------------------------------------------------------------------------------
// Static faces

AsyncOperation SceneManager::load_scene_async(const std::string& name, LoadMode mode) {
  return eng().load_scene_async(name, mode);
}
AsyncOperation SceneManager::unload_scene_async(Scene* scene) { return eng().unload_scene_async(scene); }
// Has to come before a load of that name is asked for, as load_scene_async checks at once.
// Registering a name again replaces its builder.
void SceneManager::register_builder(const std::string& name, SceneBuilder b) {
  eng().builders()[name] = std::move(b);
}
Scene* SceneManager::get_scene_by_name(const std::string& name) { return eng().scene_by_name(name); }
Scene* SceneManager::active_scene() { return eng().active_scene(); }
void SceneManager::set_active_scene(Scene* s) { eng().set_active_scene(s); }
std::vector<Scene*> SceneManager::loaded_scenes() { return eng().loaded_scenes(); }
Scene* SceneManager::kept_scene() { return eng().kept_scene(); }

float Time::delta_time() { return eng().delta(); }
float Time::unscaled_delta_time() { return eng().unscaled_delta(); }
double Time::time() { return eng().time(); }
double Time::unscaled_time() { return eng().unscaled_time(); }
float Time::time_scale() { return eng().time_scale(); }
void Time::set_time_scale(float s) { eng().set_time_scale(s); }
uint64_t Time::frame_count() { return eng().frame_count(); }

std::string Application::data_path() { return eng().config().data_path; }
std::string Application::platform() { return eng().config().platform; }
std::string Application::identifier() { return eng().config().identifier; }
std::string Application::streaming_assets_path() { return eng().config().data_path + "/StreamingAssets"; }
bool Application::is_editor() { return eng().config().editor; }
bool Application::is_paused() { return eng().paused(); }
namespace {

// The local page about the app in a software centre's stead, when the package has one.
constexpr const char* kStorePage = "/pages/store.html";

// What to try for an address, in order. On a phone the store app takes its "market:" address; a
// desktop's store is its software centre, asked by the app's AppStream id where a handler for
// those addresses is installed, else the package's own store page.
std::vector<std::string> addresses_to_try(const std::string& url, const Engine* e) {
  if (!e || url_scheme(url) != "market" || e->config().platform == "Android") return {url};
  std::vector<std::string> out{"appstream://" + e->config().desktop_id};
  const std::string page = file_address(e->config().data_path + kStorePage);
  // The page is offered only if the package really holds it.
  if (package_file(page, e->config().data_path).ok()) out.push_back(page);
  return out;
}

}  // namespace

void Application::open_url(const std::string& url) {
  const SystemServices& s = system_services();
  Engine* e = Engine::current();
  Engine::LinkRecord rec;
  rec.asked = url;
  for (const std::string& a : addresses_to_try(url, e)) {
    rec.tried.push_back(a);
    // With no can_open_url set, the first address is taken as openable.
    if (!s.can_open_url || s.can_open_url(a)) {
      rec.opened = a;
      break;
    }
  }
  const std::string opened = rec.opened;
  // Recorded before the address is opened, so that link_not_opened can find the entry if opening
  // fails.
  if (e) e->record_link(std::move(rec));
  if (opened.empty()) {
    if (e)
      e->tell_unopened(url);
    else
      log_warning("nothing on this machine opens " + url);
    return;
  }
  if (opened != url) log_info("open url: " + url + " as " + opened);
  if (s.open_url)
    s.open_url(opened);
  else
    log_info("open url: " + opened);
}

void Engine::record_link(LinkRecord r) {
  // A long run keeps the latest few hundred.
  if (links_.size() >= 256) links_.erase(links_.begin());
  links_.push_back(std::move(r));
}

// Takes the newest record with this address that has not failed yet, so two failures of one
// address settle two records. The user is told the address that was asked for, not the one tried
// in its place.
void Engine::link_not_opened(const std::string& opened) {
  for (auto it = links_.rbegin(); it != links_.rend(); ++it) {
    if (it->opened != opened || it->failed) continue;
    it->failed = true;
    tell_unopened(it->asked);
    return;
  }
  tell_unopened(opened);
}

// The app's handler replaces the log line; setting an empty handler brings the line back.
void Engine::tell_unopened(const std::string& asked) {
  if (hooks_.unopened_url)
    hooks_.unopened_url(asked);
  else
    log_warning("nothing on this machine opens " + asked);
}
void Application::set_unopened_url_handler(std::function<void(const std::string&)> handler) {
  eng().hooks().unopened_url = std::move(handler);
}
void Application::quit() { eng().request_quit(); }
bool Application::quit_requested() { return eng().quit_requested(); }
void Application::report_milestone(const char* name) { stats_mark(name); }
void Application::register_state_dump(const std::string& key, std::function<std::string()> json_value) {
  register_dump_section(key, std::move(json_value));
}

// One shared set for the whole program, independent of any engine. Callers fill it in through the
// reference, and open_url copes with functions left unset.
SystemServices& system_services() {
  static SystemServices s;
  return s;
}

namespace {
bool g_clock_fixed = false;
int64_t g_clock_value = 0;
}  // namespace
int64_t Clock::unix_seconds() {
  if (g_clock_fixed) return g_clock_value;
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}
// Holds the clock at v until use_system; time does not advance from it.
void Clock::set_fixed(int64_t v) {
  g_clock_fixed = true;
  g_clock_value = v;
}
void Clock::use_system() { g_clock_fixed = false; }

bool Input::key(Key k) {
  int i = static_cast<int>(k);
  // The same bounds as in apply_input_state, so an unknown key reads as not pressed.
  return i > 0 && i < 128 && eng().input().keys[i];
}
bool Input::key_down(Key k) {
  int i = static_cast<int>(k);
  return i > 0 && i < 128 && eng().input().keys_down[i];
}
bool Input::key_up(Key k) {
  int i = static_cast<int>(k);
  return i > 0 && i < 128 && eng().input().keys_up[i];
}
// Button 0 reads false while the interface holds the press.
bool Input::mouse_button(int b) { return b >= 0 && b < 3 && eng().input().mouse[b]; }
Vec2 Input::pointer_position() { return eng().input().pointer; }
float Input::gamepad_trigger() { return eng().input().trigger; }
bool Input::gamepad_connected() { return eng().input().gamepad; }

namespace {
struct KeyName {
  Key key;
  const char* name;
};
// Serves both directions below. Names must be lower case, because key_from_name lowers its input
// before comparing.
constexpr KeyName kKeyNames[] = {
    {Key::Space, "space"}, {Key::Enter, "enter"}, {Key::Escape, "escape"}, {Key::Backspace, "backspace"},
    {Key::Tab, "tab"},     {Key::Left, "left"},   {Key::Right, "right"},   {Key::Up, "up"},
    {Key::Down, "down"},   {Key::A, "a"},         {Key::B, "b"},           {Key::C, "c"},
    {Key::D, "d"},         {Key::E, "e"},         {Key::F, "f"},           {Key::G, "g"},
    {Key::H, "h"},         {Key::I, "i"},         {Key::J, "j"},           {Key::K, "k"},
    {Key::L, "l"},         {Key::M, "m"},         {Key::N, "n"},           {Key::O, "o"},
    {Key::P, "p"},         {Key::Q, "q"},         {Key::R, "r"},           {Key::S, "s"},
    {Key::T, "t"},         {Key::U, "u"},         {Key::V, "v"},           {Key::W, "w"},
    {Key::X, "x"},         {Key::Y, "y"},         {Key::Z, "z"},           {Key::Num0, "0"},
    {Key::Num1, "1"},      {Key::Num2, "2"},      {Key::Num3, "3"},        {Key::Num4, "4"},
    {Key::Num5, "5"},      {Key::Num6, "6"},      {Key::Num7, "7"},        {Key::Num8, "8"},
    {Key::Num9, "9"},      {Key::F1, "f1"},       {Key::F2, "f2"},         {Key::F3, "f3"},
    {Key::F4, "f4"},       {Key::F5, "f5"},       {Key::F6, "f6"},         {Key::F7, "f7"},
    {Key::F8, "f8"},       {Key::F9, "f9"},       {Key::F10, "f10"},       {Key::F11, "f11"},
    {Key::F12, "f12"},
};
}  // namespace

Key key_from_name(const std::string& name) {
  std::string n;
  // Through unsigned char, because std::tolower is undefined for negative values, which a plain
  // char can hold.
  for (char c : name) n.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  for (auto& k : kKeyNames)
    if (n == k.name) return k.key;
  return Key::Unknown;
}

const char* key_name(Key k) {
  for (auto& kn : kKeyNames)
    if (kn.key == k) return kn.name;
  // Not in the table, so key_from_name turns it back into Key::Unknown.
  return "unknown";
}

}  // namespace bz
