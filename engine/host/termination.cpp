#include "engine/host/termination.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>

namespace bz::host {
namespace {

std::atomic<bool> g_asks{false};
std::atomic<int> g_requested{0};

static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "read and written from a signal handler");

// The signal's own default action: the shell sees the program ended by it.
void end_by(int sig) {
  signal(sig, SIG_DFL);
  // Blocked while its handler runs: delivered, and fatal, as the handler returns.
  raise(sig);
}

void on_termination(int sig) {
  int none = 0;
  if (!g_asks.load() || !g_requested.compare_exchange_strong(none, sig)) return end_by(sig);
  alarm(kGraceSeconds);
}

void on_grace_over(int) {
  const int sig = g_requested.load();
  end_by(sig ? sig : SIGALRM);
}

void handle(int sig, void (*fn)(int)) {
  struct sigaction sa = {};
  sa.sa_handler = fn;
  sigemptyset(&sa.sa_mask);
  // Blocking reads and waits go on after a request: the run loop reads it.
  sa.sa_flags = SA_RESTART;
  sigaction(sig, &sa, nullptr);
}

}  // namespace

void catch_termination() {
  handle(SIGINT, on_termination);
  handle(SIGTERM, on_termination);
  handle(SIGALRM, on_grace_over);
}

void termination_asks(bool asks) { g_asks.store(asks); }

bool termination_requested() { return g_requested.load() != 0; }

}  // namespace bz::host
