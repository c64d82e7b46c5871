/*
 * Feeds the picture and WAV decoders with files built in memory or written to a temporary folder,
 * and checks pixels, samples and the number of log lines. Good input is compared with values known
 * beforehand or with a second way of decoding: rows against the whole picture, a WAV's head
 * against its full decode, 16-bit samples against floats. Bad input is mostly a good file with a
 * few header bytes overwritten, so the byte offsets in the tests depend on the layout the encoders
 * write. A refusal has to give an empty result and one log line, which the fixture counts through
 * a log sink.
 */
#include "engine/core/decode.h"

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <string>
#include <vector>

#include "platform/engine/audio.h"
#include "platform/engine/log.h"

namespace bz {
namespace {

namespace fs = std::filesystem;

// A file that can't be opened reads as an empty vector, so a failed write shows up later as a
// failed decode.
std::vector<uint8_t> slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// A plain literal converts up to its first zero byte. Bytes with zeros among them need a
// std::string built with an explicit length, as the 19-byte RIFF case does.
std::vector<uint8_t> bytes_of(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// A PNG of any layout, written with libpng's simplified writer (rows of `format` pixels).
std::vector<uint8_t> png_of(int w, int h, png_uint_32 format, const std::vector<uint8_t>& pixels,
                            const std::vector<png_color>& palette = {}) {
  // The simplified API wants the struct zeroed before the version and the picture's fields are
  // set.
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  img.width = static_cast<png_uint_32>(w);
  img.height = static_cast<png_uint_32>(h);
  img.format = format;
  // Stays 0 for the formats without a palette, which also get a null colour map below.
  img.colormap_entries = static_cast<png_uint_32>(palette.size());
  std::vector<uint8_t> map;
  // Four bytes an entry, to match PNG_FORMAT_RGBA_COLORMAP, the palette format used here. map[3]
  // below is therefore the alpha of entry 0.
  for (const png_color& c : palette) map.insert(map.end(), {c.red, c.green, c.blue, 255});
  if (!map.empty()) map[3] = 0;  // the first palette entry is transparent
  // Two passes: the first call works out the size needed, the second writes into a buffer of that
  // size and sets size to what it wrote. A row stride of 0 means the rows are packed without gaps.
  png_alloc_size_t size = 0;
  EXPECT_TRUE(
      png_image_write_get_memory_size(img, size, 0, pixels.data(), 0, map.empty() ? nullptr : map.data()));
  std::vector<uint8_t> out(size);
  EXPECT_TRUE(png_image_write_to_memory(&img, out.data(), &size, 0, pixels.data(), 0,
                                        map.empty() ? nullptr : map.data()));
  out.resize(size);
  return out;
}

// An Adam7-interlaced RGBA PNG, which libpng only hands over whole.
std::vector<uint8_t> interlaced_png_of(int w, int h, const std::vector<uint8_t>& rgba) {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng hands its output to this callback piece by piece, and the vector comes back through the
  // io pointer. There is nothing to flush, hence the last nullptr.
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, size_t n) {
        auto* o = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
        o->insert(o->end(), data, data + n);
      },
      nullptr);
  png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8, PNG_COLOR_TYPE_RGB_ALPHA,
               PNG_INTERLACE_ADAM7, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_bytep> rows(static_cast<size_t>(h));
  // libpng takes non-const row pointers even for writing. The rows stay in the caller's buffer,
  // and both they and this pointer table must live until png_write_png is done.
  for (int y = 0; y < h; ++y) rows[y] = const_cast<png_bytep>(rgba.data() + static_cast<size_t>(y) * w * 4);
  png_set_rows(png, info, rows.data());
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// Gives each test its own folder and a fresh count of log lines. The helpers write a sound or
// picture into that folder and return its bytes, since a later call overwrites the same file.
class DecodeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place, so it needs a writable string, which then holds the real
    // path.
    std::string tmpl = ::testing::TempDir() + "decode_test_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    // Many tests provoke log lines on purpose. The sink still counts them while stderr stays
    // quiet.
    set_log_to_stderr(false);
    sink_ = add_log_sink([this](LogLevel, const std::string&) { ++log_lines_; });
  }
  void TearDown() override {
    // The sink's lambda holds this fixture's pointer, so it has to go before the fixture does. The
    // stderr setting is global and is put back for the tests that follow.
    remove_log_sink(sink_);
    set_log_to_stderr(true);
    fs::remove_all(dir_);
  }

  // Gives a 16-bit file with a plain 44-byte header: the RIFF size at byte 4, the format at 20,
  // the data chunk at 36 with its size at 40, and samples from 44. Tests that patch bytes by
  // position count on this.
  std::vector<uint8_t> wav_bytes(int rate, int channels, const std::vector<float>& samples) {
    fs::path p = dir_ / "sound.wav";
    EXPECT_TRUE(write_wav(p.string(), rate, channels, samples));
    return slurp(p);
  }

  // Made with SDL_image's own writer: a flat colour survives lossy coding closely.
  std::vector<uint8_t> jpeg_bytes(int w, int h) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    EXPECT_NE(s, nullptr);
    if (!s) return {};
    SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, 200, 100, 50, 255));
    fs::path p = dir_ / "flat.jpg";
    EXPECT_EQ(IMG_SaveJPG(s, p.c_str(), 95), 0) << SDL_GetError();
    SDL_FreeSurface(s);
    return slurp(p);
  }

  fs::path dir_;
  // Counts lines of all levels. Tests with several cases set it back to 0 before each call they
  // measure.
  int log_lines_ = 0;
  int sink_ = 0;
};

// The third pixel is blue with alpha 0. Its colour has to survive, which it would not if the
// colours were multiplied by alpha on the way.
TEST_F(DecodeTest, PngRoundTripsExactlyWithRowZeroAtTheTop) {
  // 3x2, every pixel different, with transparent and half-transparent ones (straight alpha).
  const std::vector<uint8_t> rgba = {
      255, 0,  0,  255, 0,  255, 0,  128, 0,  0,   255, 0,    //
      10,  20, 30, 40,  50, 60,  70, 80,  90, 100, 110, 255,  //
  };
  fs::path p = dir_ / "shot.png";
  ASSERT_TRUE(encode_png(p.string(), 3, 2, rgba.data()));
  auto img = decode_image(slurp(p));
  ASSERT_TRUE(img.has_value());
  EXPECT_EQ(img->width, 3);
  EXPECT_EQ(img->height, 2);
  EXPECT_EQ(img->rgba, rgba);
  EXPECT_EQ(log_lines_, 0);
}

// Grey, grey with alpha, a palette with a transparent entry, 16-bit colour: all come out as
// 8-bit straight RGBA with the file's values.
TEST_F(DecodeTest, EveryPngLayoutDecodesToStraightRgba) {
  struct Case {
    const char* name;
    std::vector<uint8_t> png;
    std::vector<uint8_t> rgba;
  };
  // Grey repeats into three channels: {10, 0} becomes 10, 10, 10, 0. Palette index 0 comes out
  // with alpha 0 because png_of makes the first entry transparent. The 16-bit components are two
  // equal bytes each, so byte order doesn't matter, and the extremes 0 and 65535 become 0 and 255
  // whatever the gamma.
  const std::vector<Case> cases = {
      {"grey", png_of(2, 1, PNG_FORMAT_GRAY, {0, 200}), {0, 0, 0, 255, 200, 200, 200, 255}},
      {"grey and alpha", png_of(2, 1, PNG_FORMAT_GA, {10, 0, 250, 128}), {10, 10, 10, 0, 250, 250, 250, 128}},
      {"palette",
       png_of(2, 1, PNG_FORMAT_RGBA_COLORMAP, {0, 1}, {{9, 9, 9}, {30, 60, 90}}),
       {9, 9, 9, 0, 30, 60, 90, 255}},
      {"16-bit colour",
       png_of(1, 1, PNG_FORMAT_RGB | PNG_FORMAT_FLAG_LINEAR, {0xff, 0xff, 0, 0, 0xff, 0xff}),
       {255, 0, 255, 255}},
  };
  for (const Case& c : cases) {
    auto img = decode_image(c.png);
    ASSERT_TRUE(img) << c.name;
    EXPECT_EQ(img->rgba, c.rgba) << c.name;
  }
  EXPECT_EQ(log_lines_, 0);
}

TEST_F(DecodeTest, JpegIsDecoded) {
  auto img = decode_image(jpeg_bytes(16, 8));
  ASSERT_TRUE(img.has_value());
  EXPECT_EQ(img->width, 16);
  EXPECT_EQ(img->height, 8);
  ASSERT_EQ(img->rgba.size(), 16u * 8u * 4u);
  // JPEG has no alpha, so it must come out as 255. The colours may be off by 4 because the coding
  // is lossy.
  const int want[4] = {200, 100, 50, 255};
  for (size_t k = 0; k < img->rgba.size(); ++k) EXPECT_NEAR(img->rgba[k], want[k % 4], 4) << k;
}

// Row by row gives exactly the whole decode, for plain and interlaced PNGs and for JPEGs; a
// picture damaged inside its data fails after the rows before the damage.
TEST_F(DecodeTest, RowsComeAsTheWholeDecodeGivesThem) {
  // Neither side is a multiple of 8, so the interlaced file has incomplete Adam7 blocks at its
  // edges.
  constexpr int kW = 9, kH = 7;
  std::vector<uint8_t> rgba(kW * kH * 4);
  // Wraps at 256 and makes rows differ, so swapped rows show: byte 0 is 0, while byte 36, the
  // first of row 1, is 36 * 37 + 7 = 1339, which wraps to 59.
  for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<uint8_t>(i * 37 + i / 5);
  fs::path p = dir_ / "rows.png";
  ASSERT_TRUE(encode_png(p.string(), kW, kH, rgba.data()));
  const std::vector<std::pair<std::string, std::vector<uint8_t>>> cases = {
      {"png", slurp(p)}, {"interlaced png", interlaced_png_of(kW, kH, rgba)}, {"jpeg", jpeg_bytes(16, 8)}};
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    auto whole = decode_image(bytes);
    ASSERT_TRUE(whole);
    // The JPEG can't be held to this source, as it is another, lossy picture. It is compared with
    // its own whole decode below.
    if (name != "jpeg") {
      EXPECT_EQ(whole->rgba, rgba);
    }
    std::vector<uint8_t> joined;
    int started = 0, next_row = 0;
    std::string why;
    ASSERT_TRUE(decode_image_rows(bytes,
                                  {.start =
                                       [&](int w, int h) {
                                         ++started;
                                         EXPECT_EQ(w, whole->width);
                                         EXPECT_EQ(h, whole->height);
                                       },
                                   .row =
                                       [&](int y, const uint8_t* row) {
                                         // next_row moves on with each call, so a row skipped,
                                         // repeated or out of order fails here.
                                         EXPECT_EQ(y, next_row++);
                                         // The row is copied during the callback, so nothing
                                         // depends on the pointer staying valid afterwards.
                                         joined.insert(joined.end(), row, row + whole->width * 4);
                                       }},
                                  why))
        << why;
    EXPECT_EQ(started, 1);
    EXPECT_EQ(joined, whole->rgba);
    auto size = image_size(bytes);
    ASSERT_TRUE(size);
    EXPECT_EQ(size->width, whole->width);
    EXPECT_EQ(size->height, whole->height);
  }

  // The last byte of the image data flipped: every check before decoding passes.
  std::vector<uint8_t> damaged = slurp(p);
  auto idat = std::search(damaged.begin(), damaged.end(), std::begin("IDAT"), std::end("IDAT") - 1);
  ASSERT_NE(idat, damaged.end());
  // A PNG chunk has its big-endian length in the four bytes before its tag, and its data after the
  // tag. With a length of 10 the data is idat[4] to idat[13], so idat[3 + len] is the last byte.
  const uint32_t len = (uint32_t{idat[-4]} << 24) | (uint32_t{idat[-3]} << 16) | (uint32_t{idat[-2]} << 8) | idat[-1];
  idat[3 + len] ^= 0x5A;
  // The size still reads well, so the failure below comes from decoding and not from the header.
  ASSERT_TRUE(image_size(damaged));
  int rows = 0;
  std::string why;
  // The reason comes back in why and nothing is logged, unlike decode_image, which logs its own
  // refusals.
  EXPECT_FALSE(decode_image_rows(damaged, {.start = [](int, int) {}, .row = [&](int, const uint8_t*) { ++rows; }}, why));
  EXPECT_LT(rows, kH);
  EXPECT_NE(why.find("bad PNG"), std::string::npos) << why;
  EXPECT_EQ(log_lines_, 0) << "the caller reports";
}

constexpr uint8_t kSof0[] = {0xFF, 0xC0};

TEST_F(DecodeTest, BadPicturesGiveNothingAndOneLogLine) {
  const std::vector<uint8_t> rgba(8 * 8 * 4, 77);
  fs::path p = dir_ / "ok.png";
  ASSERT_TRUE(encode_png(p.string(), 8, 8, rgba.data()));
  const std::vector<uint8_t> png = slurp(p);
  // The signature takes 8 bytes and IHDR's length and tag 8 more, so the width is at bytes 16 to
  // 19 and the height at 20 to 23, big-endian: 00 01 86 A0 is 100000.
  std::vector<uint8_t> huge = png;  // IHDR claims 100000 x 100000
  huge[16] = 0, huge[17] = 0x01, huge[18] = 0x86, huge[19] = 0xA0;
  huge[20] = 0, huge[21] = 0x01, huge[22] = 0x86, huge[23] = 0xA0;
  // 0x2000 is 8192, and the area comes to 67,108,864 pixels.
  std::vector<uint8_t> many_pixels = png;  // 8192 x 8192: each side allowed, the area not
  many_pixels[16] = 0, many_pixels[17] = 0, many_pixels[18] = 0x20, many_pixels[19] = 0;
  many_pixels[20] = 0, many_pixels[21] = 0, many_pixels[22] = 0x20, many_pixels[23] = 0;
  std::vector<uint8_t> long_chunk = png;  // the chunk after IHDR claims 2 GB
  // IHDR ends at 8 + 4 + 4 + 13 + 4 = 33, where the next chunk's length starts. 0x7FF0F0F0 is
  // still within the 31 bits PNG allows for a length.
  long_chunk[33] = 0x7F, long_chunk[34] = long_chunk[35] = long_chunk[36] = 0xF0;
  // IEND is 12 bytes: a zero length, the tag and a checksum.
  std::vector<uint8_t> no_iend(png.begin(), png.end() - 12);
  std::vector<uint8_t> huge_jpeg = jpeg_bytes(16, 8);  // its frame header claims 65000 x 65000
  const uint8_t kSof0[2] = {0xFF, 0xC0};
  auto sof = std::search(huge_jpeg.begin(), huge_jpeg.end(), kSof0, kSof0 + 2);
  ASSERT_LT(sof + 9, huge_jpeg.end());
  // After the two marker bytes come two of length and one of precision, then the height at 5 and 6
  // and the width at 7 and 8. 0xFDE8 is 65000.
  sof[5] = sof[7] = 0xFD, sof[6] = sof[8] = 0xE8;
  // Three bytes of JPEG signature in front of a complete PNG: the picture further in must not be
  // found and decoded.
  std::vector<uint8_t> jpeg_then_png(3 + png.size());
  jpeg_then_png[0] = 0xFF, jpeg_then_png[1] = 0xD8, jpeg_then_png[2] = 0xFF;
  std::copy(png.begin(), png.end(), jpeg_then_png.begin() + 3);

  // A real JPEG whose frame header claims 16385 x 8: libjpeg would decode it (padding the missing
  // rows), so the side limit must be read from the header first.
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 16, 8, 32, SDL_PIXELFORMAT_RGBA32);
  ASSERT_NE(surface, nullptr);
  fs::path jp = dir_ / "small.jpg";
  ASSERT_EQ(IMG_SaveJPG(surface, jp.c_str(), 90), 0) << SDL_GetError();
  SDL_FreeSurface(surface);
  std::vector<uint8_t> wide_jpeg = slurp(jp);
  // The untouched file decodes, so the refusal in the table comes from the changed width.
  ASSERT_TRUE(decode_image(wide_jpeg).has_value());
  auto wide_sof = std::search(wide_jpeg.begin(), wide_jpeg.end(), std::begin(kSof0), std::end(kSof0));
  ASSERT_NE(wide_sof, wide_jpeg.end());
  // 0x4001 is one more than 16384. The height stays 8, so the area is small and the side alone has
  // to be refused.
  wide_sof[7] = 0x40, wide_sof[8] = 0x01;  // width 16385

  const std::vector<std::pair<std::string, std::vector<uint8_t>>> cases = {
      {"empty", {}},
      {"jpeg wider than the side limit", wide_jpeg},
      {"garbage", bytes_of("this is not a picture at all")},
      {"gif", bytes_of("GIF89a\x01\x00\x01\x00\x00\x00\x00;")},
      {"png signature only", std::vector<uint8_t>(png.begin(), png.begin() + 8)},
      {"truncated png", std::vector<uint8_t>(png.begin(), png.begin() + png.size() / 2)},
      {"png with huge size", huge},
      {"png with too many pixels", many_pixels},
      {"png chunk longer than the file", long_chunk},
      {"png without IEND", no_iend},
      {"jpeg with huge size", huge_jpeg},
      {"jpeg signature then garbage", bytes_of("\xFF\xD8\xFF\xE0 garbage garbage garbage garbage")},
      {"jpeg signature then a png", jpeg_then_png},
  };
  for (const auto& [name, bytes] : cases) {
    // Exactly one line is wanted: none would hide the failure, and two would report it twice.
    log_lines_ = 0;
    EXPECT_FALSE(decode_image(bytes).has_value()) << name;
    EXPECT_EQ(log_lines_, 1) << name;
  }
  // What is refused before decoding is refused when only the size is asked for.
  for (const auto& [name, bytes] : cases) {
    // These three are left out because their faults lie beyond the size fields or need decoding to
    // be noticed. The prefix matches both of the cases that start with a JPEG signature.
    if (name == "truncated png" || name.starts_with("jpeg signature then")) continue;
    log_lines_ = 0;
    EXPECT_FALSE(image_size(bytes).has_value()) << name;
    EXPECT_EQ(log_lines_, 1) << name;
  }
}

TEST_F(DecodeTest, MonoWavIsResampledTo48k) {
  // 0.5 s of a 441 Hz sine at 22050 Hz.
  const double f = 441.0, in_rate = 22050.0;
  // 11025 frames at 22050 Hz are half a second, so 24000 frames are expected at 48 kHz, give or
  // take two.
  std::vector<float> in(11025);
  for (size_t k = 0; k < in.size(); ++k)
    in[k] = 0.5f * static_cast<float>(std::sin(2 * std::numbers::pi * f * k / in_rate));

  auto pcm = decode_wav(wav_bytes(22050, 1, in));
  ASSERT_TRUE(pcm.has_value());
  EXPECT_EQ(pcm->sample_rate, 48000);
  EXPECT_EQ(pcm->channels, 1);
  EXPECT_NEAR(static_cast<double>(pcm->frames()), 24000.0, 2.0);
  // Same tone at the new rate, away from the edges where the resampler's filter rings.
  double worst = 0;
  // Written as a sum because frames() - 1000 would wrap around for a clip shorter than that. About
  // 21 ms is skipped at each end.
  for (size_t k = 1000; k + 1000 < pcm->frames(); ++k) {
    double want = 0.5 * std::sin(2 * std::numbers::pi * f * k / 48000.0);
    worst = std::max(worst, std::abs(pcm->samples[k] - want));
  }
  EXPECT_LT(worst, 0.01);
  EXPECT_EQ(log_lines_, 0);
}

// Resampled to 48 kHz a single frame at a higher rate comes to nothing: a valid, silent sound.
TEST_F(DecodeTest, OneFrameAboveTheOutputRateGivesAnEmptyClip) {
  // One frame here is 48000 / 81442, or about 0.59 of an output frame, so both none and one are
  // accepted.
  auto pcm = decode_wav(wav_bytes(81442, 1, {0.5f}));
  ASSERT_TRUE(pcm.has_value());
  EXPECT_LE(pcm->frames(), 1u);
  EXPECT_EQ(log_lines_, 0);
}

TEST_F(DecodeTest, StereoWavKeepsChannelsAndClips) {
  std::vector<float> in;
  for (int k = 0; k < 1000; ++k) {
    float v = (k - 500) / 500.0f;
    // The right channel is the left one inverted and halved, so swapped or mixed channels can't
    // pass.
    in.push_back(v);
    in.push_back(-v * 0.5f);
  }
  // Two more frames with values a 16-bit file can't hold: 3 and -3 end at full scale and NaN
  // becomes 0, while its neighbour 0.25 is kept. The limiting happens in the writing: a float
  // file's 2.0 comes back unchanged in DamagedWavFailsCleanly.
  in.insert(in.end(), {3.0f, -3.0f, NAN, 0.25f});

  auto pcm = decode_wav(wav_bytes(48000, 2, in));
  ASSERT_TRUE(pcm.has_value());
  EXPECT_EQ(pcm->sample_rate, 48000);
  EXPECT_EQ(pcm->channels, 2);
  ASSERT_EQ(pcm->samples.size(), in.size());
  // 1e-4 is a little over three 16-bit steps of 1/32768.
  for (size_t k = 0; k + 4 < in.size(); ++k) EXPECT_NEAR(pcm->samples[k], in[k], 1e-4) << k;
  const size_t n = in.size();
  EXPECT_NEAR(pcm->samples[n - 4], 1.0f, 1e-4);
  EXPECT_NEAR(pcm->samples[n - 3], -1.0f, 1e-4);
  EXPECT_EQ(pcm->samples[n - 2], 0.0f);
  EXPECT_NEAR(pcm->samples[n - 1], 0.25f, 1e-4);
}

// Refused from the header, before any buffer at 48 kHz is made: a long clip, or a short file
// that claims a very low rate. One log line each, also through the clip loader.
TEST_F(DecodeTest, WavLongerThanAMinuteAt48kIsRefused) {
  struct Case {
    std::string name;
    int rate, channels;
    size_t frames;
    bool ok;
  };
  // The limit is on length at 48 kHz, not on file size: 61 mono frames at 1 Hz are 122 bytes of
  // samples, yet would become 2,928,000 frames. Exactly 60 s still passes.
  const std::vector<Case> cases = {
      {"61 s at 8 kHz", 8000, 1, 61 * 8000, false}, {"61 s of stereo at 48 kHz", 48000, 2, 61 * 48000, false},
      {"61 frames at 1 Hz", 1, 1, 61, false},       {"6100 frames at 100 Hz", 100, 2, 6100, false},
      {"60 s at 1 kHz", 1000, 1, 60 * 1000, true},  {"60 frames at 1 Hz", 1, 1, 60, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> wav =
        wav_bytes(c.rate, c.channels, std::vector<float>(c.frames * c.channels, 0.25f));
    log_lines_ = 0;
    auto pcm = decode_wav(wav);
    EXPECT_EQ(pcm.has_value(), c.ok);
    EXPECT_EQ(log_lines_, c.ok ? 0 : 1);
    if (pcm) {
      // The tolerance is one input frame in output frames: 48000 at 1 Hz, 48 at 1 kHz.
      EXPECT_NEAR(static_cast<double>(pcm->frames()), 60.0 * 48000, 48000.0 / c.rate);
    }
    log_lines_ = 0;
    EXPECT_EQ(AudioClip::from_wav(wav, "clip") != nullptr, c.ok);
    EXPECT_EQ(log_lines_, c.ok ? 0 : 1);
  }
}

TEST_F(DecodeTest, DamagedWavFailsCleanly) {
  std::vector<float> in(2000, 0.1f);
  const std::vector<uint8_t> wav = wav_bytes(48000, 2, in);
  std::vector<uint8_t> riff_too_small = wav;  // RIFF size ends before the data chunk
  // The size is little-endian and counts from byte 8, so 20 ends the RIFF at byte 28, ahead of the
  // data chunk at 36.
  riff_too_small[4] = 20, riff_too_small[5] = riff_too_small[6] = riff_too_small[7] = 0;
  std::vector<uint8_t> odd_block = wav;  // data size not a whole frame
  // 2000 samples are 4000 bytes, 0x0FA0. Taking one off the low byte gives 3999, which 4-byte
  // frames don't divide.
  odd_block[40] -= 1;
  // 32-bit float stereo at 48 kHz, the one kind of WAV whose samples can be NaN or infinity.
  auto float_wav = [](const std::vector<float>& samples) {
    const uint32_t data = static_cast<uint32_t>(samples.size() * 4);
    std::vector<uint8_t> out;
    auto u32 = [&](uint32_t v) {
      for (int k = 0; k < 4; ++k) out.push_back(static_cast<uint8_t>(v >> (8 * k)));
    };
    auto tag = [&](const char* t) {
      for (int k = 0; k < 4; ++k) out.push_back(static_cast<uint8_t>(t[k]));
    };
    // The RIFF size adds up what follows it: WAVE 4, the fmt chunk 8 + 18, the fact chunk 8 + 4,
    // and the data chunk's 8 bytes of header plus its samples.
    tag("RIFF"), u32(4 + 26 + 12 + 8 + data), tag("WAVE");
    // Two 16-bit fields are packed into one u32 with the low half first: 3 | 2 << 16 is format 3
    // (float) and two channels, and 8 | 32 << 16 is 8 bytes a frame and 32 bits a sample. The two
    // zero bytes after it say that no extra format data follows.
    tag("fmt "), u32(18), u32(3 | 2 << 16), u32(48000), u32(48000 * 8), u32(8 | 32 << 16);
    out.push_back(0), out.push_back(0);
    tag("fact"), u32(4), u32(static_cast<uint32_t>(samples.size() / 2));
    tag("data"), u32(data);
    // The floats go in as they lie in memory, which is the file's byte order on a little-endian
    // machine.
    const auto* p = reinterpret_cast<const uint8_t*>(samples.data());
    out.insert(out.end(), p, p + data);
    return out;
  };
  std::vector<uint8_t> cut_in_a_frame = float_wav({0.1f, 0.2f, 0.3f, 0.4f});
  cut_in_a_frame[32] = 1;   // block size of 1 byte, where a frame takes 8
  cut_in_a_frame[46] = 12;  // the fact chunk's frame count: 12 blocks, one and a half frames
  // Shows that the hand-made layout is accepted, so the NaN and infinity cases below fail for
  // their values. It also shows that floats beyond 1 are not clipped.
  auto finite = decode_wav(float_wav({0.25f, -0.5f, 2.0f, 0.0f}));
  ASSERT_TRUE(finite.has_value());
  EXPECT_EQ(finite->samples, (std::vector<float>{0.25f, -0.5f, 2.0f, 0.0f}));

  const std::vector<std::pair<std::string, std::vector<uint8_t>>> cases = {
      {"empty", {}},
      {"garbage", bytes_of("RIFF----WAVEnot really")},
      {"header only", std::vector<uint8_t>(wav.begin(), wav.begin() + 30)},
      {"data cut short", std::vector<uint8_t>(wav.begin(), wav.end() - 100)},
      {"riff size too small", riff_too_small},
      {"riff size shorter than its header", bytes_of(std::string("RIFF\0\0\0\0WAVEfRmt \x10\0", 19))},
      {"partial frame", odd_block},
      {"float NaN", float_wav({0.1f, NAN, 0.2f, 0.3f})},
      {"float infinity", float_wav({0.1f, 0.2f, -INFINITY, 0.3f})},
      {"61 s at a claimed 100 Hz", wav_bytes(100, 1, std::vector<float>(6100, 0.1f))},
      {"data cut inside a frame", cut_in_a_frame},
  };
  for (const auto& [name, bytes] : cases) {
    // Keep16 can hand samples over unconverted, so it has to refuse the same files as the float
    // decode.
    for (WavSamples want : {WavSamples::Float, WavSamples::Keep16}) {
      log_lines_ = 0;
      EXPECT_FALSE(decode_wav(bytes, want).has_value()) << name;
      EXPECT_EQ(log_lines_, 1) << name;
    }
  }
}

// A package sound is checked at load from its head and its size: the answer is the whole
// decode's, whatever the head holds, or "read it whole" where the head ends before the samples or
// they are floats (which are checked for values that are not numbers).
TEST_F(DecodeTest, AWavsHeadTellsWhatItsWholeDecodeGives) {
  const std::vector<uint8_t> stereo = wav_bytes(48000, 2, std::vector<float>(2000, 0.1f));
  // Takes the bytes by value, so the shared original stays as it was for the next case.
  auto edited = [](std::vector<uint8_t> b, std::vector<std::pair<size_t, uint8_t>> at) {
    for (const auto& [pos, v] : at) b[pos] = v;
    return b;
  };
  // A chunk of 5000 bytes before the samples, as some editors write their notes.
  std::vector<uint8_t> noted(stereo.begin(), stereo.begin() + 36);
  // The size is little-endian: 88 13 00 00 is 0x1388, or 5000. Copying by pointer and length keeps
  // its zero bytes.
  for (const char* t : {"LIST", "\x88\x13\0\0"}) noted.insert(noted.end(), t, t + 4);
  noted.resize(noted.size() + 5000, 0);
  noted.insert(noted.end(), stereo.begin() + 36, stereo.end());
  // The RIFF size leaves out its own first 8 bytes: 9052 in all gives 9044. The data chunk now
  // starts at 5044, past a head of 4096 bytes.
  const uint32_t riff = static_cast<uint32_t>(noted.size() - 8);
  for (int k = 0; k < 4; ++k) noted[4 + k] = static_cast<uint8_t>(riff >> (8 * k));
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    // Set for a file whose samples are floats, for which a request for the whole file is right
    // even when the head is the whole file.
    bool floats = false;
  };
  const Case cases[] = {
      {"16-bit stereo at 48 kHz", stereo},
      {"mono at 22050 Hz", wav_bytes(22050, 1, std::vector<float>(999, 0.2f))},
      {"a long chunk before the samples", noted},
      {"32-bit float stereo", edited(stereo, {{20, 3}, {32, 8}, {34, 32}}), true},
      {"empty", {}},
      {"header only", std::vector<uint8_t>(stereo.begin(), stereo.begin() + 30)},
      {"data cut short", std::vector<uint8_t>(stereo.begin(), stereo.end() - 100)},
      {"riff size too small", edited(stereo, {{4, 20}, {5, 0}, {6, 0}, {7, 0}})},
      {"partial frame", edited(stereo, {{40, static_cast<uint8_t>(stereo[40] - 1)}})},
      {"unsupported format", edited(stereo, {{20, 2}})},
      {"61 s at a claimed 100 Hz", wav_bytes(100, 1, std::vector<float>(6100, 0.1f))},
  };
  for (const Case& c : cases) {
    log_lines_ = 0;
    const std::optional<PcmData> whole = decode_wav(c.bytes, WavSamples::Keep16);
    const int whole_lines = log_lines_;
    // The heads hold just the RIFF and WAVE tags, a plain header, a larger first read, and the
    // whole file. The short cases are capped at their own length below.
    for (size_t head : {size_t{12}, size_t{44}, size_t{4096}, c.bytes.size()}) {
      SCOPED_TRACE(std::string(c.name) + ", head of " + std::to_string(head));
      const std::vector<uint8_t> part(c.bytes.begin(), c.bytes.begin() + std::min(head, c.bytes.size()));
      log_lines_ = 0;
      WavShape shape;
      // The real file size goes in beside the head, so data cut short can be noticed without
      // reading up to the cut.
      const WavHead said = wav_shape(part, c.bytes.size(), shape);
      if (said == WavHead::NeedsWhole) {
        // Asking for the whole file is no verdict, so nothing may be logged. It is allowed for
        // floats or where part of the file is still unread.
        EXPECT_TRUE(c.floats || part.size() < c.bytes.size());
        EXPECT_EQ(log_lines_, 0);
        continue;
      }
      // A float file that decodes must have asked for the whole, because a head can't vouch for
      // the values after it.
      EXPECT_FALSE(c.floats && whole);
      EXPECT_EQ(said == WavHead::Fits, whole.has_value());
      // A refusal from the head logs just as the whole decode does.
      EXPECT_EQ(log_lines_, whole_lines);
      if (!whole || said != WavHead::Fits) continue;
      EXPECT_EQ(shape.channels, whole->channels);
      // whole has been brought to 48 kHz, so the frames told from the head are counted at the
      // output rate too, as the 22050 Hz case shows.
      EXPECT_EQ(shape.frames, whole->frames());
    }
  }
  // The loop accepts a request for the whole file from any partial head, so these two checks pin
  // down when the head has to be enough and when it can't be.
  WavShape shape;
  EXPECT_EQ(wav_shape(std::vector<uint8_t>(stereo.begin(), stereo.begin() + 44), stereo.size(), shape),
            WavHead::Fits)
      << "a plain file's 44 bytes of header say it all";
  EXPECT_EQ(wav_shape(std::vector<uint8_t>(noted.begin(), noted.begin() + 4096), noted.size(), shape),
            WavHead::NeedsWhole);
}

// Every sample layout the reader takes, from hand-made files: 8-bit unsigned, 16, 24 and 32-bit
// signed, 32 and 64-bit float, the extensible header, A-law and mu-law, each to the same floats
// a 16-bit converter gives (1/32768 a step at 16 bits).
TEST_F(DecodeTest, EverySampleLayoutReadsToTheSameFloats) {
  // Builds a mono 48 kHz file around the given sample bytes. Data of odd length gets no padding
  // byte, and the RIFF size doesn't count one.
  auto wav = [](uint16_t tag, uint16_t bits, const std::vector<uint8_t>& data, bool extensible = false) {
    std::vector<uint8_t> out;
    auto u16 = [&](uint32_t v) {
      out.push_back(static_cast<uint8_t>(v)), out.push_back(static_cast<uint8_t>(v >> 8));
    };
    auto u32 = [&](uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
    auto tag4 = [&](const char* t) {
      for (int n = 0; n < 4; ++n) out.push_back(static_cast<uint8_t>(t[n]));
    };
    // The extensible header is the plain 16 bytes, a 2-byte extra size and the 22 extra bytes it
    // announces.
    const uint32_t fmt = extensible ? 40 : 16;
    tag4("RIFF"), u32(4 + 8 + fmt + 8 + static_cast<uint32_t>(data.size())), tag4("WAVE");
    tag4("fmt "), u32(fmt), u16(extensible ? 0xFFFE : tag), u16(1), u32(48000), u32(48000 * bits / 8),
        u16(bits / 8), u16(bits);
    if (extensible) {
      // The real format tag opens the 16-byte sub-format, after the valid bits and the speaker
      // mask. The other 14 bytes are left zero, so the reader has to go by the tag.
      u16(22), u16(bits), u32(4), u16(tag);
      for (int k = 0; k < 14; ++k) out.push_back(0);
    }
    tag4("data"), u32(static_cast<uint32_t>(data.size()));
    for (uint8_t b : data) out.push_back(b);
    return out;
  };
  auto f32 = [](float v) {
    std::vector<uint8_t> b(4);
    std::memcpy(b.data(), &v, 4);
    return b;
  };
  auto f64 = [](double v) {
    std::vector<uint8_t> b(8);
    std::memcpy(b.data(), &v, 8);
    return b;
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    float want;
  };
  // 8-bit samples are unsigned around 128, so 0xC0 gives (192 - 128) / 128 = 0.5. The signed ones
  // are little-endian: 00 C0 is -16384, over 32768 -0.5, and 00 20 is 8192, or 0.25. A-law has no
  // zero and 0xD5 is its smallest positive value, 8 steps at 16 bits, while 0xFF in mu-law is
  // zero.
  const Case cases[] = {
      {"8-bit", wav(1, 8, {0xC0}), 0.5f},
      {"16-bit", wav(1, 16, {0x00, 0xC0}), -0.5f},
      {"24-bit", wav(1, 24, {0x00, 0x00, 0x40}), 0.5f},
      {"32-bit", wav(1, 32, {0x00, 0x00, 0x00, 0xC0}), -0.5f},
      {"32-bit float", wav(3, 32, f32(0.25f)), 0.25f},
      {"64-bit float", wav(3, 64, f64(-0.75)), -0.75f},
      {"extensible 16-bit", wav(1, 16, {0x00, 0x20}, true), 0.25f},
      {"A-law", wav(6, 8, {0xD5}), 8.0f / 32768},
      {"mu-law", wav(7, 8, {0xFF}), 0.0f},
  };
  for (const Case& c : cases) {
    log_lines_ = 0;
    auto pcm = decode_wav(c.bytes);
    ASSERT_TRUE(pcm.has_value()) << c.name;
    ASSERT_EQ(pcm->samples.size(), 1u) << c.name;
    // Compared exactly, since a float holds each of these values without rounding.
    EXPECT_EQ(pcm->samples[0], c.want) << c.name;
    EXPECT_EQ(log_lines_, 0) << c.name;
  }
  log_lines_ = 0;
  EXPECT_FALSE(decode_wav(wav(2, 4, {0x00})).has_value()) << "ADPCM";
  EXPECT_EQ(log_lines_, 1);
}

// 16-bit files at 48 kHz keep their samples, which the mixer converts with the factor SDL's
// converter uses: the same floats as the float decode, to the bit. Other rates still convert.
TEST_F(DecodeTest, SixteenBitWavAt48kKeepsItsSamplesAndMatchesTheFloatDecode) {
  struct Case {
    int rate, channels;
    bool kept;
  };
  std::vector<float> in;
  // 1200 values and the four below make 1204, an even number, so the same list also fills 602
  // stereo frames.
  for (int k = -600; k < 600; ++k) in.push_back(static_cast<float>(k) / 600.0f);
  in.insert(in.end(), {1.0f, -1.0f, 0.0f, 1.0f / 32767.0f});
  for (const Case c : {Case{48000, 1, true}, Case{48000, 2, true}, Case{22050, 2, false}}) {
    SCOPED_TRACE(std::to_string(c.rate) + " Hz, " + std::to_string(c.channels) + " channels");
    const std::vector<uint8_t> wav = wav_bytes(c.rate, c.channels, in);
    auto kept = decode_wav(wav, WavSamples::Keep16);
    auto floats = decode_wav(wav);
    ASSERT_TRUE(kept && floats);
    EXPECT_EQ(kept->channels, c.channels);
    EXPECT_EQ(kept->frames(), floats->frames());
    // One of the two buffers is filled and the other empty: pcm16 where the samples are kept,
    // samples where the rate had to be converted.
    EXPECT_EQ(kept->pcm16.empty(), !c.kept);
    EXPECT_EQ(kept->samples.empty(), c.kept);
    if (!c.kept) continue;
    ASSERT_EQ(kept->pcm16.size(), floats->samples.size());
    // Equality to the bit can be asked for because a float holds any 16-bit integer exactly and
    // 1/32768 is a power of two, so the product isn't rounded.
    for (size_t k = 0; k < kept->pcm16.size(); ++k)
      ASSERT_EQ(static_cast<float>(kept->pcm16[k]) * (1.0f / 32768.0f), floats->samples[k]) << k;
  }
}

}  // namespace
}  // namespace bz
