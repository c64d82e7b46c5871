/*
 * Reduces the difference between two successive draw lists to one rectangle of output pixels. Each
 * command is given a digest of what it draws and the bounds it may touch, cut to its clip; the
 * digests are then compared with those of the previous call, and the bounds of differing commands,
 * old and new, are united. Every call replaces the remembered list, so a caller that skips
 * painting a returned part has to call forget() before the next one.
 */
#include "engine/core/draw_damage.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace bz {
namespace {

// FNV-1a over the bytes of what a draw depends on. 64 bits: a collision, which would leave a
// change undrawn, is not a practical concern at some thousands of commands a second.
struct Digest {
  uint64_t h = 1469598103934665603ull;
  template <class T>
  Digest& add(const T& v) {
    // Hashes raw object bytes, so T must be a plain value without padding: padding bytes could
    // make equal values differ, and an owning type would hash its pointers instead of its
    // contents.
    const auto* b = reinterpret_cast<const unsigned char*>(&v);
    for (size_t i = 0; i < sizeof v; ++i) h = (h ^ b[i]) * 1099511628211ull;
    return *this;
  }
  Digest& add(const std::string& text) {
    for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
    return add(text.size());
  }
};

// Floats go in by value, so -0 and 0 differ: a harmless extra redraw.
Digest& add_vertex(Digest& d, const DrawVertex& v) {
  return d.add(v.x).add(v.y).add(v.u).add(v.v).add(v.color.r).add(v.color.g).add(v.color.b).add(v.color.a);
}

}  // namespace

PixelRect unite(const PixelRect& a, const PixelRect& b) {
  // Empty inputs leave before the min/max, or a default rectangle at 0,0 would stretch the result
  // to the window's corner.
  if (b.empty()) return a;
  if (a.empty()) return b;
  const int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
  const int x1 = std::max(a.x + a.w, b.x + b.w), y1 = std::max(a.y + a.h, b.y + b.h);
  return {x0, y0, x1 - x0, y1 - y0};
}

PixelRect intersect(const PixelRect& a, const PixelRect& b) {
  const int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  const int x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
  if (a.empty() || b.empty() || x1 <= x0 || y1 <= y0) return {};
  return {x0, y0, x1 - x0, y1 - y0};
}

PixelRect DrawDamage::changed(const DrawList& list, const DamageView& view, const TextBox& text_box) {
  const float s = view.scale;
  const float ox = view.offset_x + list.view_offset.x * s;
  const float oy = view.offset_y + list.view_offset.y * s;

  // The swap turns the previous call's results into the old side and reuses the older buffers'
  // storage; it has to come before the clears.
  std::swap(drawn_, last_drawn_);
  std::swap(digests_, last_digests_);
  drawn_.clear();
  digests_.clear();
  for (size_t i = 0; i < list.cmds.size(); ++i) {
    const DrawCmd& c = list.cmds[i];
    Drawn& out = drawn_.emplace_back();
    Digest d;
    d.add(c.kind).add(c.blend);
    out.clip = view.screen;
    if (c.clip.w > 0 && c.clip.h > 0)
      out.clip = intersect({static_cast<int>(std::floor(ox + c.clip.x * s)), static_cast<int>(std::floor(oy + c.clip.y * s)),
                            static_cast<int>(std::ceil(c.clip.w * s)), static_cast<int>(std::ceil(c.clip.h * s))},
                           view.screen);
    d.add(out.clip);
    PixelRect covered;
    if (out.clip.empty()) {
      // Clipped away: draws nothing.
    } else if (c.kind == DrawCmd::Kind::Triangles) {
      // Widened to size_t so that the sum cannot wrap around in 32 bits and pass the check.
      if (c.index_count > 0 && static_cast<size_t>(c.first_index) + c.index_count <= list.indices.size()) {
        float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
        for (uint32_t k = c.first_index; k < c.first_index + c.index_count; ++k) {
          if (list.indices[k] >= list.vertices.size()) continue;
          const DrawVertex& v = list.vertices[list.indices[k]];
          // Vertices are hashed rather than their indices, so a command that merely moved within
          // the shared buffers still matches.
          add_vertex(d, v);
          const float x = ox + v.x * s, y = oy + v.y * s;
          x0 = std::min(x0, x), y0 = std::min(y0, y);
          x1 = std::max(x1, x), y1 = std::max(y1, y);
        }
        if (x1 >= x0) {
          // A pixel further on each side: renderers round the edges their own ways.
          const int l = static_cast<int>(std::floor(x0)) - 1, t = static_cast<int>(std::floor(y0)) - 1;
          // For x from 10.2 to 20.5, l is 9 and the right edge 22, giving a width of 13.
          covered = {l, t, static_cast<int>(std::ceil(x1)) + 1 - l, static_cast<int>(std::ceil(y1)) + 1 - t};
        }
        if (c.texture) d.add(c.texture->id()).add(c.texture->version());
      }
    } else {
      covered = text_box(i, c);
      d.add(c.text).add(c.font_px).add(c.bold).add(c.rect).add(c.align).add(c.color).add(covered);
    }
    out.bounds = intersect(covered, out.clip);
    digests_.push_back(d.h);
  }

  const Frame frame{view.width, view.height, view.screen, list.clear, list.view_offset};
  whole_ = !valid_ || !(frame == frame_);
  valid_ = true;
  frame_ = frame;
  PixelRect part;
  if (whole_) {
    part = {0, 0, view.width, view.height};
  } else if (digests_.size() == last_digests_.size()) {
    // The old bounds are needed to erase what moved away, the new ones to paint where it went.
    for (size_t i = 0; i < digests_.size(); ++i)
      if (digests_[i] != last_digests_[i]) part = unite(part, unite(drawn_[i].bounds, last_drawn_[i].bounds));
  } else {
    // Commands came or went: what the lists share at their start and end stays; everything
    // between, old and new, is drawn again.
    const size_t n = digests_.size(), m = last_digests_.size();
    size_t head = 0;
    while (head < std::min(n, m) && digests_[head] == last_digests_[head]) ++head;
    // Stopping at min(n, m) - head keeps a command from matching twice: from A A to A, head is 1
    // and tail 0, so the second old A is redrawn.
    size_t tail = 0;
    while (tail < std::min(n, m) - head && digests_[n - 1 - tail] == last_digests_[m - 1 - tail]) ++tail;
    for (size_t i = head; i < n - tail; ++i) part = unite(part, drawn_[i].bounds);
    for (size_t i = head; i < m - tail; ++i) part = unite(part, last_drawn_[i].bounds);
  }
  return part;
}

}  // namespace bz
