// WAV files written as the sound comes: the same bytes as one write, split where a WAV file ends.
#include "engine/core/wav_writer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/core/decode.h"
#include "engine/core/mixer.h"
#include "engine/host/portable_drivers.h"
#include "platform/engine/log.h"

namespace bz {
namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Little-endian, as WAV headers store their sizes. Nothing checks the range, so the caller must
// know that b reaches at + 3.
uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 | uint32_t{b[at + 3]} << 24;
}

// A ramp with NaN and values out of range, which the writer must clip.
std::vector<float> ramp(size_t n) {
  std::vector<float> v(n);
  // Scaled by 1.2, the sine first passes full scale at k = 99, where it is about 1.003.
  for (size_t k = 0; k < n; ++k) v[k] = std::sin(static_cast<float>(k) * 0.01f) * 1.2f;
  if (n > 7) v[7] = std::nanf("");
  return v;
}

class WavWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/buzzbox-wav-XXXXXX";
    // mkdtemp writes the real name over the X's, so it needs a writable array rather than a
    // literal.
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    set_log_to_stderr(false);
    // The sink holds this fixture's address, so TearDown has to remove it before the fixture is
    // gone.
    sink_ = add_log_sink([this](LogLevel, const std::string& t) { lines_.push_back(t); });
  }
  void TearDown() override {
    remove_log_sink(sink_);
    set_log_to_stderr(true);
    fs::remove_all(dir_);
  }
  fs::path dir_;
  int sink_ = 0;
  std::vector<std::string> lines_;
};

TEST_F(WavWriterTest, WrittenInPiecesItIsTheSameFileAsWrittenWhole) {
  for (int channels : {1, 2}) {
    SCOPED_TRACE(channels);
    // The length is no multiple of the piece: mono gives 48000 / 7 * 3 = 20571 samples, so 25
    // pieces of 800 and a last one of 571.
    const std::vector<float> s = ramp(48000 * static_cast<size_t>(channels) / 7 * 3);
    ASSERT_TRUE(write_wav((dir_ / "whole.wav").string(), 48000, channels, s));
    WavWriter w((dir_ / "pieces.wav").string(), 48000, channels);
    const size_t piece = 800 * static_cast<size_t>(channels);
    for (size_t at = 0; at < s.size(); at += piece)
      ASSERT_TRUE(w.write(s.data() + at, std::min(piece, s.size() - at)));
    ASSERT_TRUE(w.close());
    EXPECT_EQ(slurp(dir_ / "pieces.wav"), slurp(dir_ / "whole.wav"));
    EXPECT_EQ(w.files(), std::vector<std::string>{(dir_ / "pieces.wav").string()});
  }
  // Closed without a single write, the writer must still leave the file that write_wav makes of no
  // samples.
  WavWriter empty((dir_ / "empty.wav").string(), 48000, 2);
  ASSERT_TRUE(empty.close());
  ASSERT_TRUE(write_wav((dir_ / "whole.wav").string(), 48000, 2, {}));
  EXPECT_EQ(slurp(dir_ / "empty.wav"), slurp(dir_ / "whole.wav"));
}

// With files that hold 3 s each, 7.5 s of sound make three plain WAV files whose samples follow on.
TEST_F(WavWriterTest, SoundLongerThanAFileCanHoldGoesOnInTheNextFiles) {
  constexpr int kRate = 8000, kChannels = 2;
  // Bytes in a second of 16-bit sound: 8000 * 2 * 2 = 32000.
  const uint64_t second = kRate * kChannels * 2;
  const std::vector<float> s = ramp(kRate * kChannels * 15 / 2);
  // The limit is 96100 bytes, yet a full file is expected to hold exactly 96000 bytes of sound:
  // the odd 100 must not shift the split.
  WavWriter w((dir_ / "audio.wav").string(), kRate, kChannels, 3 * second + 100);
  for (size_t at = 0; at < s.size(); at += 1000)
    ASSERT_TRUE(w.write(s.data() + at, std::min<size_t>(1000, s.size() - at)));
  ASSERT_TRUE(w.close());
  const std::vector<std::string> want = {(dir_ / "audio.wav").string(), (dir_ / "audio-2.wav").string(),
                                         (dir_ / "audio-3.wav").string()};
  ASSERT_EQ(w.files(), want);
  std::vector<uint8_t> data;
  for (size_t i = 0; i < want.size(); ++i) {
    const std::vector<uint8_t> b = slurp(want[i]);
    ASSERT_GE(b.size(), 44u);
    const uint32_t bytes = le32(b, 40);
    // 7.5 s split as 3, 3 and 1.5 s: 96000, 96000 and 48000 bytes.
    EXPECT_EQ(bytes, i < 2 ? 3 * second : 3 * second / 2) << want[i];
    // The RIFF size leaves out its own first 8 bytes, so with a 44-byte header it is 36 plus the
    // sound.
    EXPECT_EQ(le32(b, 4), 36 + bytes);
    EXPECT_EQ(b.size(), 44 + bytes);
    data.insert(data.end(), b.begin() + 44, b.end());
  }
  ASSERT_TRUE(write_wav((dir_ / "whole.wav").string(), kRate, kChannels, s));
  const std::vector<uint8_t> whole = slurp(dir_ / "whole.wav");
  // Joined without their headers, the parts must equal the single file, so no sample is lost or
  // doubled at a split. Compared as a bool, a mismatch doesn't print 240000 bytes.
  EXPECT_TRUE(data == std::vector<uint8_t>(whole.begin() + 44, whole.end()));
  // The sound moves to a new file twice, but only one log line may tell of it.
  EXPECT_EQ(std::count_if(lines_.begin(), lines_.end(),
                          [](const std::string& l) { return l.find("goes on in") != std::string::npos; }),
            1);
}

TEST_F(WavWriterTest, AFileThatCannotBeMadeFailsWithOneLine) {
  WavWriter w((dir_ / "no such folder" / "audio.wav").string(), 48000, 2);
  const std::vector<float> s(1600, 0.5f);
  EXPECT_FALSE(w.write(s.data(), s.size()));
  // A second write and the close fail too, but add no further log lines.
  EXPECT_FALSE(w.write(s.data(), s.size()));
  EXPECT_FALSE(w.close());
  EXPECT_EQ(lines_.size(), 1u);
}

// A capture's sound is on disk as the run goes, not held until its end.
TEST_F(WavWriterTest, ACaptureWritesItsSoundAsItGoes) {
  Mixer mixer;
  host::CaptureAudio audio((dir_ / "audio.wav").string());
  for (int f = 0; f < 120; ++f) audio.frame_done(mixer, 1.0 / 60);
  // Checked before stop: of 120 calls, each 800 stereo frames of 4 bytes, at least 100 must have
  // reached the disk. The other 20 may still be buffered.
  EXPECT_GE(fs::file_size(dir_ / "audio.wav"), 44u + 100 * 800 * 4);
  ASSERT_TRUE(audio.stop());
  const std::vector<uint8_t> b = slurp(dir_ / "audio.wav");
  auto pcm = decode_wav(b);
  ASSERT_TRUE(pcm);
  // After stop nothing may be missing: 120 * 800 = 96000 frames, 2 s at 48000.
  EXPECT_EQ(pcm->frames(), 120u * 800);
}

}  // namespace
}  // namespace bz
