#include "engine/core/mixer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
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

std::vector<float> mix(Mixer& m, int frames, double sound_time = 0) {
  std::vector<float> out(2 * frames, 123.0f);
  m.mix(out.data(), frames, sound_time);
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

// A paused app's mix fades out over one buffer, then stays silent with every voice where it was.
TEST(Mixer, HeldMixFadesOutKeepsEveryVoiceWhereItWasAndGoesOnFromThere) {
  Mixer m;
  std::vector<float> ramp(4800);
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<float>(i) / 8192.0f;
  VoiceId effect = start(m, make_clip(1, ramp));
  mix(m, 64);
  m.set_held(true);
  EXPECT_TRUE(m.held());
  std::vector<float> fade = mix(m, 64);
  EXPECT_GT(fade[0], 0.0f);
  EXPECT_FLOAT_EQ(fade[2 * 63], 0.0f);
  const double at = m.position_seconds(effect);
  EXPECT_DOUBLE_EQ(at, 128.0 / Mixer::kSampleRate);
  // Longer than the clip: held, it neither sounds nor ends.
  for (int k = 0; k < 200; ++k)
    for (float s : mix(m, 64)) ASSERT_EQ(s, 0.0f);
  EXPECT_TRUE(m.is_playing(effect));
  EXPECT_DOUBLE_EQ(m.position_seconds(effect), at);

  m.set_held(false);
  std::vector<float> back = mix(m, 64);
  // Fading in from the very sample it stopped at.
  EXPECT_NEAR(back[2 * 63], ramp[128 + 63], 1e-6);
  EXPECT_LT(back[0], ramp[128] * 0.05f);
  EXPECT_DOUBLE_EQ(m.position_seconds(effect), 192.0 / Mixer::kSampleRate);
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
  EXPECT_FALSE(m.first_audible_time(v));
  // The buffer is heard from 2 s on, so its eleventh frame 10 frames later.
  mix(m, 64, 2.0);
  EXPECT_EQ(m.first_audible_frame(v), 64 + 10);
  EXPECT_DOUBLE_EQ(m.first_audible_time(v).value(), 2.0 + 5.0 / Mixer::kSampleRate);
  // Each play() starts a new measurement.
  m.play(v);
  EXPECT_FALSE(m.first_audible_time(v));
  mix(m, 64, 3.0);
  EXPECT_EQ(m.first_audible_frame(v), 64 + 5 + 64 + 10);
  EXPECT_DOUBLE_EQ(m.first_audible_time(v).value(), 3.0 + 10.0 / Mixer::kSampleRate);
  // A new voice in the same slot starts with no measurement of its own.
  m.destroy_voice(v);
  VoiceId w = m.create_voice();
  EXPECT_EQ(w.index, v.index);
  EXPECT_EQ(m.first_audible_frame(w), -1);
}

// Clips kept as the file held them mix to exactly the floats the same clip converted at load
// gives, through steady gains, ramps, mono and stereo, and loop seams.
TEST(Mixer, SixteenBitClipsMixToTheSameFloatsAsTheirConversion) {
  for (int channels : {1, 2}) {
    SCOPED_TRACE(channels);
    auto wide = std::make_shared<ClipData>();
    auto flat = std::make_shared<ClipData>();
    wide->channels = flat->channels = channels;
    for (int k = 0; k < 300 * channels; ++k) {
      const int16_t s = static_cast<int16_t>((k * 7919) % 65536 - 32768);
      wide->pcm16.push_back(s);
      flat->samples.push_back(static_cast<float>(s) / 32768.0f);
    }
    ASSERT_EQ(wide->frames(), flat->frames());
    Mixer a, b;
    VoiceId va = start(a, wide, true, 0.3f), vb = start(b, flat, true, 0.3f);
    for (int round = 0; round < 4; ++round) {
      // A fade every other buffer, so both the ramp and the steady path run.
      if (round % 2) a.set_volume(va, 0.1f * round), b.set_volume(vb, 0.1f * round);
      std::vector<float> ma = mix(a, 256), mb = mix(b, 256);
      for (size_t k = 0; k < ma.size(); ++k) ASSERT_EQ(ma[k], mb[k]) << "round " << round << " sample " << k;
    }
  }
}

// A burst larger than the queue waits on the calling side and reaches the mixes in order, over as
// many mixes as it takes; what the main side reads reflects every call at once.
TEST(Mixer, CallsBeyondTheQueueArriveInOrderAndTheLastWins) {
  Mixer m;
  VoiceId v = start(m, constant_clip(2, 48000, 0.5f), true);
  mix(m, 64);
  const int burst = 3 * static_cast<int>(Mixer::kQueueCapacity);
  for (int k = 0; k < burst; ++k) m.set_volume(v, (k % 2) ? 1.0f : 0.0f);
  m.set_volume(v, 0.25f);
  EXPECT_FLOAT_EQ(m.volume(v), 0.25f);
  for (int k = 0; k < 4; ++k) {
    m.flush();
    mix(m, 64);
  }
  for (float s : mix(m, 64)) ASSERT_FLOAT_EQ(s, 0.125f);
  EXPECT_TRUE(m.is_playing(v));
}

// The mixing side may still read a clip after the main side replaced it: it lives until the mix
// that applies the replacement.
TEST(Mixer, ReplacedClipLivesUntilAMixLetsGoOfIt) {
  Mixer m;
  auto first = std::make_shared<ClipData>(*constant_clip(2, 1000, 0.5f));
  std::weak_ptr<const ClipData> watch = first;
  VoiceId v = start(m, std::move(first), true);
  mix(m, 64);
  m.set_clip(v, constant_clip(2, 1000, 0.25f));
  EXPECT_FALSE(watch.expired());
  m.play(v);
  for (float s : mix(m, 64)) ASSERT_FLOAT_EQ(s, 0.25f);
  m.flush();
  EXPECT_TRUE(watch.expired());
}

TEST(Mixer, VoicesPastTheLimitGetTheNullIdUntilOneIsFreed) {
  Mixer m;
  std::vector<VoiceId> ids;
  for (size_t k = 0; k < Mixer::kMaxVoices; ++k) ids.push_back(m.create_voice());
  EXPECT_TRUE(ids.back());
  VoiceId extra = m.create_voice();
  EXPECT_FALSE(extra);
  m.play(extra);
  EXPECT_FALSE(m.is_playing(extra));
  m.destroy_voice(ids[7]);
  EXPECT_TRUE(m.create_voice());
  EXPECT_EQ(m.voice_count(), Mixer::kMaxVoices);
}

// The device's arrangement: one thread mixes without pause while the main thread creates, plays,
// fades, replaces clips and destroys voices. One-shots end as reported across threads, replaced
// clips are freed, and after the last mix nothing plays. Run under the thread sanitizer too.
TEST(Mixer, MixingOnAnotherThreadSeesEveryCallInOrder) {
  Mixer m;
  std::atomic<bool> done{false};
  std::thread device([&] {
    std::vector<float> buf(2 * 128);
    double t = 0;
    while (!done.load(std::memory_order_acquire)) {
      m.mix(buf.data(), 128, t);
      t += 128.0 / Mixer::kSampleRate;
    }
  });
  std::vector<std::weak_ptr<const ClipData>> clips;
  std::vector<VoiceId> loops;
  for (int round = 0; round < 400; ++round) {
    auto clip = constant_clip(round % 2 + 1, 64 + round % 50, 0.01f);
    clips.push_back(clip);
    VoiceId shot = start(m, clip, false, 0.5f);
    loops.push_back(start(m, constant_clip(2, 500, 0.01f), true, 0.2f));
    m.set_volume(loops.back(), 0.1f * (round % 10));
    if (loops.size() > 8) {
      m.stop(loops.front());
      m.destroy_voice(loops.front());
      loops.erase(loops.begin());
    }
    // A one-shot of under 120 frames ends within a few mixes.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (m.is_playing(shot) && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    ASSERT_FALSE(m.is_playing(shot)) << "round " << round;
    EXPECT_EQ(m.position_seconds(shot), 0.0);
    m.destroy_voice(shot);
  }
  for (VoiceId v : loops) m.destroy_voice(v);
  EXPECT_EQ(m.voice_count(), 0u);
  EXPECT_EQ(m.playing_count(), 0u);
  // Let the device apply everything before it stops.
  const uint64_t seen = m.frames_mixed();
  while (m.frames_mixed() < seen + 3 * 128) std::this_thread::yield();
  done.store(true, std::memory_order_release);
  device.join();
  for (float s : mix(m, 128)) ASSERT_EQ(s, 0.0f);
  m.flush();
  for (const auto& c : clips) EXPECT_TRUE(c.expired());
}

}  // namespace
}  // namespace bz
