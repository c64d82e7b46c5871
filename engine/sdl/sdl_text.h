#pragma once
// Text for the SDL renderer: the interface fonts drawn by the engine's text rasteriser at the
// drawable's pixel size, uploaded once per (string, size, bold, wrap, align) and tinted with
// colour mod.
#include <SDL.h>

#include <cstdint>
#include <map>
#include <string>
#include <tuple>

#include "engine/core/text_raster.h"

namespace bz::sdl {

class TextCache {
 public:
  explicit TextCache(SDL_Renderer* renderer);
  ~TextCache();
  TextCache(const TextCache&) = delete;
  TextCache& operator=(const TextCache&) = delete;

  // The interface fonts could be read; the first call opens them.
  bool available() { return raster_.available(); }

  struct Rendered {
    SDL_Texture* texture = nullptr;
    int w = 0, h = 0;
  };
  // px is the font size in drawable pixels, wrap_px the wrap width (0: only at newlines),
  // align 0 left, 1 centre, 2 right. The texture is white; tint it with colour mod.
  Rendered get(const std::string& text, int px, bool bold, int wrap_px, int align);

  // Drops text not used for a while; call once a frame.
  void end_frame();
  void clear();

 private:
  using Key = std::tuple<std::string, int, bool, int, int>;
  struct Entry {
    Rendered r;
    uint64_t last_used = 0;
  };
  SDL_Renderer* renderer_;
  TextRaster raster_;
  std::map<Key, Entry> entries_;
  uint64_t frame_ = 0;
};

}  // namespace bz::sdl
