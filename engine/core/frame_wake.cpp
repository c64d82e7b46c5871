/*
 * Lets one thread sleep between frames and other threads end that sleep, through one mutex-guarded
 * flag or, while one is set, a callback.
 */
#include "engine/core/frame_wake.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace bz {
namespace {

struct Wake {
  std::mutex mu;
  std::condition_variable cv;
  bool woken = false;
  void (*waker)() = nullptr;
};

Wake& wake() {
  static Wake w;
  return w;
}

std::atomic<bool> g_sensor_pacing{false};

}  // namespace

void wake_frame() {
  Wake& w = wake();
  {
    std::lock_guard lock(w.mu);
    if (w.waker) {
      // Called with the mutex held, so the callback must not call wake_frame() or
      // set_frame_waker(), which would lock it again.
      w.waker();
      return;
    }
    w.woken = true;
  }
  w.cv.notify_one();
}

void set_frame_waker(void (*waker)()) {
  Wake& w = wake();
  std::lock_guard lock(w.mu);
  w.waker = waker;
}

bool wait_frame(double seconds) {
  Wake& w = wake();
  std::unique_lock lock(w.mu);
  if (seconds > 0) w.cv.wait_for(lock, std::chrono::duration<double>(seconds), [&w] { return w.woken; });
  const bool woken = w.woken;
  // Cleared even when seconds is 0; several wakes before this count as one.
  w.woken = false;
  return woken;
}

void set_sensor_pacing(bool on) { g_sensor_pacing.store(on, std::memory_order_relaxed); }

bool sensor_pacing() { return g_sensor_pacing.load(std::memory_order_relaxed); }

}  // namespace bz
