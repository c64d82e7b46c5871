// Key-frame clips on game time.
#include <algorithm>
#include <cmath>

#include "platform/engine/app.h"
#include "platform/engine/log.h"
#include "platform/engine/render.h"

namespace bz {
namespace {

// Needs keys sorted by time, which add_clip() ensures. Times outside the keys hold the first or
// last value, and an empty track yields 0.
float sample(const std::vector<AnimKey>& keys, float t) {
  if (keys.empty()) return 0;
  if (t <= keys.front().time) return keys.front().value;
  if (t >= keys.back().time) return keys.back().value;
  // Finds the first key later than t; the two returns above guarantee that it exists and has a
  // predecessor. Keys (0, 0) and (1, 10) at t = 0.25 give 2.5. Where two inner keys share a time,
  // the later one in the list becomes the left end, which makes a clean jump.
  auto it =
      std::upper_bound(keys.begin(), keys.end(), t, [](float v, const AnimKey& k) { return v < k.time; });
  const AnimKey& b = *it;
  const AnimKey& a = *(it - 1);
  const float span = b.time - a.time;
  return span > 0 ? lerp(a.value, b.value, (t - a.time) / span) : b.value;
}

// Walks one name per step: "a/b" looks up "a" from root, then "b" from there. An empty path is
// root itself, and a step that finds nothing ends the walk with null.
GameObject* find_path(GameObject& root, const std::string& path) {
  GameObject* go = &root;
  size_t start = 0;
  while (go && start < path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    Transform* t = go->transform().find(std::string_view(path).substr(start, slash - start));
    go = t ? &t->game_object() : nullptr;
    start = slash + 1;
  }
  return go;
}

}  // namespace

void Animator::add_clip(AnimClip clip) {
  for (auto& t : clip.tracks)
    std::stable_sort(t.keys.begin(), t.keys.end(),
                     [](const AnimKey& a, const AnimKey& b) { return a.time < b.time; });
  const int i = find_clip(clip.name);
  if (i >= 0) {
    // Replacing in place keeps the other clips' indices, and so current_, valid.
    clips_[i] = std::move(clip);
    // The bindings were made for the old tracks, so a clip that is being played has to be bound
    // again and starts over.
    if (i == current_) start_clip(i);
  } else {
    clips_.push_back(std::move(clip));
  }
}

// A repeated trigger name replaces its clip. The clip name is looked up only when the trigger
// fires, so the clip may be added later.
void Animator::add_trigger(std::string trigger, std::string clip) {
  for (auto& t : triggers_)
    if (t.first == trigger) {
      t.second = std::move(clip);
      return;
    }
  triggers_.emplace_back(std::move(trigger), std::move(clip));
}

void Animator::set_default_clip(std::string clip) { default_clip_ = std::move(clip); }

void Animator::set_trigger(const std::string& name) {
  for (auto& t : triggers_)
    if (t.first == name) {
      play(t.second);
      return;
    }
  log_warning("animator on '" + game_object().name() + "' has no trigger '" + name + "'");
}

// An unknown name is logged and leaves the current clip running.
bool Animator::play(const std::string& clip) {
  const int i = find_clip(clip);
  if (i < 0) {
    log_warning("animator on '" + game_object().name() + "' has no clip '" + clip + "'");
    return false;
  }
  start_clip(i);
  return true;
}

const std::string& Animator::current_clip() const {
  static const std::string none;
  return current_ >= 0 ? clips_[current_].name : none;
}

int Animator::find_clip(const std::string& name) const {
  for (size_t i = 0; i < clips_.size(); ++i)
    if (clips_[i].name == name) return static_cast<int>(i);
  return -1;
}

void Animator::start_clip(int index) {
  // Lets an update() or evaluate() further up the call stack notice that the clip was restarted
  // beneath it.
  ++play_gen_;
  current_ = index;
  time_ = 0;
  const AnimClip& clip = clips_[index];
  // One entry per track, at the same index. A track whose object is missing keeps an empty entry,
  // which evaluate() skips.
  bound_.assign(clip.tracks.size(), Bound{});
  for (size_t i = 0; i < clip.tracks.size(); ++i) {
    const AnimTrack& tr = clip.tracks[i];
    GameObject* go = find_path(game_object(), tr.path);
    if (!go) {
      log_warning("clip '" + clip.name + "' animates a missing object '" + tr.path + "'");
      continue;
    }
    Bound& b = bound_[i];
    b.go = go;
    if (tr.prop == AnimTrack::Prop::Alpha) {
      b.alpha = go->get_component<AlphaTarget>();
      // The interface pointer alone cannot tell whether its component still exists, so the
      // component is held as well and evaluate() checks it first.
      b.target = dynamic_cast<Component*>(b.alpha);
    } else if (tr.prop == AnimTrack::Prop::PosX || tr.prop == AnimTrack::Prop::PosY) {
      b.anchored = go->get_component<AnchoredPositionTarget>();
      b.target = dynamic_cast<Component*>(b.anchored);
    }
  }
  // Applies the pose at time 0 at once instead of waiting for the next update().
  evaluate();
}

// On the first enable, a clip that was already started by a play() call is kept; the default
// starts only if nothing is current.
void Animator::on_enable() {
  // Coming back on restarts the default clip, like a freshly built object.
  if (!default_clip_.empty() && (enabled_once_ || current_ < 0)) play(default_clip_);
  enabled_once_ = true;
}

void Animator::update() {
  if (current_ < 0) {
    if (default_clip_.empty() || !play(default_clip_)) return;
  }
  const AnimClip* clip = &clips_[current_];
  const uint32_t gen = play_gen_;
  time_ += Time::delta_time() * speed;
  bool ended = false;
  if (clip->loop && clip->length > 0) {
    // With a length of 2, a time of 2.5 wraps to 0.5. fmod keeps the sign, so with negative speed
    // -0.5 needs the added length to become 1.5.
    time_ = std::fmod(time_, clip->length);
    if (time_ < 0) time_ += clip->length;
  } else if (time_ >= clip->length) {
    // A clip that does not loop stays on its final pose. A looping clip of length 0 also lands
    // here, but the loop test below keeps it from moving on to next.
    time_ = clip->length;
    ended = true;
  }
  evaluate();
  // An Active track may have started another clip, and the end of the old one must not then
  // override that choice.
  if (gen != play_gen_) return;
  if (ended && !clip->loop && !clip->next.empty() && clip->next != clip->name) play(clip->next);
}

void Animator::evaluate() {
  if (current_ < 0) return;
  const AnimClip& clip = clips_[current_];
  const uint32_t gen = play_gen_;
  for (size_t i = 0; i < clip.tracks.size() && i < bound_.size(); ++i) {
    const AnimTrack& tr = clip.tracks[i];
    Bound& b = bound_[i];
    GameObject* go = b.go.get();
    if (!go || tr.keys.empty()) continue;
    const float v = sample(tr.keys, time_);
    Transform& t = go->transform();
    const bool has_target = b.target.get() != nullptr;
    switch (tr.prop) {
      case AnimTrack::Prop::PosX:
      case AnimTrack::Prop::PosY: {
        const bool x = tr.prop == AnimTrack::Prop::PosX;
        if (has_target && b.anchored) {
          // Reads the whole position and changes one axis, so separate PosX and PosY tracks can
          // drive the same object.
          Vec2 p = b.anchored->anchored_position();
          (x ? p.x : p.y) = v;
          b.anchored->set_anchored_position(p);
        } else {
          Vec3 p = t.local_position();
          (x ? p.x : p.y) = v;
          t.set_local_position(p);
        }
        break;
      }
      case AnimTrack::Prop::ScaleX:
      case AnimTrack::Prop::ScaleY:
      case AnimTrack::Prop::ScaleXY: {
        Vec3 s = t.local_scale();
        // Each test excludes the opposite single axis, so ScaleXY passes both and sets x and y
        // alike.
        if (tr.prop != AnimTrack::Prop::ScaleY) s.x = v;
        if (tr.prop != AnimTrack::Prop::ScaleX) s.y = v;
        t.set_local_scale(s);
        break;
      }
      case AnimTrack::Prop::RotZ: {
        Vec3 e = t.local_euler_angles();
        e.z = v;
        t.set_local_euler_angles(e);
        break;
      }
      case AnimTrack::Prop::Alpha:
        if (has_target && b.alpha) b.alpha->set_alpha(v);
        break;
      case AnimTrack::Prop::Active:
        // Enable steps run here and may restart this animator.
        go->set_active(v >= 0.5f);
        // bound_ now belongs to the restarted clip; going on would pair the old loop's values with
        // the new bindings.
        if (gen != play_gen_) return;
        break;
    }
  }
}

}  // namespace bz
