#include "engine/sdl/sdl_text.h"

#include <sys/stat.h>

#include "engine/core/shared_library.h"
#include "engine/core/ui_text.h"
#include "platform/engine/log.h"

namespace bz::sdl {
namespace {

// Text unused this many frames is dropped (a typical interface keeps well under this).
constexpr uint64_t kKeepFrames = 120;

// SDL_ttf brings FreeType, HarfBuzz and GLib along: about 2 ms and 1.5 MB. It is not linked but
// opened at the first text, so runs that draw none never load it.
struct TtfLibrary {
  decltype(&::TTF_Init) init = nullptr;
  decltype(&::TTF_Quit) quit = nullptr;
  decltype(&::TTF_OpenFont) open_font = nullptr;
  decltype(&::TTF_CloseFont) close_font = nullptr;
  decltype(&::TTF_SetFontWrappedAlign) set_wrapped_align = nullptr;
  decltype(&::TTF_RenderUTF8_Blended_Wrapped) render_wrapped = nullptr;
  decltype(&::TTF_SizeUTF8) size = nullptr;
  std::string error;  // empty when every function is there
};

const TtfLibrary& ttf() {
  static const TtfLibrary t = [] {
    SharedLibrary lib(BZ_SDL2_TTF_SONAME);
    TtfLibrary l;
    lib.bind(l.init, "TTF_Init");
    lib.bind(l.quit, "TTF_Quit");
    lib.bind(l.open_font, "TTF_OpenFont");
    lib.bind(l.close_font, "TTF_CloseFont");
    lib.bind(l.set_wrapped_align, "TTF_SetFontWrappedAlign");
    lib.bind(l.render_wrapped, "TTF_RenderUTF8_Blended_Wrapped");
    lib.bind(l.size, "TTF_SizeUTF8");
    if (!lib.ok()) l.error = lib.error();
    return l;
  }();
  return t;
}

bool file_exists(const std::string& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

TextCache::TextCache(SDL_Renderer* renderer) : renderer_(renderer) {
  // The files the engine's text metrics read, so layout and drawing agree.
  regular_path_ = text_detail::font_path(false);
  bold_path_ = text_detail::font_path(true);
  if (!file_exists(regular_path_)) {
    log_error("font " + regular_path_ +
              " not found: texts are not drawn. Install the Debian package fonts-dejavu-core.");
    return;
  }
  if (!file_exists(bold_path_)) bold_path_ = regular_path_;
  available_ = true;
}

TextCache::~TextCache() {
  clear();
  for (auto& [k, f] : fonts_)
    if (f) ttf().close_font(f);
  fonts_.clear();
  if (ttf_inited_) ttf().quit();
}

bool TextCache::open_library() {
  if (ttf_inited_ || !available_) return available_;
  const TtfLibrary& t = ttf();
  if (!t.error.empty()) {
    log_error("texts are not drawn: " + t.error);
    available_ = false;
    // Counted by SDL_ttf: every cache takes and gives back its own reference.
  } else if (t.init() != 0) {
    log_error(std::string("SDL_ttf: ") + TTF_GetError() + ": texts are not drawn");
    available_ = false;
  } else {
    ttf_inited_ = true;
  }
  return available_;
}

TTF_Font* TextCache::font(int px, bool bold) {
  auto key = std::make_pair(px, bold);
  auto it = fonts_.find(key);
  if (it != fonts_.end()) return it->second;
  // Sizes are points at 72 dpi, so a point is a pixel.
  TTF_Font* f = ttf().open_font(bold ? bold_path_.c_str() : regular_path_.c_str(), px);
  if (!f) log_error(std::string("SDL_ttf: ") + TTF_GetError());
  fonts_[key] = f;
  return f;
}

TextCache::Rendered TextCache::get(const std::string& text, int px, bool bold, int wrap_px, int align) {
  if (text.empty() || px <= 0 || !open_library()) return {};
  Key key{text, px, bold, wrap_px, align};
  auto it = entries_.find(key);
  if (it != entries_.end()) {
    it->second.last_used = frame_;
    return it->second.r;
  }
  Entry e;
  e.last_used = frame_;
  if (TTF_Font* f = font(px, bold)) {
    ttf().set_wrapped_align(f, align == 0   ? TTF_WRAPPED_ALIGN_LEFT
                               : align == 2 ? TTF_WRAPPED_ALIGN_RIGHT
                                            : TTF_WRAPPED_ALIGN_CENTER);
    SDL_Surface* s = ttf().render_wrapped(f, text.c_str(), SDL_Color{255, 255, 255, 255},
                                          static_cast<Uint32>(wrap_px > 0 ? wrap_px : 0));
    if (s) {
      e.r.texture = SDL_CreateTextureFromSurface(renderer_, s);
      e.r.w = s->w;
      e.r.h = s->h;
      SDL_FreeSurface(s);
      if (e.r.texture) SDL_SetTextureBlendMode(e.r.texture, SDL_BLENDMODE_BLEND);
    }
  }
  // Failures are cached too, so a broken string costs one attempt.
  entries_.emplace(std::move(key), e);
  return e.r;
}

TextCache::Size TextCache::measure(const std::string& text, int px, bool bold) {
  if (px <= 0 || !open_library()) return {};
  TTF_Font* f = font(px, bold);
  Size s;
  if (!f || ttf().size(f, text.c_str(), &s.w, &s.h) != 0) return {};
  return s;
}

void TextCache::end_frame() {
  ++frame_;
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (frame_ - it->second.last_used > kKeepFrames) {
      if (it->second.r.texture) SDL_DestroyTexture(it->second.r.texture);
      it = entries_.erase(it);
    } else {
      ++it;
    }
  }
}

void TextCache::clear() {
  for (auto& [k, e] : entries_)
    if (e.r.texture) SDL_DestroyTexture(e.r.texture);
  entries_.clear();
}

}  // namespace bz::sdl
