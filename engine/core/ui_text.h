#pragma once
// The font reading behind text_metrics.h, open to the SDL text backend and to tests.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/engine/text_metrics.h"

namespace bz::text_detail {

// The interface font files; the SDL text backend draws with the same ones.
std::string font_path(bool bold);

// What layout needs of one TrueType font, in font units.
struct FontMetrics {
  int units_per_em = 0;
  int ascender = 0, descender = 0, line_gap = 0;  // descender is negative
  std::vector<uint16_t> advances;                 // by glyph; glyphs past the end take the last
  std::unordered_map<char32_t, uint16_t> glyphs;  // code point to glyph; missing ones are glyph 0

  uint16_t glyph(char32_t c) const;
  int advance(uint16_t glyph) const;
};

// None for data that is not a usable TrueType font. Reads nothing outside data.
std::optional<FontMetrics> parse_font(std::string_view data);

// Measuring with given metrics, or the fixed approximation when metrics is null.
struct Measurer {
  const FontMetrics* metrics = nullptr;
  float font_size = 0;

  float width(std::string_view line) const;
  float line_height() const;  // one line, top to bottom
  float line_skip() const;    // one line to the next
  std::vector<std::string> wrap(std::string_view text, float wrap_width) const;
  TextSize measure(std::string_view text, float wrap_width) const;
};

}  // namespace bz::text_detail
