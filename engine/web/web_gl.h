#pragma once
// The draw list through WebGL 2, in the order and with the blending of the SDL renderer: textured
// triangles with vertex colours, alpha or additive, clip rectangles, texts, the view's shake and
// black bars around the letterboxed screen.
#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "engine/core/draw_list.h"
#include "engine/core/text_raster.h"

namespace bz::web {

class GlRenderer {
 public:
  // Compiles the shaders in the current WebGL 2 context; false (logged) when that fails.
  bool init();
  // Draws into a drawable of pw x ph pixels.
  void render(const DrawList& list, int pw, int ph);
  // The last frame as RGBA, rows top first, opaque.
  std::vector<uint8_t> read_pixels(int pw, int ph) const;

 private:
  struct Tex {
    unsigned id = 0;
    uint32_t version = 0;
    uint64_t last_used = 0;
  };
  struct GlVertex {
    float x, y, u, v;
    uint8_t r, g, b, a;
  };
  unsigned texture_for(const Texture* t);
  void draw(const std::vector<GlVertex>& verts, unsigned tex, int mode);
  void evict();

  unsigned program_ = 0, vao_ = 0, vbo_ = 0;
  int u_view_ = -1, u_tex_ = -1, u_mode_ = -1;
  std::unordered_map<uint64_t, Tex> textures_;
  using TextKey = std::tuple<std::string, int, bool, int, int>;
  struct TextTex {
    unsigned id = 0;
    int w = 0, h = 0;
    uint64_t last_used = 0;
  };
  std::map<TextKey, TextTex> texts_;
  TextRaster raster_;
  std::vector<GlVertex> verts_;
  uint64_t frame_ = 0;
};

}  // namespace bz::web
