// TrueType metrics reader: any bytes are refused or give metrics that layout can use, within the
// bound on what a character map may claim, without reading outside the data.
#include <cmath>
#include <cstdint>
#include <string_view>

#include "engine/core/ui_text.h"
#include "fuzz/harness.h"

using bz::fuzz::require;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  bz::fuzz::count_log_lines();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto m = bz::text_detail::parse_font(bytes);
  if (!m) return 0;
  require(m->units_per_em >= 16 && m->units_per_em <= 16384, "units per em out of range");
  require(m->ascender - m->descender > 0, "lines of no height");
  require(!m->advances.empty() && m->advances.size() <= 65535, "advances for no glyph or too many");
  require(!m->glyphs.empty() && m->glyphs.size() <= 65536, "a character map past the bound");
  m->glyphs.for_each([](char32_t c, uint16_t g) { require(c <= 0x10FFFF && g != 0, "a map entry no font has"); });
  // Layout over the metrics: widths and heights are finite and whole pixels.
  const bz::text_detail::Measurer measure{&*m, 24};
  const bz::TextSize s =
      measure.measure("Hello, w\xc3\xb6rld \xe2\x9c\x93 \xf0\x9f\x98\x80\nsecond line", 120);
  require(std::isfinite(s.width) && std::isfinite(s.height) && s.width >= 0 && s.height > 0,
          "a text measured as no size");
  require(std::round(s.height) == s.height, "lines not whole pixels high");
  return 0;
}
