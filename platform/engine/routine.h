#pragma once
// Waiting routines as C++20 coroutines. A routine belongs to a component and ends with it.
#include "platform/engine/coroutine.h"
#include <cstdint>
#include <functional>
#include <memory>

namespace bz {

struct AsyncState;  // shared completion state of a scene load or web request

struct RoutineHandle {
  uint32_t index = 0;
  uint32_t generation = 0;
  bool running() const;
  explicit operator bool() const { return running(); }
};

struct WaitState {
  enum Kind { None, Seconds, Frames, Async, Until } kind = None;
  double until_time = 0;      // game time
  uint64_t until_frame = 0;
  std::shared_ptr<AsyncState> async;
  std::function<bool()> until;
};

class Routine {
 public:
  struct promise_type {
    WaitState wait;
    Routine get_return_object() { return Routine(coro::coroutine_handle<promise_type>::from_promise(*this)); }
    coro::suspend_always initial_suspend() noexcept { return {}; }
    coro::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception();
  };
  Routine(Routine&& o) noexcept : h_(o.h_) { o.h_ = {}; }
  Routine& operator=(Routine&& o) noexcept;
  Routine(const Routine&) = delete;
  ~Routine();
  coro::coroutine_handle<promise_type> release() {
    auto h = h_;
    h_ = {};
    return h;
  }

 private:
  explicit Routine(coro::coroutine_handle<promise_type> h) : h_(h) {}
  coro::coroutine_handle<promise_type> h_;
};

namespace detail {
struct WaitAwaiter {
  WaitState state;
  bool await_ready() const noexcept { return false; }
  void await_suspend(coro::coroutine_handle<Routine::promise_type> h) { h.promise().wait = std::move(state); }
  void await_resume() const noexcept {}
};
}  // namespace detail

// Game-time seconds (scaled by the time scale).
detail::WaitAwaiter wait_seconds(double seconds);
detail::WaitAwaiter next_frame();
detail::WaitAwaiter wait_until(std::function<bool()> pred);

}  // namespace bz
