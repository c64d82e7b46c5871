// Pictures as the app loads them: PNG or JPEG bytes to a texture and a sprite, or nothing with
// one log line.
#include <cstdint>
#include <vector>

#include "fuzz/harness.h"
#include "platform/engine/log.h"
#include "platform/engine/texture.h"

using bz::fuzz::log_lines;
using bz::fuzz::require;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  bz::fuzz::count_log_lines();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  log_lines() = 0;
  auto tex = bz::Texture::from_bytes(bytes, "fuzz");
  if (!tex) {
    require(log_lines() == 1, "a refused picture did not log exactly one line");
    return 0;
  }
  require(log_lines() == 0, "an accepted picture logged");
  require(tex->width() > 0 && tex->height() > 0, "an accepted picture is empty");
  require(tex->pixels().size() == static_cast<size_t>(tex->width()) * static_cast<size_t>(tex->height()) * 4,
          "pixel bytes do not match the size");
  auto sprite = bz::Sprite::from_texture(tex, 96);
  require(sprite != nullptr, "an accepted picture gave no sprite");
  return 0;
}
