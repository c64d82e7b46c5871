/*
 * Gives the device tests a private D-Bus with mocked sensor and feedback services. The constructor
 * makes a temporary folder, starts a daemon there and connects; if that fails, error_ holds the
 * reason and bus_ stays null, which start() and the setters answer with false. start() runs a mock
 * as a child process and waits for its name on the bus, after which tests steer it and read its
 * recorded calls through the mock's control interface. The destructor takes things down in
 * reverse: mocks, connection, daemon, folder.
 */
#include "tests/test_bus.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

extern char** environ;

namespace fs = std::filesystem;

namespace bz::testing {
namespace {

// missing_tools() spells out the same path in its shell command. The two must agree, or the check
// would ask another interpreter than the one start() runs.
constexpr const char* kPython = "/usr/bin/python3";

// No test reaches the buses of the machine it runs on, nor do the programs the tests start: the
// device tests bring a bus of their own. Set before main, while there is one thread.
[[maybe_unused]] const bool g_no_machine_buses = [] {
  // /dev/null is not a folder, so no socket can exist below it and connecting fails at once.
  // Merely unsetting the variables would let clients fall back to the default addresses.
  setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/dev/null/no-bus", 1);
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/dev/null/no-bus", 1);
  return true;
}();
constexpr const char* kMockInterface = "org.freedesktop.DBus.Mock";

// Tries each PATH entry in turn. For "/a:/b" the pieces are 0 to 2 and 3 to 5, then start becomes
// 6, beyond the size of 5, and the loop ends.
bool on_path(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string p = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= p.size()) {
    size_t end = p.find(':', start);
    if (end == std::string::npos) end = p.size();
    if (access((p.substr(start, end - start) + "/" + program).c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

// No service directories: nothing on this bus is ever started by activation.
constexpr const char* kConfig =
    R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>ADDRESS</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

}  // namespace

std::string TestBus::missing_tools() {
  std::string missing;
  if (!on_path("dbus-daemon")) missing += " dbus-daemon";
  // The mock is a Python module, not a program, so only an import can tell. A missing interpreter
  // also gives a non-zero status.
  if (std::system("/usr/bin/python3 -c 'import dbusmock' > /dev/null 2>&1") != 0)
    missing += " python3-dbusmock";
  if (missing.empty()) return {};
  return "missing" + missing +
         " (sudo apt-get install -y dbus-daemon python3-dbusmock; make test installs them)";
}

TestBus::TestBus() {
  // mkdtemp writes the final name over the X's, so this must be a writable array. If it fails,
  // dir_ stays empty and the destructor deletes nothing.
  char tmpl[] = "/tmp/buzzbox-bus-XXXXXX";
  if (!mkdtemp(tmpl)) {
    error_ = "no temporary folder";
    return;
  }
  dir_ = tmpl;
  address_ = "unix:path=" + dir_ + "/bus";
  std::string config = kConfig;
  config.replace(config.find("ADDRESS"), 7, address_);
  // The unnamed stream closes at the end of this statement, so the file is complete before the
  // daemon reads it.
  std::ofstream(dir_ + "/bus.conf") << config;
  // With --nofork the daemon stays our direct child, so the pid kept here is the one to signal and
  // wait for.
  daemon_ = spawn({"dbus-daemon", "--nofork", "--config-file=" + dir_ + "/bus.conf"}, "daemon.log");
  if (daemon_ < 0) {
    error_ = "dbus-daemon did not start";
    return;
  }
  sd_bus* b = nullptr;
  // The socket appears some time after the spawn, and the file alone does not prove that anyone
  // answers. Each try therefore makes a fresh connection and completes a GetId call on it.
  const bool up = wait_for([&] {
    if (!fs::exists(dir_ + "/bus")) return false;
    if (sd_bus_new(&b) < 0) return false;
    if (sd_bus_set_address(b, address_.c_str()) >= 0 && sd_bus_set_bus_client(b, 1) >= 0 &&
        sd_bus_start(b) >= 0 &&
        sd_bus_call_method(b, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                           "GetId", nullptr, nullptr, "") >= 0)
      return true;
    // The unref returns null, so neither the next try nor a timeout is left with a dangling
    // pointer.
    b = sd_bus_flush_close_unref(b);
    return false;
  });
  if (!up) {
    error_ = "dbus-daemon does not answer at " + address_;
    return;
  }
  bus_ = b;
}

TestBus::~TestBus() {
  for (pid_t& p : mocks_) end(p);
  if (bus_) sd_bus_flush_close_unref(bus_);
  end(daemon_);
  // Errors go into ec because a throw from a destructor would end the program.
  std::error_code ec;
  if (!dir_.empty()) fs::remove_all(dir_, ec);
}

std::vector<std::string> TestBus::environment() const {
  return {"DBUS_SYSTEM_BUS_ADDRESS=" + address_, "DBUS_SESSION_BUS_ADDRESS=" + address_};
}

// Starts a program on this bus and returns its pid, or -1. The inherited bus addresses are
// filtered out, as a variable given twice could be read either way.
pid_t TestBus::spawn(const std::vector<std::string>& argv, const std::string& log) {
  std::vector<std::string> env_strings = environment();
  for (char** e = environ; *e; ++e) {
    std::string v = *e;
    if (v.rfind("DBUS_SYSTEM_BUS_ADDRESS=", 0) != 0 && v.rfind("DBUS_SESSION_BUS_ADDRESS=", 0) != 0)
      env_strings.push_back(v);
  }
  // The pointers are taken only once the string vectors are complete, since a later push_back
  // could move the strings they point to.
  std::vector<char*> envp, args;
  for (auto& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> argv_copy = argv;
  for (auto& s : argv_copy) args.push_back(s.data());
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // A bare file name goes into the temporary folder and is deleted with it; a name with a slash is
  // used as given.
  const std::string log_path = log.find('/') == std::string::npos ? dir_ + "/" + log : log;
  posix_spawn_file_actions_addopen(&actions, 1, log_path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = -1;
  // The error is the return value, not errno, and the program is looked up on PATH.
  const int r = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return r == 0 ? pid : -1;
}

void TestBus::end(pid_t& pid) {
  // Guards kill(), for which 0 and -1 mean whole groups of processes. The pid is reset to -1
  // below, so ending twice does nothing.
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  // A frozen process takes its signal once it runs again.
  kill(pid, SIGCONT);
  int status;
  // Blocks until the child is gone and reaps it.
  waitpid(pid, &status, 0);
  pid = -1;
}

const char* TestBus::name_of(Mock m) const {
  return m == Mock::Sensor ? "net.hadess.SensorProxy" : "org.sigxcpu.Feedback";
}

const char* TestBus::path_of(Mock m) const {
  return m == Mock::Sensor ? "/net/hadess/SensorProxy" : "/org/sigxcpu/Feedback";
}

bool TestBus::has_owner(const char* name) {
  sd_bus_message* reply = nullptr;
  // An int, because sd-bus stores a "b" as an int and would write past a C++ bool.
  int has = 0;
  if (sd_bus_call_method(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                         "NameHasOwner", nullptr, &reply, "s", name) >= 0)
    sd_bus_message_read(reply, "b", &has);
  sd_bus_message_unref(reply);
  return has != 0;
}

bool TestBus::start(Mock m, bool has_proximity) {
  if (!bus_) return false;
  pid_t& pid = mocks_[static_cast<int>(m)];
  // A mock from an earlier start is replaced, so each kind has at most one process.
  end(pid);
  std::vector<std::string> argv = {kPython, "-m", "dbusmock"};
  if (m == Mock::Sensor) {
    argv.insert(argv.end(), {"--template", "iio-sensors-proxy", "--parameters",
                             std::string("{\"has_proximity\": ") + (has_proximity ? "true" : "false") + "}"});
  } else {
    argv.insert(argv.end(), {"--template", BZ_SOURCE_DIR "/tests/dbus/feedbackd_mock.py"});
  }
  pid = spawn(argv, m == Mock::Sensor ? "sensor.log" : "feedback.log");
  if (pid < 0) return false;
  // Without this wait, a program started next could look for the service before its name is on the
  // bus.
  return wait_for([&] { return has_owner(name_of(m)); });
}

void TestBus::stop(Mock m) {
  pid_t& pid = mocks_[static_cast<int>(m)];
  const char* name = name_of(m);
  end(pid);
  // The daemon notices the closed connection a little after the process has ended, so the name is
  // waited for too.
  wait_for([&] { return !has_owner(name); });
}

void TestBus::freeze(Mock m, bool frozen) {
  // A stopped process keeps its connection and its name, so callers see a service that exists but
  // does not answer.
  if (pid_t pid = mocks_[static_cast<int>(m)]; pid > 0) kill(pid, frozen ? SIGSTOP : SIGCONT);
}

void TestBus::freeze_daemon(bool frozen) {
  if (daemon_ > 0) kill(daemon_, frozen ? SIGSTOP : SIGCONT);
}

bool TestBus::set_near(bool near) {
  if (!bus_) return false;
  return sd_bus_call_method(bus_, name_of(Mock::Sensor), path_of(Mock::Sensor), kMockInterface,
                            "SetInternalProperty", nullptr, nullptr, "ssv", "net.hadess.SensorProxy",
                            "ProximityNear", "b", near ? 1 : 0) >= 0;
}

// Sends n alternating readings, near first: an even n ends on far, an odd one on near.
bool TestBus::flood_near(int n) {
  if (!bus_) return false;
  for (int i = 0; i < n; ++i) {
    // No reply asked for: the calls go out as fast as the bus takes them.
    if (sd_bus_call_method_async(bus_, nullptr, name_of(Mock::Sensor), path_of(Mock::Sensor), kMockInterface,
                                 "SetInternalProperty", nullptr, nullptr, "ssv", "net.hadess.SensorProxy",
                                 "ProximityNear", "b", i % 2 == 0 ? 1 : 0) < 0)
      return false;
    // Flushed after every 256 calls, at i = 255, 511 and so on, to keep the outgoing queue short.
    if (i % 256 == 255 && sd_bus_flush(bus_) < 0) return false;
  }
  // The mock answers in order: once this has its answer, it has taken every reading before it.
  return sd_bus_call_method(bus_, name_of(Mock::Sensor), path_of(Mock::Sensor), kMockInterface,
                            "GetInternalProperty", nullptr, nullptr, "s", "ProximityNear") >= 0;
}

std::vector<std::string> TestBus::calls(Mock m) {
  std::vector<std::string> out;
  sd_bus_message* reply = nullptr;
  // GetCalls() -> a(tsav): time, method, arguments
  if (bus_ &&
      sd_bus_call_method(bus_, name_of(m), path_of(m), kMockInterface, "GetCalls", nullptr, &reply, "") >=
          0 &&
      sd_bus_message_enter_container(reply, 'a', "(tsav)") > 0) {
    while (sd_bus_message_enter_container(reply, 'r', "tsav") > 0) {
      uint64_t t;
      const char* method = nullptr;
      sd_bus_message_read(reply, "ts", &t, &method);
      out.push_back(method ? method : "");
      // An entry can be left only once it is read to its end, so the unused arguments are skipped.
      sd_bus_message_skip(reply, "av");
      sd_bus_message_exit_container(reply);
    }
  }
  sd_bus_message_unref(reply);
  return out;
}

std::vector<std::vector<std::string>> TestBus::calls_of(Mock m, const std::string& method) {
  std::vector<std::vector<std::string>> out;
  sd_bus_message* reply = nullptr;
  // GetMethodCalls(s) -> a(tav); arguments that are not strings read as "?".
  if (bus_ &&
      sd_bus_call_method(bus_, name_of(m), path_of(m), kMockInterface, "GetMethodCalls", nullptr, &reply, "s",
                         method.c_str()) >= 0 &&
      sd_bus_message_enter_container(reply, 'a', "(tav)") > 0) {
    while (sd_bus_message_enter_container(reply, 'r', "tav") > 0) {
      uint64_t t;
      sd_bus_message_read(reply, "t", &t);
      std::vector<std::string> args;
      sd_bus_message_enter_container(reply, 'a', "v");
      for (;;) {
        char type;
        const char* contents = nullptr;
        // Zero means the end of the arguments. For a variant, contents is the signature inside it,
        // which tells a string before anything is read: the arguments "a" and 5 give {"a", "?"}.
        if (sd_bus_message_peek_type(reply, &type, &contents) <= 0) break;
        const char* s = nullptr;
        if (contents && std::string(contents) == "s" && sd_bus_message_read(reply, "v", "s", &s) >= 0) {
          args.push_back(s ? s : "");
        } else {
          args.push_back("?");
          sd_bus_message_skip(reply, "v");
        }
      }
      // Leaves the argument array first, then the entry around it.
      sd_bus_message_exit_container(reply);
      sd_bus_message_exit_container(reply);
      out.push_back(args);
    }
  }
  sd_bus_message_unref(reply);
  return out;
}

void TestBus::clear_calls(Mock m) {
  if (bus_)
    sd_bus_call_method(bus_, name_of(m), path_of(m), kMockInterface, "ClearCalls", nullptr, nullptr, "");
}

int TestBus::wait_exit(pid_t pid) {
  int status = 0;
  if (pid <= 0 || waitpid(pid, &status, 0) != pid) return -1;
  // Death by a signal gives -1, as a bad pid does; real exit codes are 0 to 255.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Asks the mock anew each time; a failed query counts as 0.
int TestBus::count(Mock m, const std::string& method) { return static_cast<int>(calls_of(m, method).size()); }

bool TestBus::wait_for(const std::function<bool()>& pred, double timeout_s) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
  // The condition is tested before the clock, so it runs at least once even with a timeout of
  // zero.
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace bz::testing
