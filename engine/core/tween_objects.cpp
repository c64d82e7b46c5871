/*
 * Builds tweens that drive a transform's position, scale or rotation, or the opacity or volume of
 * a component. A factory passes bind a getter, a setter, an end value and a duration, and bind
 * registers them with the tween library along with a target key and an alive check. The getters
 * and setters hold raw pointers, so the alive check is what reports that the target has gone. The
 * kill functions derive their key through the same key_of overloads, which is how they find tweens
 * made here.
 */
#include "platform/engine.h"
#include "platform/tween.h"

namespace bz::tw {
namespace {

// V is given explicitly by callers because it fixes the std::function signatures; G and S are
// deduced from the lambdas.
template <class V, class G, class S>
Tween bind(TargetKey key, std::function<bool()> alive, G get, S set, V end, float duration) {
  Tween t = to(std::function<V()>(get), std::function<void(V)>(set), end, duration);
  t.set_target(key).set_alive_check(std::move(alive));
  return t;
}

// Chosen over the template for a Transform, so liveness follows the owning game object, matching
// what key_of uses.
std::function<bool()> alive_of(Transform& t) {
  Ref<GameObject> r(&t.game_object());
  return [r] { return bool(r); };
}
template <class C>
std::function<bool()> alive_of(C& c) {
  Ref<C> r(&c);
  return [r] { return bool(r); };
}

}  // namespace

// Transform tweens are filed under the game object's key, while fades use the component's own. A
// kill has to be given the same kind of object the tween was started on.
TargetKey key_of(const Transform& t) { return t.game_object().handle().key(); }
TargetKey key_of(const Component& c) { return c.handle().key(); }

Tween move(Transform& t, Vec3 to_pos, float duration) {
  Transform* p = &t;
  return bind<Vec3>(key_of(t), alive_of(t), [p] { return p->position(); }, [p](Vec3 v) { p->set_position(v); },
                    to_pos, duration);
}

Tween move_local(Transform& t, Vec3 to_pos, float duration) {
  Transform* p = &t;
  return bind<Vec3>(key_of(t), alive_of(t), [p] { return p->local_position(); },
                    [p](Vec3 v) { p->set_local_position(v); }, to_pos, duration);
}

Tween move_x(Transform& t, float x, float duration) {
  Transform* p = &t;
  return bind<float>(key_of(t), alive_of(t), [p] { return p->position().x; },
                     [p](float v) {
                       // Reads the position afresh on each call and replaces only x, so a move_y
                       // running alongside keeps its progress. With the object at (1, 2, 3), a
                       // value of 5 writes (5, 2, 3).
                       Vec3 q = p->position();
                       p->set_position({v, q.y, q.z});
                     },
                     x, duration);
}

Tween move_y(Transform& t, float y, float duration) {
  Transform* p = &t;
  return bind<float>(key_of(t), alive_of(t), [p] { return p->position().y; },
                     [p](float v) {
                       Vec3 q = p->position();
                       p->set_position({q.x, v, q.z});
                     },
                     y, duration);
}

Tween local_move_x(Transform& t, float x, float duration) {
  Transform* p = &t;
  return bind<float>(key_of(t), alive_of(t), [p] { return p->local_position().x; },
                     [p](float v) {
                       Vec3 q = p->local_position();
                       p->set_local_position({v, q.y, q.z});
                     },
                     x, duration);
}

Tween local_move_y(Transform& t, float y, float duration) {
  Transform* p = &t;
  return bind<float>(key_of(t), alive_of(t), [p] { return p->local_position().y; },
                     [p](float v) {
                       Vec3 q = p->local_position();
                       p->set_local_position({q.x, v, q.z});
                     },
                     y, duration);
}

Tween scale(Transform& t, Vec3 to_scale, float duration) {
  Transform* p = &t;
  return bind<Vec3>(key_of(t), alive_of(t), [p] { return p->local_scale(); },
                    [p](Vec3 v) { p->set_local_scale(v); }, to_scale, duration);
}

// The angles go in as a plain Vec3 with no wrapping: a turn from 350 to 10 keeps 10 as its end,
// not 370.
Tween rotate(Transform& t, Vec3 euler, float duration) {
  Transform* p = &t;
  return bind<Vec3>(key_of(t), alive_of(t), [p] { return p->local_euler_angles(); },
                    [p](Vec3 v) { p->set_local_euler_angles(v); }, euler, duration);
}

Tween fade(Graphic& g, float alpha, float duration) {
  Graphic* p = &g;
  return bind<float>(key_of(g), alive_of(g), [p] { return p->color().a; },
                     [p](float v) {
                       // Takes the current colour each time, so changes made to red, green or blue
                       // during the fade survive.
                       Color c = p->color();
                       c.a = v;
                       p->set_color(c);
                     },
                     alpha, duration);
}

Tween fade(CanvasGroup& g, float alpha, float duration) {
  CanvasGroup* p = &g;
  return bind<float>(key_of(g), alive_of(g), [p] { return p->alpha; }, [p](float v) { p->alpha = v; }, alpha,
                     duration);
}

Tween fade(AudioSource& s, float volume, float duration) {
  AudioSource* p = &s;
  return bind<float>(key_of(s), alive_of(s), [p] { return p->volume(); }, [p](float v) { p->set_volume(v); },
                     volume, duration);
}

int kill(Transform& t, bool complete) { return kill_target(key_of(t), complete); }
int kill(Component& c, bool complete) { return kill_target(key_of(c), complete); }

}  // namespace bz::tw
