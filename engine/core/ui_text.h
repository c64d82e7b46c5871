#pragma once
// The font reading behind text_metrics.h, open to the text rasteriser and to tests.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/text_metrics.h"

namespace bz::text_detail {

// The interface font files; the text rasteriser draws with the same ones.
std::string font_path(bool bold);

// Code point to glyph, held as runs of consecutive code points on consecutive glyphs: a font's
// map of thousands of code points takes a few kilobytes instead of a node each.
class GlyphMap {
 public:
  // Until finish(): of two glyphs given for one code point, the first stays.
  void emplace(char32_t c, uint16_t glyph) { pending_.push_back({c, glyph}); }
  void finish();
  uint16_t find(char32_t c) const;  // 0 for none
  size_t size() const { return size_ + pending_.size(); }
  bool empty() const { return size() == 0; }
  template <class F>
  void for_each(F&& f) const {
    for (const Run& r : runs_)
      for (uint32_t k = 0; k < r.count; ++k) f(static_cast<char32_t>(r.first + k), static_cast<uint16_t>(r.glyph + k));
  }

 private:
  struct Entry {
    char32_t c;
    uint16_t glyph;
  };
  struct Run {
    char32_t first;
    uint32_t count;
    uint16_t glyph;
  };
  std::vector<Entry> pending_;
  std::vector<Run> runs_;
  size_t size_ = 0;
};

// What layout needs of one TrueType font, in font units.
struct FontMetrics {
  int units_per_em = 0;
  int ascender = 0, descender = 0, line_gap = 0;  // descender is negative
  std::vector<uint16_t> advances;                 // by glyph; glyphs past the end take the last
  GlyphMap glyphs;                                 // code point to glyph; missing ones are glyph 0

  uint16_t glyph(char32_t c) const;
  int advance(uint16_t glyph) const;
};

// One code point of UTF-8 text from s at i, moving i past it; a bad sequence (cut, overlong, a
// surrogate) is one replacement character. Measuring and drawing read texts by it alike.
char32_t next_code_point(std::string_view s, size_t& i);

// None for data that is not a usable TrueType font. Reads nothing outside data.
std::optional<FontMetrics> parse_font(std::string_view data);

// One interface font as measuring and drawing share it, loaded once for the process: the file is
// mapped, not read, so only the pages a text needs (its glyphs' outlines) come into memory.
struct LoadedFont {
  std::string_view bytes;
  FontMetrics metrics;
};
// Null when the file cannot be read as a font (texts are then measured by an approximation and
// not drawn).
const LoadedFont* loaded_font(bool bold);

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
