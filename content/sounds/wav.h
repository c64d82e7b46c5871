#pragma once
// Minimal 16-bit PCM WAV files: all the generator writes, all its checker reads.
#include <string>

#include "content/sounds/dsp.h"

namespace bz::synth {

// Interleaved float samples in -1..1; out of range values are clamped.
[[nodiscard]] bool write_wav(const std::string& path, int channels, const Buffer& samples);
// Reads 16-bit PCM only. Returns false on anything else.
[[nodiscard]] bool read_wav(const std::string& path, int& channels, int& rate, Buffer& samples);

}  // namespace bz::synth
