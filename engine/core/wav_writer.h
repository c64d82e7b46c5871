#pragma once
// 16-bit PCM WAV files written as the sound comes, in bounded memory, for captures of any length.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace bz {

class WavWriter {
 public:
  // A WAV file counts its bytes in 32 bits. A capture longer than one file can hold goes on in
  // NAME-2.wav, NAME-3.wav, ... beside NAME.wav, each a plain WAV of whole seconds (6 h 12 min
  // each at 48 kHz stereo), so every player and editor reads them.
  static constexpr uint64_t kMaxDataBytes = 0xFFFFFFFFull - 36;

  // Nothing is created before the first write() or close(). max_data_bytes is for tests.
  WavWriter(std::string path, int sample_rate, int channels, uint64_t max_data_bytes = kMaxDataBytes);
  ~WavWriter();
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  // Interleaved samples, clipped to [-1, 1]; a count that ends inside a frame is refused. False
  // once anything failed (logged once); what was written stays.
  bool write(const float* interleaved, size_t count);
  // Writes the sizes into the last file and closes it; the file exists even with no samples.
  [[nodiscard]] bool close();
  // The files begun so far, in order.
  const std::vector<std::string>& files() const { return files_; }

 private:
  bool open_next();
  bool finish_file();
  bool failed(const std::string& why);

  std::string path_;
  int rate_, channels_;
  uint64_t part_bytes_;  // the data bytes one file holds at most: whole seconds of whole frames
  std::FILE* file_ = nullptr;
  uint64_t data_bytes_ = 0;  // in the open file
  std::vector<std::string> files_;
  std::vector<uint8_t> buf_;
  bool ok_ = true, closed_ = false;
};

}  // namespace bz
