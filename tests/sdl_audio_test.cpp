// The audio device: the lost device's reopen schedule, driven with explicit times, and the device's
// thread pulling the mixer.
#include "engine/sdl/sdl_audio.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "engine/core/mixer.h"

namespace bz::sdl {
namespace {

using B = ReopenBackoff;

// A device that opens and dies again at once (a sound server that takes and drops it) is tried
// after 0.5 s, then ever more seldom up to every 30 s, and its loss is told only once.
TEST(ReopenBackoff, DeviceThatKeepsDyingIsTriedEverMoreSeldom) {
  B b;
  double now = 100;
  EXPECT_TRUE(b.lost(now));
  const std::vector<double> waits = {0.5, 1, 2, 4, 8, 16, 30, 30, 30};
  for (double wait : waits) {
    SCOPED_TRACE(wait);
    EXPECT_DOUBLE_EQ(b.next_try() - now, wait);
    EXPECT_FALSE(b.due(b.next_try() - 0.01));
    now = b.next_try();
    ASSERT_TRUE(b.due(now));
    b.opened(now);
    EXPECT_FALSE(b.due(now + 100)) << "not tried again while open";
    now += 0.03;
    EXPECT_FALSE(b.settled(now));
    EXPECT_FALSE(b.lost(now));
  }
}

TEST(ReopenBackoff, FailedTriesDoubleTheWaitToo) {
  B b;
  EXPECT_TRUE(b.lost(0));
  double now = 0;
  for (double wait : {0.5, 1.0, 2.0, 4.0}) {
    EXPECT_DOUBLE_EQ(b.next_try() - now, wait);
    now = b.next_try();
    ASSERT_TRUE(b.due(now));
    b.failed(now);
  }
  EXPECT_FALSE(b.due(now));
}

// A reopened device that stays up ends the episode: its recovery is told once, and the next loss
// is a new episode starting from the short wait.
TEST(ReopenBackoff, DeviceThatStaysUpEndsTheEpisode) {
  B b;
  EXPECT_FALSE(b.in_episode());
  EXPECT_FALSE(b.due(1e9)) << "a machine that never lost a device is not polled";
  EXPECT_TRUE(b.lost(0));
  b.failed(0.5);
  b.opened(1.5);
  EXPECT_FALSE(b.settled(1.5 + B::kSettle - 0.01));
  EXPECT_TRUE(b.settled(1.5 + B::kSettle));
  EXPECT_FALSE(b.settled(1.5 + B::kSettle + 1));
  EXPECT_FALSE(b.in_episode());
  EXPECT_FALSE(b.due(1e9));

  EXPECT_TRUE(b.lost(50));
  EXPECT_DOUBLE_EQ(b.next_try(), 50 + B::kFirst);
}

// The real device on SDL's dummy driver: its thread pulls the mixer while this one starts
// one-shots and fades loops; every one-shot ends as reported across the threads, and after the
// device closes this thread may mix in its place. Run under the thread sanitizer too.
TEST(DeviceAudio, DeviceThreadPullsTheMixerWhileTheMainThreadPlays) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  Mixer m;
  AudioOut out;
  ASSERT_TRUE(out.open(&m)) << SDL_GetError();
  auto shot = std::make_shared<ClipData>();
  shot->channels = 1;
  shot->pcm16.assign(200, 1000);
  auto hum = std::make_shared<ClipData>();
  hum->channels = 2;
  hum->samples.assign(2 * 4800, 0.01f);
  VoiceId loop = m.create_voice();
  m.set_clip(loop, hum);
  m.set_loop(loop, true);
  m.play(loop);
  for (int round = 0; round < 12; ++round) {
    VoiceId v = m.create_voice();
    m.set_clip(v, shot);
    m.play(v);
    m.set_volume(loop, (round % 2) ? 0.2f : 0.6f);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (m.is_playing(v) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_FALSE(m.is_playing(v)) << "round " << round;
    EXPECT_GE(m.first_audible_frame(v), 0);
    m.destroy_voice(v);
  }
  EXPECT_TRUE(m.is_playing(loop));
  EXPECT_GT(m.frames_mixed(), 0u);
  out.close();
  m.stop(loop);
  std::vector<float> buf(2 * 64);
  m.mix(buf.data(), 64);
  for (float s : buf) EXPECT_EQ(s, 0.0f);
}

// A process that ends stops the device without waiting for it to close: from the return on, the
// mixer (freed here, as the engine is at the process's end) is not pulled again, and a later
// close() leaves the device to the process's end.
TEST(DeviceAudio, StoppedForTheProcessEndTheMixerIsPulledNoMore) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  auto m = std::make_unique<Mixer>();
  AudioOut out;
  ASSERT_TRUE(out.open(m.get())) << SDL_GetError();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (m->frames_mixed() == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_GT(m->frames_mixed(), 0u);
  out.stop_for_exit();
  const auto mixed = m->frames_mixed();
  std::this_thread::sleep_for(std::chrono::milliseconds(40));
  EXPECT_EQ(m->frames_mixed(), mixed);
  m.reset();
  // Three device buffers: a callback into the freed mixer would be caught by the sanitizers.
  std::this_thread::sleep_for(std::chrono::milliseconds(35));
  out.close();
  EXPECT_TRUE(out.left_for_exit());
  EXPECT_TRUE(out.is_open());
}

}  // namespace
}  // namespace bz::sdl
