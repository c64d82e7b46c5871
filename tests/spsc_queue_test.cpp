#include "engine/core/spsc_queue.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>

namespace bz {
namespace {

// Full and empty at the edges, first in first out across many wraps of the ring.
TEST(SpscQueue, HoldsUpToItsCapacityInOrderAcrossWraps) {
  SpscQueue<int, 8> q;
  int out = -1;
  EXPECT_FALSE(q.pop(out));
  int next_in = 0, next_out = 0;
  for (int round = 0; round < 50; ++round) {
    // Fill a varying amount, up to the brim, then drain part of it.
    const int fill = round % 9;
    for (int k = 0; k < fill; ++k)
      if (q.push(next_in)) ++next_in;
    if (fill == 8) {
      EXPECT_FALSE(q.push(-1)) << "a full queue refuses";
    }
    for (int k = 0; k < (round % 5) + 1 && q.pop(out); ++k) ASSERT_EQ(out, next_out++);
  }
  while (q.pop(out)) ASSERT_EQ(out, next_out++);
  EXPECT_EQ(next_out, next_in);
}

// A producer and a consumer on two threads, each spinning when the other lags: every item
// arrives once and in order. Run under the thread sanitizer too.
TEST(SpscQueue, TwoThreadsPassEveryItemOnceInOrder) {
  struct Item {
    uint64_t n, check;
  };
  SpscQueue<Item, 64> q;
  constexpr uint64_t kItems = 200000;
  std::thread producer([&] {
    for (uint64_t n = 0; n < kItems;)
      if (q.push({n, ~n})) ++n;
  });
  uint64_t expected = 0;
  Item item{};
  while (expected < kItems) {
    if (!q.pop(item)) continue;
    ASSERT_EQ(item.n, expected);
    ASSERT_EQ(item.check, ~expected);
    ++expected;
  }
  producer.join();
  EXPECT_FALSE(q.pop(item));
}

}  // namespace
}  // namespace bz
