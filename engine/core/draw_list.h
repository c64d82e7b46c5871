#pragma once
// What a frame draws, flattened for a backend: textured triangles and texts in logical screen
// pixels (540 x 960, origin top-left, y down), in painter's order.
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "platform/engine/math.h"
#include "platform/engine/texture.h"

namespace bz {


struct DrawVertex {
  float x, y;   // logical pixels, y down
  float u, v;   // 0..1 within the texture (never wrapping; the builder splits wrapped quads)
  Color color;  // straight alpha, multiplied with the texture
};

struct DrawCmd {
  enum class Kind : uint8_t { Triangles, Text } kind = Kind::Triangles;
  BlendMode blend = BlendMode::Alpha;
  const Texture* texture = nullptr;  // nullptr: plain colour
  uint32_t first_index = 0;          // into DrawList::indices
  uint32_t index_count = 0;
  // Text: drawn inside rect (logical pixels, y down), vertically centred, wrapped at the rect width.
  std::string text;
  float font_px = 24;
  Color color;
  Rect rect;
  TextAlign align = TextAlign::Center;
  bool bold = false;
  // Optional clip rectangle (scroll views), logical pixels, y down; w <= 0 means none.
  Rect clip;
};

struct DrawList {
  Color clear{0.06f, 0.07f, 0.09f, 1};
  Vec2 view_offset;  // whole-view shake, logical pixels
  std::vector<DrawVertex> vertices;
  std::vector<uint32_t> indices;
  std::vector<DrawCmd> cmds;
  // Appends a quad (corners in order, already in draw space). Consecutive quads of one texture,
  // blend and clip share a command, but never one from before first_cmd.
  void add_quad(const Texture* tex, BlendMode blend, const DrawVertex (&v)[4], Rect clip, size_t first_cmd) {
    const auto base = static_cast<uint32_t>(vertices.size());
    const auto first = static_cast<uint32_t>(indices.size());
    // Whole-quad inserts: one capacity check each instead of one per element.
    vertices.insert(vertices.end(), std::begin(v), std::end(v));
    const uint32_t idx[6] = {base, base + 1, base + 2, base, base + 2, base + 3};
    indices.insert(indices.end(), std::begin(idx), std::end(idx));
    if (cmds.size() > first_cmd) {
      DrawCmd& last = cmds.back();
      if (last.kind == DrawCmd::Kind::Triangles && last.texture == tex && last.blend == blend &&
          last.clip == clip && last.first_index + last.index_count == first) {
        last.index_count += 6;
        return;
      }
    }
    DrawCmd& cmd = cmds.emplace_back();
    cmd.kind = DrawCmd::Kind::Triangles;
    cmd.blend = blend;
    cmd.texture = tex;
    cmd.first_index = first;
    cmd.index_count = 6;
    cmd.clip = clip;
  }

  // A text command's string, reusing the storage of last frame's texts: a steady frame of long
  // texts allocates nothing.
  std::string take_text(const std::string& text) {
    if (spare_texts_.empty()) return text;
    std::string s = std::move(spare_texts_.back());
    spare_texts_.pop_back();
    s.assign(text);
    return s;
  }

  void clear_all() {
    vertices.clear();
    indices.clear();
    for (DrawCmd& c : cmds)
      if (c.kind == DrawCmd::Kind::Text && c.text.capacity() > 0) spare_texts_.push_back(std::move(c.text));
    cmds.clear();
    view_offset = {};
  }

 private:
  std::vector<std::string> spare_texts_;
};

}  // namespace bz
