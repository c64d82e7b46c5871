#include "engine/core/mixer.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace bz {
namespace {

std::shared_ptr<const ClipData> make_clip(int channels, std::vector<float> samples) {
  auto clip = std::make_shared<ClipData>();
  clip->name = "test";
  clip->channels = channels;
  clip->samples = std::move(samples);
  return clip;
}

std::shared_ptr<const ClipData> constant_clip(int channels, size_t frames, float value) {
  return make_clip(channels, std::vector<float>(frames * channels, value));
}

std::vector<float> mix(Mixer& m, int frames) {
  std::vector<float> out(2 * frames, 123.0f);
  m.mix(out.data(), frames);
  return out;
}

VoiceId start(Mixer& m, std::shared_ptr<const ClipData> clip, bool loop = false, float volume = 1.0f) {
  VoiceId v = m.create_voice();
  m.set_clip(v, std::move(clip));
  m.set_loop(v, loop);
  m.set_volume(v, volume);
  m.play(v);
  return v;
}

TEST(Mixer, VolumeScalesOutputAndIsClamped) {
  struct Case {
    float set, expect;
  };
  for (Case c :
       {Case{0.0f, 0.0f}, Case{0.25f, 0.25f}, Case{1.0f, 1.0f}, Case{1.5f, 1.0f}, Case{-1.0f, 0.0f}}) {
    Mixer m;
    VoiceId v = start(m, constant_clip(2, 1000, 0.5f), true, c.set);
    EXPECT_FLOAT_EQ(m.volume(v), c.expect);
    for (float s : mix(m, 64)) ASSERT_FLOAT_EQ(s, 0.5f * c.expect) << "volume " << c.set;
  }
}

TEST(Mixer, VolumeChangeRampsAcrossOneBuffer) {
  Mixer m;
  VoiceId v = start(m, constant_clip(1, 4800, 0.5f), true, 1.0f);
  mix(m, 64);
  m.set_volume(v, 0.0f);
  std::vector<float> ramp = mix(m, 64);
  // No jump: every step is one sixty-fourth of the change, ending exactly at the target.
  for (int k = 0; k < 64; ++k) EXPECT_NEAR(ramp[2 * k], 0.5f * (1.0f - (k + 1) / 64.0f), 1e-6f);
  for (float s : mix(m, 64)) ASSERT_FLOAT_EQ(s, 0.0f);
  EXPECT_TRUE(m.is_playing(v));
}

TEST(Mixer, LoopWrapsSampleExactlyAcrossBuffers) {
  Mixer m;
  const int length = 100;
  std::vector<float> samples;
  for (int k = 0; k < length; ++k) {
    samples.push_back(0.001f * (k + 1));
    samples.push_back(-0.002f * (k + 1));
  }
  VoiceId v = start(m, make_clip(2, samples), true);
  // Buffer sizes that do not divide the clip, and one shorter than a single wrap.
  int f = 0;
  for (int size : {37, 64, 150, 3, 99}) {
    std::vector<float> out = mix(m, size);
    for (int k = 0; k < size; ++k, ++f) {
      ASSERT_FLOAT_EQ(out[2 * k], samples[2 * (f % length)]) << "frame " << f;
      ASSERT_FLOAT_EQ(out[2 * k + 1], samples[2 * (f % length) + 1]) << "frame " << f;
    }
  }
  EXPECT_TRUE(m.is_playing(v));
  EXPECT_NEAR(m.position_seconds(v), double(f % length) / Mixer::kSampleRate, 1e-12);
  EXPECT_EQ(m.frames_mixed(), uint64_t(f));
}

TEST(Mixer, OneShotEndsAndStopSilencesAtOnce) {
  Mixer m;
  VoiceId shot = start(m, constant_clip(2, 100, 0.25f));
  VoiceId held = start(m, constant_clip(2, 10000, 0.5f), true);
  mix(m, 64);
  EXPECT_TRUE(m.is_playing(shot));
  EXPECT_EQ(m.playing_count(), 2u);

  std::vector<float> out = mix(m, 64);
  for (int k = 0; k < 64; ++k) EXPECT_FLOAT_EQ(out[2 * k], k < 36 ? 0.75f : 0.5f) << k;
  EXPECT_FALSE(m.is_playing(shot));
  EXPECT_EQ(m.playing_count(), 1u);

  m.stop(held);
  EXPECT_FALSE(m.is_playing(held));
  for (float s : mix(m, 64)) ASSERT_EQ(s, 0.0f);

  // A stopped one-shot plays again from its start.
  m.play(shot);
  EXPECT_FLOAT_EQ(mix(m, 200)[2 * 99], 0.25f);
  EXPECT_FALSE(m.is_playing(shot));
}

TEST(Mixer, StaleIdIsIgnoredAfterDestroy) {
  Mixer m;
  EXPECT_FALSE(VoiceId{});
  VoiceId old_id = start(m, constant_clip(2, 1000, 0.5f), true);
  ASSERT_TRUE(old_id);
  m.destroy_voice(old_id);
  EXPECT_EQ(m.voice_count(), 0u);
  EXPECT_EQ(m.playing_count(), 0u);

  // The slot is reused under a new generation; the old id must not reach it.
  VoiceId fresh = start(m, constant_clip(2, 1000, 0.5f), true, 0.5f);
  EXPECT_EQ(fresh.index, old_id.index);
  EXPECT_NE(fresh, old_id);
  m.stop(old_id);
  m.set_volume(old_id, 1.0f);
  m.set_loop(old_id, false);
  m.set_clip(old_id, nullptr);
  m.destroy_voice(old_id);
  m.play(old_id);
  EXPECT_FALSE(m.is_playing(old_id));
  EXPECT_EQ(m.volume(old_id), 0.0f);
  EXPECT_EQ(m.first_audible_frame(old_id), -1);

  EXPECT_TRUE(m.is_playing(fresh));
  EXPECT_TRUE(m.loop(fresh));
  EXPECT_EQ(m.voice_count(), 1u);
  for (float s : mix(m, 32)) ASSERT_FLOAT_EQ(s, 0.25f);
}

TEST(Mixer, VoicesSumMonoGoesToBothSidesAndPeaksAreSoftClipped) {
  Mixer m;
  start(m, constant_clip(1, 1000, 0.2f), true);
  start(m, make_clip(2, std::vector<float>(2000, 0.0f)), true);
  VoiceId stereo = start(m, nullptr, true);
  std::vector<float> lr;
  for (int k = 0; k < 1000; ++k) lr.insert(lr.end(), {0.1f, -0.3f});
  m.set_clip(stereo, make_clip(2, lr));
  m.play(stereo);
  std::vector<float> out = mix(m, 16);
  for (int k = 0; k < 16; ++k) {
    EXPECT_NEAR(out[2 * k], 0.3f, 1e-6f);
    EXPECT_NEAR(out[2 * k + 1], -0.1f, 1e-6f);
  }

  Mixer loud;
  for (int n = 0; n < 4; ++n) start(loud, constant_clip(2, 1000, n % 2 ? 0.5f : -0.5f), true);
  for (int n = 0; n < 4; ++n) start(loud, constant_clip(1, 1000, 0.5f), true);
  for (float s : mix(loud, 16)) {
    EXPECT_LE(s, 1.0f);
    EXPECT_GT(s, 0.9f);
  }
}

TEST(Mixer, FirstAudibleFrameMarksWhereSoundBegins) {
  Mixer m;
  std::vector<float> samples(200, 0.0f);
  for (size_t k = 10; k < samples.size(); ++k) samples[k] = 0.5f;
  VoiceId v = m.create_voice();
  EXPECT_EQ(m.first_audible_frame(v), -1);
  m.play(v);  // no clip yet: nothing happens
  EXPECT_FALSE(m.is_playing(v));
  m.set_clip(v, make_clip(1, samples));
  mix(m, 64);
  m.play(v);
  EXPECT_EQ(m.first_audible_frame(v), -1);
  mix(m, 5);
  EXPECT_EQ(m.first_audible_frame(v), -1);
  mix(m, 64);
  EXPECT_EQ(m.first_audible_frame(v), 64 + 10);
  // Each play() starts a new measurement.
  m.play(v);
  mix(m, 64);
  EXPECT_EQ(m.first_audible_frame(v), 64 + 5 + 64 + 10);
}

}  // namespace
}  // namespace bz
