#pragma once
// Layout and the canvas walk shared by drawing, hit-testing and queries.
#include <algorithm>
#include <vector>

#include "platform/engine/app.h"
#include "platform/engine/ui.h"

namespace bz::ui_detail {

// An element's local space (origin at its pivot) mapped to canvas space by scale then offset.
struct Frame {
  Vec2 origin;
  Vec2 scale{1, 1};
  Rect local;  // relative to the pivot, unscaled

  Vec2 to_canvas(Vec2 p) const { return {origin.x + scale.x * p.x, origin.y + scale.y * p.y}; }
  // Normalised, so a negative scale still gives a positive size.
  Rect world() const {
    Vec2 a = to_canvas({local.x, local.y});
    Vec2 b = to_canvas({local.x + local.w, local.y + local.h});
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)};
  }
};

inline Frame canvas_frame() {
  const float w = Screen::kWidth, h = Screen::kHeight;
  return {{w * 0.5f, h * 0.5f}, {1, 1}, {-w * 0.5f, -h * 0.5f, w, h}};
}

// The frame of go inside its parent's frame.
Frame child_frame(const Frame& parent, const GameObject& go);
// The top-most ancestor-or-self carrying a Canvas, or nullptr.
const GameObject* root_canvas_object(const GameObject& go);
// go's frame, laid out from its root canvas (or the screen when there is none).
Frame frame_of(const GameObject& go);

// Enabled, active canvases without a canvas above them, in draw order.
// Into out, which the caller keeps between frames so a steady frame allocates nothing.
void root_canvases(std::vector<Canvas*>& out);
const std::vector<ScrollRect*>& live_scroll_rects();

struct WalkState {
  float alpha = 1;
  bool blocks_raycasts = true;
  bool clipped = false;
  Rect clip;  // canvas units, y up
};

inline Rect intersect(Rect a, Rect b) {
  float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  float x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
  return {x0, y0, std::max(0.f, x1 - x0), std::max(0.f, y1 - y0)};
}

// Visits the active objects of a canvas tree, parent before children in sibling order.
class Walker {
 public:
  template <class F>
  void walk(GameObject& root, F&& visit) {
    viewports_.clear();
    for (ScrollRect* s : live_scroll_rects())
      if (RectTransform* v = s->viewport_rect()) viewports_.push_back(&v->game_object());
    step(root, canvas_frame(), WalkState{}, visit);
  }

 private:
  template <class F>
  void step(GameObject& go, const Frame& f, WalkState st, F& visit) {
    if (go.destroyed() || !go.active_self()) return;
    if (auto* g = go.get_component<CanvasGroup>(); g && g->enabled()) {
      st.alpha *= g->alpha;
      st.blocks_raycasts = st.blocks_raycasts && g->blocks_raycasts;
    }
    bool masks = std::find(viewports_.begin(), viewports_.end(), &go) != viewports_.end();
    if (!masks)
      if (auto* m = go.get_component<RectMask2D>(); m && m->enabled()) masks = true;
    if (masks) {
      Rect r = f.world();
      st.clip = st.clipped ? intersect(st.clip, r) : r;
      st.clipped = true;
    }
    visit(go, f, st);
    for (auto& ch : go.children()) step(*ch, child_frame(f, *ch), st, visit);
  }

  std::vector<const GameObject*> viewports_;
};

}  // namespace bz::ui_detail
