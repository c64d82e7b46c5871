// The browser build's picture decoder and screenshot writer: stb_image and stb_image_write in
// place of libpng and libjpeg, with the same size limits and one log line per refusal.
#include <climits>
#include <cstdio>
#include <cstring>

#include "engine/core/decode.h"
#include "platform/engine/log.h"

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace bz {
namespace {

constexpr int kMaxImageSide = 16384;
// Both limits apply: 16384x1024 is exactly 4096 * 4096 pixels and passes, 16384x1025 does not. At
// four bytes a pixel, a decoded picture takes at most 64 MiB.
constexpr long long kMaxImagePixels = 4096LL * 4096;

// The shared exit for refusals. A caller that passes out gets the line there instead of in the
// log, even with report set; with neither, the refusal is silent.
std::optional<ImageRGBA> image_failed(const std::string& what, bool report, std::string* out,
                                      const std::string& why) {
  std::string line = what.empty() ? "image: " + why : "image '" + what + "': " + why;
  if (out)
    *out = std::move(line);
  else if (report)
    log_warning(line);
  return std::nullopt;
}

}  // namespace

std::optional<ImageRGBA> decode_image(const std::vector<uint8_t>& bytes, const std::string& what, bool report,
                                      std::string* why) {
  auto failed = [&](const std::string& reason) { return image_failed(what, report, why, reason); };
  static constexpr uint8_t kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  const bool png = bytes.size() >= 8 && std::memcmp(bytes.data(), kPng, 8) == 0;
  const bool jpeg = bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
  if (!png && !jpeg) return failed("neither PNG nor JPEG (" + std::to_string(bytes.size()) + " bytes)");
  // stb_image takes the length as an int, so this has to come before the cast.
  if (bytes.size() > static_cast<size_t>(INT_MAX)) return failed("too large");
  const int len = static_cast<int>(bytes.size());
  int w = 0, h = 0, n = 0;
  // Reads just the header, so an oversized picture is refused before memory for its pixels is
  // allocated.
  if (!stbi_info_from_memory(bytes.data(), len, &w, &h, &n))
    return failed(std::string(png ? "bad PNG: " : "bad JPEG: ") + stbi_failure_reason());
  if (w <= 0 || h <= 0 || w > kMaxImageSide || h > kMaxImageSide ||
      static_cast<long long>(w) * h > kMaxImagePixels)
    return failed(std::string(png ? "PNG" : "JPEG") + " size " + std::to_string(w) + "x" + std::to_string(h) +
                  " refused");
  // The final 4 asks for RGBA whatever the file holds; n still receives the file's own channel
  // count, so the copy below must use 4 and not n.
  unsigned char* px = stbi_load_from_memory(bytes.data(), len, &w, &h, &n, 4);
  if (!px) return failed(std::string(png ? "bad PNG: " : "bad JPEG: ") + stbi_failure_reason());
  ImageRGBA img;
  img.width = w, img.height = h;
  img.rgba.assign(px, px + static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
  stbi_image_free(px);
  return img;
}

bool encode_png(const std::string& path, int w, int h, const uint8_t* rgba) {
  // The width limit keeps the row stride, w * 4, within an int.
  if (w <= 0 || h <= 0 || !rgba || w > INT_MAX / 4) {
    log_error("png: bad picture for " + path);
    return false;
  }
  int len = 0;
  // The buffer belongs to this function from here on and is freed on the single path below,
  // whether or not the file could be written.
  unsigned char* png = stbi_write_png_to_mem(rgba, w * 4, w, h, 4, &len);
  if (!png) {
    log_error("png: cannot encode " + path);
    return false;
  }
  std::FILE* f = std::fopen(path.c_str(), "wb");
  bool ok = f && std::fwrite(png, 1, static_cast<size_t>(len), f) == static_cast<size_t>(len);
  // fclose flushes what is still buffered, so a full disk may show up only here. It stands before
  // the && so that the file is closed even after a failed write.
  if (f) ok = std::fclose(f) == 0 && ok;
  STBIW_FREE(png);
  if (!ok) log_error("png: cannot write " + path);
  return ok;
}

}  // namespace bz
