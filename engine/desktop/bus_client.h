#pragma once
// What a device client knows of the service it follows: whether it is there, answers and has what
// the app needs; asking a failing one again; one log line for each change.
#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "engine/desktop/bus_service.h"
#include "engine/desktop/device_config.h"
#include "engine/desktop/device_loop.h"

namespace bz::desktop {

// Started, used and destroyed on the bus thread only.
class BusClient {
 public:
  enum class State {
    Unknown,  // not heard of yet
    Absent,   // not on the bus, or no bus
    Lacking,  // there, without the part the app uses
    Ready,
    Failing,  // there, but does not answer or refuses: asked again every retry_s
  };

  // The log lines, as "<topic>: ..." sentences about the service.
  struct Lines {
    std::string topic;           // "vibration"
    std::string service;         // as users know it: "feedbackd"
    std::string ready;           // the first time it is ready
    std::string back;            // ready again after any other state
    std::string lacking;         // Lacking (unused by a service that cannot lack its part)
    std::string stand_in;        // what the app does meanwhile, after "; "
    std::string stand_in_until;  // the same while it is away, until it returns
  };

  struct Hooks {
    // Asks a new or failing instance whether it serves; its answer sets the state.
    std::function<void()> ask;
    // Whatever was held from the instance is lost (it went, or failed).
    std::function<void()> reset;
  };

  // ready mirrors state() == Ready for other threads; it must outlive the client.
  BusClient(DeviceLoop& loop, bool system, std::string address, std::string name, const DeviceConfig& cfg,
            Lines lines, Hooks hooks, std::atomic<bool>& ready);
  ~BusClient();
  BusClient(const BusClient&) = delete;
  BusClient& operator=(const BusClient&) = delete;

  void start() { service_.start(); }
  BusService& service() { return service_; }
  State state() const { return state_; }

  void set_state(State s, const std::string& why = {});
  // Resets and sets Failing; the service is asked again after retry_s while it still fails.
  void failing(const std::string& why);

 private:
  void log_change(State was, const std::string& why) const;

  DeviceLoop& loop_;
  DeviceConfig cfg_;
  Lines lines_;
  Hooks hooks_;
  std::atomic<bool>& ready_;
  BusService service_;
  State state_ = State::Unknown;
  bool retry_pending_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace bz::desktop
