#pragma once
// A bounded queue from one producer thread to one consumer thread. Neither side locks, allocates
// or waits: push() fails when the queue is full and pop() when it is empty.
#include <array>
#include <atomic>
#include <cstddef>
#include <type_traits>

namespace bz {

template <class T, size_t N>
class SpscQueue {
  static_assert(N >= 2 && (N & (N - 1)) == 0, "capacity must be a power of two");
  static_assert(std::is_trivially_copyable_v<T>, "items are copied in and out of the slots");

 public:
  static constexpr size_t capacity() { return N; }

  // Producer thread only.
  bool push(const T& item) {
    const size_t tail = tail_.load(std::memory_order_relaxed);
    if (tail - head_seen_ == N) {
      head_seen_ = head_.load(std::memory_order_acquire);
      if (tail - head_seen_ == N) return false;
    }
    slots_[tail & (N - 1)] = item;
    tail_.store(tail + 1, std::memory_order_release);
    return true;
  }

  // Consumer thread only.
  bool pop(T& out) {
    const size_t head = head_.load(std::memory_order_relaxed);
    if (head == tail_seen_) {
      tail_seen_ = tail_.load(std::memory_order_acquire);
      if (head == tail_seen_) return false;
    }
    out = slots_[head & (N - 1)];
    head_.store(head + 1, std::memory_order_release);
    return true;
  }

 private:
  // Each side's index and its cached copy of the other's sit on their own cache line, so the two
  // threads do not keep stealing one line from each other.
  alignas(64) std::atomic<size_t> head_{0};
  size_t tail_seen_ = 0;
  alignas(64) std::atomic<size_t> tail_{0};
  size_t head_seen_ = 0;
  alignas(64) std::array<T, N> slots_{};
};

}  // namespace bz
