#pragma once
// What every picture decoder checks before it decodes (libpng and libjpeg natively, stb in the
// browser), so both builds take and refuse the same files with the same lines.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/decode.h"

namespace bz::image_checks {

// Larger pictures are refused before the decoder allocates for them.
constexpr uint32_t kMaxSide = 16384;
// 64 MiB of RGBA: a tiny damaged file must not make the decoder fill gigabytes.
constexpr uint64_t kMaxPixels = 4096 * 4096;

// By signature.
bool is_png(const std::vector<uint8_t>& b);
bool is_jpeg(const std::vector<uint8_t>& b);
bool size_refused(uint32_t w, uint32_t h);

// The complaint names the picture when what is given; it goes to out when asked (decoding off the
// main thread), else to the log when report is true.
std::optional<ImageRGBA> failed(const std::string& what, bool report, std::string* out,
                                const std::string& why);

}  // namespace bz::image_checks
