// CPU particle simulation.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/engine/app.h"
#include "platform/engine/render.h"

namespace bz {
namespace {

constexpr int kParticleCap = 100000;
constexpr float kGravity = 9.81f;

// Negative limits become 0 and 250000 becomes 100000, so the result is fit for reserve().
int capped_max(int m) { return std::clamp(m, 0, kParticleCap); }

// Varies value by up to the given fraction either way: 5 with 0.2 gives 4 to 6.
float spread(float value, float fraction) {
  if (fraction == 0) return value;
  return value * (1 + random_range(-fraction, fraction));
}

// Mean length of the x and y axes of a world matrix: how much the object scales its particles.
float uniform_scale(const Mat4& m) {
  return 0.5f * (std::sqrt(m.m[0] * m.m[0] + m.m[1] * m.m[1]) + std::sqrt(m.m[4] * m.m[4] + m.m[5] * m.m[5]));
}

}  // namespace

template <class F>
void ParticleSystem::for_tree(bool with_children, F&& f) {
  if (!with_children) {
    f(*this);
    return;
  }
  // Inactive children too, so a stop or clear reaches systems switched off meanwhile.
  for (ParticleSystem* ps : game_object().get_components_in_children<ParticleSystem>(true)) f(*ps);
}

void ParticleSystem::play_self() {
  // Playing while already emitting changes nothing. After a stop, the cycle begins anew and
  // particles still alive are kept.
  if (emitting_) return;
  playing_ = emitting_ = true;
  cycle_time_ = 0;
  emit_carry_ = 0;
  particles_.reserve(static_cast<size_t>(capped_max(max_particles)));
}

void ParticleSystem::play(bool with_children) {
  for_tree(with_children, [](ParticleSystem& p) { p.play_self(); });
}

void ParticleSystem::stop(bool with_children) {
  // Ends emission only: simulate() goes on moving and ageing the living particles until they
  // expire.
  for_tree(with_children, [](ParticleSystem& p) { p.playing_ = p.emitting_ = false; });
}

void ParticleSystem::clear(bool with_children) {
  for_tree(with_children, [](ParticleSystem& p) { p.particles_.clear(); });
}

// Works whether or not the system is playing. Particles beyond the limit are dropped, not queued.
void ParticleSystem::emit(int n) {
  particles_.reserve(static_cast<size_t>(capped_max(max_particles)));
  for (int i = 0; i < n; ++i) emit_one();
}

void ParticleSystem::on_renderer_enable() {
  if (play_on_awake) play_self();
}

void ParticleSystem::on_renderer_disable() {
  particles_.clear();
  playing_ = emitting_ = false;
}

void ParticleSystem::emit_one() {
  if (static_cast<int>(particles_.size()) >= capped_max(max_particles)) return;
  const float lifetime = spread(start_lifetime, start_lifetime_random);
  if (!(lifetime > 0)) return;
  const float speed = spread(start_speed, start_speed_random);
  float size = spread(start_size, start_size_random);

  constexpr float kDeg = std::numbers::pi_v<float> / 180.f;
  // The angle is measured from straight up: 0 gives (0, 1) and 90 degrees gives (-1, 0).
  const float a = cone_angle_deg != 0 ? random_range(-cone_angle_deg, cone_angle_deg) * kDeg : 0.f;
  Vec3 dir{-std::sin(a), std::cos(a), 0};
  Vec3 off{};
  if (shape_radius > 0) {
    // sqrt keeps the disc evenly filled rather than crowded at the centre.
    const float r = shape_radius * std::sqrt(random_range(0, 1));
    const float th = random_range(0, 2 * std::numbers::pi_v<float>);
    off = {r * std::cos(th), r * std::sin(th), 0};
  }
  Particle p{};
  // World-space particles pass through the object's matrix once, at birth, so later movement of
  // the object leaves them behind. The direction is normalised again, so scale affects their size
  // but not their speed.
  if (world_space) {
    const Mat4& m = transform().local_to_world();
    const Vec3 wp = m.transform_point(off);
    Vec3 wd = m.transform_vector(dir);
    const float l = length(wd);
    wd = l > 1e-12f ? wd * (1 / l) : Vec3{0, 1, 0};
    p.pos = wp.xy();
    p.vel = wd.xy() * speed;
    size *= uniform_scale(m);
  } else {
    p.pos = off.xy();
    p.vel = dir.xy() * speed;
  }
  p.age = 0;
  p.lifetime = lifetime;
  p.size = size;
  particles_.push_back(p);
}

void ParticleSystem::simulate(float dt) {
  if (dt < 0) dt = 0;
  const float dv = gravity * kGravity * dt;
  // Compact in place: keeps the draw order stable and never allocates.
  size_t w = 0;
  for (size_t i = 0; i < particles_.size(); ++i) {
    // Works on a copy, and w never passes i, so no unread particle is overwritten.
    Particle p = particles_[i];
    p.age += dt;
    if (p.age >= p.lifetime) continue;
    p.vel.y -= dv;
    p.pos = p.pos + p.vel * dt;
    particles_[w++] = p;
  }
  particles_.resize(w);

  if (emitting_) {
    // Only the part of the step within the duration emits: with 0.05 s left, a step of 0.1 s
    // counts as 0.05 s and ends the emission.
    double span = dt;
    bool ends = false;
    if (!looping) {
      const double left = std::max(0.0, static_cast<double>(duration) - cycle_time_);
      if (span >= left) {
        span = left;
        ends = true;
      }
    }
    cycle_time_ += dt;
    if (looping && duration > 0) cycle_time_ = std::fmod(cycle_time_, static_cast<double>(duration));
    // Carries fractions of a particle between steps. A rate of 10 at 1/60 s adds about 0.167 per
    // step, so one particle appears on every sixth step.
    emit_carry_ += std::max(0.f, rate_over_time) * span;
    // The small margin stops float steps of 1/60 s from losing a particle to rounding.
    const int n = static_cast<int>(std::floor(emit_carry_ + 1e-6));
    // The margin can round n up to slightly more than the carry; the clamp keeps the remainder
    // from going negative.
    emit_carry_ = std::max(0.0, emit_carry_ - n);
    for (int i = 0; i < n; ++i) emit_one();
    if (ends) emitting_ = false;
  }
  // Emission may be over while particles are still alive, so playing_ lasts until the final one is
  // gone.
  if (playing_ && !emitting_ && particles_.empty()) playing_ = false;
}

void ParticleSystem::update() { simulate(Time::delta_time()); }

}  // namespace bz
