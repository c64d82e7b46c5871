#include "engine/desktop/device_loop.h"

#include <sys/eventfd.h>
#include <systemd/sd-event.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/engine/log.h"

namespace bz::desktop {

namespace {
std::mutex& bus_log_mutex() {
  static std::mutex m;
  return m;
}
std::vector<std::pair<LogLevel, std::string>>& bus_log_lines() {
  static std::vector<std::pair<LogLevel, std::string>> lines;
  return lines;
}
}  // namespace

void bus_log(LogLevel level, std::string text) {
  std::lock_guard lock(bus_log_mutex());
  bus_log_lines().emplace_back(level, std::move(text));
}

void flush_bus_log() {
  std::vector<std::pair<LogLevel, std::string>> lines;
  {
    std::lock_guard lock(bus_log_mutex());
    lines.swap(bus_log_lines());
  }
  for (auto& [level, text] : lines) log(level, text);
}

namespace {

uint64_t to_usec(double seconds) { return seconds > 0 ? static_cast<uint64_t>(seconds * 1e6) : 1; }

std::string errno_text(int r) { return std::strerror(r < 0 ? -r : r); }

// Userdata of a timer: freed with its event source.
struct Timer {
  std::function<void()> fn;
};

int on_timer(sd_event_source*, uint64_t, void* userdata) {
  // Copied out first: the callback may queue work that outlives this source.
  std::function<void()> fn = static_cast<Timer*>(userdata)->fn;
  fn();
  return 0;
}

void free_timer(void* userdata) { delete static_cast<Timer*>(userdata); }

}  // namespace

DeviceLoop::DeviceLoop() {
  int r = sd_event_new(&event_);
  if (r < 0) {
    bus_log(LogLevel::Error, "devices: no event loop: " + errno_text(r));
    event_ = nullptr;
    return;
  }
  wake_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake_fd_ < 0 || sd_event_add_io(
                          event_, nullptr, wake_fd_, EPOLLIN,
                          [](sd_event_source*, int fd, uint32_t, void* self) {
                            uint64_t n;
                            while (read(fd, &n, sizeof n) > 0) {
                            }
                            static_cast<DeviceLoop*>(self)->drain();
                            return 0;
                          },
                          this) < 0) {
    bus_log(LogLevel::Error, "devices: no wake-up for the bus thread");
    if (wake_fd_ >= 0) close(wake_fd_);
    wake_fd_ = -1;
    event_ = sd_event_unref(event_);
    return;
  }
  thread_ = std::thread([this] { main(); });
}

DeviceLoop::~DeviceLoop() {
  if (thread_.joinable()) {
    run([this] { sd_event_exit(event_, 0); });
    thread_.join();
  }
  // Work that came after the exit still runs, so every client's teardown happens.
  drain();
  if (event_) sd_event_unref(event_);
  if (wake_fd_ >= 0) close(wake_fd_);
}

void DeviceLoop::main() {
  int r = sd_event_loop(event_);
  if (r < 0) bus_log(LogLevel::Error, "devices: the bus thread stopped: " + errno_text(r));
}

void DeviceLoop::run(std::function<void()> fn) {
  {
    std::lock_guard lock(mu_);
    queue_.push_back(std::move(fn));
  }
  if (wake_fd_ >= 0) {
    const uint64_t one = 1;
    // A full counter already wakes the thread; nothing else can fail on an eventfd.
    (void)!write(wake_fd_, &one, sizeof one);
  }
}

void DeviceLoop::drain() {
  for (;;) {
    std::deque<std::function<void()>> work;
    {
      std::lock_guard lock(mu_);
      work.swap(queue_);
    }
    if (work.empty()) return;
    for (auto& fn : work) fn();
  }
}

void DeviceLoop::after(double seconds, std::function<void()> fn) {
  if (!event_) return;
  sd_event_source* src = nullptr;
  auto* t = new Timer{std::move(fn)};
  if (sd_event_add_time_relative(event_, &src, CLOCK_MONOTONIC, to_usec(seconds), 0, on_timer, t) < 0) {
    delete t;
    return;
  }
  sd_event_source_set_destroy_callback(src, free_timer);
  // Owned by the loop from here: it frees the source once it has fired or when the loop goes.
  sd_event_source_set_floating(src, 1);
  sd_event_source_unref(src);
}

}  // namespace bz::desktop
