/*
 * Finds out whether the session and system buses complete their greeting, driving both connections
 * in one poll loop with a shared deadline. A bus that opens starts as Silent and is closed once it
 * proves to answer or to be absent, so one still open at the end stays Silent. BusesAsking runs
 * this on a thread, stops it through an eventfd and reads the result after the join.
 */
#include "engine/desktop/bus_probe.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>

namespace bz::desktop {
namespace {

using Clock = std::chrono::steady_clock;

struct Asked {
  sd_bus* bus = nullptr;
  BusAnswer* answer = nullptr;
};

}  // namespace

BusesAnswer buses_answer(double timeout_s, int stop_fd) {
  BusesAnswer out;
  Asked asked[2];
  // Opening only connects; the greeting is answered, or not, below.
  if (sd_bus_open_user(&asked[0].bus) < 0) asked[0].bus = nullptr;
  if (sd_bus_open_system(&asked[1].bus) < 0) asked[1].bus = nullptr;
  asked[0].answer = &out.session;
  asked[1].answer = &out.system;
  for (Asked& a : asked)
    if (a.bus) *a.answer = BusAnswer::Silent;
  const Clock::time_point deadline =
      Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(timeout_s));
  for (;;) {
    pollfd fds[3];
    nfds_t n = 0;
    for (Asked& a : asked) {
      if (!a.bus) continue;
      int r;
      // Drained until no progress is left, because poll cannot see messages sd-bus has already
      // buffered.
      while ((r = sd_bus_process(a.bus, nullptr)) > 0) {
      }
      if (sd_bus_is_ready(a.bus) > 0) *a.answer = BusAnswer::Answers;
      // A connection refused or closed is a bus that is not there, not one that hangs.
      const int events = r < 0 ? r : sd_bus_get_events(a.bus);
      // Checked after readiness, so a bus that answers and drops in the same round counts as
      // Absent.
      if (events < 0) *a.answer = BusAnswer::Absent;
      if (*a.answer != BusAnswer::Silent) {
        // The null this returns makes later rounds and the final cleanup skip the bus.
        a.bus = sd_bus_close_unref(a.bus);
        continue;
      }
      fds[n++] = {sd_bus_get_fd(a.bus), static_cast<short>(events), 0};
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (n == 0 || left <= 0) break;
    // Added last, so fds[n - 1] below is this entry, and after the n == 0 test, so it cannot keep
    // the loop going alone.
    if (stop_fd >= 0) fds[n++] = {stop_fd, POLLIN, 0};
    // With 250 ms left this waits at most 100, then both buses are processed again.
    if (poll(fds, n, static_cast<int>(std::min<int64_t>(left, 100))) < 0 && errno != EINTR) break;
    if (stop_fd >= 0 && fds[n - 1].revents) break;
  }
  for (Asked& a : asked)
    if (a.bus) sd_bus_close_unref(a.bus);
  return out;
}

BusesAsking::BusesAsking(double timeout_s) : stop_fd_(eventfd(0, EFD_CLOEXEC)) {
  thread_ = std::thread([this, timeout_s] { answer_ = buses_answer(timeout_s, stop_fd_); });
}

BusesAsking::~BusesAsking() {
  if (thread_.joinable()) {
    const uint64_t one = 1;
    // Without the eventfd the thread ends at its timeout.
    if (stop_fd_ >= 0) (void)!write(stop_fd_, &one, sizeof one);
    thread_.join();
  }
  if (stop_fd_ >= 0) close(stop_fd_);
}

BusesAnswer BusesAsking::answer() {
  if (thread_.joinable()) thread_.join();
  return answer_;
}

}  // namespace bz::desktop
