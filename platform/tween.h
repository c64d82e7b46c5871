#pragma once
// Tweens: values moved over game time, with eases, loops and sequences.
// Generic over getter/setter functions; the engine adds object-specific helpers on top.
// Tweens and sequences live in pools; handles are generation-checked, so a handle to
// something that finished (even if its slot was reused) reads inactive and does nothing.
#include <cstdint>
#include <functional>

#include "platform/engine/math.h"

namespace bz::tw {

enum class Ease {
  Linear,
  InQuad,
  OutQuad,
  InOutQuad,
  InCubic,
  OutCubic,
  InOutCubic,
  InSine,
  OutSine,
  InOutSine,
  InExpo,
  OutExpo,
  InOutExpo,
  InBack,
  OutBack,
  InOutBack,
  OutBounce,
  OutElastic,
  // Reaches the end a third of the way in, flicks back a little and settles: a snap-back.
  OutFlash,
};
enum class LoopType { Restart, Yoyo };

// Eased fraction; exactly 0 at t <= 0 and exactly 1 at t >= 1 for every ease.
float evaluate(Ease e, float t);
// Ease given to tweens created from now on (OutQuad until changed).
void set_default_ease(Ease e);
Ease default_ease();

// Sizes the pools. Tweens and sequences already running keep running; the pools then only
// grow, never shrink. Using the library before
// setup sets it up with small defaults. A pool that runs out grows and logs one warning.
// recycle=false never reuses a slot. safe_mode honours alive checks and turns an exception
// thrown by a getter, setter or callback into a logged warning and a silent kill.
void setup(int tween_capacity, int sequence_capacity, bool recycle = true, bool safe_mode = true);
// Advances every running tween and sequence by dt seconds of game time. Things created
// during an update start moving on the next one.
void update(float dt);
// Kills every tween and sequence without completing them.
void kill_all();
// Live tweens and sequences, paused or delayed ones included; tweens owned by a sequence
// are not counted.
int running_count();

// Any 64-bit identity the caller picks (the engine uses object handles); 0 = no target.
using TargetKey = uint64_t;

struct Impl;

class Tween {
 public:
  Tween() = default;
  // Alive: running, delayed or paused; false once completed or killed.
  bool active() const;
  bool playing() const;  // active and not paused
  Tween& set_ease(Ease e);
  // loops counts whole cycles (0 is read as 1); -1 = endless. Yoyo runs odd cycles
  // end->start. The delay is waited once, before the first cycle.
  Tween& set_loops(int loops, LoopType type = LoopType::Restart);
  Tween& set_delay(float seconds);
  Tween& set_target(TargetKey key);
  // Safe mode: once this returns false the tween is killed silently, setter untouched.
  Tween& set_alive_check(std::function<bool()> alive);
  Tween& on_complete(std::function<void()> fn);
  Tween& on_update(std::function<void()> fn);  // after each step that set the value
  void pause();
  void play();
  // complete=true sets the final value (start for an even number of yoyo cycles) and runs
  // on_complete; otherwise the value stays where it is and on_complete never runs.
  void kill(bool complete = false);
  float duration() const;  // one cycle
  float elapsed() const;   // played time after the delay, all cycles
  bool operator==(const Tween&) const = default;

 private:
  friend struct Impl;
  uint32_t index_ = 0;
  uint32_t gen_ = 0;
};

// The start value is read from the getter when the tween first runs (after its delay).
Tween to(std::function<float()> get, std::function<void(float)> set, float end, float duration);
Tween to(std::function<Vec2()> get, std::function<void(Vec2)> set, Vec2 end, float duration);
Tween to(std::function<Vec3()> get, std::function<void(Vec3)> set, Vec3 end, float duration);
Tween to(std::function<Color()> get, std::function<void(Color)> set, Color end, float duration);
// Explicit start value.
Tween from_to(std::function<void(float)> set, float start, float end, float duration);
Tween from_to(std::function<void(Vec2)> set, Vec2 start, Vec2 end, float duration);
Tween from_to(std::function<void(Vec3)> set, Vec3 start, Vec3 end, float duration);
Tween from_to(std::function<void(Color)> set, Color start, Color end, float duration);

// A timeline of tweens, intervals and callbacks. Build it before its first update; items
// cannot be added from inside the sequence's own callbacks.
class Sequence {
 public:
  Sequence() = default;
  // The tween now belongs to the sequence and runs after everything already in it.
  // Configure the tween before appending it; endless loops are read as one cycle.
  Sequence& append(Tween t);
  // Starts together with the previously appended item.
  Sequence& join(Tween t);
  Sequence& append_interval(float seconds);
  Sequence& append_callback(std::function<void()> fn);
  Sequence& insert_callback(float at_seconds, std::function<void()> fn);
  // Restart passes put the tweens back to their first start values and rerun callbacks;
  // Yoyo passes play the timeline backwards on even passes.
  Sequence& set_loops(int loops, LoopType type = LoopType::Restart);
  Sequence& set_target(TargetKey key);
  Sequence& set_alive_check(std::function<bool()> alive);
  Sequence& on_complete(std::function<void()> fn);
  bool active() const;
  bool playing() const;
  void pause();
  void play();
  // complete=true puts every tween in its final state and runs on_complete; callbacks
  // still ahead on the timeline are skipped.
  void kill(bool complete = false);
  float duration() const;  // one pass
  bool operator==(const Sequence&) const = default;

 private:
  friend struct Impl;
  uint32_t index_ = 0;
  uint32_t gen_ = 0;
};

// Starts running on the next update.
Sequence sequence();

// Kills every tween and sequence with this target, and every sequence holding a tween with
// it; returns how many were killed.
int kill_target(TargetKey key, bool complete = false);

}  // namespace bz::tw

// Scene-object tweens: each takes the object (or component) as its target, so kill(x) stops
// every tween of it, and each dies quietly with its target.
namespace bz {
class Transform;
class Component;
class AudioSource;
class Graphic;
class CanvasGroup;
}  // namespace bz

namespace bz::tw {

TargetKey key_of(const Transform& t);
TargetKey key_of(const Component& c);

Tween move(Transform& t, Vec3 to, float duration);
Tween move_local(Transform& t, Vec3 to, float duration);
Tween move_x(Transform& t, float x, float duration);
Tween move_y(Transform& t, float y, float duration);
Tween local_move_x(Transform& t, float x, float duration);
Tween local_move_y(Transform& t, float y, float duration);
Tween scale(Transform& t, Vec3 to, float duration);
Tween rotate(Transform& t, Vec3 euler_deg, float duration);
// Opacity of an interface graphic, a group, or the volume of an audio player.
Tween fade(Graphic& g, float alpha, float duration);
Tween fade(CanvasGroup& g, float alpha, float duration);
Tween fade(AudioSource& s, float volume, float duration);

int kill(Transform& t, bool complete = false);
int kill(Component& c, bool complete = false);

}  // namespace bz::tw
