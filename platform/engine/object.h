#pragma once
// Scene objects, components and weak references.
#include <cassert>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "platform/engine/math.h"

namespace bz {

class GameObject;
class Component;
class Scene;
class Transform;
struct RoutineHandle;
class Routine;
void set_scene_recursive(GameObject* go, Scene* s);

// Slot index plus generation; a handle to a destroyed object resolves to nothing.
struct Handle {
  uint32_t index = 0;
  uint32_t generation = 0;
  explicit operator bool() const { return index != 0; }
  bool operator==(const Handle&) const = default;
  uint64_t key() const { return (uint64_t(generation) << 32) | index; }
};

class Object {
 public:
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  virtual ~Object();
  Handle handle() const { return handle_; }
  // True from the moment destroy was asked for; such objects get no more steps.
  bool destroyed() const { return destroyed_; }

 protected:
  Object();

 private:
  friend class Engine;
  friend class GameObject;
  Handle handle_;
  bool destroyed_ = false;
};

// The live object behind a handle, or nullptr once it is destroyed.
Object* resolve(Handle h);

template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* p) : h_(p ? p->handle() : Handle{}) {}
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Ref(const Ref<U>& o) : h_(o.handle()) {}

  T* get() const { return static_cast<T*>(resolve(h_)); }
  T* operator->() const {
    T* p = get();
    assert(p && "dereferencing a destroyed object");
    return p;
  }
  T& operator*() const { return *operator->(); }
  explicit operator bool() const { return get() != nullptr; }
  Handle handle() const { return h_; }
  void reset() { h_ = {}; }
  bool operator==(const Ref& o) const { return h_ == o.h_; }

 private:
  Handle h_;
};

class Transform {
 public:
  GameObject& game_object() const { return *go_; }
  Transform* parent() const;
  // Keeps the world pose by default, like moving a real thing to another holder.
  void set_parent(Transform* parent, bool world_position_stays = true);
  size_t child_count() const;
  Transform* child(size_t i) const;
  Transform* find(std::string_view child_name) const;  // direct child by name
  int sibling_index() const;
  void set_sibling_index(int i);
  void set_as_first_sibling() { set_sibling_index(0); }
  void set_as_last_sibling();

  Vec3 local_position() const { return local_pos_; }
  void set_local_position(Vec3 p);
  Vec3 local_euler_angles() const { return local_euler_; }
  void set_local_euler_angles(Vec3 e);
  Vec3 local_scale() const { return local_scale_; }
  void set_local_scale(Vec3 s);

  Vec3 position() const;
  void set_position(Vec3 p);
  // World rotation as Euler degrees; exact for hierarchies that rotate about z only (all 2D scenes).
  Vec3 euler_angles() const;
  void set_euler_angles(Vec3 e);
  Vec3 lossy_scale() const;

  const Mat4& local_to_world() const;
  Mat4 world_to_local() const { return local_to_world().inverse(); }
  Vec3 transform_point(Vec3 local) const { return local_to_world().transform_point(local); }
  Vec3 inverse_transform_point(Vec3 world) const { return world_to_local().transform_point(world); }

 private:
  friend class GameObject;
  explicit Transform(GameObject* go) : go_(go) {}
  void mark_dirty();
  GameObject* go_;
  Vec3 local_pos_{}, local_euler_{}, local_scale_{1, 1, 1};
  mutable Mat4 world_{};
  mutable bool dirty_ = true;
};

class GameObject final : public Object {
 public:
  // Made in the scene being built, else in the active scene, or under parent when given.
  static GameObject* create(std::string name = "GameObject", Transform* parent = nullptr);
  // First active object of that name in any loaded scene, or nullptr.
  static GameObject* find(std::string_view name);
  // Deferred to the end of the frame, with children and components.
  static void destroy(GameObject* go);
  // Keeps a root object (and its tree) across single-mode scene loads.
  static void dont_destroy_on_load(GameObject* go);

  ~GameObject() override;

  const std::string& name() const { return name_; }
  void set_name(std::string n) { name_ = std::move(n); }
  Transform& transform() { return transform_; }
  const Transform& transform() const { return transform_; }
  Scene* scene() const { return scene_; }

  bool active_self() const { return active_self_; }
  bool active_in_hierarchy() const;
  void set_active(bool on);

  template <class T, class... Args>
  T* add_component(Args&&... args) {
    auto c = std::make_unique<T>(std::forward<Args>(args)...);
    T* raw = c.get();
    attach(std::move(c));
    return raw;
  }
  template <class T>
  T* get_component() const;
  template <class T>
  T* get_component_in_children(bool include_inactive = false) const;
  template <class T>
  std::vector<T*> get_components_in_children(bool include_inactive = false) const;
  template <class T>
  T* get_component_in_parent() const;
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
  const std::vector<std::unique_ptr<GameObject>>& children() const { return children_; }
  GameObject* parent() const { return parent_; }

 private:
  friend class Transform;
  friend class Scene;
  friend class Engine;
  friend class SceneManager;
  friend void set_scene_recursive(GameObject* go, Scene* s);
  GameObject(std::string name);
  void attach(std::unique_ptr<Component> c);
  template <class T>
  void collect(std::vector<T*>& out, bool include_inactive) const;

  std::string name_;
  Transform transform_;
  Scene* scene_ = nullptr;
  GameObject* parent_ = nullptr;
  std::vector<std::unique_ptr<GameObject>> children_;
  std::vector<std::unique_ptr<Component>> components_;
  bool active_self_ = true;
};

class Component : public Object {
 public:
  GameObject& game_object() const { return *go_; }
  Transform& transform() const { return go_->transform(); }
  const std::string& name() const { return go_->name(); }
  template <class T>
  T* get_component() const {
    return go_->get_component<T>();
  }

  bool enabled() const { return enabled_; }
  void set_enabled(bool on);
  bool active_and_enabled() const;

  // Runs the routine at once up to its first wait; it ends with this component.
  RoutineHandle start_routine(Routine r);
  void stop_routine(RoutineHandle& h);
  void stop_all_routines();

  // Lifecycle steps, called by the engine.
  virtual void awake() {}
  virtual void on_enable() {}
  virtual void start() {}
  virtual void update() {}
  virtual void on_disable() {}
  virtual void on_destroy() {}
  virtual void on_application_pause(bool /*paused*/) {}
  // A message sent by name to this component's object (from the native side); true when handled.
  virtual bool on_message(const std::string& /*method*/, const std::string& /*arg*/) { return false; }

 protected:
  Component() = default;

 private:
  friend class GameObject;
  friend class Engine;
  GameObject* go_ = nullptr;
  bool enabled_ = true;
  bool awoken_ = false;
  bool started_ = false;
  bool live_ = false;  // between on_enable and on_disable
  size_t live_index_ = 0;
};

// Destroys a single component at the end of the frame.
void destroy_component(Component* c);

// A template makes a fresh object tree under parent and returns its root.
using Template = std::function<GameObject*(Transform* parent)>;
// Builds the tree first, then runs the creation steps of all its components.
GameObject* instantiate(const Template& t, Transform* parent = nullptr);

// A component of type T, or nullptr. For a final T the type's one type_info (one program) is
// compared by address: a dynamic_cast that fails compares type names, and the interface's walks
// ask every object for its layout and grouping parts each frame.
template <class T>
T* as_component(Component* c) {
  if constexpr (std::is_final_v<T>)
    return &typeid(*c) == &typeid(T) ? static_cast<T*>(c) : nullptr;
  else
    return dynamic_cast<T*>(c);
}

template <class T>
T* GameObject::get_component() const {
  for (auto& c : components_)
    if (!c->destroyed())
      if (auto* p = as_component<T>(c.get())) return p;
  return nullptr;
}
template <class T>
T* GameObject::get_component_in_children(bool include_inactive) const {
  if (!include_inactive && !active_in_hierarchy()) return nullptr;
  if (auto* p = get_component<T>()) return p;
  for (auto& ch : children_)
    if (!ch->destroyed())
      if (auto* p = ch->template get_component_in_children<T>(include_inactive)) return p;
  return nullptr;
}
template <class T>
std::vector<T*> GameObject::get_components_in_children(bool include_inactive) const {
  std::vector<T*> out;
  collect<T>(out, include_inactive);
  return out;
}
template <class T>
T* GameObject::get_component_in_parent() const {
  for (const GameObject* g = this; g; g = g->parent_)
    if (auto* p = g->get_component<T>()) return p;
  return nullptr;
}
template <class T>
void GameObject::collect(std::vector<T*>& out, bool include_inactive) const {
  if (!include_inactive && !active_in_hierarchy()) return;
  for (auto& c : components_)
    if (!c->destroyed())
      if (auto* p = as_component<T>(c.get())) out.push_back(p);
  for (auto& ch : children_)
    if (!ch->destroyed()) ch->template collect<T>(out, include_inactive);
}

}  // namespace bz
