/*
 * Starts the desktop's helper programs with posix_spawnp, passing the address or its scheme as one
 * argument that no shell parses. has_url_handler settles web and file schemes itself; for others
 * it runs a query program and waits, within a limit, for the printed answer. UrlOpener::open
 * returns once its child is started and records it in running_. Only failed() reaps those
 * children, so it has to be called again and again while the program runs.
 */
#include "engine/sdl/url_handler.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <utility>

#include "platform/engine/web.h"

extern char** environ;

namespace bz::sdl {
namespace {

constexpr int kQueryMillis = 2000;

// The program's standard output, or empty when it cannot run, fails or takes too long.
std::string run_query(const std::string& program, const std::string& arg) {
  int out[2];
  // Close-on-exec keeps the pipe from leaking into other programs started meanwhile; one holding
  // the write end would delay end of file here. The child's copy made by dup2 does not carry the
  // flag.
  if (::pipe2(out, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&fa, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::string a0 = program, a1 = "query", a2 = "default", a3 = arg;
  char* argv[] = {a0.data(), a1.data(), a2.data(), a3.data(), nullptr};
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, program.c_str(), &fa, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&fa);
  ::close(out[1]);
  if (rc != 0) {
    ::close(out[0]);
    return {};
  }
  std::string text;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kQueryMillis);
  bool timed_out = false;
  for (;;) {
    // Recomputed each round, so signals and small reads cannot stretch the limit: after 1500 ms,
    // poll waits at most 500 more.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timed_out = true;
      break;
    }
    pollfd p{out[0], POLLIN, 0};
    const int n = ::poll(&p, 1, static_cast<int>(left.count()));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      timed_out = n == 0;
      break;
    }
    char buf[256];
    const ssize_t got = ::read(out[0], buf, sizeof buf);
    if (got < 0 && errno == EINTR) continue;
    // Zero is end of file. It can arrive because the parent closed its own write end before the
    // loop.
    if (got <= 0) break;
    // A handler's name is one short line; anything longer is not an answer.
    if (text.size() < 4096) text.append(buf, static_cast<size_t>(got));
  }
  ::close(out[0]);
  // Must precede the blocking waitpid, or a hanging child would hold the caller.
  if (timed_out) ::kill(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (timed_out || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
  return text;
}

// Also true for an empty string, so a failed query and one that prints just a newline both mean no
// handler.
bool blank(const std::string& s) { return s.find_first_not_of(" \t\r\n") == std::string::npos; }

}  // namespace

UrlOpener::UrlOpener(std::string program, std::chrono::milliseconds answer_within)
    : program_(std::move(program)), answer_within_(answer_within) {}

bool UrlOpener::open(const std::string& url) {
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
    posix_spawn_file_actions_addopen(&fa, fd, "/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY, 0);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // Its own session: a Ctrl+C in the program's terminal does not reach the browser.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  std::string a0 = program_, a1 = url;
  char* argv[] = {a0.data(), a1.data(), nullptr};
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, program_.c_str(), &fa, &attr, argv, environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return false;
  running_.push_back({pid, url, std::chrono::steady_clock::now()});
  return true;
}

std::vector<std::string> UrlOpener::failed() {
  std::vector<std::string> out;
  const auto now = std::chrono::steady_clock::now();
  // The index advances only past children still running; erasing moves the next entry into place
  // i.
  for (size_t i = 0; i < running_.size();) {
    int status = 0;
    const pid_t got = ::waitpid(running_[i].pid, &status, WNOHANG);
    if (got == 0) {
      ++i;
      continue;
    }
    // Exit 127 is posix_spawnp's child failing to run the program at all.
    const bool ok = got > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    // The age is taken at this call, not at the exit: with a window of 20 seconds, a failure
    // collected after 5 is reported, one collected after 30 is just removed.
    if (!ok && now - running_[i].started <= answer_within_) out.push_back(running_[i].url);
    running_.erase(running_.begin() + static_cast<std::ptrdiff_t>(i));
  }
  return out;
}

bool has_url_handler(const std::string& url, const std::string& query_program) {
  const std::string scheme = url_scheme(url);
  if (scheme.empty()) return false;
  if (scheme == "http" || scheme == "https" || scheme == "file") return true;
  return !blank(run_query(query_program, "x-scheme-handler/" + scheme));
}

}  // namespace bz::sdl
