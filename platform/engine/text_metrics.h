#pragma once
// Measuring text for layout, in canvas units at a Text's font size. Every backend answers alike:
// the engine reads the advance widths of the font files texts are drawn with (DejaVu Sans), and
// falls back to a fixed approximation, logged once, where those cannot be read.
#include <string>
#include <string_view>
#include <vector>

namespace bz {

struct TextSize {
  float width = 0;
  float height = 0;
};

// One line per newline, or wrapped at wrap_width when that is above 0. An empty text is one empty
// line; a font size that is not above 0 measures nothing.
TextSize measure_text(std::string_view text, float font_size, bool bold = false, float wrap_width = 0);

// The lines of text that fit wrap_width: broken at a space (dropped at the break), a word wider
// than the width between its characters, and always at a newline. A wrap_width that is not above
// 0 breaks at newlines only. UTF-8 sequences are never split.
std::vector<std::string> wrap_text(std::string_view text, float font_size, float wrap_width,
                                   bool bold = false);

// Distance from one line of a text to the next.
float text_line_height(float font_size, bool bold = false);

}  // namespace bz
