// Cameras, sorting layers, the renderer and collider registries, and 2D ray casts.
#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/world_draw.h"
#include "platform/engine/app.h"

namespace bz {
namespace {

// Never destroyed: components may unregister from static destructors after main returns.
struct Registry {
  std::vector<Renderer*> renderers;
  // Changes with each add to or removal from renderers, so a reader that remembers the number can
  // tell that a list built earlier is stale.
  uint64_t renderers_version = 1;
  std::vector<Camera*> cameras;  // in enable order, so "the first camera" is stable
  std::vector<BoxCollider2D*> colliders;
  std::vector<std::string> layers{"Background", "Default", "Device", "Foreground", "Effects"};
  uint32_t next_serial = 1;
};

Registry& reg() {
  static Registry* r = new Registry;
  return *r;
}

template <class T>
void remove_ordered(std::vector<T*>& v, T* p) {
  auto it = std::find(v.begin(), v.end(), p);
  if (it != v.end()) v.erase(it);
}

// Fills the gap with the last entry instead of shifting: removing B from [A, B, C, D] leaves [A,
// D, C]. That suits only lists whose order carries no meaning; cameras and colliders go through
// remove_ordered because their scans favour the earliest entry.
template <class T>
void remove_unordered(std::vector<T*>& v, T* p) {
  auto it = std::find(v.begin(), v.end(), p);
  if (it == v.end()) return;
  *it = v.back();
  v.pop_back();
}

}  // namespace

const std::vector<Renderer*>& live_renderers() { return reg().renderers; }
uint64_t live_renderers_version() { return reg().renderers_version; }

// ---------------------------------------------------------------------------------------------
// Camera

Camera::~Camera() {
  if (registered_) remove_ordered(reg().cameras, this);
}

void Camera::on_enable() {
  if (registered_) return;
  registered_ = true;
  reg().cameras.push_back(this);
}

void Camera::on_disable() {
  if (!registered_) return;
  registered_ = false;
  remove_ordered(reg().cameras, this);
}

// Picks the earliest enabled camera that is flagged is_main and not destroyed. The result is null
// when none qualifies, so callers have to test it.
Camera* Camera::main() {
  for (Camera* c : reg().cameras)
    if (c->is_main && !c->destroyed()) return c;
  return nullptr;
}

// orthographic_size is half the visible height in world units, so a size of 5 spreads the screen
// height over 10 units. Zero, negative and NaN sizes are replaced by 10, which also keeps the
// divisor above zero.
float Camera::pixels_per_unit() const {
  const float size = orthographic_size > 0 ? orthographic_size : 10;
  return Screen::kHeight / (2 * size);
}

// Exact inverse of world_to_screen(): the screen centre maps to the camera's position. Only
// position and zoom count, camera rotation is not applied, and the result lies on z = 0.
Vec3 Camera::screen_to_world(Vec2 s) const {
  const float ppu = pixels_per_unit();
  const Vec3 c = transform().position();
  return {c.x + (s.x - Screen::kWidth * 0.5f) / ppu, c.y + (s.y - Screen::kHeight * 0.5f) / ppu, 0};
}

Vec2 Camera::world_to_screen(Vec3 w) const {
  const float ppu = pixels_per_unit();
  const Vec3 c = transform().position();
  return {Screen::kWidth * 0.5f + (w.x - c.x) * ppu, Screen::kHeight * 0.5f + (w.y - c.y) * ppu};
}

WorldView WorldView::current() {
  WorldView v;
  // Without a main camera the view keeps the default values of its members.
  if (Camera* c = Camera::main()) {
    v.center = c->transform().position().xy();
    v.pixels_per_unit = c->pixels_per_unit();
    v.background = c->background;
  }
  return v;
}

// ---------------------------------------------------------------------------------------------
// Sorting layers

void SortingLayers::set(std::vector<std::string> names) {
  reg().layers = std::move(names);
  // Layer indices cached by renderers are positions in the old list; the new generation number
  // marks them as outdated.
  ++detail::sorting_layers_generation;
}

// An exact match wins wherever it stands. An unknown name gets the position of "Default", which is
// 1 in the initial list, or 0 if the list has no such layer.
int SortingLayers::index_of(const std::string& name) {
  const auto& l = reg().layers;
  int fallback = 0;
  for (size_t i = 0; i < l.size(); ++i) {
    if (l[i] == name) return static_cast<int>(i);
    if (l[i] == "Default") fallback = static_cast<int>(i);
  }
  return fallback;
}

const std::vector<std::string>& SortingLayers::names() { return reg().layers; }

// ---------------------------------------------------------------------------------------------
// Renderer

Renderer::Renderer(Kind k) : kind_(k), serial_(reg().next_serial++) {}

Renderer::~Renderer() {
  if (registered_) {
    remove_unordered(reg().renderers, this);
    ++reg().renderers_version;
  }
}

void Renderer::set_sorting_layer_name(std::string name) {
  layer_name_ = std::move(name);
  // Forgets the generation at which the cached index was taken, since that index belongs to the
  // previous name.
  layer_generation_ = 0;
}

void Renderer::refresh_layer_index() const {
  layer_index_ = SortingLayers::index_of(layer_name_);
  layer_generation_ = detail::sorting_layers_generation;
}

// Computes the quad in local units around the pivot. A 100 x 50 rect at 100 pixels per unit with a
// centred pivot gives x from -0.5 to 0.5 and y from -0.25 to 0.25. On false, g is left untouched.
bool sprite_geometry(const Sprite* s, SpriteRenderer::Geometry& g) {
  if (!s || !s->texture()) return false;
  const Texture& t = *s->texture();
  const Rect rc = s->rect();
  // Written as !(w > 0) so that a NaN size is rejected along with zero and negative ones.
  if (t.width() <= 0 || t.height() <= 0 || !(rc.w > 0) || !(rc.h > 0)) return false;
  const float w = rc.w / s->pixels_per_unit(), h = rc.h / s->pixels_per_unit();
  g.x0 = -s->pivot().x * w;
  g.y0 = -s->pivot().y * h;
  g.x1 = g.x0 + w;
  g.y1 = g.y0 + h;
  const float tw = static_cast<float>(t.width()), th = static_cast<float>(t.height());
  // Sprite rects count rows from the bottom; texture rows (and v) from the top.
  g.u0 = rc.x / tw;
  g.u1 = (rc.x + rc.w) / tw;
  // In a texture 100 rows high, a rect with y = 20 and h = 30 gets v_bottom = 0.8 and v_top = 0.5.
  g.v_bottom = 1 - rc.y / th;
  g.v_top = 1 - (rc.y + rc.h) / th;
  g.texture = &t;
  return true;
}

void SpriteRenderer::refresh_geometry() const {
  // The sprite is recorded even when its geometry turns out invalid, so geometry_valid_ describes
  // the sprite in geometry_of_.
  geometry_of_ = sprite;
  geometry_valid_ = sprite_geometry(sprite.get(), geometry_);
}

void Renderer::on_enable() {
  if (!registered_) {
    registered_ = true;
    reg().renderers.push_back(this);
    ++reg().renderers_version;
  }
  // The hook runs on each call, even when the renderer was already listed; only the list and its
  // version are guarded by registered_.
  on_renderer_enable();
}

void Renderer::on_disable() {
  if (registered_) {
    registered_ = false;
    remove_unordered(reg().renderers, this);
    ++reg().renderers_version;
  }
  on_renderer_disable();
}

// ---------------------------------------------------------------------------------------------
// Colliders and queries

BoxCollider2D::~BoxCollider2D() {
  if (registered_) remove_ordered(reg().colliders, this);
}

void BoxCollider2D::on_enable() {
  if (registered_) return;
  registered_ = true;
  reg().colliders.push_back(this);
}

void BoxCollider2D::on_disable() {
  if (!registered_) return;
  registered_ = false;
  remove_ordered(reg().colliders, this);
}

namespace {

struct LocalBox {
  Mat4 to_local;
  Vec2 lo, hi;
};

// False for a box squashed to nothing, which can neither be hit nor contain a point.
bool local_box(const BoxCollider2D& c, LocalBox& b) {
  const Mat4& m = c.transform().local_to_world();
  // Determinant of the x/y part of the matrix: scales of 2 and 3 give 6, a zero scale gives 0. It
  // is tested before inverse(), which needs a non-singular matrix.
  if (std::fabs(m.m[0] * m.m[5] - m.m[4] * m.m[1]) < 1e-12f) return false;
  b.to_local = m.inverse();
  // The absolute value keeps lo at or below hi for a negative size, as the range tests below rely
  // on.
  const Vec2 h{std::fabs(c.size.x) * 0.5f, std::fabs(c.size.y) * 0.5f};
  b.lo = c.offset - h;
  b.hi = c.offset + h;
  return true;
}

}  // namespace

// Clips the ray against each box in that box's own space, where its sides are axis-aligned, and
// keeps the nearest hit. An unusable direction or distance, or no hit, returns the default
// RaycastHit2D.
RaycastHit2D Physics2D::raycast(Vec2 origin, Vec2 direction, float distance) {
  RaycastHit2D best;
  const float len = length(direction);
  if (!(len > 1e-12f) || !(distance >= 0)) return best;
  // With a unit direction the ray parameter t is a world distance and can be compared with the
  // distance limit directly.
  const Vec2 d = direction * (1 / len);
  float best_t = std::numeric_limits<float>::infinity();
  for (BoxCollider2D* c : reg().colliders) {
    if (c->destroyed()) continue;
    LocalBox b;
    if (!local_box(*c, b)) continue;
    // The map is affine, so the ray parameter is the same in both spaces.
    const Vec3 o = b.to_local.transform_point({origin.x, origin.y, 0});
    // Must not be normalised: its length carries the box's scale. For a box scaled by 2 it is 0.5
    // long, and dividing by it below turns local lengths back into world distances.
    const Vec3 ld = b.to_local.transform_vector({d.x, d.y, 0});
    float t0 = -std::numeric_limits<float>::infinity(), t1 = std::numeric_limits<float>::infinity();
    const float os[2] = {o.x, o.y}, ds[2] = {ld.x, ld.y}, los[2] = {b.lo.x, b.lo.y},
                his[2] = {b.hi.x, b.hi.y};
    bool miss = false;
    for (int a = 0; a < 2 && !miss; ++a) {
      // The ray runs parallel to this pair of sides, so dividing would give infinities or NaN. It
      // can only hit if it starts between them.
      if (std::fabs(ds[a]) < 1e-12f) {
        miss = os[a] < los[a] || os[a] > his[a];
        continue;
      }
      float ta = (los[a] - os[a]) / ds[a], tb = (his[a] - os[a]) / ds[a];
      if (ta > tb) std::swap(ta, tb);
      // The ray is inside the box from the latest entry to the earliest exit over both axes. For
      // sides at -1 and 1, a start at -5 and a step of 1, this axis gives entry 4 and exit 6.
      t0 = std::max(t0, ta);
      t1 = std::min(t1, tb);
      miss = t0 > t1;
    }
    // A negative exit means that the whole box lies behind the origin.
    if (miss || t1 < 0) continue;
    // When the origin is inside the box, the entry is negative and the hit is reported at distance
    // 0.
    const float t = std::max(t0, 0.f);
    // Using >= lets the collider enabled first win a tie.
    if (t > distance || t >= best_t) continue;
    best_t = t;
    best.collider = c;
    best.distance = t;
    best.point = origin + d * t;
  }
  return best;
}

// Returns the first match in enable order, not the nearest or topmost one. Points exactly on an
// edge count as inside.
BoxCollider2D* Physics2D::overlap_point(Vec2 p) {
  for (BoxCollider2D* c : reg().colliders) {
    if (c->destroyed()) continue;
    LocalBox b;
    if (!local_box(*c, b)) continue;
    const Vec3 l = b.to_local.transform_point({p.x, p.y, 0});
    if (l.x >= b.lo.x && l.x <= b.hi.x && l.y >= b.lo.y && l.y <= b.hi.y) return c;
  }
  return nullptr;
}

}  // namespace bz
