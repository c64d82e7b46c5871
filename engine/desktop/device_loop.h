#pragma once
// The thread that talks to the phone's device services over D-Bus (sd-bus). It owns every bus
// connection and runs every reply and signal handler, so the main thread only queues work and
// reads what the clients leave for it: no frame ever waits for the bus.
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include <string>

#include "platform/engine/log.h"

struct sd_event;

namespace bz::desktop {

// The bus thread's log lines wait here for the main thread: log sinks (the message panel, tests)
// expect to be called there, and a sink removed on the main thread must not be called afterwards.
void bus_log(LogLevel level, std::string text);
// Main thread: writes the waiting lines to the engine log, oldest first.
void flush_bus_log();

class DeviceLoop {
 public:
  DeviceLoop();
  // Runs the work still queued (a last release, say), then stops the thread.
  ~DeviceLoop();
  DeviceLoop(const DeviceLoop&) = delete;
  DeviceLoop& operator=(const DeviceLoop&) = delete;

  // Runs fn on the bus thread, after the work queued before it. Any thread; never waits for the bus.
  void run(std::function<void()> fn);
  // Bus thread only: runs fn once after the given seconds.
  void after(double seconds, std::function<void()> fn);
  // Bus thread only.
  sd_event* event() const { return event_; }

 private:
  void main();
  void drain();

  sd_event* event_ = nullptr;
  int wake_fd_ = -1;
  std::mutex mu_;
  std::deque<std::function<void()>> queue_;
  std::thread thread_;
};

}  // namespace bz::desktop
