/*
 * Streams float samples into 16-bit PCM WAV files, splitting a long capture over several. write()
 * opens a file when the first samples arrive, converts them in small blocks and moves to the next
 * file when the current one is full; close() completes the last. Each file starts with a header
 * giving zero data bytes, overwritten with the real count when the file is finished. ok_ turns
 * false at the first failure and stays so, and further writes are then refused.
 */
#include "engine/core/wav_writer.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "engine/core/decode.h"
#include "platform/engine/log.h"

namespace bz {
namespace {

constexpr size_t kHeaderBytes = 44;

void put_le16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

void put_le32(uint8_t* p, uint32_t v) {
  put_le16(p, v & 0xFFFF);
  put_le16(p + 2, v >> 16);
}

void header(uint8_t* h, int rate, int channels, uint64_t data_bytes) {
  std::memcpy(h, "RIFF", 4);
  // The RIFF size leaves out the 8 bytes up to and including itself: 44 - 8 = 36, plus the data.
  put_le32(h + 4, static_cast<uint32_t>(36 + data_bytes));
  std::memcpy(h + 8, "WAVEfmt ", 8);
  put_le32(h + 16, 16);
  put_le16(h + 20, 1);  // PCM
  put_le16(h + 22, static_cast<uint32_t>(channels));
  put_le32(h + 24, static_cast<uint32_t>(rate));
  put_le32(h + 28, static_cast<uint32_t>(rate) * static_cast<uint32_t>(channels) * 2);
  put_le16(h + 32, static_cast<uint32_t>(channels) * 2);
  put_le16(h + 34, 16);
  std::memcpy(h + 36, "data", 4);
  put_le32(h + 40, static_cast<uint32_t>(data_bytes));
}

// NAME.wav, then NAME-2.wav, NAME-3.wav, ...
std::string part_path(const std::string& path, size_t index) {
  if (index == 0) return path;
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  // A dot counts as the start of the extension only after the last slash: index 1 turns take.wav
  // into take-2.wav, and a.b/take into a.b/take-2.
  const size_t cut =
      dot != std::string::npos && (slash == std::string::npos || dot > slash) ? dot : path.size();
  return path.substr(0, cut) + "-" + std::to_string(index + 1) + path.substr(cut);
}

}  // namespace

WavWriter::WavWriter(std::string path, int sample_rate, int channels, uint64_t max_data_bytes)
    : path_(std::move(path)), rate_(sample_rate), channels_(channels) {
  const uint64_t frame = channels > 0 ? uint64_t(channels) * 2 : 2;
  const uint64_t second = frame * static_cast<uint64_t>(std::max(sample_rate, 1));
  const uint64_t most = std::min(max_data_bytes, kMaxDataBytes);
  // 48 kHz stereo is 192000 bytes a second, so the default limit of 4294967259 comes down to 22369
  // seconds, or 4294848000 bytes. A limit under one second falls back to whole frames, at least
  // one, so that each file has room for samples.
  part_bytes_ = most >= second ? most / second * second : std::max<uint64_t>(most / frame, 1) * frame;
  if (sample_rate <= 0 || channels <= 0 || channels > 0xFFFF) ok_ = failed("bad sound for " + path_);
}

WavWriter::~WavWriter() {
  if (!closed_) (void)close();
}

bool WavWriter::failed(const std::string& why) {
  if (ok_) log_error("wav: " + why);
  ok_ = false;
  return false;
}

bool WavWriter::open_next() {
  const std::string p = part_path(path_, files_.size());
  file_ = std::fopen(p.c_str(), "wb");
  if (!file_) return failed("cannot create " + p + ": " + std::strerror(errno));
  files_.push_back(p);
  if (files_.size() == 2)
    log_info("wav: the sound goes on in " + p + ", as one WAV file holds at most 4 GiB");
  data_bytes_ = 0;
  uint8_t h[kHeaderBytes];
  header(h, rate_, channels_, 0);
  if (std::fwrite(h, 1, sizeof h, file_) != sizeof h) return failed("cannot write " + p);
  return true;
}

bool WavWriter::finish_file() {
  if (!file_) return ok_;
  uint8_t h[kHeaderBytes];
  header(h, rate_, channels_, data_bytes_);
  bool ok = ok_ && std::fseek(file_, 0, SEEK_SET) == 0 && std::fwrite(h, 1, sizeof h, file_) == sizeof h;
  // fclose stands first so that the file is closed even after an earlier failure; its result also
  // covers buffered bytes that could not be flushed.
  ok = std::fclose(file_) == 0 && ok;
  file_ = nullptr;
  if (!ok) return failed("cannot write " + files_.back());
  return true;
}

bool WavWriter::write(const float* interleaved, size_t count) {
  if (!ok_ || closed_) return false;
  if (count % static_cast<size_t>(channels_) != 0) return failed("samples end inside a frame for " + path_);
  while (count > 0) {
    if (!file_ && !open_next()) return false;
    // Checked only while samples remain, so a capture that exactly fills one file does not start
    // an empty one after it.
    if (data_bytes_ == part_bytes_) {
      if (!finish_file() || !open_next()) return false;
    }
    const size_t room = static_cast<size_t>((part_bytes_ - data_bytes_) / 2);
    const size_t n = std::min({count, room, size_t{8192}});
    buf_.resize(n * 2);
    for (size_t k = 0; k < n; ++k) {
      float v = interleaved[k];
      // clamp would let NaN through, and lrint has no defined result for it.
      if (!(v == v)) v = 0.0f;  // NaN
      v = std::clamp(v, -1.0f, 1.0f);
      put_le16(buf_.data() + 2 * k, static_cast<uint16_t>(static_cast<int16_t>(std::lrint(v * 32767.0f))));
    }
    if (std::fwrite(buf_.data(), 1, buf_.size(), file_) != buf_.size())
      return failed("cannot write " + files_.back());
    data_bytes_ += buf_.size();
    interleaved += n;
    count -= n;
  }
  return true;
}

bool WavWriter::close() {
  if (closed_) return ok_;
  if (ok_ && !file_ && files_.empty()) (void)open_next();
  const bool ok = finish_file() && ok_;
  closed_ = true;
  return ok;
}

bool write_wav(const std::string& path, int sample_rate, int channels,
               const std::vector<float>& interleaved) {
  if (interleaved.size() * 2 > WavWriter::kMaxDataBytes) {
    log_error("wav: bad sound for " + path);
    return false;
  }
  WavWriter w(path, sample_rate, channels);
  if (!w.write(interleaved.data(), interleaved.size())) {
    (void)w.close();
    return false;
  }
  return w.close();
}

}  // namespace bz
