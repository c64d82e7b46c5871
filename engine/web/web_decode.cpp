// The browser build's picture decoder and screenshot writer: stb_image and stb_image_write in
// place of libpng and libjpeg, with the same size limits and one log line per refusal.
#include <climits>
#include <cstdint>
#include <cstdio>

#include "engine/core/decode.h"
#include "engine/core/image_checks.h"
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

// What is refused before decoding; empty when the bytes may be decoded, with their sides in w, h.
std::string refusal(const std::vector<uint8_t>& bytes, int& w, int& h) {
  const bool png = image_checks::is_png(bytes);
  if (!png && !image_checks::is_jpeg(bytes)) return "neither PNG nor JPEG (" + std::to_string(bytes.size()) + " bytes)";
  // stb takes the length as an int, so a longer buffer must be turned away before the casts here
  // and in decode_image().
  if (bytes.size() > static_cast<size_t>(INT_MAX)) return "too large";
  int n = 0;
  // Parses only the header: the sides are known and checked before a pixel buffer is allocated.
  if (!stbi_info_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &n))
    return std::string(png ? "bad PNG: " : "bad JPEG: ") + stbi_failure_reason();
  if (w <= 0 || h <= 0 || image_checks::size_refused(static_cast<uint32_t>(w), static_cast<uint32_t>(h)))
    return std::string(png ? "PNG" : "JPEG") + " size " + std::to_string(w) + "x" + std::to_string(h) + " refused";
  return {};
}

}  // namespace

// Answers from the header alone through refusal(), so a size returned here does not promise that
// the pixels will decode.
std::optional<ImageSize> image_size(const std::vector<uint8_t>& bytes, const std::string& what, bool report,
                                    std::string* why) {
  int w = 0, h = 0;
  const std::string reason = refusal(bytes, w, h);
  if (!reason.empty()) {
    image_checks::failed(what, report, why, reason);
    return std::nullopt;
  }
  return ImageSize{w, h};
}

// stb decodes whole; the rows are handed over from that.
bool decode_image_rows(const std::vector<uint8_t>& bytes, const ImageRows& out, std::string& why) {
  // Logging is off and the name empty: the reason reaches the caller only through why. A picture
  // that fails delivers neither start() nor a row.
  std::optional<ImageRGBA> img = decode_image(bytes, "", false, &why);
  if (!img) return false;
  out.start(img->width, img->height);
  // Four bytes a pixel: at 100 pixels wide the stride is 400 and row 2 starts at byte 800.
  const size_t stride = static_cast<size_t>(img->width) * 4;
  for (int y = 0; y < img->height; ++y) out.row(y, img->rgba.data() + static_cast<size_t>(y) * stride);
  return true;
}

std::optional<ImageRGBA> decode_image(const std::vector<uint8_t>& bytes, const std::string& what, bool report,
                                      std::string* why) {
  auto failed = [&](const std::string& reason) { return image_checks::failed(what, report, why, reason); };
  const bool png = image_checks::is_png(bytes);
  int w = 0, h = 0, n = 0;
  if (const std::string reason = refusal(bytes, w, h); !reason.empty()) return failed(reason);
  const int len = static_cast<int>(bytes.size());
  // The final 4 asks for RGBA whatever the file holds; n only receives the file's own channel
  // count and is not used.
  unsigned char* px = stbi_load_from_memory(bytes.data(), len, &w, &h, &n, 4);
  if (!px) return failed(std::string(png ? "bad PNG: " : "bad JPEG: ") + stbi_failure_reason());
  ImageRGBA img;
  img.width = w, img.height = h;
  // The sides are widened before multiplying so that the byte count is not computed in int. The
  // copy lets stb's buffer go back to stb at once.
  img.rgba.assign(px, px + static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
  stbi_image_free(px);
  return img;
}

// The row stride w * 4 is passed as an int, which is why the width may not exceed INT_MAX / 4.
bool encode_png(const std::string& path, int w, int h, const uint8_t* rgba) {
  if (w <= 0 || h <= 0 || !rgba || w > INT_MAX / 4) {
    log_error("png: bad picture for " + path);
    return false;
  }
  int len = 0;
  unsigned char* png = stbi_write_png_to_mem(rgba, w * 4, w, h, 4, &len);
  if (!png) {
    log_error("png: cannot encode " + path);
    return false;
  }
  std::FILE* f = std::fopen(path.c_str(), "wb");
  bool ok = f && std::fwrite(png, 1, static_cast<size_t>(len), f) == static_cast<size_t>(len);
  // fclose() stands first in the && so that the file is closed even after a short write; its
  // result counts because buffered bytes may fail only then.
  if (f) ok = std::fclose(f) == 0 && ok;
  STBIW_FREE(png);
  if (!ok) log_error("png: cannot write " + path);
  return ok;
}

}  // namespace bz
