#include "engine/core/frame_wake.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace bz {
namespace {

struct Wake {
  std::mutex mu;
  std::condition_variable cv;
  bool woken = false;
};

Wake& wake() {
  static Wake w;
  return w;
}

}  // namespace

void wake_frame() {
  Wake& w = wake();
  {
    std::lock_guard lock(w.mu);
    w.woken = true;
  }
  w.cv.notify_one();
}

void wait_frame(double seconds) {
  Wake& w = wake();
  std::unique_lock lock(w.mu);
  if (seconds > 0) w.cv.wait_for(lock, std::chrono::duration<double>(seconds), [&w] { return w.woken; });
  w.woken = false;
}

}  // namespace bz
