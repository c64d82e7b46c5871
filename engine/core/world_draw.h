#pragma once
// Turns the world's renderers into draw list commands, through the main camera.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "engine/core/draw_list.h"
#include "platform/engine/app.h"
#include "platform/engine/render.h"

namespace bz {

// Appends every visible renderer of the loaded scenes, ordered by sorting layer, sorting order and
// creation order, and sets the clear colour from the main camera.
void build_world_draw(DrawList& out);

// The object's bounds on the logical screen (origin bottom-left, y up, like object_screen_rect), from
// its sprite or mesh renderer, else its box collider; nullopt when it has neither.
std::optional<Rect> world_screen_rect(const GameObject& go);

// The view the world is drawn through: the main camera, or a default one at the origin.
struct WorldView {
  Vec2 center{0, 0};
  float pixels_per_unit = Screen::kHeight / 20.f;
  Color background{0.06f, 0.07f, 0.09f, 1};
  static WorldView current();
  // World to logical pixels, y down (draw list space).
  Vec2 to_draw(Vec3 w) const {
    return {Screen::kWidth * 0.5f + (w.x - center.x) * pixels_per_unit,
            Screen::kHeight * 0.5f - (w.y - center.y) * pixels_per_unit};
  }
};

// Registries kept by the components' enable and disable steps.
const std::vector<Renderer*>& live_renderers();
// Changes whenever a renderer joins or leaves the registry.
uint64_t live_renderers_version();

// A sprite's quad and UVs; false when it has nothing to draw.
bool sprite_geometry(const Sprite* s, SpriteRenderer::Geometry& g);

// Textures made in code once: a soft particle dot and a radial glow.
const std::shared_ptr<Texture>& soft_dot_texture();
const std::shared_ptr<Texture>& glow_texture();

}  // namespace bz
