#include "engine/core/world_draw.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace bz {
namespace {

// Screen = origin + ax * local.x + ay * local.y: the object's world matrix seen through the view.
struct Affine2 {
  Vec2 origin, ax, ay;
  Vec2 operator()(float x, float y) const {
    return {origin.x + ax.x * x + ay.x * y, origin.y + ax.y * x + ay.y * y};
  }
};

Affine2 to_screen(const WorldView& v, const Mat4& m) {
  const float s = v.pixels_per_unit;
  // The view flips y: world up is screen down.
  return {v.to_draw(m.translation()), {m.m[0] * s, -m.m[1] * s}, {m.m[4] * s, -m.m[5] * s}};
}

struct Builder {
  DrawList& out;
  WorldView view;
  size_t first_cmd = 0;  // commands before this belong to someone else and are never extended

  // Corners counter-clockwise from bottom-left in local space; UVs likewise.
  void quad(const Texture* tex, BlendMode blend, const std::array<Vec2, 4>& p, const std::array<Vec2, 4>& uv,
            Color c) {
    DrawVertex v[4];
    for (int i = 0; i < 4; ++i) v[i] = {p[i].x, p[i].y, uv[i].x, uv[i].y, c};
    out.add_quad(tex, blend, v, Rect{}, first_cmd);
  }

  void rect(const Texture* tex, BlendMode blend, const Affine2& a, float x0, float y0, float x1, float y1,
            float u0, float v0, float u1, float v1, Color c) {
    // v0 belongs to the bottom edge (y0), v1 to the top (y1). The corners share their edge
    // vectors, so three of them follow from the first by adding.
    const Vec2 p0 = a(x0, y0);
    const Vec2 dx{a.ax.x * (x1 - x0), a.ax.y * (x1 - x0)}, dy{a.ay.x * (y1 - y0), a.ay.y * (y1 - y0)};
    const DrawVertex v[4] = {{p0.x, p0.y, u0, v0, c},
                             {p0.x + dx.x, p0.y + dx.y, u1, v0, c},
                             {p0.x + dx.x + dy.x, p0.y + dx.y + dy.y, u1, v1, c},
                             {p0.x + dy.x, p0.y + dy.y, u0, v1, c}};
    out.add_quad(tex, blend, v, Rect{}, first_cmd);
  }

  void reserve_quads(size_t n) {
    out.vertices.reserve(out.vertices.size() + 4 * n);
    out.indices.reserve(out.indices.size() + 6 * n);
  }

  void draw(const Renderer& r) {
    if (!r.visible || r.destroyed()) return;
    switch (r.kind()) {
      case Renderer::Kind::Sprite:
        sprite(static_cast<const SpriteRenderer&>(r));
        break;
      case Renderer::Kind::Mesh:
        mesh(static_cast<const MeshRenderer&>(r));
        break;
      case Renderer::Kind::Light:
        light(static_cast<const Light2D&>(r));
        break;
      case Renderer::Kind::Particles:
        particles(static_cast<const ParticleSystem&>(r));
        break;
    }
  }
  void sprite(const SpriteRenderer& r);
  void mesh(const MeshRenderer& r);
  void light(const Light2D& r);
  void particles(const ParticleSystem& r);
};

void Builder::sprite(const SpriteRenderer& r) {
  const SpriteRenderer::Geometry* g = r.geometry();
  if (!g) return;
  float x0 = g->x0, y0 = g->y0, x1 = g->x1, y1 = g->y1;
  // Flips mirror about the pivot.
  if (r.flip_x) x0 = -x0, x1 = -x1;
  if (r.flip_y) y0 = -y0, y1 = -y1;
  const Affine2 a = to_screen(view, r.transform().local_to_world());
  rect(g->texture, BlendMode::Alpha, a, x0, y0, x1, y1, g->u0, g->v_bottom, g->u1, g->v_top, r.color());
}

// One cell of a repeating texture along an axis: quad fractions t0..t1 show texture coordinates f0..f1.
struct Seg {
  float t0, t1, f0, f1;
};
constexpr int kMaxSegs = 64;

// Cuts the coordinate run a..b (across the quad) at whole numbers so each piece stays within one repeat.
int wrap_segments(float a, float b, std::array<Seg, kMaxSegs>& out) {
  if (!(std::fabs(b - a) > 1e-7f)) {
    const float f = a - std::floor(a);
    out[0] = {0, 1, f, f};
    return 1;
  }
  const float lo = std::min(a, b), hi = std::max(a, b);
  const float eps = (hi - lo) * 1e-6f;
  int n = 0;
  for (float k = std::floor(lo); k < hi && n < kMaxSegs; k += 1) {
    const float s0 = std::max(lo, k), s1 = std::min(hi, k + 1);
    if (s1 - s0 <= eps) continue;
    out[n++] = {(s0 - a) / (b - a), (s1 - a) / (b - a), std::clamp(s0 - k, 0.f, 1.f),
                std::clamp(s1 - k, 0.f, 1.f)};
  }
  return n;
}

void Builder::mesh(const MeshRenderer& r) {
  const Material* m = r.shared_material.get();
  if (!m) return;
  const Affine2 a = to_screen(view, r.transform().local_to_world());
  const float hx = r.size.x * 0.5f, hy = r.size.y * 0.5f;
  const Texture* tex = m->main_texture.get();
  // Without a texture the quad is plain colour; a destroyed one draws nothing at all.
  if (tex && tex->destroyed()) return;
  if (!tex || tex->width() <= 0 || tex->height() <= 0) {
    rect(nullptr, r.blend, a, -hx, -hy, hx, hy, 0, 1, 1, 0, m->color);
    return;
  }
  std::array<Seg, kMaxSegs> us, vs;
  // Only the fraction of an offset matters; dropping the whole part keeps precision for scrollers
  // that add to it forever.
  auto frac = [](float v) { return std::isfinite(v) ? v - std::floor(v) : 0.f; };
  const Vec2 o{frac(m->main_texture_offset.x), frac(m->main_texture_offset.y)};
  Vec2 s = m->main_texture_scale;
  if (!std::isfinite(s.x)) s.x = 1;
  if (!std::isfinite(s.y)) s.y = 1;
  const int nu = wrap_segments(o.x, o.x + s.x, us);
  const int nv = wrap_segments(o.y, o.y + s.y, vs);
  for (int j = 0; j < nv; ++j) {
    const Seg& v = vs[j];
    const float y0 = -hy + v.t0 * 2 * hy, y1 = -hy + v.t1 * 2 * hy;
    for (int i = 0; i < nu; ++i) {
      const Seg& u = us[i];
      const float x0 = -hx + u.t0 * 2 * hx, x1 = -hx + u.t1 * 2 * hx;
      // Material v runs up from the bottom row; draw list v runs down from the top.
      rect(tex, r.blend, a, x0, y0, x1, y1, u.f0, 1 - v.f0, u.f1, 1 - v.f1, m->color);
    }
  }
}

void Builder::light(const Light2D& r) {
  if (!(r.radius > 0) || !(r.intensity > 0)) return;
  const Affine2 a = to_screen(view, r.transform().local_to_world());
  Color c = r.color;
  c.a = clamp01(c.a * r.intensity);
  rect(glow_texture().get(), BlendMode::Additive, a, -r.radius, -r.radius, r.radius, r.radius, 0, 1, 1, 0, c);
}

void Builder::particles(const ParticleSystem& r) {
  const auto& ps = r.particles();
  if (ps.empty()) return;
  if (r.sprite && r.sprite->texture() && r.sprite->texture()->destroyed()) return;
  const Texture* tex = soft_dot_texture().get();
  float u0 = 0, u1 = 1, vb = 1, vt = 0;
  if (SpriteRenderer::Geometry g; sprite_geometry(r.sprite.get(), g)) {
    tex = g.texture;
    u0 = g.u0, u1 = g.u1, vb = g.v_bottom, vt = g.v_top;
  }
  reserve_quads(ps.size());
  const float ppu = view.pixels_per_unit;
  Affine2 a{};
  float size_scale = ppu;
  if (!r.world_space) {
    const Mat4& m = r.transform().local_to_world();
    a = to_screen(view, m);
    size_scale *=
        0.5f * (std::sqrt(m.m[0] * m.m[0] + m.m[1] * m.m[1]) + std::sqrt(m.m[4] * m.m[4] + m.m[5] * m.m[5]));
  }
  const Color c0 = r.start_color;
  const Color c1 = r.end_color.value_or(r.start_color);
  const bool fade = r.end_color.has_value();
  for (const auto& p : ps) {
    const float t = p.age / p.lifetime;
    const Color c = fade ? lerp(c0, c1, t) : c0;
    const float half = 0.5f * p.size * lerp(1, r.end_size_factor, t) * size_scale;
    const Vec2 ctr = r.world_space ? view.to_draw({p.pos.x, p.pos.y, 0}) : a(p.pos.x, p.pos.y);
    // Screen-aligned: y down, so the bottom edge is at ctr.y + half.
    quad(tex, r.blend,
         {Vec2{ctr.x - half, ctr.y + half},
          {ctr.x + half, ctr.y + half},
          {ctr.x + half, ctr.y - half},
          {ctr.x - half, ctr.y - half}},
         {Vec2{u0, vb}, {u1, vb}, {u1, vt}, {u0, vt}}, c);
  }
}

struct Entry {
  uint64_t key;
  Renderer* r;
};

struct OrderCache {
  std::vector<Entry> sorted;
  uint64_t version = 0;
};

OrderCache& order_cache() {
  static OrderCache* c = new OrderCache;
  return *c;
}

uint64_t sort_key(const Renderer* r) {
  const uint64_t layer = static_cast<uint64_t>(std::clamp(r->sorting_layer_index(), 0, 255));
  const int64_t order = std::clamp<int64_t>(r->sorting_order, -(1 << 23), (1 << 23) - 1) + (1 << 23);
  return (layer << 56) | (static_cast<uint64_t>(order) << 32) | r->serial();
}

std::shared_ptr<Texture> radial_texture(int size, float (*falloff)(float), const char* name) {
  std::vector<uint8_t> px(static_cast<size_t>(size) * size * 4);
  const float c = (size - 1) * 0.5f;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const float d = std::sqrt((x - c) * (x - c) + (y - c) * (y - c)) / (c + 0.5f);
      const float a = clamp01(falloff(clamp01(1 - d)));
      uint8_t* p = &px[(static_cast<size_t>(y) * size + x) * 4];
      p[0] = p[1] = p[2] = 255;
      p[3] = static_cast<uint8_t>(std::lround(a * 255));
    }
  return std::make_shared<Texture>(size, size, std::move(px), name);
}

}  // namespace

const std::shared_ptr<Texture>& soft_dot_texture() {
  // Smoothstep: a full core with a soft rim.
  static const auto t = radial_texture(
      32, [](float x) { return x * x * (3 - 2 * x); }, "soft_dot");
  return t;
}

const std::shared_ptr<Texture>& glow_texture() {
  // Quadratic: bright at the centre, fading long into the dark.
  static const auto t = radial_texture(
      64, [](float x) { return x * x; }, "glow");
  return t;
}

void build_world_draw(DrawList& out) {
  Builder b{out, WorldView::current(), out.cmds.size()};
  out.clear = b.view.background;
  OrderCache& c = order_cache();
  auto& v = c.sorted;
  if (c.version != live_renderers_version()) {
    v.clear();
    for (Renderer* r : live_renderers()) v.push_back({sort_key(r), r});
    std::sort(v.begin(), v.end(), [](const Entry& x, const Entry& y) { return x.key < y.key; });
    c.version = live_renderers_version();
  }
  b.reserve_quads(v.size());
  const size_t v0 = out.vertices.size(), i0 = out.indices.size();
  // Draw in last frame's order, checking the keys as we go: orders rarely change, and when one
  // has, the partial output is dropped and drawn again after sorting.
  uint64_t prev = 0;
  size_t i = 0;
  for (; i < v.size(); ++i) {
    const uint64_t k = sort_key(v[i].r);
    v[i].key = k;
    if (k < prev) break;
    prev = k;
    b.draw(*v[i].r);
  }
  if (i == v.size()) return;
  for (; i < v.size(); ++i) v[i].key = sort_key(v[i].r);
  // Nearly sorted: insertion sort settles it in about one pass.
  for (size_t j = 1; j < v.size(); ++j) {
    const Entry e = v[j];
    size_t k = j;
    for (; k > 0 && v[k - 1].key > e.key; --k) v[k] = v[k - 1];
    v[k] = e;
  }
  out.vertices.resize(v0);
  out.indices.resize(i0);
  out.cmds.resize(b.first_cmd);
  for (const Entry& e : v) b.draw(*e.r);
}

std::optional<Rect> world_screen_rect(const GameObject& go) {
  const WorldView view = WorldView::current();
  float x0, y0, x1, y1;
  const Mat4* m = &go.transform().local_to_world();
  const SpriteRenderer* sr = go.get_component<SpriteRenderer>();
  if (const SpriteRenderer::Geometry* g = sr ? sr->geometry() : nullptr) {
    x0 = g->x0, y0 = g->y0, x1 = g->x1, y1 = g->y1;
    if (sr->flip_x) x0 = -g->x1, x1 = -g->x0;
    if (sr->flip_y) y0 = -g->y1, y1 = -g->y0;
  } else if (auto* mr = go.get_component<MeshRenderer>()) {
    x0 = -mr->size.x * 0.5f, x1 = -x0, y0 = -mr->size.y * 0.5f, y1 = -y0;
  } else if (auto* bc = go.get_component<BoxCollider2D>()) {
    x0 = bc->offset.x - bc->size.x * 0.5f, x1 = bc->offset.x + bc->size.x * 0.5f;
    y0 = bc->offset.y - bc->size.y * 0.5f, y1 = bc->offset.y + bc->size.y * 0.5f;
  } else {
    return std::nullopt;
  }
  const Affine2 a = to_screen(view, *m);
  const Vec2 c[4] = {a(x0, y0), a(x1, y0), a(x1, y1), a(x0, y1)};
  float lx = c[0].x, hx = c[0].x, ly = c[0].y, hy = c[0].y;
  for (const Vec2& p : c) {
    lx = std::min(lx, p.x), hx = std::max(hx, p.x);
    ly = std::min(ly, p.y), hy = std::max(hy, p.y);
  }
  // Draw space is y down; answer y up like the rest of the screen queries.
  return Rect{lx, Screen::kHeight - hy, hx - lx, hy - ly};
}

}  // namespace bz
