#pragma once
// Text for the SDL renderer: the interface fonts (DejaVu Sans) at the drawable's pixel size,
// rendered once per (string, size, bold, wrap, align) and tinted with colour mod.
#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdint>
#include <map>
#include <string>
#include <tuple>

namespace bz::sdl {

class TextCache {
 public:
  // Loads nothing yet: SDL_ttf and the fonts open with the first text.
  explicit TextCache(SDL_Renderer* renderer);
  ~TextCache();
  TextCache(const TextCache&) = delete;
  TextCache& operator=(const TextCache&) = delete;

  // The font files are there and SDL_ttf has not failed to open.
  bool available() const { return available_; }

  struct Rendered {
    SDL_Texture* texture = nullptr;
    int w = 0, h = 0;
  };
  // px is the font size in drawable pixels, wrap_px the wrap width (0: only at newlines),
  // align 0 left, 1 centre, 2 right. The texture is white; tint it with colour mod.
  Rendered get(const std::string& text, int px, bool bold, int wrap_px, int align);

  // The size of one line as SDL_ttf renders it, in pixels; zero when fonts are unavailable.
  // Layout measures with the engine's text metrics, which read the same font files; this is the
  // renderer's own answer to hold them against.
  struct Size {
    int w = 0, h = 0;
  };
  Size measure(const std::string& text, int px, bool bold);

  // Drops text not used for a while; call once a frame.
  void end_frame();
  void clear();

 private:
  bool open_library();
  TTF_Font* font(int px, bool bold);
  using Key = std::tuple<std::string, int, bool, int, int>;
  struct Entry {
    Rendered r;
    uint64_t last_used = 0;
  };
  SDL_Renderer* renderer_;
  bool available_ = false;
  bool ttf_inited_ = false;
  std::string regular_path_, bold_path_;
  std::map<std::pair<int, bool>, TTF_Font*> fonts_;
  std::map<Key, Entry> entries_;
  uint64_t frame_ = 0;
};

}  // namespace bz::sdl
