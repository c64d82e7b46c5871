#include "engine/core/quad_rect.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <utility>

namespace bz {
namespace {

uint8_t to_u8(float v) { return static_cast<uint8_t>(std::lround(clamp01(v) * 255.f)); }

// The source pixels (0..n-1) behind each of out output pixels along one side, and their weights.
struct Taps {
  std::vector<int> first, count;
  std::vector<float> weight;  // count[o] weights from offset[o]
  std::vector<size_t> offset;
};

// std::lround clamped to 0..255, inline: the library call for each channel of each pixel was
// most of a start's resizing.
inline uint8_t to_byte(float v) {
  if (!(v > 0)) return 0;
  if (v >= 255) return 255;
  const int whole = static_cast<int>(v);
  return static_cast<uint8_t>(whole + (v - static_cast<float>(whole) >= 0.5f));
}

Taps taps(int n, int out) {
  Taps t;
  t.first.resize(out), t.count.resize(out), t.offset.resize(out);
  const double scale = static_cast<double>(out) / n;
  for (int o = 0; o < out; ++o) {
    t.offset[o] = t.weight.size();
    if (scale >= 1) {
      // Growing: the two pixels whose centres sit either side of this one's centre.
      const double c = (o + 0.5) / scale - 0.5;
      const int i0 = static_cast<int>(std::floor(c));
      const auto f = static_cast<float>(c - i0);
      const int a = std::clamp(i0, 0, n - 1), b = std::clamp(i0 + 1, 0, n - 1);
      t.first[o] = a;
      if (a == b) {
        t.count[o] = 1;
        t.weight.push_back(1);
      } else {
        t.count[o] = 2;
        t.weight.insert(t.weight.end(), {1 - f, f});
      }
    } else {
      // Shrinking: every pixel under [a, b), by how much of it lies there.
      const double a = o / scale, b = std::min((o + 1) / scale, static_cast<double>(n));
      const int i0 = static_cast<int>(std::floor(a));
      const int i1 = std::min(static_cast<int>(std::ceil(b)), n);
      t.first[o] = i0;
      t.count[o] = i1 - i0;
      for (int i = i0; i < i1; ++i)
        t.weight.push_back(
            static_cast<float>((std::min<double>(i + 1, b) - std::max<double>(i, a)) / (b - a)));
    }
  }
  return t;
}

}  // namespace

Rgba8 to_rgba8(const Color& c) { return {to_u8(c.r), to_u8(c.g), to_u8(c.b), to_u8(c.a)}; }

std::optional<QuadRect> quad_rect(std::span<const QuadVertex> verts, std::span<const uint32_t, 6> q,
                                  int tex_w, int tex_h) {
  const QuadVertex* v[6];
  for (int i = 0; i < 6; ++i) {
    if (q[i] >= verts.size()) return std::nullopt;
    v[i] = &verts[q[i]];
  }
  float x0 = v[0]->pos.x, x1 = x0, y0 = v[0]->pos.y, y1 = y0;
  for (const QuadVertex* p : v) {
    x0 = std::min(x0, p->pos.x), x1 = std::max(x1, p->pos.x);
    y0 = std::min(y0, p->pos.y), y1 = std::max(y1, p->pos.y);
  }
  if (x1 - x0 < 1e-3f || y1 - y0 < 1e-3f) return std::nullopt;
  // Corner bits (right, bottom) each triangle uses; every vertex must sit on a corner.
  unsigned mask[2] = {0, 0};
  float u[2] = {0, 0}, vv[2] = {0, 0};
  bool seen_u[2] = {}, seen_v[2] = {};
  const Rgba8 col = v[0]->color;
  for (int i = 0; i < 6; ++i) {
    const QuadVertex& p = *v[i];
    // Exact float comparison works here because x0, x1, y0 and y1 are copies of vertex
    // coordinates, not computed values.
    bool right = p.pos.x == x1, bottom = p.pos.y == y1;
    if (!right && p.pos.x != x0) return std::nullopt;
    if (!bottom && p.pos.y != y0) return std::nullopt;
    if (p.color != col) return std::nullopt;
    mask[i / 3] |= 1u << (right * 2 + bottom);
    // Each side must keep one u and each of top and bottom one v, so a rotated or skewed texture
    // is turned down, even when the quad is untextured.
    if (seen_u[right] && p.uv.x != u[right]) return std::nullopt;
    if (seen_v[bottom] && p.uv.y != vv[bottom]) return std::nullopt;
    u[right] = p.uv.x, seen_u[right] = true;
    vv[bottom] = p.uv.y, seen_v[bottom] = true;
  }
  // Each triangle leaves out one corner; together they cover the rect only if those are opposite.
  auto missing = [](unsigned m) { return std::popcount(m) == 3 ? std::countr_zero(~m & 15u) : -1; };
  // Corners are numbered right * 2 + bottom, so opposite ones xor to 3. Triangles using corners 0,
  // 2, 3 and 0, 3, 1 have masks 13 and 11, miss 1 and 2, and 1 ^ 2 is 3.
  int a = missing(mask[0]), b = missing(mask[1]);
  if (a < 0 || b < 0 || (a ^ b) != 3) return std::nullopt;

  QuadRect out;
  out.dst = {x0, y0, x1 - x0, y1 - y0};
  out.color = col;
  if (tex_w == 0 && tex_h == 0) return out;
  float ua = u[0], ub = u[1], va = vv[0], vb = vv[1];
  // With u 0.5 at the left, 0.25 at the right and 64 texels, the swap gives sx 16, sw 16 and a
  // horizontal flip.
  if (ua > ub) std::swap(ua, ub), out.flip.horizontal = true;
  if (va > vb) std::swap(va, vb), out.flip.vertical = true;
  float sx = ua * tex_w, sw = (ub - ua) * tex_w, sy = va * tex_h, sh = (vb - va) * tex_h;
  auto whole = [](float f) { return std::fabs(f - std::round(f)) < 0.01f; };
  if (!whole(sx) || !whole(sw) || !whole(sy) || !whole(sh) || std::round(sw) < 1 || std::round(sh) < 1)
    return std::nullopt;
  out.src = {static_cast<int>(std::lround(sx)), static_cast<int>(std::lround(sy)),
             static_cast<int>(std::lround(sw)), static_cast<int>(std::lround(sh))};
  return out;
}

float texel_scale(std::span<const QuadVertex> verts, std::span<const uint32_t> idx, int tex_w, int tex_h) {
  float most = 0;
  for (size_t i = 0; i + 3 <= idx.size(); i += 3) {
    for (int e = 0; e < 3; ++e) {
      const uint32_t a = idx[i + e], b = idx[i + (e + 1) % 3];
      // A bad index drops only the sides that use it; the triangle's other side still counts.
      if (a >= verts.size() || b >= verts.size()) continue;
      const float du = (verts[b].uv.x - verts[a].uv.x) * tex_w, dv = (verts[b].uv.y - verts[a].uv.y) * tex_h;
      const float texels = std::hypot(du, dv);
      // A side along which the texture hardly moves says nothing of its scale.
      if (texels < 1) continue;
      const float pixels = std::hypot(verts[b].pos.x - verts[a].pos.x, verts[b].pos.y - verts[a].pos.y);
      most = std::max(most, pixels / texels);
    }
  }
  return most;
}

namespace {

// ceil(2^32 / a) for every alpha sum of four pixels: (n * r[a]) >> 32 is n / a exactly for every
// n up to 256 a, which an alpha-weighted colour sum never passes, without a division per channel.
constexpr std::array<uint64_t, 1021> kAlphaReciprocals = [] {
  std::array<uint64_t, 1021> r{};
  for (uint64_t a = 1; a < r.size(); ++a) r[a] = ((uint64_t{1} << 32) + a - 1) / a;
  return r;
}();

// Halves a row pair into out, colours in RGBA order or swapped to BGRA; true when every pixel
// written is opaque.
template <bool kSwap>
bool halve_rows(const uint8_t* top, const uint8_t* bottom, int w, uint8_t* out) {
  bool opaque = true;
  for (int x = 0; x < w / 2; ++x) {
    const uint8_t* a = top + 8 * x;
    const uint8_t* b = a + 4;
    const uint8_t* c = bottom + 8 * x;
    const uint8_t* d = c + 4;
    uint8_t* o = out + static_cast<size_t>(x) * 4;
    const unsigned alpha = a[3] + b[3] + c[3] + d[3];
    unsigned v[3];
    if (alpha == 4 * 255 || alpha == 0) {
      // Equal weights: the plain mean, as the weighted one comes to.
      for (int k = 0; k < 3; ++k) v[k] = (a[k] + b[k] + c[k] + d[k] + 2u) >> 2;
    } else {
      const uint64_t r = kAlphaReciprocals[alpha];
      for (int k = 0; k < 3; ++k) {
        const unsigned sum = a[k] * a[3] + b[k] * b[3] + c[k] * c[3] + d[k] * d[3] + alpha / 2;
        v[k] = static_cast<unsigned>((sum * r) >> 32);
      }
    }
    o[0] = static_cast<uint8_t>(v[kSwap ? 2 : 0]);
    o[1] = static_cast<uint8_t>(v[1]);
    o[2] = static_cast<uint8_t>(v[kSwap ? 0 : 2]);
    o[3] = static_cast<uint8_t>((alpha + 2) >> 2);
    opaque &= alpha == 4 * 255;
  }
  return opaque;
}

}  // namespace

void halve_rgba_rows(const uint8_t* top, const uint8_t* bottom, int w, uint8_t* out) {
  halve_rows<false>(top, bottom, w, out);
}

bool halve_rgba_rows_to_bgra(const uint8_t* top, const uint8_t* bottom, int w, uint8_t* out) {
  return halve_rows<true>(top, bottom, w, out);
}

bool rgba_row_to_bgra(const uint8_t* in, int w, uint8_t* out) {
  bool opaque = true;
  for (int x = 0; x < w; ++x, in += 4, out += 4) {
    out[0] = in[2], out[1] = in[1], out[2] = in[0], out[3] = in[3];
    opaque &= in[3] == 255;
  }
  return opaque;
}

std::vector<uint8_t> halve_rgba(const uint8_t* rgba, int w, int h) {
  const int hw = w / 2, hh = h / 2;
  std::vector<uint8_t> out(static_cast<size_t>(hw) * hh * 4);
  const size_t stride = static_cast<size_t>(w) * 4;
  for (int y = 0; y < hh; ++y)
    halve_rgba_rows(rgba + 2 * y * stride, rgba + (2 * y + 1) * stride, w, &out[static_cast<size_t>(y) * hw * 4]);
  return out;
}

void resize_rgba(const uint8_t* px, int pitch, TexelRect src, int out_w, int out_h, uint8_t* out,
                 int out_pitch) {
  if (out_w <= 0 || out_h <= 0 || src.w <= 0 || src.h <= 0) return;
  const Taps across = taps(src.w, out_w), down = taps(src.h, out_h);
  // One output row at a time: its source rows blended into one row of alpha-weighted sums.
  std::vector<float> row(static_cast<size_t>(src.w) * 4);
  for (int oy = 0; oy < out_h; ++oy) {
    std::fill(row.begin(), row.end(), 0.f);
    for (int k = 0; k < down.count[oy]; ++k) {
      const float w = down.weight[down.offset[oy] + k];
      const uint8_t* s =
          px + static_cast<size_t>(src.y + down.first[oy] + k) * pitch + static_cast<size_t>(src.x) * 4;
      for (int x = 0; x < src.w; ++x, s += 4) {
        const float wa = w * s[3];
        float* r = &row[static_cast<size_t>(x) * 4];
        r[0] += wa * s[0], r[1] += wa * s[1], r[2] += wa * s[2], r[3] += wa;
      }
    }
    uint8_t* o = out + static_cast<size_t>(oy) * out_pitch;
    for (int ox = 0; ox < out_w; ++ox, o += 4) {
      float sum[4] = {0, 0, 0, 0};
      for (int k = 0; k < across.count[ox]; ++k) {
        const float w = across.weight[across.offset[ox] + k];
        const float* r = &row[static_cast<size_t>(across.first[ox] + k) * 4];
        for (int c = 0; c < 4; ++c) sum[c] += w * r[c];
      }
      const float alpha = sum[3];
      for (int c = 0; c < 3; ++c) o[c] = alpha > 0 ? to_byte(sum[c] / alpha) : 0;
      o[3] = to_byte(alpha);
    }
  }
}

}  // namespace bz
