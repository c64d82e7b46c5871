#pragma once
// Small helpers for writing scenes as code: sprites in world units, interface elements in
// canvas units (540 x 960, origin bottom-left).
#include <functional>
#include <memory>
#include <string>

#include "platform/engine.h"

namespace bz::build {

constexpr Vec2 kTopLeft{0, 1}, kTop{0.5f, 1}, kTopRight{1, 1}, kCenter{0.5f, 0.5f}, kBottom{0.5f, 0},
    kBottomLeft{0, 0};

// Descriptions with named fields, for the builders below.
struct SpriteDef {
  std::string name{};
  Transform* parent = nullptr;
  std::string sprite{};
  Vec3 pos{};
  float scale = 1;
  std::string layer = "Default";
  int order = 0;
  // Read when the scene loads and gone with it, instead of kept for the whole run.
  bool streamed = false;
};
struct ImageDef {
  std::string name{};
  Transform* parent = nullptr;
  std::string sprite{};  // empty: a plain coloured rect
  Vec2 anchor = kCenter;
  Vec2 pos{};
  Vec2 size{};
  Color color = Color(1, 1, 1, 1);
  bool raycast = true;  // false: pointer events pass through
};
struct TextDef {
  std::string name{};
  Transform* parent = nullptr;
  std::string text{};
  Vec2 anchor = kCenter;
  Vec2 pos{};
  Vec2 size{};
  float fontSize = 24;
  Color color = Color(1, 1, 1, 1);
  bool bold = false;
};
// A particle system on an object of its own; it emits along the object's up, turned by angle.
struct ParticleDef {
  std::string name{};
  Transform* parent = nullptr;
  Vec3 pos{};
  float angle = 0;  // degrees about z
  Color color = Color(1, 1, 1, 1);
  Color endColor = Color(1, 1, 1, 0);
  float speed = 1, speedRandom = 0;
  float size = 0.3f, sizeRandom = 0, endSize = 1;  // endSize: factor at the end of life
  float lifetime = 1, lifetimeRandom = 0;
  float rate = 10;
  float gravity = 0;
  float cone = 25;  // half-angle, degrees
  float radius = 0;
  int maxParticles = 500;
  BlendMode blend = BlendMode::Additive;
  std::string layer = "Effects";
  int order = 0;
};

GameObject* sprite(const SpriteDef& d);
Image* image(const ImageDef& d);
Text* text(const TextDef& d);
// The image with a button calling fn.
Button* button(const ImageDef& d, std::function<void()> fn);
// Made stopped: a tool's particle group starts it.
ParticleSystem* particles(const ParticleDef& d);

// The world's sorting layers, back to front.
void use_layers();

// The file address of the local site shipped in the package (its pages folder), without a
// trailing slash; page paths are appended to it.
std::string local_site();

GameObject* sprite(const std::string& name, Transform* parent, const std::string& sprite_name, Vec3 pos,
                   float scale, const std::string& layer, int order);

// The full-screen backdrop. Its picture is a smooth gradient rasterised at a quarter of the usual
// width and height (the SVG's data-raster-scale), so the first scene decodes it quickly; drawn
// four times larger it covers the same world size.
GameObject* background();

Canvas* canvas(const std::string& name, int sorting_order);

// A rect at an anchor point (anchor == pivot), centred at pos relative to that anchor.
RectTransform* rect(GameObject* go, Vec2 anchor, Vec2 pos, Vec2 size);
GameObject* node(const std::string& name, Transform* parent, Vec2 anchor, Vec2 pos, Vec2 size);
GameObject* fill(const std::string& name, Transform* parent);

Image* image(const std::string& name, Transform* parent, const std::string& sprite_name, Vec2 anchor,
             Vec2 pos, Vec2 size, Color color = Color(1, 1, 1, 1));
Text* text(const std::string& name, Transform* parent, const std::string& s, Vec2 anchor, Vec2 pos, Vec2 size,
           float font_size, Color color = Color(1, 1, 1, 1), bool bold = false);
// An image with a button calling fn.
Button* button(const std::string& name, Transform* parent, const std::string& sprite_name, Vec2 anchor,
               Vec2 pos, Vec2 size, std::function<void()> fn);

}  // namespace bz::build
