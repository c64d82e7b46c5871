#pragma once
// Haptic feedback through feedbackd ("org.sigxcpu.Feedback" at "/org/sigxcpu/Feedback" on the
// session bus), from the interface file its Debian package installs: TriggerFeedback(s app_id,
// s event, a{sv} hints, i timeout) -> u id.
#include <atomic>
#include <memory>
#include <string>

#include "engine/desktop/device_config.h"
#include "engine/desktop/device_loop.h"

namespace bz::desktop {

class Feedback {
 public:
  Feedback(DeviceLoop& loop, const DeviceConfig& cfg, std::string app_id);
  ~Feedback();
  Feedback(const Feedback&) = delete;
  Feedback& operator=(const Feedback&) = delete;

  // feedbackd is on the bus and answered the last time it was asked. Any thread.
  bool available() const { return available_->load(); }
  // One short vibration for the app; never waits. Main thread.
  void trigger();

 private:
  class Client;

  DeviceLoop& loop_;
  std::shared_ptr<std::atomic<bool>> available_;
  Client* client_;  // made here, then used and deleted on the bus thread only
};

}  // namespace bz::desktop
