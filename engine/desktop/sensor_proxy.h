#pragma once
// The proximity sensor of iio-sensor-proxy ("net.hadess.SensorProxy" at "/net/hadess/SensorProxy"
// on the system bus), from the interface its Debian package documents: the "HasProximity" and
// "ProximityNear" properties, "ClaimProximity" and "ReleaseProximity", and changes through
// org.freedesktop.DBus.Properties.PropertiesChanged.
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "engine/desktop/device_config.h"
#include "engine/desktop/device_loop.h"

struct sd_bus_message;

namespace bz::desktop {

// The readers of the service's messages (open to the fuzz harness). Each says which of the two
// properties it found (kSawHas, kSawNear) and sets only those.
constexpr int kSawHas = 1, kSawNear = 2;
// The a{sv} of a GetAll reply.
int read_sensor_properties(sd_bus_message* m, bool* has, bool* near);
// A PropertiesChanged(s interface, a{sv} changed, as invalidated) signal; nothing for another
// interface.
int read_sensor_change(sd_bus_message* m, bool* has, bool* near);

class SensorProxy {
 public:
  struct Change {
    bool near = false;
    std::chrono::steady_clock::time_point at;  // when the bus thread read the signal
  };

  // Starts following the service on the loop's thread; nothing is claimed until want(true).
  // changed runs on the bus thread after each reading is queued.
  SensorProxy(DeviceLoop& loop, const DeviceConfig& cfg, std::function<void()> changed = {});
  // Releases a claim still held; the loop sends it before it stops.
  ~SensorProxy();
  SensorProxy(const SensorProxy&) = delete;
  SensorProxy& operator=(const SensorProxy&) = delete;

  // Main thread. The sensor is claimed while wanted and released when not.
  void want(bool wanted);
  // Main thread. The latest reading since the last call, if any: a sensor that changes faster
  // than frames come is followed at the frame rate, not change by change. A sensor that goes away
  // reads "far" last, so nothing stays near on its word.
  std::optional<Change> take_latest();
  // Claimed and reporting.
  bool active() const { return shared_->active.load(); }
  // The service has a sensor and answers; claimed or not (released while the app is paused).
  bool ready() const { return shared_->ready.load(); }

 private:
  struct Shared {
    std::mutex mu;
    std::optional<Change> latest;
    std::function<void()> changed;  // set before the bus thread starts, then only read
    std::atomic<bool> active{false};
    std::atomic<bool> ready{false};
  };
  class Client;

  DeviceLoop& loop_;
  std::shared_ptr<Shared> shared_;
  Client* client_;  // made here, then used and deleted on the bus thread only
  bool wanted_ = false;
};

}  // namespace bz::desktop
