#pragma once
// Spotting the draw list's quads that are plain rectangles, so a backend can blit or fill them
// instead of rasterising two triangles.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/engine/math.h"

namespace bz {

struct Rgba8 {
  uint8_t r = 255, g = 255, b = 255, a = 255;
  constexpr bool operator==(const Rgba8&) const = default;
};

// Rounds each channel of a straight-alpha colour to 0..255.
Rgba8 to_rgba8(const Color& c);

// A vertex as the backend draws it: output pixels, 0..1 texture coordinates, 8-bit colour.
struct QuadVertex {
  Vec2 pos;
  Vec2 uv;
  Rgba8 color;
};

struct TexelRect {
  int x = 0, y = 0, w = 0, h = 0;
  constexpr bool operator==(const TexelRect&) const = default;
};

struct QuadFlip {
  bool horizontal = false, vertical = false;
  constexpr bool operator==(const QuadFlip&) const = default;
};

struct QuadRect {
  Rect dst;       // output pixels
  TexelRect src;  // texels of the texture; all zero for an untextured fill
  Rgba8 color;
  QuadFlip flip;  // the texture runs right to left / bottom to top across dst
  constexpr bool operator==(const QuadRect&) const = default;
};

// The rectangle drawn by the two triangles verts[q[0..2]] and verts[q[3..5]] when they make an
// axis-aligned, evenly coloured rectangle whose texture coordinates fall on whole texels of a
// tex_w x tex_h texture (0 x 0: untextured); nullopt otherwise, also for an index out of range.
std::optional<QuadRect> quad_rect(std::span<const QuadVertex> verts, std::span<const uint32_t, 6> q,
                                  int tex_w, int tex_h);

// The most output pixels that one texel of a tex_w x tex_h texture spans along any side of the
// triangles verts[idx[0..2]], verts[idx[3..5]], ...; 0 when no side runs across the texture.
float texel_scale(std::span<const QuadVertex> verts, std::span<const uint32_t> idx, int tex_w, int tex_h);

// The w x h straight-alpha RGBA picture at half its width and height (both even), each pixel the
// mean of four: colours weighted by their alpha, so clear pixels lend no colour to an edge.
std::vector<uint8_t> halve_rgba(const uint8_t* rgba, int w, int h);
// One row of that: the w / 2 pixels made from the rows top and bottom, w pixels each.
void halve_rgba_rows(const uint8_t* top, const uint8_t* bottom, int w, uint8_t* out);
// The same with red and blue swapped in out, the software renderer's byte order; and a row only
// swapped. Both say whether every pixel written is opaque.
bool halve_rgba_rows_to_bgra(const uint8_t* top, const uint8_t* bottom, int w, uint8_t* out);
bool rgba_row_to_bgra(const uint8_t* in, int w, uint8_t* out);

// The src part of a picture of 4-byte straight-alpha pixels (alpha last, the colours in any order),
// rows pitch bytes apart, resampled to out_w x out_h into out (rows out_pitch bytes apart): each
// output pixel is the mean of the source area it covers when shrinking and the linear blend of its
// nearest source pixels when growing, colours weighted by alpha, nothing read outside src.
void resize_rgba(const uint8_t* px, int pitch, TexelRect src, int out_w, int out_h, uint8_t* out,
                 int out_pitch);

}  // namespace bz
