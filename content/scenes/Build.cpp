/*
 * Builds scene objects from code: each builder creates a game object, adds the component it is
 * named for, fills in its settings and returns a pointer the scene can wire further. The overloads
 * that take a description mostly unpack it into the positional ones, then set what those have no
 * parameter for. Interface elements other than the stretched fill get their layout from one
 * routine, so a position means the same for an image, a text or a button. Sprites and particle
 * systems name their sorting layer by string, from the list declared here.
 */
#include "content/scenes/Build.h"

#include <filesystem>

#include "assets/SpriteTextureLoader.h"

namespace bz::build {
namespace {

// Pixels of the rasterised art per world unit: 48 design pixels, drawn at twice the size.
constexpr float kArtPixelsPerUnit = 96;

}  // namespace

std::string local_site() {
  std::error_code ec;
  const std::filesystem::path site = std::filesystem::path(Application::data_path()) / "pages";
  // With an error code passed in, a failure here doesn't throw; the path is then used as it was
  // built.
  const std::filesystem::path abs = std::filesystem::absolute(site, ec);
  std::string out = file_address((ec ? site : abs.lexically_normal()).generic_string());
  while (out.size() > 7 && out.back() == '/') out.pop_back();
  return out;
}

// Layers outrank sorting_order, which decides only within one layer: the razor's foil at 2 covers
// its teeth at 1 because both are in "Device".
void use_layers() { SortingLayers::set({"Background", "Default", "Device", "Foreground", "Effects"}); }

GameObject* sprite(const std::string& name, Transform* parent, const std::string& sprite_name, Vec3 pos,
                   float scale, const std::string& layer, int order) {
  GameObject* go = GameObject::create(name, parent);
  go->transform().set_local_position(pos);
  go->transform().set_local_scale({scale, scale, 1});
  auto* sr = go->add_component<SpriteRenderer>();
  // An empty name leaves the renderer without a picture, which the streamed variant relies on.
  if (!sprite_name.empty()) sr->sprite = Sprite::load(sprite_name);
  sr->set_sorting_layer_name(layer);
  sr->sorting_order = order;
  return go;
}

// The backdrop is rasterised at its design size, half the others' scale, so it is drawn at twice theirs.
GameObject* background() {
  return sprite("Background", nullptr, "background", {0, 0, 0}, 2, "Background", 0);
}

Canvas* canvas(const std::string& name, int sorting_order) {
  GameObject* go = GameObject::create(name);
  auto* c = go->add_component<Canvas>();
  c->sorting_order = sorting_order;
  return c;
}

// Both anchors are one point, so the rect doesn't stretch with its parent and size_delta is its
// full size. The pivot stays central whatever the anchor: a 60 high title at -70 from the top
// covers 40 to 100 units below that edge.
RectTransform* rect(GameObject* go, Vec2 anchor, Vec2 pos, Vec2 size) {
  // An object that already has a rect keeps it and is only laid out anew.
  auto* rt = go->get_component<RectTransform>();
  if (!rt) rt = go->add_component<RectTransform>();
  rt->anchor_min = anchor;
  rt->anchor_max = anchor;
  rt->pivot = {0.5f, 0.5f};
  rt->set_anchored_position(pos);
  rt->size_delta = size;
  return rt;
}

GameObject* node(const std::string& name, Transform* parent, Vec2 anchor, Vec2 pos, Vec2 size) {
  GameObject* go = GameObject::create(name, parent);
  rect(go, anchor, pos, size);
  return go;
}

GameObject* fill(const std::string& name, Transform* parent) {
  GameObject* go = GameObject::create(name, parent);
  go->add_component<RectTransform>()->set_fill_parent();
  return go;
}

Image* image(const std::string& name, Transform* parent, const std::string& sprite_name, Vec2 anchor,
             Vec2 pos, Vec2 size, Color color) {
  GameObject* go = node(name, parent, anchor, pos, size);
  auto* img = go->add_component<Image>();
  if (!sprite_name.empty()) img->sprite = Sprite::load(sprite_name);
  img->set_color(color);
  return img;
}

Text* text(const std::string& name, Transform* parent, const std::string& s, Vec2 anchor, Vec2 pos, Vec2 size,
           float font_size, Color color, bool bold) {
  GameObject* go = node(name, parent, anchor, pos, size);
  auto* t = go->add_component<Text>();
  t->text = s;
  t->font_size = font_size;
  t->set_color(color);
  t->bold = bold;
  return t;
}

Button* button(const std::string& name, Transform* parent, const std::string& sprite_name, Vec2 anchor,
               Vec2 pos, Vec2 size, std::function<void()> fn) {
  Image* img = image(name, parent, sprite_name, anchor, pos, size);
  auto* b = img->game_object().add_component<Button>();
  // An empty function is never registered, since calling one would throw.
  if (fn) b->add_on_click(std::move(fn));
  return b;
}

GameObject* sprite(const SpriteDef& d) {
  if (!d.streamed) return sprite(d.name, d.parent, d.sprite, d.pos, d.scale, d.layer, d.order);
  // The loader cuts its sprites at its own pixels per unit; the art is drawn for 96.
  const float scale = d.scale * SpriteTextureLoader::kPixelsPerUnit / kArtPixelsPerUnit;
  // The loader's pixels per unit cancel out: a picture 600 pixels wide ends up 600 / 96 = 6.25
  // units wide at scale 1, as an unstreamed one does.
  GameObject* go = sprite(d.name, d.parent, "", d.pos, scale, d.layer, d.order);
  go->add_component<SpriteTextureLoader>()->fileName = d.sprite;
  return go;
}

Image* image(const ImageDef& d) {
  Image* img = image(d.name, d.parent, d.sprite, d.anchor, d.pos, d.size, d.color);
  img->raycast_target = d.raycast;
  return img;
}

Text* text(const TextDef& d) {
  return text(d.name, d.parent, d.text, d.anchor, d.pos, d.size, d.fontSize, d.color, d.bold);
}

ParticleSystem* particles(const ParticleDef& d) {
  GameObject* go = GameObject::create(d.name, d.parent);
  go->transform().set_local_position(d.pos);
  go->transform().set_local_euler_angles({0, 0, d.angle});
  auto* ps = go->add_component<ParticleSystem>();
  ps->play_on_awake = false;
  ps->start_color = d.color;
  ps->end_color = d.endColor;
  ps->start_speed = d.speed;
  ps->start_speed_random = d.speedRandom;
  ps->start_size = d.size;
  ps->start_size_random = d.sizeRandom;
  ps->end_size_factor = d.endSize;
  ps->start_lifetime = d.lifetime;
  ps->start_lifetime_random = d.lifetimeRandom;
  ps->rate_over_time = d.rate;
  ps->gravity = d.gravity;
  ps->cone_angle_deg = d.cone;
  ps->shape_radius = d.radius;
  // The cap holds back only dense effects: 80 particles a second living 0.7 seconds keep about 56
  // alive, well under the default 500.
  ps->max_particles = d.maxParticles;
  ps->blend = d.blend;
  ps->set_sorting_layer_name(d.layer);
  ps->sorting_order = d.order;
  return ps;
}

Button* button(const ImageDef& d, std::function<void()> fn) {
  // Going through the description keeps its raycast flag; with that off, the pointer would pass
  // through the button.
  Image* img = image(d);
  auto* b = img->game_object().add_component<Button>();
  if (fn) b->add_on_click(std::move(fn));
  return b;
}

}  // namespace bz::build
