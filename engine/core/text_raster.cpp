/*
 * Draws a string into one coverage bitmap. text_detail supplies the font bytes, metrics, wrapping
 * and widths; stb_truetype rasterises single glyphs, which render() places along a pen and merges
 * into the bitmap. The fonts are opened by the first call to available() or render(), and that one
 * result, good or bad, holds for the object's life.
 */
#include "engine/core/text_raster.h"

#include <algorithm>
#include <cmath>

#include "engine/core/ui_text.h"
#include "platform/engine/log.h"

#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#endif
#include <stb/stb_truetype.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace bz {

// info points into loaded->bytes instead of copying them, so the loaded font must outlive this
// object.
struct TextRaster::Font {
  const text_detail::LoadedFont* loaded = nullptr;
  stbtt_fontinfo info{};
};

TextRaster::TextRaster() = default;
// Defined here because unique_ptr can only delete a Font where the struct is complete.
TextRaster::~TextRaster() = default;

bool TextRaster::open() {
  if (tried_) return ok_;
  tried_ = true;
  auto load = [](bool bold) -> std::unique_ptr<Font> {
    auto f = std::make_unique<Font>();
    f->loaded = text_detail::loaded_font(bold);
    if (!f->loaded) {
      log_error("texts are not drawn: " + text_detail::font_path(bold) + " is not a usable font");
      return nullptr;
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(f->loaded->bytes.data());
    if (!stbtt_InitFont(&f->info, bytes, stbtt_GetFontOffsetForIndex(bytes, 0))) {
      log_error("texts are not drawn: " + text_detail::font_path(bold) + " has no outlines to draw");
      return nullptr;
    }
    return f;
  };
  regular_ = load(false);
  // Both faces are required. The bold one is tried only after the regular one loads, so a failure
  // logs one error.
  if (regular_) bold_ = load(true);
  ok_ = regular_ && bold_;
  return ok_;
}

bool TextRaster::available() { return open(); }

TextBitmap TextRaster::render(const std::string& text, int px, bool bold, int wrap_px, int align) {
  TextBitmap out;
  if (text.empty() || px <= 0 || !open()) return out;
  const Font& f = bold ? *bold_ : *regular_;
  const text_detail::FontMetrics& metrics = f.loaded->metrics;
  text_detail::Measurer m{&metrics, static_cast<float>(px)};
  const std::vector<std::string> lines = m.wrap(text, static_cast<float>(wrap_px));
  float widest = 0;
  for (const std::string& l : lines) widest = std::max(widest, m.width(l));
  out.w = static_cast<int>(std::ceil(widest));
  // Three lines with a line height of 20 and a skip of 18 need 20 + 2 * 18 = 56 rows.
  out.h = static_cast<int>(m.line_height() + static_cast<float>(lines.size() - 1) * m.line_skip());
  if (out.w <= 0 || out.h <= 0) return {};
  out.alpha.assign(static_cast<size_t>(out.w) * static_cast<size_t>(out.h), 0);
  const float scale = static_cast<float>(px) / static_cast<float>(metrics.units_per_em);
  const float ascent = std::ceil(static_cast<float>(metrics.ascender) * scale);
  std::vector<uint8_t> glyph;
  for (size_t n = 0; n < lines.size(); ++n) {
    const std::string& line = lines[n];
    const float lw = m.width(line);
    // Centring drops the half pixel: widths 101 and 50 leave 25.5, so the pen starts at 25. Right
    // alignment keeps its fraction, which shift hands to the rasteriser.
    float pen = align == 0 ? 0 : align == 2 ? widest - lw : std::floor((widest - lw) * 0.5f);
    const int baseline = static_cast<int>(ascent + static_cast<float>(n) * m.line_skip());
    for (size_t i = 0; i < line.size();) {
      const char32_t cp = text_detail::next_code_point(line, i);
      const uint16_t g = metrics.glyph(cp);
      int x0, y0, x1, y1;
      const float shift = pen - std::floor(pen);
      stbtt_GetGlyphBitmapBoxSubpixel(&f.info, g, scale, scale, shift, 0, &x0, &y0, &x1, &y1);
      const int gw = x1 - x0, gh = y1 - y0;
      if (gw > 0 && gh > 0) {
        glyph.assign(static_cast<size_t>(gw) * static_cast<size_t>(gh), 0);
        stbtt_MakeGlyphBitmapSubpixel(&f.info, glyph.data(), gw, gh, gw, scale, scale, shift, 0, g);
        // y0 is negative above the baseline: baseline 15 and y0 -11 put the glyph's top in row 4.
        const int ox = static_cast<int>(std::floor(pen)) + x0, oy = baseline + y0;
        for (int y = 0; y < gh; ++y) {
          const int ty = oy + y;
          if (ty < 0 || ty >= out.h) continue;
          for (int x = 0; x < gw; ++x) {
            const int tx = ox + x;
            // Ink may start left of the pen: x0 = -1 at pen 0 gives tx = -1, which would land in
            // the row above.
            if (tx < 0 || tx >= out.w) continue;
            uint8_t& d =
                out.alpha[static_cast<size_t>(ty) * static_cast<size_t>(out.w) + static_cast<size_t>(tx)];
            // Glyph boxes can overlap; taking the larger value keeps a later box's blank pixels
            // from erasing earlier ink.
            d = std::max(d, glyph[static_cast<size_t>(y) * static_cast<size_t>(gw) + static_cast<size_t>(x)]);
          }
        }
      }
      pen += std::round(static_cast<float>(metrics.advance(g)) * scale);
    }
  }
  return out;
}

}  // namespace bz
