// The readers of D-Bus replies and signals from the proximity sensor's service and the vibration
// motor's: the input is what the service sends on the wire, after the authentication. Every
// message sd-bus accepts from it goes through each reader; none may read outside the message, and
// a reader reports a property only with a value of the right type.
//
// Input: raw message bytes (header, fields, body), one or more, as a peer writes them.
#include <sys/socket.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "engine/desktop/bus_service.h"
#include "engine/desktop/sensor_proxy.h"
#include "fuzz/harness.h"

using bz::fuzz::require;

namespace {

bool write_all(int fd, const void* p, size_t n) {
  const char* c = static_cast<const char*>(p);
  while (n > 0) {
    ssize_t k = ::write(fd, c, n);
    if (k <= 0) return false;
    c += k;
    n -= static_cast<size_t>(k);
  }
  return true;
}

void read_all_ways(sd_bus_message* m) {
  for (int way = 0; way < 3; ++way) {
    require(sd_bus_message_rewind(m, 1) >= 0, "a message cannot be read again");
    bool has = false, near = false;
    int seen = 0;
    if (way == 0) seen = bz::desktop::read_sensor_change(m, &has, &near);
    if (way == 1) seen = bz::desktop::read_sensor_properties(m, &has, &near);
    if (way == 2 && bz::desktop::read_variant_bool(m, &near)) seen = bz::desktop::kSawNear;
    require((seen & ~(bz::desktop::kSawHas | bz::desktop::kSawNear)) == 0, "a reader saw something unknown");
    const char* sig = sd_bus_message_get_signature(m, 1);
    if (seen) require(sig && std::strchr(sig, 'v'), "a property read from a message without a variant");
    if (!(seen & bz::desktop::kSawHas)) require(!has, "a property set that was not found");
    if (!(seen & bz::desktop::kSawNear)) require(!near, "a property set that was not found");
  }
  const std::string why = bz::desktop::reply_error(m);
  require(!why.empty() && why.find('\n') == std::string::npos, "an error told in no line or many");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int sv[2];
  require(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) == 0, "no socket pair");
  // Room for all of the input, so writing it never waits for the reader.
  const int room = static_cast<int>(size) + 65536;
  ::setsockopt(sv[1], SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
  ::setsockopt(sv[0], SOL_SOCKET, SO_RCVBUF, &room, sizeof room);
  sd_bus* bus = nullptr;
  sd_id128_t id;
  require(sd_bus_new(&bus) >= 0 && sd_id128_randomize(&id) >= 0, "no bus object");
  // Our end is the server of a direct connection: the input is its peer, with no bus between.
  require(sd_bus_set_fd(bus, sv[0], sv[0]) >= 0 && sd_bus_set_server(bus, 1, id) >= 0 &&
              sd_bus_set_anonymous(bus, 1) >= 0 && sd_bus_start(bus) >= 0,
          "the connection does not start");
  static const char kAuth[] = "\0AUTH ANONYMOUS\r\nBEGIN\r\n";
  if (write_all(sv[1], kAuth, sizeof kAuth - 1) && write_all(sv[1], data, size)) ::shutdown(sv[1], SHUT_WR);
  // Each call takes one step; the input holds at most size / 16 messages.
  for (size_t steps = 0; steps < 64 + size / 8; ++steps) {
    sd_bus_message* m = nullptr;
    const int r = sd_bus_process(bus, &m);
    if (m) {
      read_all_ways(m);
      sd_bus_message_unref(m);
    }
    if (r <= 0) break;
  }
  sd_bus_close_unref(bus);
  ::close(sv[1]);
  return 0;
}
