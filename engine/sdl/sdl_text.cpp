#include "engine/sdl/sdl_text.h"

#include <vector>

namespace bz::sdl {
namespace {

// Text unused this many frames is dropped (a typical interface keeps well under this).
constexpr uint64_t kKeepFrames = 120;

}  // namespace

TextCache::TextCache(SDL_Renderer* renderer) : renderer_(renderer) {}

TextCache::~TextCache() { clear(); }

TextCache::Rendered TextCache::get(const std::string& text, int px, bool bold, int wrap_px, int align) {
  if (text.empty() || px <= 0 || !raster_.available()) return {};
  Key key{text, px, bold, wrap_px, align};
  auto it = entries_.find(key);
  if (it != entries_.end()) {
    it->second.last_used = frame_;
    return it->second.r;
  }
  Entry e;
  e.last_used = frame_;
  const TextBitmap b = raster_.render(text, px, bold, wrap_px, align);
  if (b.w > 0 && b.h > 0 && renderer_) {
    // White with the coverage as alpha, in the software renderer's own format so the upload is a
    // copy and every draw a plain tinted blend.
    std::vector<uint32_t> pixels(b.alpha.size());
    for (size_t i = 0; i < b.alpha.size(); ++i) pixels[i] = uint32_t{b.alpha[i]} << 24 | 0xFFFFFFu;
    e.r.texture = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, b.w, b.h);
    if (e.r.texture &&
        SDL_UpdateTexture(e.r.texture, nullptr, pixels.data(), b.w * static_cast<int>(sizeof(uint32_t))) == 0) {
      SDL_SetTextureBlendMode(e.r.texture, SDL_BLENDMODE_BLEND);
      e.r.w = b.w;
      e.r.h = b.h;
    } else if (e.r.texture) {
      SDL_DestroyTexture(e.r.texture);
      e.r.texture = nullptr;
    }
  }
  // Failures are cached too, so a broken string costs one attempt.
  entries_.emplace(std::move(key), e);
  return e.r;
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
