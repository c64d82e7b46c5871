#pragma once
// The world's render model: cameras, sorting layers, sprites, scrolling quads, lights, particles,
// key-frame animators and 2D box colliders with ray casts.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/math.h"
#include "platform/engine/object.h"
#include "platform/engine/texture.h"

namespace bz {

// Something whose opacity an animator can drive (sprites here; images and texts of the interface).
struct AlphaTarget {
  virtual ~AlphaTarget() = default;
  virtual void set_alpha(float a) = 0;
  virtual float alpha() const = 0;
};

// Interface elements positioned by anchors: an animator's PosX/PosY drive this instead of the transform.
struct AnchoredPositionTarget {
  virtual ~AnchoredPositionTarget() = default;
  virtual void set_anchored_position(Vec2 p) = 0;
  virtual Vec2 anchored_position() const = 0;
};

// Orthographic, centred on its position; orthographic_size is half the view height in world units.
class Camera : public Component {
 public:
  ~Camera() override;
  float orthographic_size = 10;
  Color background{0.06f, 0.07f, 0.09f, 1};
  bool is_main = true;

  // The first enabled camera with is_main, or nullptr.
  static Camera* main();

  float pixels_per_unit() const;  // logical screen pixels per world unit
  // Logical screen pixels, origin bottom-left, y up; the result lies at z = 0.
  Vec3 screen_to_world(Vec2 screen_px) const;
  Vec2 world_to_screen(Vec3 world) const;

  void on_enable() override;
  void on_disable() override;

 private:
  bool registered_ = false;
};

namespace detail {
// Bumped by SortingLayers::set, so renderers re-resolve their layer names lazily.
inline uint32_t sorting_layers_generation = 1;
}  // namespace detail

// Named layers drawn back to front; renderers refer to them by name.
struct SortingLayers {
  static void set(std::vector<std::string> names_back_to_front);
  // Unknown names answer the index of "Default".
  static int index_of(const std::string& name);
  static const std::vector<std::string>& names();
};

class Renderer : public Component {
 public:
  enum class Kind : uint8_t { Sprite, Mesh, Light, Particles };
  ~Renderer() override;

  const std::string& sorting_layer_name() const { return layer_name_; }
  void set_sorting_layer_name(std::string name);
  int sorting_layer_index() const {
    if (layer_generation_ != detail::sorting_layers_generation) refresh_layer_index();
    return layer_index_;
  }
  int sorting_order = 0;
  bool visible = true;

  Kind kind() const { return kind_; }
  // Creation order, the last tie-breaker of the draw order.
  uint32_t serial() const { return serial_; }

  // Keep the draw registry exact; subclasses hook in below instead.
  void on_enable() final;
  void on_disable() final;

 protected:
  explicit Renderer(Kind k);
  virtual void on_renderer_enable() {}
  virtual void on_renderer_disable() {}

 private:
  void refresh_layer_index() const;
  Kind kind_;
  uint32_t serial_;
  std::string layer_name_ = "Default";
  mutable int layer_index_ = 0;
  mutable uint32_t layer_generation_ = 0;
  bool registered_ = false;
};

class SpriteRenderer final : public Renderer, public AlphaTarget {
 public:
  SpriteRenderer() : Renderer(Kind::Sprite) {}
  std::shared_ptr<Sprite> sprite;
  bool flip_x = false, flip_y = false;

  Color color() const { return color_; }
  void set_color(Color c) { color_ = c; }
  void set_alpha(float a) override { color_.a = a; }
  float alpha() const override { return color_.a; }

  // The sprite's quad in local units (before flips) and its UVs (v down); sprites never change, so
  // this is worked out once per sprite assigned. nullptr when there is nothing to draw.
  struct Geometry {
    float x0, y0, x1, y1;
    float u0, v_bottom, u1, v_top;
    const Texture* texture;
  };
  const Geometry* geometry() const {
    if (sprite.get() != geometry_of_.get()) refresh_geometry();
    // A texture destroyed while shown leaves nothing to draw; the held sprite keeps it readable.
    return geometry_valid_ && !geometry_.texture->destroyed() ? &geometry_ : nullptr;
  }

 private:
  void refresh_geometry() const;
  Color color_;
  // Held, not just compared, so a freed sprite's address can never match a new one.
  mutable std::shared_ptr<Sprite> geometry_of_;
  mutable Geometry geometry_{};
  mutable bool geometry_valid_ = false;
};

struct Material {
  std::shared_ptr<Texture> main_texture;  // nullptr: plain colour
  // UV = (0..1) * scale + offset, repeating; scroll a texture by moving the offset.
  Vec2 main_texture_offset{0, 0};
  Vec2 main_texture_scale{1, 1};
  Color color;
};

// A quad of size world units centred on the object.
class MeshRenderer final : public Renderer {
 public:
  MeshRenderer() : Renderer(Kind::Mesh) {}
  std::shared_ptr<Material> shared_material;
  Vec2 size{1, 1};
  BlendMode blend = BlendMode::Alpha;
};

// An additive radial glow of radius world units.
class Light2D : public Renderer {
 public:
  Light2D() : Renderer(Kind::Light) {}
  Color color;
  float intensity = 1;  // scales the glow's alpha
  float radius = 3;
};

// CPU particles simulated on game time. Emission cone: the object's up (+y), spread ±cone_angle_deg.
class ParticleSystem : public Renderer {
 public:
  ParticleSystem() : Renderer(Kind::Particles) {}

  bool looping = true;
  float duration = 5;  // seconds of emission per cycle
  bool play_on_awake = true;
  float start_lifetime = 1, start_speed = 5, start_size = 0.3f;
  Color start_color;
  // Random spread as a fraction of the value: 0.2 means ±20 %.
  float start_lifetime_random = 0, start_speed_random = 0, start_size_random = 0;
  float rate_over_time = 10;  // particles per second while emitting
  int max_particles = 500;
  float gravity = 0;  // multiple of 9.81 units/s² pulling down (along -y of the simulation space)
  float cone_angle_deg = 25;
  float shape_radius = 0;          // particles start within a disc of this radius around the object
  bool world_space = true;         // false: particles move with the object
  std::optional<Color> end_color;  // colour at the end of life (alpha included); unset keeps start_color
  float end_size_factor = 1;
  std::shared_ptr<Sprite> sprite;  // nullptr: a soft dot
  BlendMode blend = BlendMode::Additive;

  // Descendants' systems follow when with_children is true.
  void play(bool with_children = true);
  // Emission ends; live particles live out their lifetime.
  void stop(bool with_children = true);
  // Live particles vanish; playing state is unchanged.
  void clear(bool with_children = true);
  bool is_playing() const { return playing_; }
  bool is_emitting() const { return emitting_; }
  // Playing or still showing particles.
  bool is_alive() const { return playing_ || !particles_.empty(); }
  int particle_count() const { return static_cast<int>(particles_.size()); }
  // Emits at once, playing or not.
  void emit(int n);

  void update() override;

  struct Particle {
    Vec2 pos, vel;  // world or local units, see world_space
    float age, lifetime, size;
  };
  const std::vector<Particle>& particles() const { return particles_; }

 protected:
  void on_renderer_enable() override;
  void on_renderer_disable() override;

 private:
  template <class F>
  void for_tree(bool with_children, F&& f);
  void play_self();
  void simulate(float dt);
  void emit_one();

  std::vector<Particle> particles_;  // pooled: capacity grows to max_particles, then stays
  bool playing_ = false, emitting_ = false;
  double cycle_time_ = 0;
  double emit_carry_ = 0;
};

struct AnimKey {
  float time;
  float value;
};

struct AnimTrack {
  enum class Prop { PosX, PosY, ScaleX, ScaleY, ScaleXY, RotZ, Alpha, Active };
  std::string path;  // "" = the animator's object, or "Child/Grandchild"
  Prop prop = Prop::PosX;
  std::vector<AnimKey> keys;  // sorted by time
};

struct AnimClip {
  std::string name;
  float length = 0;
  bool loop = false;
  std::vector<AnimTrack> tracks;
  std::string next = {};  // non-looping: clip that follows when this one ends ("" holds the last pose)
};

// Small key-frame clips with linear interpolation, switched by named triggers.
class Animator : public Component {
 public:
  void add_clip(AnimClip clip);
  void add_trigger(std::string trigger, std::string clip);
  void set_default_clip(std::string clip);
  // Plays the clip mapped to the trigger from its start.
  void set_trigger(const std::string& name);
  // Plays a clip by name from its start; false if there is none.
  bool play(const std::string& clip);
  const std::string& current_clip() const;
  float clip_time() const { return time_; }
  float speed = 1;

  void on_enable() override;
  void update() override;

 private:
  struct Bound {
    Ref<GameObject> go;
    Ref<Component> target;  // the AlphaTarget or AnchoredPositionTarget, when the track needs one
    AlphaTarget* alpha = nullptr;
    AnchoredPositionTarget* anchored = nullptr;
  };
  int find_clip(const std::string& name) const;
  void start_clip(int index);
  void evaluate();

  std::vector<AnimClip> clips_;
  std::vector<std::pair<std::string, std::string>> triggers_;
  std::string default_clip_;
  int current_ = -1;
  float time_ = 0;
  std::vector<Bound> bound_;
  uint32_t play_gen_ = 0;  // bumped per clip start; an evaluation stops if a step it caused restarted
  bool enabled_once_ = false;
};

class BoxCollider2D : public Component {
 public:
  ~BoxCollider2D() override;
  Vec2 size{1, 1};
  Vec2 offset{0, 0};

  void on_enable() override;
  void on_disable() override;

 private:
  bool registered_ = false;
};

struct RaycastHit2D {
  BoxCollider2D* collider = nullptr;
  Vec2 point;
  float distance = 0;
  explicit operator bool() const { return collider; }
};

// Queries over the enabled box colliders on active objects, in their world pose.
struct Physics2D {
  // A ray starting inside a box hits it at distance 0.
  static RaycastHit2D raycast(Vec2 origin, Vec2 direction, float distance = 1e9f);
  static BoxCollider2D* overlap_point(Vec2 p);
};

}  // namespace bz
