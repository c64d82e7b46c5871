// Which two-triangle quads the backend may blit or fill as a rectangle, and with what source.
#include "engine/core/quad_rect.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <ostream>
#include <random>
#include <span>
#include <vector>

namespace bz {
void PrintTo(const QuadRect& r, std::ostream* os) {
  *os << "dst {" << r.dst.x << ", " << r.dst.y << ", " << r.dst.w << ", " << r.dst.h << "} src {" << r.src.x
      << ", " << r.src.y << ", " << r.src.w << ", " << r.src.h << "} rgba {" << int{r.color.r} << ", "
      << int{r.color.g} << ", " << int{r.color.b} << ", " << int{r.color.a} << "} flip {" << r.flip.horizontal
      << ", " << r.flip.vertical << "}";
}
}  // namespace bz

using namespace bz;

namespace {

constexpr Rgba8 kTint{200, 100, 50, 180};
constexpr int kTexW = 16, kTexH = 8;
// The order the draw builder emits: top-left, top-right, bottom-right, bottom-left.
constexpr std::array<uint32_t, 6> kBuilder{0, 1, 2, 0, 2, 3};

// Corners top-left, top-right, bottom-right, bottom-left of x 10..right, y 20..bottom showing
// u0..u1 and v0..v1 across them.
std::vector<QuadVertex> quad(float u0, float v0, float u1, float v1, float right = 40, float bottom = 60) {
  return {{{10, 20}, {u0, v0}, kTint},
          {{right, 20}, {u1, v0}, kTint},
          {{right, bottom}, {u1, v1}, kTint},
          {{10, bottom}, {u0, v1}, kTint}};
}
// Texels 4..12 x 4..8 of the 16 x 8 texture.
std::vector<QuadVertex> plain() { return quad(0.25f, 0.5f, 0.75f, 1); }

QuadRect blit(QuadFlip flip = {}) { return {{10, 20, 30, 40}, {4, 4, 8, 4}, kTint, flip}; }

}  // namespace

TEST(QuadRect, FindsRectanglesAndRefusesTheRest) {
  struct Case {
    const char* name;
    std::vector<QuadVertex> verts;
    std::array<uint32_t, 6> idx;
    std::optional<QuadRect> want;
    int tex_w = kTexW, tex_h = kTexH;
    // Vertices the function is shown; the rest lie past the end of its span.
    size_t shown = 4;
  };
  std::vector<QuadVertex> diamond = {{{25, 20}, {0.25f, 0.5f}, kTint},
                                     {{40, 40}, {0.75f, 0.5f}, kTint},
                                     {{25, 60}, {0.75f, 1}, kTint},
                                     {{10, 40}, {0.25f, 1}, kTint}};
  // Axis-aligned corners, but the texture turned a quarter: u runs down the edges.
  std::vector<QuadVertex> turned = {{{10, 20}, {0.25f, 1}, kTint},
                                    {{40, 20}, {0.25f, 0.5f}, kTint},
                                    {{40, 60}, {0.75f, 0.5f}, kTint},
                                    {{10, 60}, {0.75f, 1}, kTint}};
  // One corner's texture coordinate off its edge's: the last corner alone would still make a rect.
  std::vector<QuadVertex> sheared_u = plain(), sheared_v = plain();
  sheared_u[2].uv.x = 0.625f;
  sheared_v[3].uv.y = 0.75f;
  // The second triangle's top-left corner moved along an edge, leaving a sliver uncovered.
  std::vector<QuadVertex> slid_right = plain(), slid_down = plain();
  slid_right.push_back({{25, 20}, {0.25f, 0.5f}, kTint});
  slid_down.push_back({{10, 30}, {0.25f, 0.5f}, kTint});
  std::vector<QuadVertex> uneven = plain();
  uneven[2].color.a = 179;
  // A fitting corner lies just past the span's end.
  std::vector<QuadVertex> beyond = plain();
  beyond.push_back(beyond[3]);
  const QuadRect fill{{10, 20, 30, 40}, {}, kTint, {}};

  const Case cases[] = {
      {"builder order", plain(), kBuilder, blit()},
      {"other winding", plain(), {0, 2, 1, 0, 3, 2}, blit()},
      {"other diagonal", plain(), {0, 1, 3, 1, 2, 3}, blit()},
      {"triangles swapped and rotated", plain(), {2, 3, 0, 1, 2, 0}, blit()},
      {"flipped horizontally", quad(0.75f, 0.5f, 0.25f, 1), kBuilder, blit({true, false})},
      {"flipped vertically", quad(0.25f, 1, 0.75f, 0.5f), kBuilder, blit({false, true})},
      {"flipped both ways", quad(0.75f, 1, 0.25f, 0.5f), kBuilder, blit({true, true})},
      {"rotated quad", diamond, kBuilder, std::nullopt},
      {"texture turned a quarter", turned, kBuilder, std::nullopt},
      {"texture sheared across", sheared_u, kBuilder, std::nullopt},
      {"texture sheared down", sheared_v, kBuilder, std::nullopt},
      {"corner slid along the top", slid_right, {0, 1, 2, 4, 2, 3}, std::nullopt, kTexW, kTexH, 5},
      {"corner slid down the side", slid_down, {0, 1, 2, 4, 2, 3}, std::nullopt, kTexW, kTexH, 5},
      {"uneven colour", uneven, kBuilder, std::nullopt},
      // Each of the next four is off whole texels in one value only: x 4.8, width 8.016, y 4.02, height 3.6.
      {"fractional texel across", quad(0.3f, 0.5f, 0.8f, 1), kBuilder, std::nullopt},
      {"width just off whole texels", quad(0.25f, 0.5f, 0.751f, 1), kBuilder, std::nullopt},
      {"y just off whole texels", quad(0.25f, 0.5025f, 0.75f, 0.8775f), kBuilder, std::nullopt},
      {"fractional texel down", quad(0.25f, 0.5f, 0.75f, 0.95f), kBuilder, std::nullopt},
      // u 0.2504 is texel 4.0064: taken as texel 4, and the width 7.9936 as 8.
      {"near-whole texels", quad(0.2504f, 0.5f, 0.75f, 1), kBuilder, blit()},
      {"no texels across", quad(0.5f, 0.5f, 0.5f, 1), kBuilder, std::nullopt},
      {"no texels down", quad(0.25f, 0.75f, 0.75f, 0.75f), kBuilder, std::nullopt},
      {"zero width", quad(0.25f, 0.5f, 0.75f, 1, 10), kBuilder, std::nullopt},
      {"a sliver 0.0005 wide", quad(0.25f, 0.5f, 0.75f, 1, 10.0005f), kBuilder, std::nullopt},
      {"a sliver 0.0005 tall", quad(0.25f, 0.5f, 0.75f, 1, 40, 20.0005f), kBuilder, std::nullopt},
      {"index out of range", beyond, {0, 1, 2, 0, 2, 4}, std::nullopt},
      // Untextured: any coordinates, no source and no flip.
      {"untextured fill", quad(0.9f, 0.3f, 0.1f, 0.7f), kBuilder, fill, 0, 0},
      {"same corner missing twice", plain(), {0, 1, 2, 2, 1, 0}, std::nullopt},
      {"adjacent corners missing", plain(), {0, 1, 2, 0, 1, 3}, std::nullopt},
      // The first triangle has only two corners, the lowest one it lacks opposite the other's gap.
      {"a triangle with a repeated corner", plain(), {1, 2, 2, 0, 1, 3}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(quad_rect(std::span(c.verts).first(c.shown), c.idx, c.tex_w, c.tex_h), c.want);
  }
}

// How many output pixels a texel spans, along the widest side of any triangle: what decides
// whether a picture is uploaded at half size.
TEST(TexelScale, TheWidestSideOfAnyTriangleCounts) {
  struct Case {
    const char* name;
    std::vector<QuadVertex> verts;
    std::vector<uint32_t> idx;
    float want;
  };
  // x 10..40 over 8 texels, y 20..60 over 4 texels: 3.75 and 10 pixels a texel.
  std::vector<QuadVertex> turned = plain();
  for (QuadVertex& v : turned) v.pos = {-v.pos.y, v.pos.x};
  const Case cases[] = {
      {"stretched more one way", plain(), {kBuilder.begin(), kBuilder.end()}, 10.f},
      {"the same turned a quarter", turned, {kBuilder.begin(), kBuilder.end()}, 10.f},
      {"one triangle alone has both sides", plain(), {0, 1, 2}, 10.f},
      {"a texture that does not move", quad(0.5f, 0.5f, 0.5f, 0.5f), {kBuilder.begin(), kBuilder.end()}, 0.f},
      {"an index out of range", plain(), {0, 1, 9}, 3.75f},
      {"no whole triangle", plain(), {0, 1}, 0.f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FLOAT_EQ(texel_scale(c.verts, c.idx, kTexW, kTexH), c.want);
  }
}

// Each pixel of the half picture is the mean of its four, colours weighted by alpha.
TEST(HalveRgba, AveragesFourPixelsWithoutColourFromClearOnes) {
  // 4 x 2: an opaque red and blue block, then a block half clear with green under the clear part.
  const uint8_t px[32] = {255, 0, 0,   255, 255, 0, 0,   255, 0, 255, 0, 0, 100, 0, 0, 255,  //
                          0,   0, 255, 255, 0,   0, 255, 255, 0, 255, 0, 0, 100, 0, 0, 255};
  const std::vector<uint8_t> want = {128, 0, 128, 255, 100, 0, 0, 128};
  EXPECT_EQ(halve_rgba(px, 4, 2), want);
  const uint8_t clear[16] = {8, 0, 0, 0, 0, 8, 0, 0, 0, 0, 8, 0, 4, 4, 4, 0};
  EXPECT_EQ(halve_rgba(clear, 2, 2), (std::vector<uint8_t>{3, 3, 3, 0}));
}

// The row functions the upload uses agree with the weighted mean worked out by division, for every
// mix of alpha (clear, opaque, partial), in both byte orders, and say when all they wrote is opaque.
TEST(HalveRgba, RowsMatchTheDividedMeanInEitherByteOrder) {
  std::mt19937 rng(7);
  const uint8_t alphas[] = {0, 1, 2, 127, 128, 254, 255};
  std::uniform_int_distribution<int> byte(0, 255), pick(0, std::size(alphas) - 1);
  for (int round = 0; round < 400; ++round) {
    constexpr int kW = 16;
    std::vector<uint8_t> top(kW * 4), bottom(kW * 4);
    const bool all_opaque = round % 4 == 0;
    for (std::vector<uint8_t>* row : {&top, &bottom})
      for (int i = 0; i < kW * 4; ++i)
        (*row)[i] = static_cast<uint8_t>(i % 4 == 3 ? (all_opaque ? 255 : alphas[pick(rng)]) : byte(rng));
    std::vector<uint8_t> want(kW * 2);
    bool want_opaque = true;
    for (int x = 0; x < kW / 2; ++x) {
      const uint8_t* p[4] = {&top[8 * x], &top[8 * x + 4], &bottom[8 * x], &bottom[8 * x + 4]};
      const unsigned alpha = p[0][3] + p[1][3] + p[2][3] + p[3][3];
      for (int c = 0; c < 3; ++c) {
        unsigned sum = 0, plain = 0;
        for (const uint8_t* q : p) sum += q[c] * q[3], plain += q[c];
        want[4 * x + c] = static_cast<uint8_t>(alpha ? (sum + alpha / 2) / alpha : (plain + 2) / 4);
      }
      want[4 * x + 3] = static_cast<uint8_t>((alpha + 2) / 4);
      want_opaque &= alpha == 4 * 255;
    }
    std::vector<uint8_t> rgba(kW * 2), bgra(kW * 2);
    halve_rgba_rows(top.data(), bottom.data(), kW, rgba.data());
    ASSERT_EQ(rgba, want) << "round " << round;
    EXPECT_EQ(halve_rgba_rows_to_bgra(top.data(), bottom.data(), kW, bgra.data()), want_opaque);
    for (int x = 0; x < kW / 2; ++x) std::swap(bgra[4 * x], bgra[4 * x + 2]);
    ASSERT_EQ(bgra, want) << "round " << round;
    std::vector<uint8_t> swapped(kW * 4);
    EXPECT_EQ(rgba_row_to_bgra(top.data(), kW, swapped.data()), all_opaque);
    for (int x = 0; x < kW; ++x) std::swap(swapped[4 * x], swapped[4 * x + 2]);
    ASSERT_EQ(swapped, top);
  }
}

// Resampling: the same size copies, growing blends neighbours, shrinking averages what each output
// pixel covers, clear pixels lend no colour, and nothing outside the source rectangle is read.
TEST(ResizeRgba, ResamplesTheSourceRectangle) {
  // One row of four: a 255-grey pixel and a clear red one, either side of two black ones, all
  // inside a 6-wide picture whose outer columns are white and must not show.
  const uint8_t W[4] = {255, 255, 255, 255};
  const uint8_t row[24] = {W[0], W[1], W[2], W[3], 255, 255, 255, 255, 0,    0,    0,    255,
                           0,    0,    0,    255,  255, 0,   0,   0,   W[0], W[1], W[2], W[3]};
  struct Case {
    const char* name;
    TexelRect src;
    int out_w;
    std::vector<uint8_t> want;
  };
  const Case cases[] = {
      // A clear pixel keeps no colour: none shows.
      {"the same size", {1, 0, 4, 1}, 4, {255, 255, 255, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 0}},
      // Centres at -0.25, 0.25, 0.75, 1.25 source pixels: the edge repeats, the rest blends.
      {"twice as wide",
       {1, 0, 2, 1},
       4,
       {255, 255, 255, 255, 191, 191, 191, 255, 64, 64, 64, 255, 0, 0, 0, 255}},
      // Half as wide: the clear red pixel halves the alpha but lends no red.
      {"half as wide", {1, 0, 4, 1}, 2, {128, 128, 128, 255, 0, 0, 0, 128}},
      // Three pixels into two: each covers one and a half.
      {"two thirds as wide", {1, 0, 3, 1}, 2, {170, 170, 170, 255, 0, 0, 0, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> out(c.want.size(), 7);
    resize_rgba(row, sizeof row, c.src, c.out_w, 1, out.data(), c.out_w * 4);
    EXPECT_EQ(out, c.want);
  }
  // Down a column the same rules hold, rows a pitch apart.
  const uint8_t column[8] = {200, 0, 0, 255, 0, 0, 100, 255};
  std::vector<uint8_t> out(4 * 4);
  resize_rgba(column, 4, {0, 0, 1, 2}, 1, 4, out.data(), 4);
  EXPECT_EQ(out, (std::vector<uint8_t>{200, 0, 0, 255, 150, 0, 25, 255, 50, 0, 75, 255, 0, 0, 100, 255}));
}
