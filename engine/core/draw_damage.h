#pragma once
// The part of a window that a frame's draw list changes from the last drawn one, for a window that
// keeps its pixels between frames: what the changed commands covered then and cover now.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/core/draw_list.h"

namespace bz {

// Output pixels, y down; w or h <= 0 holds nothing.
struct PixelRect {
  int x = 0, y = 0, w = 0, h = 0;
  bool empty() const { return w <= 0 || h <= 0; }
  constexpr bool operator==(const PixelRect&) const = default;
};

// The smallest rectangle holding both (empty ones add nothing).
PixelRect unite(const PixelRect& a, const PixelRect& b);
// What both hold; empty when they do not meet.
PixelRect intersect(const PixelRect& a, const PixelRect& b);

// How the list's logical pixels land in the window: output = offset + (logical + shake) * scale.
struct DamageView {
  int width = 0, height = 0;  // the window's output pixels
  float scale = 1, offset_x = 0, offset_y = 0;
  PixelRect screen;  // the logical screen in the window, bars outside
};

class DrawDamage {
 public:
  // A command as drawn: the pixels it may touch (inside clip; empty: it draws nothing) and its clip.
  struct Drawn {
    PixelRect bounds, clip;
  };
  // Where a text command's rasterised text lands, in output pixels (empty: not drawn). Called once
  // for each text command not clipped away, in order.
  using TextBox = std::function<PixelRect(size_t index, const DrawCmd& cmd)>;

  // The part of the window where list, drawn through view, differs from the last list given here,
  // which it replaces: the whole window the first time, after forget(), and when the window's size,
  // the screen, the clear colour or the shake changed.
  PixelRect changed(const DrawList& list, const DamageView& view, const TextBox& text_box);
  // The last list's commands, in order.
  const std::vector<Drawn>& drawn() const { return drawn_; }
  // True when the last changed() gave the whole window for one of the reasons above.
  bool whole() const { return whole_; }
  // The next frame is drawn whole (the window lost its picture, or a draw may not match).
  void forget() { valid_ = false; }

 private:
  struct Frame {
    int width = 0, height = 0;
    PixelRect screen;
    Color clear;
    Vec2 shake;
    constexpr bool operator==(const Frame&) const = default;
  };

  bool valid_ = false;
  bool whole_ = true;
  Frame frame_;
  std::vector<Drawn> drawn_, last_drawn_;
  // A digest of everything each command draws; equal digests draw the same pixels.
  std::vector<uint64_t> digests_, last_digests_;
};

}  // namespace bz
