// Interface drawing, hit tests and screen rects.
#include "engine/core/ui_draw.h"

#include <array>
#include <cmath>

#include "engine/core/ui_layout.h"
#include "platform/engine/app.h"

namespace bz {
namespace {

using ui_detail::Frame;
using ui_detail::WalkState;

// Turns the live canvas trees into draw commands and finds which object lies under a point.
// Drawing and hit testing use the same Walker and the same root_canvases order, so the later of
// two overlapping objects is drawn on top and also wins the hit. The walk hands over an object's
// Frame with the group alpha, raycast flag and clip gathered from its ancestors; build_ui_draw
// passes these on to Builder, which appends quads and texts. Canvas space has y up and draw space
// has y down, so positions and clips go through to_draw just before they enter the list.
Vec2 to_draw(Vec2 canvas) { return {canvas.x, Screen::kHeight - canvas.y}; }
Rect to_draw(Rect r) { return {r.x, Screen::kHeight - (r.y + r.h), r.w, r.h}; }

// Strict comparisons: rects that merely share an edge do not overlap, so an element resting
// against the outside of a clip is skipped.
bool overlaps(Rect a, Rect b) {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

struct Builder {
  DrawList& out;
  size_t first_cmd;  // commands before this belong to someone else and are never extended

  void quad(const Texture* tex, const std::array<Vec2, 4>& p, const std::array<Vec2, 4>& uv, Color c,
            Rect clip) {
    DrawVertex v[4];
    for (int i = 0; i < 4; ++i) {
      Vec2 d = to_draw(p[i]);
      v[i] = {d.x, d.y, uv[i].x, uv[i].y, c};
    }
    out.add_quad(tex, BlendMode::Alpha, v, clip, first_cmd);
  }

  void image(const Image& img, const Frame& f, Color c, Rect clip) {
    // A copy, because preserve_aspect shrinks it below; the frame itself keeps the full rect.
    Rect l = f.local;
    const Texture* tex = nullptr;
    std::array<Vec2, 4> uv{};
    if (img.sprite && img.sprite->texture()) {
      const Sprite& s = *img.sprite;
      const Texture& t = *s.texture();
      const Rect rc = s.rect();
      const float tw = static_cast<float>(t.width()), th = static_cast<float>(t.height());
      if (tw <= 0 || th <= 0) return;
      tex = &t;
      // Sprite rects count rows from the bottom; v counts from the top.
      const float u0 = rc.x / tw, u1 = (rc.x + rc.w) / tw;
      // For a texture 100 rows high, a sprite at y 0 with height 25 gets v_bottom 1 and v_top
      // 0.75.
      const float v_bottom = 1 - rc.y / th, v_top = 1 - (rc.y + rc.h) / th;
      uv = {Vec2{u0, v_bottom}, {u1, v_bottom}, {u1, v_top}, {u0, v_top}};
      if (img.preserve_aspect && rc.w > 0 && rc.h > 0 && l.w > 0 && l.h > 0) {
        const float aspect = rc.w / rc.h;
        // The box is wider than the sprite, so the width shrinks and the rest is split evenly. A
        // 200x100 sprite in a 300x100 box becomes 200 wide and moves right by 50; in a 200x200 box
        // the other branch makes it 100 high and moves it up by 50.
        if (l.w / l.h > aspect) {
          const float w = l.h * aspect;
          l.x += (l.w - w) * 0.5f;
          l.w = w;
        } else {
          const float h = l.w / aspect;
          l.y += (l.h - h) * 0.5f;
          l.h = h;
        }
      }
    }
    // Mapped corner by corner so a negative scale mirrors the picture.
    quad(tex,
         {f.to_canvas({l.x, l.y}), f.to_canvas({l.x + l.w, l.y}), f.to_canvas({l.x + l.w, l.y + l.h}),
          f.to_canvas({l.x, l.y + l.h})},
         uv, c, clip);
  }

  void text(const Text& t, const Frame& f, Color c, Rect clip) {
    if (t.text.empty()) return;
    // The size follows the vertical scale alone, without its sign; the rect below comes from
    // world(), so a negative scale does not mirror text as it does images.
    const float px = t.font_size * std::abs(f.scale.y);
    if (px <= 0) return;
    DrawCmd& cmd = out.cmds.emplace_back();
    cmd.kind = DrawCmd::Kind::Text;
    cmd.text = out.take_text(t.text);
    cmd.font_px = px;
    cmd.color = c;
    cmd.rect = to_draw(f.world());
    cmd.align = t.alignment;
    cmd.bold = t.bold;
    cmd.clip = clip;
  }
};

}  // namespace

void build_ui_draw(DrawList& out) {
  Builder b{out, out.cmds.size()};
  ui_detail::Walker walker;
  static std::vector<Canvas*> canvases;
  ui_detail::root_canvases(canvases);
  for (Canvas* canvas : canvases) {
    walker.walk(canvas->game_object(), [&](GameObject& go, const Frame& f, const WalkState& st) {
      // Returning skips this object's own graphics; the walker still goes on to its children.
      if (st.alpha <= 0) return;
      const Rect w = f.world();
      if (w.w <= 0 || w.h <= 0) return;
      Rect clip{};
      if (st.clipped) {
        if (!overlaps(w, st.clip)) return;
        clip = to_draw(st.clip);
      }
      for (auto& comp : go.components()) {
        if (comp->destroyed() || !comp->enabled()) continue;
        auto* g = dynamic_cast<const Graphic*>(comp.get());
        if (!g) continue;
        Color c = g->color();
        const float k = g->tint();
        // The tint darkens or brightens the colour but leaves alpha to the groups: white with tint
        // 0.5 under a group alpha of 0.25 gives 0.5, 0.5, 0.5, 0.25.
        c = {c.r * k, c.g * k, c.b * k, c.a * st.alpha};
        if (c.a <= 0) continue;
        if (auto* img = dynamic_cast<const Image*>(g))
          b.image(*img, f, c, clip);
        else if (auto* txt = dynamic_cast<const Text*>(g))
          b.text(*txt, f, c, clip);
      }
    });
  }
}

std::optional<UiHit> ui_raycast(Vec2 pos) {
  std::optional<UiHit> hit;
  ui_detail::Walker walker;
  static std::vector<Canvas*> canvases;
  ui_detail::root_canvases(canvases);
  for (Canvas* canvas : canvases) {
    walker.walk(canvas->game_object(), [&](GameObject& go, const Frame& f, const WalkState& st) {
      // Alpha is not looked at here, so a graphic faded to zero still takes hits while its groups
      // block raycasts.
      if (!st.blocks_raycasts) return;
      if (st.clipped && !st.clip.contains(pos)) return;
      for (auto& comp : go.components()) {
        if (comp->destroyed() || !comp->enabled()) continue;
        auto* g = dynamic_cast<const Graphic*>(comp.get());
        if (!g || !g->raycast_target) continue;
        // The whole element rect counts, including the margins that preserve_aspect leaves
        // undrawn.
        const Rect w = f.world();
        // Later in draw order is on top, so the last hit wins.
        if (w.w > 0 && w.h > 0 && w.contains(pos)) {
          hit = UiHit{&go, canvas};
          break;
        }
      }
    });
  }
  return hit;
}

// Unlike drawing, this does not ask whether the object is active, visible or clipped. The result
// stays in canvas space and is not passed through to_draw.
std::optional<Rect> ui_screen_rect(const GameObject& go) {
  if (go.destroyed()) return std::nullopt;
  auto* rt = go.get_component<RectTransform>();
  if (!rt || !ui_detail::root_canvas_object(go)) return std::nullopt;
  return rt->world_rect();
}

}  // namespace bz
