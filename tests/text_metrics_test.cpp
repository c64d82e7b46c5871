// Text metrics: measured like the renderer draws, wrapped to a width, safe on damaged fonts.
#include "platform/engine/text_metrics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/core/text_raster.h"
#include "engine/core/ui_text.h"
#include "engine/sdl/sdl_text.h"

using namespace bz;

namespace {

std::string font_bytes(bool bold) {
  std::ifstream in(text_detail::font_path(bold), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string join(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += (out.empty() ? "" : "|") + l;
  return out;
}

}  // namespace

TEST(TextMetrics, MeasuresOneLineAsTheSdlRendererDrawsIt) {
  sdl::TextCache sdl(nullptr);
  if (!sdl.available()) GTEST_SKIP() << "no interface fonts installed";
  struct Case {
    const char* text;
    int px;
    bool bold;
  };
  const Case cases[] = {
      {"Loading", 34, true},
      {"Copied to the clipboard", 22, false},
      {"Hold SPACE to use it", 24, true},
      {"AV To Wa Ty iiii WWWW", 22, false},
      {"No audio file - fx_on", 14, false},
      {"Exception Message: channel 3 failed to play", 22, false},
      {"Température élevée: 42°", 34, false},
  };
  for (const Case& c : cases) {
    const auto want = sdl.measure(c.text, c.px, c.bold);
    const TextSize got = measure_text(c.text, static_cast<float>(c.px), c.bold);
    // Hinting may move a glyph by a pixel.
    EXPECT_NEAR(got.width, want.w, 1 + 0.005 * want.w) << c.text << " at " << c.px;
    EXPECT_EQ(got.height, static_cast<float>(want.h)) << c.text << " at " << c.px;
  }
}

TEST(TextMetrics, WrapsAtSpacesKeepsNewlinesAndCutsOnlyWordsTooLongForALine) {
  const float px = 22;
  const auto w = [&](const char* s) { return measure_text(s, px).width; };
  struct Case {
    const char* text;
    float width;
    const char* lines;
  };
  const Case cases[] = {
      {"Copied to the clipboard", w("Copied to the clipboard"), "Copied to the clipboard"},
      {"Copied to the clipboard", w("Copied to the"), "Copied to the|clipboard"},
      {"Copied to the clipboard", w("Copied to the c"), "Copied to the|clipboard"},
      {"one\n\ntwo", 1000, "one||two"},
      {"one two\nthree", 0, "one two|three"},
      {"ééééé", w("éé"), "éé|éé|é"},
      {"", 100, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(join(wrap_text(c.text, px, c.width)), c.lines) << c.text;

  // A word too long for a line is cut after the most characters that fit.
  const std::vector<std::string> cuts = wrap_text("Supercalifragilistic", px, w("Super"));
  ASSERT_GT(cuts.size(), 2u);
  std::string word;
  for (size_t i = 0; i < cuts.size(); ++i) {
    EXPECT_LE(w(cuts[i].c_str()), w("Super")) << cuts[i];
    if (i + 1 < cuts.size()) {
      EXPECT_GT(w((cuts[i] + cuts[i + 1][0]).c_str()), w("Super")) << cuts[i];
    }
    word += cuts[i];
  }
  EXPECT_EQ(word, "Supercalifragilistic");

  // A long row: every line fits, and nothing but the spaces at the breaks is lost.
  const std::string row =
      "Exception Message: the audio device went away while channel 3 was playing fx_actionloop";
  const float width = 180;
  const std::vector<std::string> lines = wrap_text(row, px, width);
  EXPECT_GT(lines.size(), 2u);
  std::string rejoined;
  for (const std::string& l : lines) {
    EXPECT_LE(w(l.c_str()), width) << l;
    rejoined += (rejoined.empty() ? "" : " ") + l;
  }
  EXPECT_EQ(rejoined, row);

  // Measuring with a width stacks the wrapped lines.
  const TextSize s = measure_text(row, px, false, width);
  EXPECT_LE(s.width, width);
  EXPECT_FLOAT_EQ(s.height, static_cast<float>(lines.size()) * text_line_height(px));
  EXPECT_FLOAT_EQ(measure_text("", px).height, text_line_height(px));
  EXPECT_EQ(measure_text("x", 0).width, 0);
  EXPECT_EQ(measure_text("x", 0).height, 0);
}

TEST(TextMetrics, DamagedFontsAreRefusedWithoutReadingPastTheirEnd) {
  const std::string font = font_bytes(false);
  if (font.empty()) GTEST_SKIP() << "no interface fonts installed";
  const auto good = text_detail::parse_font(font);
  ASSERT_TRUE(good);
  EXPECT_EQ(good->units_per_em, 2048);
  EXPECT_NE(good->glyph(U'é'), 0);

  // Cut anywhere, or with a table directory that points past the end: never a crash.
  for (size_t len :
       {size_t{0}, size_t{4}, size_t{12}, size_t{300}, size_t{5000}, font.size() / 2, font.size() - 1}) {
    const auto cut = text_detail::parse_font(std::string_view(font).substr(0, len));
    if (len < 300) {
      EXPECT_FALSE(cut) << len;
    }
    if (cut) {
      EXPECT_GT(cut->units_per_em, 0) << len;
    }
  }
  std::string bad = font;
  for (size_t i = 12; i + 16 <= 12 + 16 * 20 && i + 16 <= bad.size(); i += 16) {
    bad[i + 8] = '\x7f';  // every table offset far past the end
  }
  EXPECT_FALSE(text_detail::parse_font(bad));
  EXPECT_FALSE(text_detail::parse_font(std::string(4096, '\xff')));

  // An 800-byte font whose map claims nearly every code point (1.1 million entries, and the time
  // to make them) is cut off at one entry per glyph id.
  std::ifstream claims(BZ_SOURCE_DIR "/fuzz/corpus/font/regress_claims_every_code_point.ttf",
                       std::ios::binary);
  const std::string small((std::istreambuf_iterator<char>(claims)), std::istreambuf_iterator<char>());
  ASSERT_LT(small.size(), 1000u);
  const auto greedy = text_detail::parse_font(small);
  ASSERT_TRUE(greedy);
  EXPECT_EQ(greedy->glyphs.size(), 65536u);
  EXPECT_EQ(greedy->glyph(U'A'), 66);

  // Without a font, texts are measured by a fixed approximation, by characters, not bytes.
  const text_detail::Measurer approx{nullptr, 20};
  EXPECT_FLOAT_EQ(approx.width("éé"), approx.width("ab"));
  EXPECT_GT(approx.width("ab"), 0);
  EXPECT_GT(approx.line_height(), 20);
}

// The portable rasteriser draws texts at the size SDL_ttf renders them, with ink where the glyphs
// are and none past the last line; wrapped texts stack lines by the font's line skip.
TEST(TextRaster, DrawsTextsAtTheSizeTheSdlRendererGivesThem) {
  sdl::TextCache sdl(nullptr);
  TextRaster raster;
  if (!sdl.available() || !raster.available()) GTEST_SKIP() << "no interface fonts installed";
  struct Case {
    const char* text;
    int px;
    bool bold;
  };
  for (const Case c : {Case{"Accept", 34, true}, Case{"Copied to the clipboard", 22, false},
                       Case{"Température élevée: 42°", 34, false}}) {
    const auto want = sdl.measure(c.text, c.px, c.bold);
    const TextBitmap b = raster.render(c.text, c.px, c.bold, 0, 1);
    EXPECT_NEAR(b.w, want.w, 1 + 0.005 * want.w) << c.text;
    EXPECT_EQ(b.h, want.h) << c.text;
    ASSERT_EQ(b.alpha.size(), static_cast<size_t>(b.w) * static_cast<size_t>(b.h));
    size_t ink = 0;
    for (uint8_t a : b.alpha) ink += a > 128;
    EXPECT_GT(ink, b.alpha.size() / 20) << c.text;
  }
  const TextBitmap one = raster.render("word word word word", 20, false, 0, 0);
  const TextBitmap wrapped = raster.render("word word word word", 20, false, one.w / 2, 0);
  EXPECT_LT(wrapped.w, one.w);
  EXPECT_GT(wrapped.h, one.h);
  EXPECT_TRUE(raster.render("", 20, false, 0, 1).alpha.empty());
  EXPECT_TRUE(raster.render("x", 0, false, 0, 1).alpha.empty());
}
