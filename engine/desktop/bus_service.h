#pragma once
// One D-Bus connection, made and used on the device loop's thread, that follows one service.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/desktop/device_config.h"
#include "engine/desktop/device_loop.h"

struct sd_bus;
struct sd_bus_message;

namespace bz::desktop {

// One connection that follows one well-known name on a bus: it says when the name gets an owner
// and when it loses it (or the bus goes away), and connects again by itself. Made, used and
// destroyed on the bus thread only.
class BusService {
 public:
  using Reply = std::function<void(sd_bus_message* m, bool ok)>;
  using Append = std::function<int(sd_bus_message* m)>;

  struct Hooks {
    std::function<void()> appeared;                // the name has an owner (again)
    std::function<void(const std::string&)> gone;  // it has none, or the bus is lost: why
  };

  // system: the system bus (else the session bus); address overrides which one.
  BusService(DeviceLoop& loop, bool system, std::string address, std::string name, const DeviceConfig& cfg,
             Hooks hooks);
  ~BusService();
  BusService(const BusService&) = delete;
  BusService& operator=(const BusService&) = delete;

  // Connects; the hooks say what became of the name from then on.
  void start();

  bool has_owner() const { return has_owner_; }
  const std::string& name() const { return name_; }

  // Calls a method of the service without ever starting it; reply gets the answer, or ok false
  // with an error message on failure or after the timeout. False if nothing could be sent.
  bool call(const char* path, const char* interface, const char* member, const Append& append, Reply reply);
  // Signals from the service's owner; kept across reconnections.
  void subscribe(const char* path, const char* interface, const char* member,
                 std::function<void(sd_bus_message*)> on_signal);
  // Writes out what is queued, for a last call before the connection goes.
  void flush();

 private:
  struct Subscription {
    std::string path, interface, member;
    std::function<void(sd_bus_message*)> on_signal;
  };
  struct Slot;

  void connect();
  void install(const Subscription& s);
  void lost(const std::string& why);
  void close(bool flush_first);
  void set_owner(const std::string& owner);
  int add_match(const std::string& rule, std::function<void(sd_bus_message*)> fn);
  int track(sd_bus_message* m, Reply reply, uint64_t timeout_us);

  DeviceLoop& loop_;
  bool system_;
  std::string address_, name_;
  DeviceConfig cfg_;
  Hooks hooks_;
  std::vector<Subscription> subscriptions_;
  sd_bus* bus_ = nullptr;
  std::string owner_;
  bool has_owner_ = false;
  bool retry_pending_ = false;
  unsigned connection_ = 0;  // counts connections, so late news of an old one is dropped
  bool answered_ = false;    // the bus answered on this connection
  // Handlers still held by the connection read this before touching the service.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Reads a boolean out of a variant (the "v" of a property).
bool read_variant_bool(sd_bus_message* m, bool* out);
// The error a failed reply carries, as one line.
std::string reply_error(sd_bus_message* m);

}  // namespace bz::desktop
