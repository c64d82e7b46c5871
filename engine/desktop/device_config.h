#pragma once
// Where the phone's device services are looked for on D-Bus.
#include <string>

namespace bz::desktop {

// Empty addresses mean the system's own buses ($DBUS_SYSTEM_BUS_ADDRESS and
// $DBUS_SESSION_BUS_ADDRESS, or their standard sockets).
struct DeviceConfig {
  bool enabled = true;
  std::string system_bus;
  std::string session_bus;
  // A service that has not answered by then is taken as failing until it is asked again.
  double call_timeout_s = 2.0;
  // How often a missing bus, or a service that failed, is asked again.
  double retry_s = 5.0;
};

}  // namespace bz::desktop
