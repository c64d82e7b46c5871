#pragma once
// The engine instance: object table, scenes, routines, the one frame loop. Backends drive it.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/draw_list.h"
#include "engine/core/mixer.h"
#include "engine/core/tween_world.h"
#include "platform/engine.h"

namespace bz {

struct InputEvent {
  enum class Type {
    PointerDown,
    PointerUp,
    PointerMove,
    Wheel,  // value: notches turned, positive away from the user; pos: where the pointer is
    KeyDown,
    KeyUp,
    MouseButton,
    GamepadTrigger,
    GamepadConnected,
    Pause,
    Resume,
    Quit
  };
  Type type = Type::PointerMove;
  Vec2 pos;           // logical screen pixels, origin bottom-left, y up
  int pointer = 0;    // pointer id (0 = mouse / first touch)
  int button = 0;     // MouseButton: 0 left, 1 right, 2 middle
  bool down = false;  // MouseButton, GamepadConnected
  float value = 0;    // GamepadTrigger 0..1, Wheel notches
  Key key = Key::Unknown;
  // When the input happened, on stats_wall_now()'s clock; none for a script's inputs.
  std::optional<double> arrived;
};

struct EngineConfig {
  std::string data_path;  // the app package folder or zip
  std::string platform = "Linux";
  std::string identifier = "com.korvane.buzzbox";
  // The app's id among the desktop's installed software (its AppStream and menu entry id).
  std::string desktop_id = "org.buzzbox.Buzzbox";
  bool editor = false;
  uint32_t random_seed = 12345;
};

class Engine {
 public:
  explicit Engine(EngineConfig cfg);
  ~Engine();
  static Engine* current();
  // Pictures and sounds read from this engine's package, by address: they go with the engine,
  // so another engine (another package, the next test) never sees them.
  std::unordered_map<std::string, std::shared_ptr<Texture>>& sprite_cache() { return sprite_cache_; }
  std::map<std::string, std::shared_ptr<AudioClip>>& clip_cache() { return clip_cache_; }

  // Queues the first scene; it loads in the first frame.
  void start(const std::string& first_scene);
  // A scene load or unload is asked for and waits for the next frame.
  bool scenes_pending() const { return !pending_loads_.empty() || !pending_unloads_.empty(); }
  // Set by a backend that runs frames before it shows any (the start's frames), until it shows
  // one: a change made meanwhile cannot be seen happening.
  void set_nothing_shown(bool n) { nothing_shown_ = n; }
  bool nothing_shown() const { return nothing_shown_; }
  // One frame of dt real seconds (scaled by the time scale for game time). While paused (a Pause
  // event, until a Resume) a frame only looks for the Resume: no time passes, no step, routine or
  // tween runs, the draw list stays as it was, the mixer is silent and holds every sound where it
  // is, and messages wait in order for the resume. Keys and buttons keep their state, releases of
  // the pointer wait too, and other pointer input goes nowhere. The frame that delivers a Pause
  // ends there. Any backend pauses this way: post Pause and Resume, keep calling frame(), and skip
  // drawing while paused().
  void frame(double dt);

  // Thread-safe: events and native messages are queued and delivered in the next frame's first step.
  void post(const InputEvent& e);
  void send_message(const std::string& object_name, const std::string& method, const std::string& arg);

  Mixer& mixer() { return mixer_; }
  const DrawList& draw_list() const { return draw_list_; }
  const EngineConfig& config() const { return cfg_; }
  bool paused() const { return paused_; }
  bool quit_requested() const { return quit_; }
  void request_quit() { quit_ = true; }

  // Hooks the other engine parts register (interface events, drawing, per-frame systems).
  struct Hooks {
    std::function<void(DrawList&)> build_draw_list;  // render model -> draw list
    // After this frame's input is applied, before messages are delivered: a message sent here
    // (a stand-in sensor reading the keys) still arrives in this frame.
    std::vector<std::function<void()>> after_input;
    std::vector<std::function<void()>> after_update;         // e.g. particles, animators
    std::vector<std::function<void(DrawList&)>> after_draw;  // e.g. the view shake
    // First thing when the engine goes, while every object still exists (e.g. releasing a sensor).
    std::vector<std::function<void()>> before_shutdown;
    // The app's word to the user about an address nothing here opens.
    std::function<void(const std::string&)> unopened_url;
  };
  Hooks& hooks() { return hooks_; }

  // Each address the app asked to open: what was tried for it, in order, and what went to the
  // system's opener (empty: nothing here could open any). In the state dump as "links".
  struct LinkRecord {
    std::string asked;
    std::vector<std::string> tried;
    std::string opened;
    bool failed = false;  // the opener reported it could not open the address
  };
  const std::vector<LinkRecord>& links() const { return links_; }
  void record_link(LinkRecord r);
  // The system's opener, on the main thread: it could not open this address after all. The app is
  // told of the address it asked for.
  void link_not_opened(const std::string& opened);
  // The app's word to the user (its unopened-address handler), or the log without one.
  void tell_unopened(const std::string& asked);

  // --- internals used by the object model ---
  struct Slot {
    Object* obj = nullptr;
    uint32_t generation = 1;
  };
  Handle register_object(Object* o);
  void unregister_object(Handle h);
  Object* resolve(Handle h) const;
  void invalidate(Object* o);  // handle reads as none from now on

  Scene* scene_for_new_objects();
  void on_component_attached(Component* c);
  void refresh_activation(GameObject* go);  // runs awake/enable/disable after activation changes
  void schedule_destroy(GameObject* go);
  void schedule_destroy(Component* c);
  void keep_across_loads(GameObject* go);

  // Trees built as one batch: creation steps run when the outermost batch ends.
  void begin_batch() { ++batch_depth_; }
  void end_batch();
  // A web request completes in the next frame's routine step.
  void queue_web(std::function<void()> complete) { pending_web_.push_back(std::move(complete)); }

  // Routines.
  RoutineHandle start_routine(Component* owner, Routine r);
  void stop_routine(RoutineHandle h);
  void stop_routines_of(Component* owner);
  bool routine_running(RoutineHandle h) const;

  // Scenes.
  AsyncOperation load_scene_async(const std::string& name, LoadMode mode);
  AsyncOperation unload_scene_async(Scene* s);
  Scene* scene_by_name(const std::string& name) const;
  std::vector<Scene*> loaded_scenes() const;
  Scene* active_scene() const { return active_scene_; }
  void set_active_scene(Scene* s) { active_scene_ = s; }
  Scene* kept_scene() { return kept_.get(); }
  std::unordered_map<std::string, SceneBuilder>& builders() { return builders_; }

  // Time.
  double time() const { return time_; }
  double unscaled_time() const { return unscaled_time_; }
  float delta() const { return delta_; }
  float unscaled_delta() const { return unscaled_delta_; }
  float time_scale() const { return time_scale_; }
  void set_time_scale(float s) { time_scale_ = s < 0 ? 0 : s; }
  uint64_t frame_count() const { return frame_count_; }

  // Input state.
  struct InputState {
    bool keys[128] = {};
    bool keys_down[128] = {};
    bool keys_up[128] = {};
    bool mouse[3] = {};
    // The primary pointer's press went to the interface: the world sees button 0 up until it
    // is released.
    bool pointer_taken = false;
    Vec2 pointer;
    float trigger = 0;
    bool gamepad = false;
    // When the last key, button or trigger event happened (see InputEvent::arrived).
    std::optional<double> arrived;
  };
  const InputState& input() const { return input_; }

  // All root-level containers, for walks over every object (find, dumps).
  void for_each_scene(const std::function<void(Scene&)>& fn);

 private:
  struct RoutineEntry {
    coro::coroutine_handle<Routine::promise_type> h;
    Handle owner;
    uint32_t generation = 1;
    bool alive = false;
    bool running = false;
    bool cancelled = false;
  };
  struct PendingLoad {
    std::string name;
    LoadMode mode;
    std::shared_ptr<AsyncState> state;
    uint64_t requested_frame;
  };
  struct PendingUnload {
    Scene* scene;
    std::shared_ptr<AsyncState> state;
    uint64_t requested_frame;
  };

  void deliver_events();
  bool take_resume();
  void apply_input_state(const InputEvent& e);
  void complete_loads();
  void run_starts_and_updates();
  void run_routines(bool async_only);
  void run_routines_waiting(const std::shared_ptr<AsyncState>& st);
  void resume(size_t idx);
  void destroy_pending();
  void run_batch(std::vector<Component*> batch);
  void disable_tree(GameObject* go);
  void start_component_if_needed(Component* c);
  void enable_component(Component* c);
  void disable_component(Component* c);
  void finalize_destroy(GameObject* go);
  void destroy_scene_objects(Scene* s);
  void remove_scene(Scene* s);
  void set_pause(bool p);

  // First, so the tweens outlive every object that still kills its tweens on the way out.
  tw::WorldOwner tweens_;
  EngineConfig cfg_;
  std::unordered_map<std::string, std::shared_ptr<Texture>> sprite_cache_;
  std::map<std::string, std::shared_ptr<AudioClip>> clip_cache_;
  std::vector<Slot> slots_;
  std::vector<LinkRecord> links_;
  std::vector<uint32_t> free_slots_;

  std::vector<std::unique_ptr<Scene>> scenes_;
  std::unique_ptr<Scene> kept_;
  Scene* active_scene_ = nullptr;
  Scene* building_ = nullptr;
  uint32_t next_scene_id_ = 1;
  std::unordered_map<std::string, SceneBuilder> builders_;
  std::vector<PendingLoad> pending_loads_;
  std::vector<PendingUnload> pending_unloads_;

  std::vector<Component*> live_;  // enabled components on active objects
  std::vector<Handle> to_start_;
  std::vector<GameObject*> destroy_objects_;
  std::vector<Component*> destroy_components_;
  int batch_depth_ = 0;            // >0 while a scene or template tree is being built
  std::vector<Component*> batch_;  // components attached during the build, in order
  std::vector<std::unique_ptr<Scene>> dying_scenes_;
  std::vector<std::function<void()>> pending_web_;  // completes requests made in earlier frames
  uint64_t web_frame_ = 0;

  std::vector<RoutineEntry> routines_;
  std::vector<uint32_t> free_routines_;

  std::mutex queue_mu_;
  std::vector<InputEvent> events_;
  struct Message {
    std::string object, method, arg;
  };
  std::vector<Message> messages_;
  std::vector<InputEvent> delivering_events_;
  std::vector<Message> delivering_messages_;
  std::vector<Handle> updating_;

  InputState input_;
  Hooks hooks_;
  Mixer mixer_;
  DrawList draw_list_;

  double time_ = 0, unscaled_time_ = 0;
  float delta_ = 0, unscaled_delta_ = 0, time_scale_ = 1;
  uint64_t frame_count_ = 0;
  bool paused_ = false;
  bool quit_ = false;
  bool nothing_shown_ = false;
  // Loop caps say once that they cut a frame's work short.
  bool warned_start_cap_ = false;
  bool warned_destroy_cap_ = false;
  std::string first_scene_;
};

}  // namespace bz
