#pragma once
// Pictures and sounds from the package, and the screenshot / WAV writers of the capture mode.
// Plain C++ besides libpng and libjpeg. Bad data gives nullopt and one log line, never a crash.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace bz {

// Row 0 at the top, straight alpha.
struct ImageRGBA {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
};

// PNG or JPEG only, chosen by signature; each goes to its own decoder. At most 16384 pixels a side.
// A failure's line names the picture when what is given. It goes to why when that is given (for
// decoding off the main thread), else to the log unless report is false.
std::optional<ImageRGBA> decode_image(const std::vector<uint8_t>& bytes, const std::string& what = "",
                                      bool report = true, std::string* why = nullptr);

struct ImageSize {
  int width = 0, height = 0;
};

// The sides the picture declares, once the checks decode_image makes before decoding pass; a
// refusal is reported as decode_image reports it. Cheap: nothing is decoded.
std::optional<ImageSize> image_size(const std::vector<uint8_t>& bytes, const std::string& what = "",
                                    bool report = true, std::string* why = nullptr);

// decode_image's pixels without a whole copy: start(w, h) once, then row(y, rgba) for each row,
// top first, the row valid during the call only (interlaced PNGs are read whole first).
struct ImageRows {
  std::function<void(int w, int h)> start;
  std::function<void(int y, const uint8_t* rgba)> row;
};
// False, with the reason in why, when the bytes are refused or turn out damaged; the rows handed
// over before a failure stay handed over.
bool decode_image_rows(const std::vector<uint8_t>& bytes, const ImageRows& out, std::string& why);

struct PcmData {
  int sample_rate = 48000;
  int channels = 2;
  std::vector<float> samples;  // interleaved
  std::vector<int16_t> pcm16;  // instead of samples, with WavSamples::Keep16 where it applies
  size_t frames() const;
};

enum class WavSamples {
  Float,
  // 16-bit files at 48000 Hz with one or two channels keep their samples as they are (half the
  // memory); everything else is still converted to float.
  Keep16,
};

// Strict about truncated or inconsistent files. Converted once to float at 48000 Hz; mono stays
// mono, more than two channels are reduced to two. At most 60 s once at 48000 Hz.
std::optional<PcmData> decode_wav(const std::vector<uint8_t>& bytes, WavSamples want = WavSamples::Float);

// What decode_wav makes of a file, told from its first bytes and its size: the same checks (a
// refusal is logged as decode_wav logs it), without the samples.
struct WavShape {
  int channels = 0;   // 1 or 2, as decoded
  size_t frames = 0;  // at 48000 Hz
};
enum class WavHead {
  Fits,
  Refused,
  // The head ends before the data chunk, or the samples are floats, whose values are checked too.
  NeedsWhole,
};
WavHead wav_shape(const std::vector<uint8_t>& head, uint64_t file_size, WavShape& shape);

// For screenshots: w * h pixels of RGBA, rows top first.
bool encode_png(const std::string& path, int w, int h, const uint8_t* rgba);
// 16-bit PCM, samples clipped to [-1, 1], in one file (WavWriter for sound of any length).
bool write_wav(const std::string& path, int sample_rate, int channels, const std::vector<float>& interleaved);

}  // namespace bz
