// The lost audio device's reopen schedule, driven with explicit times.
#include "engine/sdl/sdl_audio.h"

#include <gtest/gtest.h>

#include <vector>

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

}  // namespace
}  // namespace bz::sdl
