/*
 * Tells PNG and JPEG by their first bytes, refuses pictures by size and words the complaint for a
 * failed decode.
 */
#include "engine/core/image_checks.h"

#include <cstring>
#include <utility>

#include "platform/engine/log.h"

namespace bz::image_checks {

bool is_png(const std::vector<uint8_t>& b) {
  static constexpr uint8_t kSig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  return b.size() >= 8 && std::memcmp(b.data(), kSig, 8) == 0;
}

bool is_jpeg(const std::vector<uint8_t>& b) {
  return b.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF;
}

bool size_refused(uint32_t w, uint32_t h) {
  // 16384 x 1024 is exactly kMaxPixels and passes; 16384 x 1025 is refused although each side is
  // allowed.
  return w == 0 || h == 0 || w > kMaxSide || h > kMaxSide || uint64_t{w} * h > kMaxPixels;
}

std::optional<ImageRGBA> failed(const std::string& what, bool report, std::string* out,
                                const std::string& why) {
  std::string line = what.empty() ? "image: " + why : "image '" + what + "': " + why;
  // A given out keeps the line from the log, whatever report says.
  if (out)
    *out = std::move(line);
  else if (report)
    log_warning(line);
  return std::nullopt;
}

}  // namespace bz::image_checks
