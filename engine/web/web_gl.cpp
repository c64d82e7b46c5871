/*
 * Draws a frame's command list with one shader program and one vertex buffer. init has to succeed
 * first; render then clears the bars and the screen, and turns each command into triangles in
 * drawable pixels, which draw uploads and paints in list order. Pictures and rasterised texts are
 * kept as GL textures stamped with the frame that last used them, and evict, run at the end of
 * render, deletes those left unused for long.
 */
#include "engine/web/web_gl.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <cmath>

#include "engine/core/letterbox.h"
#include "engine/core/quad_rect.h"
#include "platform/engine/app.h"
#include "platform/engine/log.h"

namespace bz::web {
namespace {

// Pictures and texts not drawn for this many frames give their GPU memory back.
constexpr uint64_t kKeepFrames = 600;

// Maps pixels with y down to clip space with y up: in a view 800 wide, x = 0, 400 and 800 become
// -1, 0 and 1, while y = 0 becomes 1, the top.
constexpr const char* kVertex = R"(#version 300 es
layout(location = 0) in vec2 pos;
layout(location = 1) in vec2 uv;
layout(location = 2) in vec4 color;
uniform vec2 view;
out vec2 v_uv;
out vec4 v_color;
void main() {
  v_uv = uv;
  v_color = color;
  gl_Position = vec4(pos.x / view.x * 2.0 - 1.0, 1.0 - pos.y / view.y * 2.0, 0.0, 1.0);
}
)";

// mode 0: plain colour, 1: a picture, 2: a text's coverage in the red channel.
constexpr const char* kFragment = R"(#version 300 es
precision mediump float;
in vec2 v_uv;
in vec4 v_color;
uniform sampler2D tex;
uniform int mode;
out vec4 frag;
void main() {
  vec4 t = mode == 1 ? texture(tex, v_uv) : mode == 2 ? vec4(1.0, 1.0, 1.0, texture(tex, v_uv).r) : vec4(1.0);
  frag = v_color * t;
}
)";

// Returns 0 on failure, which is never a valid shader name, so init can test for it.
unsigned compile(GLenum kind, const char* src) {
  const GLuint s = glCreateShader(kind);
  glShaderSource(s, 1, &src, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[512] = "";
    glGetShaderInfoLog(s, sizeof log, nullptr, log);
    log_error(std::string("WebGL shader: ") + log);
    return 0;
  }
  return s;
}

// For example, colour 200 at alpha 0.5 over 100 gives 200 * 0.5 + 100 * 0.5 = 150; additive gives
// 200 * 0.5 + 100 = 200.
void blend(BlendMode mode) {
  glEnable(GL_BLEND);
  // As SDL's blend modes: straight alpha over, or added scaled by alpha, the target's alpha kept.
  if (mode == BlendMode::Additive)
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE);
  else
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
}

}  // namespace

bool GlRenderer::init() {
  const unsigned vs = compile(GL_VERTEX_SHADER, kVertex), fs = compile(GL_FRAGMENT_SHADER, kFragment);
  if (!vs || !fs) return false;
  program_ = glCreateProgram();
  glAttachShader(program_, vs);
  glAttachShader(program_, fs);
  glLinkProgram(program_);
  GLint ok = 0;
  glGetProgramiv(program_, GL_LINK_STATUS, &ok);
  if (!ok) {
    log_error("WebGL: the shaders do not link");
    return false;
  }
  // Uniform locations exist only after linking; the attribute locations 0 to 2 are fixed in the
  // vertex shader.
  u_view_ = glGetUniformLocation(program_, "view");
  u_tex_ = glGetUniformLocation(program_, "tex");
  u_mode_ = glGetUniformLocation(program_, "mode");
  glGenVertexArrays(1, &vao_);
  glBindVertexArray(vao_);
  glGenBuffers(1, &vbo_);
  glBindBuffer(GL_ARRAY_BUFFER, vbo_);
  glEnableVertexAttribArray(0);
  // The offsets 0, 8 and 16 mirror GlVertex: two floats of position, two of texture coordinates,
  // then four colour bytes. A change to that struct has to be repeated here.
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(GlVertex), reinterpret_cast<void*>(0));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(GlVertex), reinterpret_cast<void*>(8));
  glEnableVertexAttribArray(2);
  // GL_TRUE normalises the bytes, so 255 reaches the shader as 1.0.
  glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(GlVertex), reinterpret_cast<void*>(16));
  // Text bitmaps have one byte per pixel and no row padding; with GL's default alignment of 4, a
  // row 5 pixels wide would be read as 8 bytes.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  return true;
}

// Returns the GL texture for a picture, uploading it on first use or when its version has changed;
// 0 means it cannot be drawn now.
unsigned GlRenderer::texture_for(const Texture* t) {
  if (!t || t->width() <= 0 || t->height() <= 0) return 0;
  auto found = textures_.find(t->id());
  if (found != textures_.end() && found->second.version == t->version()) {
    found->second.last_used = frame_;
    return found->second.id;
  }
  // Checked before the map entry is made, so a picture without pixels leaves no empty entry and is
  // tried again at its next draw.
  if (!t->reload_pixels() || t->pixels().size() < static_cast<size_t>(t->width()) * t->height() * 4) return 0;
  Tex& c = textures_[t->id()];
  // A picture whose version changed keeps its GL name and only has its contents replaced.
  if (!c.id) glGenTextures(1, &c.id);
  glBindTexture(GL_TEXTURE_2D, c.id);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, t->width(), t->height(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
               t->pixels().data());
  c.version = t->version();
  c.last_used = frame_;
  // The GPU holds its own copy now; a package picture reads its pixels again if it is evicted.
  t->release_pixels();
  return c.id;
}

// Relies on render having bound the program, vertex array and buffer. Each call replaces the
// buffer's whole contents.
void GlRenderer::draw(const std::vector<GlVertex>& verts, unsigned tex, int mode) {
  if (verts.empty()) return;
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(verts.size() * sizeof(GlVertex)), verts.data(),
               GL_STREAM_DRAW);
  glBindTexture(GL_TEXTURE_2D, tex);
  glUniform1i(u_mode_, mode);
  glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(verts.size()));
}

void GlRenderer::render(const DrawList& list, int pw, int ph) {
  if (!program_ || pw <= 0 || ph <= 0) return;
  ++frame_;
  const Letterbox box = Letterbox::fit(pw, ph);
  const float s = box.scale;
  // The view offset is in screen units, hence the scaling. It shifts the contents but not sx and
  // sy below, so a shaken view never paints over the bars.
  const float ox = box.offset_x + list.view_offset.x * s;
  const float oy = box.offset_y + list.view_offset.y * s;
  const int sx = static_cast<int>(std::lround(box.offset_x)),
            sy = static_cast<int>(std::lround(box.offset_y));
  const int sw = static_cast<int>(std::lround(Screen::kWidth * s)),
            sh = static_cast<int>(std::lround(Screen::kHeight * s));
  glViewport(0, 0, pw, ph);
  // glClear obeys the scissor: it is off for the black clear of the whole drawable, then on so
  // that the list's clear colour fills just the letterboxed screen.
  glDisable(GL_SCISSOR_TEST);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glEnable(GL_SCISSOR_TEST);
  glScissor(sx, ph - sy - sh, sw, sh);
  const Rgba8 clear = to_rgba8(list.clear);
  glClearColor(clear.r / 255.0f, clear.g / 255.0f, clear.b / 255.0f, 1);
  glClear(GL_COLOR_BUFFER_BIT);

  glUseProgram(program_);
  glBindVertexArray(vao_);
  glBindBuffer(GL_ARRAY_BUFFER, vbo_);
  glUniform2f(u_view_, static_cast<float>(pw), static_cast<float>(ph));
  glUniform1i(u_tex_, 0);
  glActiveTexture(GL_TEXTURE0);

  for (const DrawCmd& c : list.cmds) {
    // Without a clip of positive size, a command is still limited to the letterboxed screen.
    int cx = sx, cy = sy, cw = sw, ch = sh;
    if (c.clip.w > 0 && c.clip.h > 0) {
      // The clip moves with the view offset and is cut to the screen. With s = 1.5 and ox = 0, a
      // clip at x = 3, 5 wide, runs from floor(4.5) = 4 to 4 + ceil(7.5) = 12.
      const int x0 = std::max(sx, static_cast<int>(std::floor(ox + c.clip.x * s)));
      const int y0 = std::max(sy, static_cast<int>(std::floor(oy + c.clip.y * s)));
      const int x1 = std::min(sx + sw, static_cast<int>(std::floor(ox + c.clip.x * s)) +
                                           static_cast<int>(std::ceil(c.clip.w * s)));
      const int y1 = std::min(sy + sh, static_cast<int>(std::floor(oy + c.clip.y * s)) +
                                           static_cast<int>(std::ceil(c.clip.h * s)));
      if (x1 <= x0 || y1 <= y0) continue;
      cx = x0, cy = y0, cw = x1 - x0, ch = y1 - y0;
    }
    // GL counts scissor rows from the bottom: in a drawable 1000 high, a clip at y = 200, 100
    // high, starts at 700.
    glScissor(cx, ph - cy - ch, cw, ch);
    blend(c.blend);
    verts_.clear();
    if (c.kind == DrawCmd::Kind::Triangles) {
      // Widened to size_t so that the sum cannot wrap round and pass the check.
      if (c.index_count == 0 || static_cast<size_t>(c.first_index) + c.index_count > list.indices.size())
        continue;
      unsigned tex = 0;
      // A command whose picture is unavailable is skipped; with tex left at 0 it would be drawn as
      // plain coloured triangles.
      if (c.texture && !(tex = texture_for(c.texture))) continue;
      for (uint32_t k = 0; k < c.index_count; ++k) {
        const uint32_t i = list.indices[c.first_index + k];
        if (i >= list.vertices.size()) continue;
        const DrawVertex& v = list.vertices[i];
        const Rgba8 col = to_rgba8(v.color);
        verts_.push_back({ox + v.x * s, oy + v.y * s, v.u, v.v, col.r, col.g, col.b, col.a});
      }
      draw(verts_, tex, tex ? 1 : 0);
    } else {
      const int px = static_cast<int>(std::lround(c.font_px * s));
      const int wrap = static_cast<int>(std::lround(c.rect.w * s));
      const int align = c.align == TextAlign::Left ? 0 : c.align == TextAlign::Right ? 2 : 1;
      if (c.text.empty() || px <= 0) continue;
      // The size is in drawable pixels, so resizing the window makes new entries and the old ones
      // age out. Colour is not in the key: one bitmap serves all tints.
      TextKey key{c.text, px, c.bold, wrap, align};
      auto it = texts_.find(key);
      if (it == texts_.end()) {
        TextBitmap b = raster_.render(c.text, px, c.bold, wrap, align);
        TextTex tt;
        // An empty bitmap is stored with id 0, so the text is not rasterised again each frame, and
        // the check on id below skips it.
        if (b.w > 0 && b.h > 0) {
          glGenTextures(1, &tt.id);
          glBindTexture(GL_TEXTURE_2D, tt.id);
          // Texts are drawn one texel to a pixel at whole positions, so no filtering is needed.
          glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
          glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
          glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
          glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
          glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, b.w, b.h, 0, GL_RED, GL_UNSIGNED_BYTE, b.alpha.data());
          tt.w = b.w, tt.h = b.h;
        }
        it = texts_.emplace(std::move(key), tt).first;
      }
      it->second.last_used = frame_;
      if (!it->second.id) continue;
      const float rx = ox + c.rect.x * s, ry = oy + c.rect.y * s, rw = c.rect.w * s, rh = c.rect.h * s;
      const float w = static_cast<float>(it->second.w), h = static_cast<float>(it->second.h);
      // Rounding keeps texels on pixels: a text 101 wide centred in a box 300 wide at x = 100
      // lands at 100 + 199 * 0.5 = 199.5, rounded to 200.
      const float x = std::round(align == 0 ? rx : align == 2 ? rx + rw - w : rx + (rw - w) * 0.5f);
      // Centred vertically for each alignment; a text taller than its box sticks out equally above
      // and below.
      const float y = std::round(ry + (rh - h) * 0.5f);
      const Rgba8 col = to_rgba8(c.color);
      const GlVertex q[4] = {{x, y, 0, 0, col.r, col.g, col.b, col.a},
                             {x + w, y, 1, 0, col.r, col.g, col.b, col.a},
                             {x + w, y + h, 1, 1, col.r, col.g, col.b, col.a},
                             {x, y + h, 0, 1, col.r, col.g, col.b, col.a}};
      // Two triangles sharing the diagonal from the top left to the bottom right corner.
      verts_ = {q[0], q[1], q[2], q[0], q[2], q[3]};
      draw(verts_, it->second.id, 2);
    }
  }
  glDisable(GL_SCISSOR_TEST);
  evict();
}

void GlRenderer::evict() {
  // Scans once in 60 frames, so an unused entry goes 601 to 660 frames after its last use.
  if (frame_ % 60 != 0) return;
  for (auto it = textures_.begin(); it != textures_.end();) {
    if (frame_ - it->second.last_used > kKeepFrames) {
      glDeleteTextures(1, &it->second.id);
      it = textures_.erase(it);
    } else {
      ++it;
    }
  }
  for (auto it = texts_.begin(); it != texts_.end();) {
    if (frame_ - it->second.last_used > kKeepFrames) {
      if (it->second.id) glDeleteTextures(1, &it->second.id);
      it = texts_.erase(it);
    } else {
      ++it;
    }
  }
}

// Call it straight after render: a WebGL context may clear its drawing buffer once the frame has
// been shown.
std::vector<uint8_t> GlRenderer::read_pixels(int pw, int ph) const {
  std::vector<uint8_t> rgba(static_cast<size_t>(pw) * static_cast<size_t>(ph) * 4);
  glReadPixels(0, 0, pw, ph, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  // GL rows run bottom first.
  const size_t row = static_cast<size_t>(pw) * 4;
  // Row 0 of the result comes from row ph - 1 of the buffer read.
  std::vector<uint8_t> flipped(rgba.size());
  for (int y = 0; y < ph; ++y)
    std::copy_n(rgba.data() + static_cast<size_t>(ph - 1 - y) * row, row,
                flipped.data() + static_cast<size_t>(y) * row);
  for (size_t i = 3; i < flipped.size(); i += 4) flipped[i] = 255;
  return flipped;
}

}  // namespace bz::web
