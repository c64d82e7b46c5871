// The WAV reader and writer, and the one resampler to the mixer's rate. Plain C++ so the core
// builds wherever there is a C++ compiler.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <numeric>

#include "engine/core/decode.h"
#include "platform/engine/log.h"

namespace bz {
namespace {

static_assert(std::endian::native == std::endian::little, "16-bit samples are kept as the file stores them");

constexpr int kOutputRate = 48000;
// Longer clips are refused before resampling: a low claimed rate would multiply a small file into
// gigabytes.
constexpr double kMaxClipSeconds = 60;
constexpr uint32_t kMaxRate = 768000;

enum Tag : uint16_t { kPcm = 1, kFloat = 3, kALaw = 6, kMuLaw = 7, kExtensible = 0xFFFE };

uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t le32(const uint8_t* p) { return uint32_t{le16(p)} | uint32_t{le16(p + 2)} << 16; }

std::optional<PcmData> wav_failed(const std::string& why) {
  log_warning("wav: " + why);
  return std::nullopt;
}

struct Format {
  uint16_t tag = 0, channels = 0, block = 0, bits = 0;
  uint32_t rate = 0;
};

// G.711 expansions to 16-bit, as the telephone standard gives them.
int16_t alaw_sample(uint8_t v) {
  v ^= 0x55;
  int t = (v & 0x0F) << 4;
  const int seg = (v & 0x70) >> 4;
  if (seg == 0)
    t += 8;
  else
    t = (t + 0x108) << (seg - 1);
  return static_cast<int16_t>((v & 0x80) ? t : -t);
}

int16_t mulaw_sample(uint8_t v) {
  v = static_cast<uint8_t>(~v);
  int t = ((v & 0x0F) << 3) + 0x84;
  t <<= (v & 0x70) >> 4;
  return static_cast<int16_t>((v & 0x80) ? 0x84 - t : t - 0x84);
}

// Sample values to float with the scale factors of a 16-bit converter (1/32768 for 16 bits,
// 24 and 32 bits cut to 24 first), so a 16-bit clip kept as it is mixes to the same floats.
void to_float(const Format& f, const uint8_t* d, size_t samples, std::vector<float>& out) {
  out.resize(samples);
  const size_t step = f.bits / 8;
  for (size_t i = 0; i < samples; ++i, d += step) {
    float v = 0;
    if (f.tag == kPcm) {
      switch (f.bits) {
        case 8:
          v = static_cast<float>(d[0]) * (1.0f / 128.0f) - 1.0f;
          break;
        case 16:
          v = static_cast<float>(static_cast<int16_t>(le16(d))) * (1.0f / 32768.0f);
          break;
        case 24: {
          const int32_t s =
              static_cast<int32_t>(uint32_t{d[0]} << 8 | uint32_t{d[1]} << 16 | uint32_t{d[2]} << 24);
          v = static_cast<float>(s >> 8) * (1.0f / 8388608.0f);
          break;
        }
        default:
          v = static_cast<float>(static_cast<int32_t>(le32(d)) >> 8) * (1.0f / 8388608.0f);
          break;
      }
    } else if (f.tag == kFloat) {
      if (f.bits == 32) {
        std::memcpy(&v, d, 4);
      } else {
        double x;
        std::memcpy(&x, d, 8);
        v = static_cast<float>(x);
      }
    } else {
      v = static_cast<float>(f.tag == kALaw ? alaw_sample(d[0]) : mulaw_sample(d[0])) * (1.0f / 32768.0f);
    }
    out[i] = v;
  }
}

// The windowed-sinc kernel, sampled finely once per cutoff: a lookup with linear interpolation
// per tap instead of a sine.
class Kernel {
 public:
  static constexpr int kZeros = 8;          // zero crossings each side at full band
  static constexpr int kMaxHalfWidth = 64;  // input samples each side, however steep the downsampling
  static constexpr int kSteps = 512;        // table points per input sample

  explicit Kernel(double cutoff)
      : cutoff_(cutoff), half_(std::min(kMaxHalfWidth, static_cast<int>(std::ceil(kZeros / cutoff)))) {
    table_.resize(static_cast<size_t>(half_) * kSteps + 2);
    for (size_t i = 0; i < table_.size(); ++i) {
      const double x = static_cast<double>(i) / kSteps;
      const double u = x / half_;
      if (u >= 1) {
        table_[i] = 0;
        continue;
      }
      const double a = std::numbers::pi * cutoff_ * x;
      const double sinc = x == 0 ? 1.0 : std::sin(a) / a;
      // Blackman window.
      const double w =
          0.42 + 0.5 * std::cos(std::numbers::pi * u) + 0.08 * std::cos(2 * std::numbers::pi * u);
      table_[i] = static_cast<float>(cutoff_ * sinc * w);
    }
  }
  int half() const { return half_; }
  float at(double distance) const {
    const double p = std::abs(distance) * kSteps;
    const size_t i = static_cast<size_t>(p);
    if (i + 1 >= table_.size()) return 0;
    const float t = static_cast<float>(p - static_cast<double>(i));
    return table_[i] + (table_[i + 1] - table_[i]) * t;
  }

 private:
  double cutoff_;
  int half_;
  std::vector<float> table_;
};

// Whole-buffer resampling: ceil(frames * to / from) frames out, sample n at input position
// n * from / to, silence assumed outside the clip. The taps' weights are normalised so a constant
// passes unchanged. Output frames repeat their phase every to / gcd(from, to) frames: where that is
// a modest number, the weights of each phase are made once.
std::vector<float> resample(const std::vector<float>& in, int channels, uint32_t from, uint32_t to) {
  const uint64_t frames = in.size() / static_cast<size_t>(channels);
  const uint64_t out_frames = (frames * to + from - 1) / from;
  std::vector<float> out(static_cast<size_t>(out_frames) * static_cast<size_t>(channels));
  const Kernel kernel(std::min(1.0, static_cast<double>(to) / from));
  const size_t taps = static_cast<size_t>(2 * kernel.half());
  auto weights_for = [&](uint64_t phase, float* w) {
    const double frac = static_cast<double>(phase) / to;
    float total = 0;
    for (size_t j = 0; j < taps; ++j) {
      w[j] = kernel.at(frac - (static_cast<double>(j) - kernel.half() + 1));
      total += w[j];
    }
    const float norm = total != 0 ? 1.0f / total : 0.0f;
    for (size_t j = 0; j < taps; ++j) w[j] *= norm;
  };
  constexpr size_t kMaxTable = size_t{1} << 20;
  const uint64_t phases = to / std::gcd(from, to);
  const bool table = phases * taps <= kMaxTable;
  std::vector<float> weights(table ? static_cast<size_t>(phases) * taps : taps);
  if (table) {
    // Phase p is the fraction p / to of an input sample, for the p that n * from % to takes.
    for (uint64_t p = 0; p < phases; ++p)
      weights_for(p * (to / phases), &weights[static_cast<size_t>(p) * taps]);
  }
  const int64_t last = static_cast<int64_t>(frames);
  for (uint64_t n = 0; n < out_frames; ++n) {
    const uint64_t num = n * from;
    const int64_t first = static_cast<int64_t>(num / to) - kernel.half() + 1;
    const float* w = weights.data();
    if (table)
      w += static_cast<size_t>((num % to) / (to / phases)) * taps;
    else
      weights_for(num % to, weights.data());
    const size_t j0 = static_cast<size_t>(std::max<int64_t>(0, -first));
    const size_t j1 = static_cast<size_t>(std::clamp<int64_t>(last - first, 0, static_cast<int64_t>(taps)));
    for (int c = 0; c < channels; ++c) {
      float acc = 0;
      for (size_t j = j0; j < j1; ++j)
        acc +=
            w[j] * in[static_cast<size_t>(first + static_cast<int64_t>(j)) * static_cast<size_t>(channels) +
                      static_cast<size_t>(c)];
      out[static_cast<size_t>(n) * static_cast<size_t>(channels) + static_cast<size_t>(c)] = acc;
    }
  }
  return out;
}

}  // namespace

size_t PcmData::frames() const {
  if (channels <= 0) return 0;
  return (pcm16.empty() ? samples.size() : pcm16.size()) / static_cast<size_t>(channels);
}

namespace {

// Where a file's samples are and what they make, from its chunks; both decode_wav and wav_shape
// check a file through it.
struct Layout {
  Format f;
  const uint8_t* data = nullptr;
  uint64_t frames = 0;      // in the file
  uint64_t out_frames = 0;  // at 48 kHz
};

enum class Parse { Ok, Refused, Short };

// have bytes of a size-byte file; Short when the chunks read so far end before the data chunk's
// header. Every refusal is logged.
Parse parse_wav(const uint8_t* b, size_t have, uint64_t size, Layout& out) {
  auto refused = [](const std::string& why) {
    wav_failed(why);
    return Parse::Refused;
  };
  if (have < 12 || std::memcmp(b, "RIFF", 4) != 0 || std::memcmp(b + 8, "WAVE", 4) != 0)
    return size < 12 || have >= 12 ? refused("not a RIFF WAVE file") : Parse::Short;
  // Chunks past the RIFF size are not searched, even where the file goes on.
  const uint64_t end = std::min<uint64_t>(size, uint64_t{le32(b + 4)} + 8);
  const uint8_t *fmt = nullptr, *fact = nullptr, *data = nullptr;
  uint64_t fmt_len = 0, fact_len = 0, data_len = 0;
  // A RIFF size shorter than its own header leaves no chunk to read.
  for (uint64_t pos = 12; !data && pos <= end && end - pos >= 8;) {
    if (pos + 8 > have) return Parse::Short;
    const uint64_t len = le32(b + pos + 4);
    const uint8_t* body = b + pos + 8;
    const bool fits = len <= end - pos - 8;
    if (std::memcmp(b + pos, "data", 4) == 0) {
      if (!fmt) return refused("data chunk before the format chunk");
      if (!fits)
        return refused("data cut short: " + std::to_string(end - pos - 8) + " of " + std::to_string(len) +
                       " bytes");
      data = body, data_len = len;
      break;
    }
    if (!fits) break;
    const bool wanted =
        (std::memcmp(b + pos, "fmt ", 4) == 0 && !fmt) || (std::memcmp(b + pos, "fact", 4) == 0 && !fact);
    if (wanted && pos + 8 + len > have) return Parse::Short;
    if (std::memcmp(b + pos, "fmt ", 4) == 0 && !fmt) fmt = body, fmt_len = len;
    if (std::memcmp(b + pos, "fact", 4) == 0 && !fact) fact = body, fact_len = len;
    // Chunks are padded to an even length.
    pos += 8 + len + (len & 1);
    if (pos > end) break;
  }
  if (!fmt) return refused("no format chunk");
  if (fmt_len < 16) return refused("format chunk too short");
  if (!data) return refused("no data chunk");

  Format& f = out.f;
  f.tag = le16(fmt), f.channels = le16(fmt + 2), f.rate = le32(fmt + 4), f.block = le16(fmt + 12);
  f.bits = le16(fmt + 14);
  if (f.tag == kExtensible) {
    if (fmt_len < 40) return refused("extensible format chunk too short");
    f.tag = le16(fmt + 24);
  }
  const bool known = (f.tag == kPcm && (f.bits == 8 || f.bits == 16 || f.bits == 24 || f.bits == 32)) ||
                     (f.tag == kFloat && (f.bits == 32 || f.bits == 64)) ||
                     ((f.tag == kALaw || f.tag == kMuLaw) && f.bits == 8);
  if (!known)
    return refused("unsupported sample format " + std::to_string(f.tag) + " with " + std::to_string(f.bits) +
                   " bits");
  if (f.channels < 1 || f.rate < 1 || f.rate > kMaxRate)
    return refused("unsupported layout: " + std::to_string(f.channels) + " channels at " +
                   std::to_string(f.rate) + " Hz");
  const size_t frame_bytes = size_t{f.channels} * (f.bits / 8);
  if (f.block != frame_bytes)
    return refused("block size " + std::to_string(f.block) + " is not one frame of " +
                   std::to_string(frame_bytes) + " bytes");
  if (data_len % frame_bytes != 0) return refused("data ends inside a frame");
  uint64_t frames = data_len / frame_bytes;
  // A fact chunk may end the sound before its data does, never after.
  if (f.tag != kPcm && fact && fact_len >= 4) {
    const uint32_t claimed = le32(fact);
    if (claimed > frames)
      return refused("fact chunk claims " + std::to_string(claimed) + " frames where the data holds " +
                     std::to_string(frames));
    frames = claimed;
  }
  // Length at 48 kHz from the header alone, before any buffer is made for it.
  const uint64_t out_frames = (frames * kOutputRate + f.rate - 1) / f.rate;
  if (static_cast<double>(out_frames) > kMaxClipSeconds * kOutputRate)
    return refused(std::to_string(frames) + " frames at " + std::to_string(f.rate) + " Hz are longer than " +
                   std::to_string(static_cast<int>(kMaxClipSeconds)) + " s");
  out.data = data;
  out.frames = frames;
  out.out_frames = out_frames;
  return Parse::Ok;
}

}  // namespace

WavHead wav_shape(const std::vector<uint8_t>& head, uint64_t file_size, WavShape& shape) {
  Layout l;
  const Parse p = parse_wav(head.data(), std::min<uint64_t>(head.size(), file_size), file_size, l);
  if (p == Parse::Refused) return WavHead::Refused;
  // Float samples are read whole: one that is not a finite number refuses the file.
  if (p == Parse::Short || l.f.tag == kFloat) return WavHead::NeedsWhole;
  shape.channels = l.f.channels >= 2 ? 2 : 1;
  shape.frames = static_cast<size_t>(l.out_frames);
  return WavHead::Fits;
}

std::optional<PcmData> decode_wav(const std::vector<uint8_t>& bytes, WavSamples want) {
  Layout l;
  if (parse_wav(bytes.data(), bytes.size(), bytes.size(), l) != Parse::Ok) return std::nullopt;
  const Format& f = l.f;
  const uint8_t* data = l.data;
  const uint64_t frames = l.frames;

  const size_t samples = static_cast<size_t>(frames) * f.channels;
  if (want == WavSamples::Keep16 && f.tag == kPcm && f.bits == 16 && f.rate == kOutputRate &&
      f.channels <= 2 && frames > 0) {
    PcmData pcm;
    pcm.channels = f.channels;
    pcm.pcm16.resize(samples);
    std::memcpy(pcm.pcm16.data(), data, samples * 2);
    return pcm;
  }
  std::vector<float> src;
  to_float(f, data, samples, src);

  PcmData pcm;
  pcm.sample_rate = kOutputRate;
  pcm.channels = f.channels >= 2 ? 2 : 1;
  if (f.channels > 2) {
    // Front left and right come first in every WAV channel layout; the rest are dropped.
    for (size_t k = 0; k < frames; ++k) {
      src[2 * k] = src[k * f.channels];
      src[2 * k + 1] = src[k * f.channels + 1];
    }
    src.resize(2 * static_cast<size_t>(frames));
  }
  // A damaged float file may hold NaN or infinity, which would silence every sound mixed with it.
  // s * 0 is NaN exactly for those, and the sum needs no branch per sample.
  float probe = 0;
  for (float v : src) probe += v * 0.0f;
  if (std::isnan(probe)) return wav_failed("samples that are not finite numbers");
  pcm.samples = f.rate != kOutputRate && !src.empty() ? resample(src, pcm.channels, f.rate, kOutputRate)
                                                      : std::move(src);
  return pcm;
}

}  // namespace bz
