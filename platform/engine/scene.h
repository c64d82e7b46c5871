#pragma once
// Scenes: builders registered by name, loaded in single or additive mode, completing in a later frame.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/object.h"
#include "platform/engine/routine.h"

namespace bz {

class Scene {
 public:
  const std::string& name() const { return name_; }
  bool is_loaded() const { return loaded_; }
  std::vector<GameObject*> root_objects() const;
  uint32_t id() const { return id_; }

 private:
  friend class SceneManager;
  friend class GameObject;
  friend class Transform;
  friend class Engine;
  std::string name_;
  uint32_t id_ = 0;
  bool loaded_ = false;
  bool unloading_ = false;
  std::vector<std::unique_ptr<GameObject>> roots_;
};

enum class LoadMode { Single, Additive };

// Shared state of something that completes in a later frame.
struct AsyncState {
  bool done = false;
  bool failed = false;
  std::string error;
  std::string scene_name;
  uint32_t scene_id = 0;
};

class AsyncOperation {
 public:
  AsyncOperation() = default;
  explicit AsyncOperation(std::shared_ptr<AsyncState> s) : s_(std::move(s)) {}
  bool is_done() const { return !s_ || s_->done; }
  bool failed() const { return !s_ || s_->failed; }
  const std::string& error() const;
  const std::shared_ptr<AsyncState>& state() const { return s_; }
  // co_await op: resumes once the operation completed (for a load: after the new objects' creation
  // steps, before their start steps).
  detail::WaitAwaiter operator co_await() const;

 private:
  std::shared_ptr<AsyncState> s_;
};

using SceneBuilder = std::function<void(Scene&)>;

class SceneManager {
 public:
  static void register_builder(const std::string& name, SceneBuilder builder);
  // An unknown name logs an error and completes as failed in a later frame.
  static AsyncOperation load_scene_async(const std::string& name, LoadMode mode = LoadMode::Single);
  static AsyncOperation unload_scene_async(Scene* scene);
  static Scene* get_scene_by_name(const std::string& name);  // loaded scenes only
  static Scene* active_scene();
  static void set_active_scene(Scene* s);
  static std::vector<Scene*> loaded_scenes();               // in load order, without the kept-objects scene
  static Scene* kept_scene();                               // objects kept across loads
};

}  // namespace bz
