/*
 * Turns float samples into the bytes of a 16-bit PCM WAV file and back. Writing builds the file in
 * memory, a 44-byte header and then the samples, and puts it on disk in one write. Reading loads
 * the file whole and walks its chunks until it meets the sample data. Both sides handle numbers
 * byte by byte, lowest byte first, so the host's byte order does not matter.
 */
#include "content/sounds/wav.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>

namespace bz::synth {
namespace {

void put16(std::string& s, uint16_t v) {
  s.push_back(static_cast<char>(v & 0xff));
  s.push_back(static_cast<char>(v >> 8));
}
void put32(std::string& s, uint32_t v) {
  put16(s, static_cast<uint16_t>(v & 0xffff));
  put16(s, static_cast<uint16_t>(v >> 16));
}
uint32_t get(const std::string& s, size_t at, int bytes) {
  uint32_t v = 0;
  // Goes from the last byte down because the lowest comes first: bytes 34 12 give 0x12, then
  // 0x1234. The caller checks the range.
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(s[at + i]);
  return v;
}

}  // namespace

bool write_wav(const std::string& path, int channels, const Buffer& samples) {
  const uint32_t data_bytes = static_cast<uint32_t>(samples.size() * 2);
  std::string out;
  out.reserve(44 + data_bytes);
  out += "RIFF";
  // The RIFF size leaves out its own 8-byte header: 44 + data - 8.
  put32(out, 36 + data_bytes);
  out += "WAVEfmt ";
  put32(out, 16);
  put16(out, 1);  // PCM
  put16(out, static_cast<uint16_t>(channels));
  put32(out, kRate);
  put32(out, static_cast<uint32_t>(kRate * channels * 2));
  put16(out, static_cast<uint16_t>(channels * 2));
  put16(out, 16);
  out += "data";
  put32(out, data_bytes);
  for (float s : samples) {
    float c = std::fmax(-1.0f, std::fmin(1.0f, s));
    // 1.0 becomes 32767 and -1.0 becomes -32767. The reader divides by 32768, so full scale comes
    // back as about 0.99997.
    long q = std::lround(c * 32767.0f);
    put16(out, static_cast<uint16_t>(static_cast<int16_t>(q)));
  }
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(out.data(), static_cast<std::streamsize>(out.size()));
  return static_cast<bool>(f);
}

bool read_wav(const std::string& path, int& channels, int& rate, Buffer& samples) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  std::string s((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  if (s.size() < 12 || s.compare(0, 4, "RIFF") != 0 || s.compare(8, 4, "WAVE") != 0) return false;
  int bits = 0;
  channels = 0;
  for (size_t at = 12; at + 8 <= s.size();) {
    const std::string id = s.substr(at, 4);
    const size_t len = get(s, at + 4, 4);
    const size_t body = at + 8;
    if (body + len > s.size()) return false;
    if (id == "fmt " && len >= 16) {
      if (get(s, body, 2) != 1) return false;
      channels = static_cast<int>(get(s, body + 2, 2));
      rate = static_cast<int>(get(s, body + 4, 4));
      bits = static_cast<int>(get(s, body + 14, 2));
    } else if (id == "data") {
      // bits is still 0 if no usable format chunk came before the data.
      if (bits != 16 || channels < 1) return false;
      samples.resize(len / 2);
      for (size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<int16_t>(get(s, body + 2 * i, 2)) / 32768.0f;
      }
      return true;
    }
    // Chunk bodies are padded to an even length: one of 5 bytes moves on by 6.
    at = body + len + (len & 1);
  }
  return false;
}

}  // namespace bz::synth
