// Text metrics: read as another TrueType reader reads them, wrapped to a width, safe on damaged
// fonts; the rasteriser draws into the box they lay out.
#include "platform/engine/text_metrics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/core/text_raster.h"
#include "engine/core/ui_text.h"

#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb/stb_truetype.h>
#pragma GCC diagnostic pop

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

// The font reader agrees with stb_truetype's reading of the same files: character map, advances
// and vertical metrics, which layout and drawing both rest on.
TEST(TextMetrics, ReadsTheFontsAsStbTruetypeDoes) {
  for (bool bold : {false, true}) {
    const text_detail::LoadedFont* f = text_detail::loaded_font(bold);
    if (!f) GTEST_SKIP() << "no interface fonts installed";
    stbtt_fontinfo info;
    const auto* bytes = reinterpret_cast<const unsigned char*>(f->bytes.data());
    ASSERT_TRUE(stbtt_InitFont(&info, bytes, stbtt_GetFontOffsetForIndex(bytes, 0)));
    int ascent, descent, gap;
    stbtt_GetFontVMetrics(&info, &ascent, &descent, &gap);
    EXPECT_EQ(f->metrics.ascender, ascent);
    EXPECT_EQ(f->metrics.descender, descent);
    EXPECT_EQ(f->metrics.line_gap, gap);
    EXPECT_FLOAT_EQ(stbtt_ScaleForMappingEmToPixels(&info, 1), 1.f / static_cast<float>(f->metrics.units_per_em));
    // ASCII, Latin-1 and a few past it; U+1F600 is not in the font.
    for (char32_t c : std::u32string(U" AVWaiy09.,:%°éèàüßœ€–✓\U0001F600")) {
      const int g = stbtt_FindGlyphIndex(&info, static_cast<int>(c));
      EXPECT_EQ(f->metrics.glyph(c), g) << static_cast<uint32_t>(c) << (bold ? " bold" : "");
      int advance, bearing;
      stbtt_GetGlyphHMetrics(&info, g, &advance, &bearing);
      EXPECT_EQ(f->metrics.advance(static_cast<uint16_t>(g)), advance) << static_cast<uint32_t>(c);
    }
    // The whole map, as runs: every code point of the first two planes finds stb's glyph.
    int wrong = 0;
    for (char32_t c = 0; c < 0x20000; ++c)
      if (f->metrics.glyph(c) != stbtt_FindGlyphIndex(&info, static_cast<int>(c)) && ++wrong <= 5)
        ADD_FAILURE() << "U+" << std::hex << static_cast<uint32_t>(c) << (bold ? " bold" : "");
  }
}

// Runs keep the first glyph given for a code point, join only where both sides continue, and
// find nothing in the gaps between them.
TEST(TextMetrics, TheGlyphMapKeepsTheFirstGlyphOfACodePointInRuns) {
  text_detail::GlyphMap m;
  for (char32_t c = 'a'; c <= 'e'; ++c) m.emplace(c, static_cast<uint16_t>(c - 'a' + 10));
  m.emplace('c', 99);  // a later one for c
  m.emplace('f', 40);  // does not continue the run
  m.emplace('h', 41);
  m.finish();
  m.emplace('a', 7);   // a later table's, after finish
  m.emplace('z', 50);
  m.finish();
  EXPECT_EQ(m.size(), 8u);
  const std::vector<std::pair<char32_t, uint16_t>> want = {{'a' - 1, 0}, {'a', 10}, {'c', 12}, {'e', 14}, {'f', 40},
                                                           {'g', 0},     {'h', 41}, {'i', 0},  {'z', 50}, {'{', 0}};
  for (const auto& [c, g] : want) EXPECT_EQ(m.find(c), g) << static_cast<char>(c);
  std::vector<std::pair<char32_t, uint16_t>> all;
  m.for_each([&](char32_t c, uint16_t g) { all.emplace_back(c, g); });
  EXPECT_EQ(all.size(), 8u);
  EXPECT_TRUE(std::is_sorted(all.begin(), all.end()));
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

// The rasteriser draws a text into exactly the box layout measured for it, lines stacked by the
// line skip and aligned within the widest, with ink where the glyphs are.
TEST(TextRaster, DrawsTextsIntoTheBoxTheMetricsLayOut) {
  TextRaster raster;
  if (!raster.available()) GTEST_SKIP() << "no interface fonts installed";
  struct Case {
    const char* text;
    int px;
    bool bold;
    int wrap;
  };
  const Case cases[] = {{"Accept", 34, true, 0},
                        {"Copied to the clipboard", 22, false, 0},
                        {"Température élevée: 42°", 34, false, 0},
                        {"one\ntwo three", 20, true, 0},
                        {"Exception Message: channel 3 failed to play", 22, false, 150}};
  for (const Case& c : cases) {
    const TextSize want = measure_text(c.text, static_cast<float>(c.px), c.bold, static_cast<float>(c.wrap));
    const TextBitmap b = raster.render(c.text, c.px, c.bold, c.wrap, 1);
    EXPECT_EQ(b.w, static_cast<int>(want.width)) << c.text;
    EXPECT_EQ(b.h, static_cast<int>(want.height)) << c.text;
    ASSERT_EQ(b.alpha.size(), static_cast<size_t>(b.w) * static_cast<size_t>(b.h));
    // Every line has ink in its own band.
    const size_t lines = wrap_text(c.text, static_cast<float>(c.px), static_cast<float>(c.wrap), c.bold).size();
    const int skip = static_cast<int>(text_line_height(static_cast<float>(c.px), c.bold));
    for (size_t n = 0; n < lines; ++n) {
      size_t ink = 0;
      for (int y = static_cast<int>(n) * skip; y < std::min(b.h, static_cast<int>(n + 1) * skip); ++y)
        for (int x = 0; x < b.w; ++x) ink += b.alpha[static_cast<size_t>(y * b.w + x)] > 128;
      EXPECT_GT(ink, static_cast<size_t>(b.w * skip) / 40) << c.text << " line " << n;
    }
  }

  // A short last line starts at the left, sits in the middle or ends at the right.
  const auto last_line_ink = [&](int align) {
    const TextBitmap b = raster.render("wide wide wide\nxx", 20, false, 0, align);
    int first = b.w, last = -1;
    for (int y = b.h / 2; y < b.h; ++y)
      for (int x = 0; x < b.w; ++x)
        if (b.alpha[static_cast<size_t>(y * b.w + x)] > 64) first = std::min(first, x), last = std::max(last, x);
    return std::pair{first, b.w - 1 - last};
  };
  const auto [left_l, left_r] = last_line_ink(0);
  const auto [mid_l, mid_r] = last_line_ink(1);
  const auto [right_l, right_r] = last_line_ink(2);
  EXPECT_LE(left_l, 2);
  EXPECT_GT(left_r, 40);
  EXPECT_NEAR(mid_l, mid_r, 3);
  EXPECT_LE(right_r, 2);
  EXPECT_GT(right_l, 40);

  // A broken sequence (here an overlong '/') is drawn as the replacement character it was measured as.
  const TextBitmap broken = raster.render("a\xC0\xAF", 20, false, 0, 0);
  const TextBitmap replaced = raster.render("a\xEF\xBF\xBD", 20, false, 0, 0);
  EXPECT_EQ(broken.w, replaced.w);
  EXPECT_EQ(broken.alpha, replaced.alpha);

  EXPECT_TRUE(raster.render("", 20, false, 0, 1).alpha.empty());
  EXPECT_TRUE(raster.render("x", 0, false, 0, 1).alpha.empty());
}
