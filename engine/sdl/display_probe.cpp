#include "engine/sdl/display_probe.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace bz::sdl {
namespace {

constexpr int kX11TcpPort = 6000;

using Clock = std::chrono::steady_clock;

struct Target {
  std::string socket_path;  // a local server's socket
  std::string host;         // or a server over TCP
  int port = 0;
};

// [protocol/][host]:display[.screen], or the path of the server's socket.
std::optional<Target> parse_display(const std::string& name) {
  Target t;
  if (!name.empty() && name[0] == '/') {
    t.socket_path = name;
    return t;
  }
  std::string protocol, rest = name;
  if (const size_t slash = rest.rfind('/'); slash != std::string::npos) {
    protocol = rest.substr(0, slash);
    rest = rest.substr(slash + 1);
  }
  const size_t colon = rest.rfind(':');
  if (colon == std::string::npos || colon + 1 >= rest.size()) return std::nullopt;
  std::string host = rest.substr(0, colon);
  char* end = nullptr;
  const unsigned long number = std::strtoul(rest.c_str() + colon + 1, &end, 10);
  if (end == rest.c_str() + colon + 1 || (*end && *end != '.') || number > 1000) return std::nullopt;
  // A DECnet name (host::n) is not ours to read.
  if (!host.empty() && host.back() == ':') return std::nullopt;
  if ((host.empty() || host == "unix") && (protocol.empty() || protocol == "unix")) {
    t.socket_path = "/tmp/.X11-unix/X" + std::to_string(number);
    return t;
  }
  if (protocol == "unix") return std::nullopt;
  t.host = host.empty() ? "localhost" : host;
  t.port = kX11TcpPort + static_cast<int>(number);
  return t;
}

int connect_unix(const std::string& path, bool abstract) {
  sockaddr_un addr = {};
  addr.sun_family = AF_UNIX;
  const size_t offset = abstract ? 1 : 0;
  if (path.size() + offset >= sizeof(addr.sun_path)) return -1;
  std::memcpy(addr.sun_path + offset, path.data(), path.size());
  const auto len =
      static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size() + (abstract ? 0 : 1));
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), len) == 0) return fd;
  const int err = errno;
  close(fd);
  errno = err;
  return -1;
}

// Waits for fd to be ready for events until the deadline; false when it is not.
bool wait_for(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd p = {fd, events, 0};
    const int r = poll(&p, 1, static_cast<int>(left));
    if (r > 0) return true;
    if (r < 0 && errno != EINTR) return true;
  }
}

enum class Connected { Yes, No, Silent };

Connected connect_tcp(const std::string& host, int port, Clock::time_point deadline, int* out) {
  addrinfo hints = {};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return Connected::No;
  Connected result = Connected::No;
  for (addrinfo* a = found; a && result == Connected::No; a = a->ai_next) {
    const int fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
    if (fd < 0) continue;
    if (connect(fd, a->ai_addr, a->ai_addrlen) != 0 && errno != EINPROGRESS) {
      close(fd);
      continue;
    }
    int err = 0;
    socklen_t len = sizeof err;
    if (!wait_for(fd, POLLOUT, deadline)) {
      result = Connected::Silent;
      close(fd);
    } else if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0) {
      *out = fd;
      result = Connected::Yes;
    } else {
      close(fd);
    }
  }
  freeaddrinfo(found);
  return result;
}

}  // namespace

bool x_display_silent(const std::string& display, double timeout_s) {
  const std::optional<Target> target = parse_display(display);
  if (!target) return false;
  const Clock::time_point deadline =
      Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(timeout_s));
  int fd = -1;
  if (!target->socket_path.empty()) {
    // Xlib tries the abstract name first, then the file.
    fd = connect_unix(target->socket_path, true);
    if (fd < 0) fd = connect_unix(target->socket_path, false);
    // A full backlog: nothing takes the connections that came before.
    if (fd < 0 && errno == EAGAIN) return true;
  } else {
    const Connected c = connect_tcp(target->host, target->port, deadline, &fd);
    if (c == Connected::Silent) return true;
  }
  if (fd < 0) return false;
  // A connection setup for protocol 0.0, most significant byte first: every server answers it at
  // once, with a refusal. A setup that succeeded would make the server's first client, whose
  // leaving resets a server with no other clients (a bare Xvfb) just as the window connects.
  const unsigned char setup[12] = {'B', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  bool silent = false;
  if (!wait_for(fd, POLLOUT, deadline)) {
    silent = true;
  } else if (send(fd, setup, sizeof setup, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof setup)) {
    // Readable means an answer, or the connection closing: either way Xlib will not wait.
    silent = !wait_for(fd, POLLIN, deadline);
  }
  close(fd);
  return silent;
}

}  // namespace bz::sdl
