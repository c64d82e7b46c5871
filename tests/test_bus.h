#pragma once
// A private D-Bus for the device tests: a dbus-daemon of its own, with iio-sensor-proxy and
// feedbackd mocked by python3-dbusmock (Debian's packages). One daemon stands for both the system
// and the session bus.
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

struct sd_bus;

namespace bz::testing {

class TestBus {
 public:
  enum class Mock { Sensor, Feedback };

  // Empty when dbus-daemon and dbusmock are there, else what is missing and how to get it.
  static std::string missing_tools();

  TestBus();
  ~TestBus();
  TestBus(const TestBus&) = delete;
  TestBus& operator=(const TestBus&) = delete;

  // The daemon runs and answers; error() says why not.
  bool ok() const { return bus_ != nullptr; }
  const std::string& error() const { return error_; }
  const std::string& address() const { return address_; }
  // For a program run against this bus: both bus variables set to it.
  std::vector<std::string> environment() const;

  // Starts a mock and waits until its name is on the bus.
  bool start(Mock m, bool has_proximity = true);
  // Ends it (the service goes away), or freezes and thaws it (a service that stops answering).
  void stop(Mock m);
  void freeze(Mock m, bool frozen);
  // The daemon itself stops answering, or answers again.
  void freeze_daemon(bool frozen);

  // The sensor mock reads near or far, and tells those that claimed it.
  bool set_near(bool near);
  // n readings, alternating from near, sent without waiting for each; true once the mock has
  // taken them all.
  bool flood_near(int n);
  // The calls a mock logged, by method name in order, and the string arguments of one method's calls.
  std::vector<std::string> calls(Mock m);
  std::vector<std::vector<std::string>> calls_of(Mock m, const std::string& method);
  int count(Mock m, const std::string& method);

  void clear_calls(Mock m);

  // Starts a program on this bus, its output appended to log (a path); -1 if it could not start.
  pid_t spawn(const std::vector<std::string>& argv, const std::string& log);
  // Waits for a spawned program; its exit code, or -1.
  static int wait_exit(pid_t pid);

  // Polls until pred holds, for at most timeout_s of wall time.
  static bool wait_for(const std::function<bool()>& pred, double timeout_s = 10);

 private:
  static void end(pid_t& pid);
  const char* name_of(Mock m) const;
  const char* path_of(Mock m) const;
  bool has_owner(const char* name);

  std::string dir_, address_, error_;
  pid_t daemon_ = -1;
  pid_t mocks_[2] = {-1, -1};
  sd_bus* bus_ = nullptr;
};

}  // namespace bz::testing
