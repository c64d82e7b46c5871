// The program's start against things that never answer: a stopped display server, a socket that
// takes the connection and says nothing, a stopped session bus. Each start ends by itself with one
// line, a termination signal ends it at any point, and it leaves no process behind.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/host/termination.h"
#include "tests/test_bus.h"

extern char** environ;

namespace fs = std::filesystem;
using bz::testing::TestBus;

namespace {

const std::string kProgram = BZ_BUILD_DIR "/buzzbox";
const std::string kNoDisplay = "no display: run it in a desktop session, or use --demo or --capture DIR\n";
// Far past every deadline of the start: a run still going then hangs.
constexpr double kHung = 20;

using Clock = std::chrono::steady_clock;

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool on_path(const std::string& tool) {
  return std::system(("command -v " + tool + " > /dev/null 2>&1").c_str()) == 0;
}

struct Ended {
  bool hung = false;  // killed by the test
  int code = -1;      // exit code, or -1
  int signal = 0;     // the signal that ended it, or 0
  double seconds = 0;
  std::string err;
};

// The environment with some variables set (a value) or removed (none).
using EnvChanges = std::map<std::string, std::optional<std::string>>;

std::vector<std::string> environment_with(const EnvChanges& changes) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string v = *e;
    if (!changes.count(v.substr(0, v.find('=')))) env.push_back(v);
  }
  for (const auto& [name, value] : changes)
    if (value) env.push_back(name + "=" + *value);
  return env;
}

// Output and errors both to out; in the folder cwd when one is given.
pid_t spawn(std::vector<std::string> argv, const std::vector<std::string>& env, const std::string& out,
            const std::string& cwd = "") {
  std::vector<std::string> env_copy = env;
  std::vector<char*> args, envp;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  for (auto& e : env_copy) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  pid_t pid = -1;
  const int r = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return r == 0 ? pid : -1;
}

// An X server of the test's own, which can be stopped and started again.
class VirtualDisplay {
 public:
  // A display number of its own: with -displayfd alone, servers started at once share one.
  VirtualDisplay() {
    for (int n = 300 + getpid() % 200, tries = 0; tries < 20 && name_.empty(); ++n, ++tries) {
      int fds[2];
      if (pipe(fds) != 0) return;
      pid_ = spawn({"Xvfb", ":" + std::to_string(n), "-displayfd", std::to_string(fds[1]), "-nolisten", "tcp",
                    "-screen", "0", "640x480x24"},
                   environment_with({}), "/dev/null");
      close(fds[1]);
      // The number once it listens; nothing when the number is taken and it gave up.
      std::string number;
      char c;
      pollfd p = {fds[0], POLLIN, 0};
      while (poll(&p, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
      close(fds[0]);
      if (!number.empty()) {
        name_ = ":" + number;
      } else if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
      }
    }
  }
  ~VirtualDisplay() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    kill(pid_, SIGCONT);
    waitpid(pid_, nullptr, 0);
  }
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;

  const std::string& name() const { return name_; }
  void freeze(bool frozen) { kill(pid_, frozen ? SIGSTOP : SIGCONT); }

 private:
  pid_t pid_ = -1;
  std::string name_;
};

// A TCP display that takes connections and never answers: nothing ever accepts them.
class SilentDisplay {
 public:
  SilentDisplay() {
    for (int n = 150; n < 250 && name_.empty(); ++n) {
      fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in a = {};
      a.sin_family = AF_INET;
      a.sin_port = htons(static_cast<uint16_t>(6000 + n));
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      if (bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(fd_, 8) == 0) {
        name_ = "127.0.0.1:" + std::to_string(n);
      } else {
        close(fd_);
        fd_ = -1;
      }
    }
  }
  ~SilentDisplay() {
    if (fd_ >= 0) close(fd_);
  }
  SilentDisplay(const SilentDisplay&) = delete;
  SilentDisplay& operator=(const SilentDisplay&) = delete;
  const std::string& name() const { return name_; }

 private:
  int fd_ = -1;
  std::string name_;
};

struct HangTest : ::testing::Test {
  fs::path dir;
  void SetUp() override {
    ASSERT_TRUE(fs::exists(kProgram)) << kProgram << " is not built";
    char tmpl[] = "/tmp/buzzbox-hang-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  // Runs the program in the test's folder with its own preferences; a SIGTERM after term_after
  // seconds, or once the file term_when appears there.
  Ended run(const std::vector<std::string>& args, const EnvChanges& env, double term_after = -1,
            const std::string& term_when = "") {
    std::vector<std::string> argv = {kProgram, "--prefs", (dir / "prefs.txt").string()};
    argv.insert(argv.end(), args.begin(), args.end());
    const std::string log = (dir / "err.txt").string();
    const Clock::time_point start = Clock::now();
    const pid_t pid = spawn(argv, environment_with(env), log, dir.string());
    Ended e;
    if (pid < 0) return e;
    bool termed = false;
    int status = 0;
    for (;;) {
      if (waitpid(pid, &status, WNOHANG) == pid) break;
      const double t = std::chrono::duration<double>(Clock::now() - start).count();
      const bool due = term_after >= 0 ? t >= term_after : !term_when.empty() && fs::exists(dir / term_when);
      if (due && !termed) {
        kill(pid, SIGTERM);
        termed = true;
        e.seconds = t;
      }
      if (t > kHung) {
        e.hung = true;
        kill(pid, SIGKILL);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const double total = std::chrono::duration<double>(Clock::now() - start).count();
    // From the signal, when one was sent.
    e.seconds = termed ? total - e.seconds : total;
    if (WIFEXITED(status)) e.code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) e.signal = WTERMSIG(status);
    e.err = slurp(log);
    return e;
  }
};

EnvChanges window_on(const std::string& display) {
  return {{"DISPLAY", display},
          {"SDL_VIDEODRIVER", std::nullopt},
          {"WAYLAND_DISPLAY", std::nullopt},
          {"SDL_AUDIODRIVER", "dummy"}};
}

}  // namespace

// Xlib waited for ever for such a display, and SIGTERM was caught and never acted on.
TEST_F(HangTest, ADisplayThatNeverAnswersIsNoDisplay) {
  std::optional<VirtualDisplay> stopped;
  if (on_path("Xvfb")) {
    stopped.emplace();
    ASSERT_FALSE(stopped->name().empty()) << "Xvfb did not start";
    stopped->freeze(true);
  }
  SilentDisplay silent;
  ASSERT_FALSE(silent.name().empty());
  std::ofstream(dir / "shot.txt") << "0.1 shot s.png\n0.2 quit\n";
  std::vector<std::string> displays = {silent.name()};
  if (stopped) displays.push_back(stopped->name());
  for (const std::string& display : displays) {
    SCOPED_TRACE(display);
    Ended e = run({"--seconds", "1"}, window_on(display));
    ASSERT_FALSE(e.hung);
    EXPECT_EQ(e.code, 2);
    EXPECT_EQ(e.err, kNoDisplay);

    // In the middle of the wait.
    e = run({"--seconds", "1"}, window_on(display), 0.5);
    ASSERT_FALSE(e.hung);
    EXPECT_EQ(e.signal, SIGTERM) << e.code << " " << e.err;

    // A capture draws without it.
    fs::remove(dir / "cap/s.png");
    e = run({"--engine-demo", "--capture", "cap", "--script", "shot.txt"}, window_on(display));
    ASSERT_FALSE(e.hung);
    EXPECT_EQ(e.code, 0) << e.err;
    EXPECT_NE(e.err.find("the display does not answer"), std::string::npos) << e.err;
    EXPECT_TRUE(fs::exists(dir / "cap/s.png"));
  }
  if (!stopped) GTEST_SKIP() << "no Xvfb: only the silent socket was tried (apt-get install xvfb)";
}

// libdbus's greeting waited for ever inside SDL's start, in every mode.
TEST_F(HangTest, ABusThatNeverAnswersIsDoneWithout) {
  if (std::string why = TestBus::missing_tools(); !why.empty()) GTEST_SKIP() << why;
  TestBus bus;
  ASSERT_TRUE(bus.ok()) << bus.error();
  bus.freeze_daemon(true);
  EnvChanges env = {{"SDL_VIDEODRIVER", "dummy"},
                    {"SDL_AUDIODRIVER", "dummy"},
                    {"DBUS_SESSION_BUS_ADDRESS", bus.address()},
                    {"DBUS_SYSTEM_BUS_ADDRESS", bus.address()}};
  Ended e = run({"--seconds", "0.5"}, env);
  ASSERT_FALSE(e.hung);
  EXPECT_EQ(e.code, 0) << e.err;
  EXPECT_NE(e.err.find("the session bus does not answer; starting without it"), std::string::npos) << e.err;

  e = run({"--seconds", "0.5"}, env, 0.5);
  ASSERT_FALSE(e.hung);
  EXPECT_EQ(e.signal, SIGTERM) << e.code << " " << e.err;

  // A capture asks no bus of its own before its first frame.
  e = run({"--engine-demo", "--capture", "cap", "--seconds", "0.5"}, env);
  ASSERT_FALSE(e.hung);
  EXPECT_EQ(e.code, 0) << e.err;
  EXPECT_TRUE(fs::exists(dir / "cap/audio.wav"));
  bus.freeze_daemon(false);
}

// Once started, a signal ends the run as a closed window does: what it was asked to write at its
// end is written.
TEST_F(HangTest, TerminationEndsARunInOrder) {
  std::ofstream(dir / "mark.txt") << "0.2 dump started.json\n";
  const Ended e =
      run({"--engine-demo", "--seconds", "60", "--script", "mark.txt", "--dump-state", "end.json"},
          {{"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "dummy"}}, -1, "started.json");
  ASSERT_FALSE(e.hung);
  EXPECT_EQ(e.code, 0) << e.err;
  EXPECT_TRUE(fs::exists(dir / "end.json"));
}

namespace {

// Forks a child that runs body and exits 0; returns how the child ended, killing it after kHung.
Ended in_child(const std::function<void()>& body, const std::function<void(pid_t)>& from_outside = {}) {
  const pid_t pid = fork();
  if (pid == 0) {
    body();
    _exit(0);
  }
  Ended e;
  if (from_outside) from_outside(pid);
  const Clock::time_point start = Clock::now();
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) != pid) {
    if (std::chrono::duration<double>(Clock::now() - start).count() > kHung) {
      e.hung = true;
      kill(pid, SIGKILL);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (WIFEXITED(status)) e.code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) e.signal = WTERMSIG(status);
  return e;
}

// Blocks for ever in a read nothing will answer.
void wait_for_ever() {
  int fds[2];
  if (pipe(fds) != 0) _exit(3);
  char c;
  for (;;) (void)!read(fds[0], &c, 1);
}

}  // namespace

TEST(Termination, EndsAStartAtOnceAndARunInOrder) {
  using namespace bz::host;
  // Starting: a wait that never ends is ended by the signal.
  Ended e = in_child(
      [] {
        catch_termination();
        wait_for_ever();
      },
      [](pid_t pid) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        kill(pid, SIGTERM);
      });
  EXPECT_FALSE(e.hung);
  EXPECT_EQ(e.signal, SIGTERM);

  // Running: the first signal is a request the run reads, and the program goes on to its end.
  e = in_child([] {
    catch_termination();
    termination_asks(true);
    raise(SIGINT);
    _exit(termination_requested() ? 7 : 8);
  });
  EXPECT_EQ(e.code, 7);

  // A second signal ends it at once; a run that does not end in its grace time is ended.
  e = in_child([] {
    catch_termination();
    termination_asks(true);
    raise(SIGTERM);
    raise(SIGTERM);
    _exit(9);
  });
  EXPECT_EQ(e.signal, SIGTERM);
  e = in_child([] {
    catch_termination();
    termination_asks(true);
    raise(SIGTERM);
    wait_for_ever();
  });
  EXPECT_FALSE(e.hung);
  EXPECT_EQ(e.signal, SIGTERM);
}

namespace {

// The live processes whose parent is this one, by their pid, with their stat line.
std::map<pid_t, std::string> children() {
  std::map<pid_t, std::string> out;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = std::stoi(name);
    const std::string stat = slurp(entry.path() / "stat");
    const size_t close_paren = stat.rfind(')');
    if (close_paren == std::string::npos) continue;
    std::istringstream rest(stat.substr(close_paren + 2));
    char state = 0;
    pid_t ppid = 0;
    rest >> state >> ppid;
    if (ppid == getpid() && state != 'Z') out[pid] = stat.substr(0, close_paren + 1);
  }
  return out;
}

}  // namespace

// Under an X display without a session bus, libdbus started a bus (dbus-launch and dbus-daemon)
// that outlived the program. Whatever the program starts goes with it.
TEST_F(HangTest, NoProcessOutlivesTheProgram) {
  if (!on_path("Xvfb")) GTEST_SKIP() << "no Xvfb (apt-get install xvfb)";
  // A display of its own: a bus once started for a display is found there by every later start.
  VirtualDisplay display;
  ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
  std::unique_ptr<TestBus> bus;
  if (TestBus::missing_tools().empty()) bus = std::make_unique<TestBus>();
  // Orphans come to this process instead of init, so they can be counted.
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  const fs::path runtime = dir / "runtime";
  fs::create_directories(runtime);
  struct Case {
    const char* name;
    std::vector<std::string> args;
    bool with_bus;
  };
  const Case cases[] = {
      {"window without a bus", {"--seconds", "0.5"}, false},
      {"capture without a bus", {"--engine-demo", "--capture", "cap", "--seconds", "0.5"}, false},
      {"window on a bus", {"--seconds", "0.5"}, true}};
  for (const Case& c : cases) {
    if (c.with_bus && !(bus && bus->ok())) continue;
    SCOPED_TRACE(c.name);
    const std::map<pid_t, std::string> before = children();
    EnvChanges env = window_on(display.name());
    env["XDG_RUNTIME_DIR"] = runtime.string();
    env["DBUS_SESSION_BUS_ADDRESS"] = c.with_bus ? std::optional(bus->address()) : std::nullopt;
    const Ended e = run(c.args, env);
    ASSERT_FALSE(e.hung);
    EXPECT_EQ(e.code, 0) << e.err;
    // What the program left has had a moment to be handed over.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::string left;
    for (const auto& [pid, stat] : children()) {
      if (before.count(pid)) continue;
      left += stat + "\n";
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    EXPECT_EQ(left, "");
  }
  prctl(PR_SET_CHILD_SUBREAPER, 0);
}
