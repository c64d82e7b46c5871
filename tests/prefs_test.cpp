#include "platform/prefs.h"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/engine/log.h"

namespace bz {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void spit(const fs::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << text;
}

std::vector<fs::path> files_starting_with(const fs::path& dir, const std::string& prefix) {
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(dir)) {
    if (e.path().filename().string().rfind(prefix, 0) == 0) out.push_back(e.path());
  }
  return out;
}

class PrefsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = ::testing::TempDir() + "prefs_test_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    // A folder that does not exist yet: the store must create it.
    path_ = dir_ / "cfg" / "buzzbox" / "prefs.txt";
    set_log_to_stderr(false);
    sink_ = add_log_sink([this](LogLevel level, const std::string& text) {
      if (level == LogLevel::Error) errors_.push_back(text);
    });
  }
  void TearDown() override {
    remove_log_sink(sink_);
    set_log_to_stderr(true);
    Prefs::use_memory();
    fs::remove_all(dir_);
  }

  fs::path dir_;
  fs::path path_;
  std::vector<std::string> errors_;
  int sink_ = 0;
};

TEST_F(PrefsTest, ValuesRoundTripThroughTheFile) {
  const std::vector<std::pair<std::string, std::string>> strings = {
      {"", "empty key"},
      {"a=b", "x=y=z"},
      {"tab\tkey", "tab\tvalue"},
      {"line\nkey", "line\nvalue\r\n"},
      {"back\\slash\\", "\\n is not a newline\\"},
      {"nul\0key"s, "nul\0value"s},
      {"ключ 🔑", "значение ✓"},
      {"empty value", ""},
  };
  const std::vector<std::pair<std::string, int>> ints = {
      {"zero", 0}, {"neg", -1}, {"max", INT_MAX}, {"min", INT_MIN}, {"Sound On", 2}};

  Prefs::use_file(path_.string());
  for (const auto& [k, v] : strings) ASSERT_TRUE(Prefs::set_string(k, v)) << k;
  for (const auto& [k, v] : ints) ASSERT_TRUE(Prefs::set_int(k, v)) << k;
  ASSERT_TRUE(Prefs::set_int("replaced", 1));
  ASSERT_TRUE(Prefs::set_string("replaced", "now text"));
  ASSERT_TRUE(Prefs::set_int("gone", 5));
  EXPECT_TRUE(Prefs::delete_key("gone"));
  EXPECT_FALSE(Prefs::delete_key("gone"));

  // A fresh load sees only what reached the file.
  Prefs::use_memory();
  EXPECT_FALSE(Prefs::has_key("zero"));
  Prefs::use_file(path_.string());
  for (const auto& [k, v] : strings) {
    EXPECT_TRUE(Prefs::has_key(k)) << k;
    EXPECT_EQ(Prefs::get_string(k, "def"), v) << k;
    EXPECT_EQ(Prefs::get_int(k, 77), 77) << "string key read as int: " << k;
  }
  for (const auto& [k, v] : ints) {
    EXPECT_EQ(Prefs::get_int(k, 77), v) << k;
    EXPECT_EQ(Prefs::get_string(k, "def"), "def") << "int key read as string: " << k;
  }
  EXPECT_EQ(Prefs::get_string("replaced"), "now text");
  EXPECT_FALSE(Prefs::has_key("gone"));
  EXPECT_EQ(Prefs::get_int("never set"), 0);
  EXPECT_EQ(Prefs::get_string("never set"), "");

  auto all = Prefs::all();
  ASSERT_EQ(all.size(), strings.size() + ints.size() + 1);
  for (size_t k = 1; k < all.size(); ++k) EXPECT_LT(all[k - 1].key, all[k].key);
  EXPECT_TRUE(errors_.empty());
  // Nothing but the store is left in the folder: the lock goes with its last holder.
  EXPECT_EQ(files_starting_with(path_.parent_path(), "prefs.txt").size(), 1u);
}

TEST_F(PrefsTest, MemoryStoreKeepsNothingOnDisk) {
  Prefs::use_memory();
  ASSERT_TRUE(Prefs::set_int("k", 3));
  EXPECT_EQ(Prefs::get_int("k"), 3);
  EXPECT_TRUE(Prefs::delete_key("k"));
  EXPECT_FALSE(Prefs::delete_key("k"));
  Prefs::use_memory();
  ASSERT_TRUE(Prefs::set_string("s", "v"));
  Prefs::use_memory();
  EXPECT_FALSE(Prefs::has_key("s"));
  EXPECT_FALSE(fs::exists(path_.parent_path()));
}

TEST_F(PrefsTest, WriteSurvivesTheProcessBeingKilledRightAfter) {
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    Prefs::use_file(path_.string());
    bool ok = Prefs::set_int("killed", 42) && Prefs::set_string("killed text", "still here");
    if (!ok) ::_exit(3);
    ::raise(SIGKILL);
    ::_exit(4);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "child status " << status;

  Prefs::use_file(path_.string());
  EXPECT_EQ(Prefs::get_int("killed"), 42);
  EXPECT_EQ(Prefs::get_string("killed text"), "still here");
  EXPECT_TRUE(errors_.empty());
}

TEST_F(PrefsTest, DamagedFileIsKeptAsideAndDefaultsAreUsed) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"garbage", "\x01\x02 not a prefs file \xff\n"},
      {"empty", ""},
      {"cut short", "buzzbox-prefs 1\ni\tvolume\t1\ni\tsound\t"},
      {"bad escape", "buzzbox-prefs 1\ns\tk\tbad \\q escape\n"},
      {"int with junk", "buzzbox-prefs 1\ni\tk\t12x\n"},
      {"int overflow", "buzzbox-prefs 1\ni\tk\t99999999999\n"},
      {"unknown kind", "buzzbox-prefs 1\nf\tk\t1.5\n"},
      {"missing field", "buzzbox-prefs 1\ni\tk\n"},
      {"repeated key", "buzzbox-prefs 1\ni\tk\t1\ni\tk\t2\n"},
      // Well formed, but no file of ours grows that big: the reader stops at 1 MB.
      {"over 1 MB", "buzzbox-prefs 1\ns\tk\t" + std::string(1 << 20, 'x') + "\n"},
  };
  for (const auto& [name, text] : cases) {
    SCOPED_TRACE(name);
    fs::remove_all(path_.parent_path());
    fs::create_directories(path_.parent_path());
    spit(path_, text);
    errors_.clear();

    Prefs::use_file(path_.string());
    EXPECT_EQ(Prefs::all().size(), 0u);
    EXPECT_EQ(Prefs::get_int("k", 9), 9);
    EXPECT_EQ(errors_.size(), 1u);
    auto aside = files_starting_with(path_.parent_path(), "prefs.txt.corrupt-");
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(slurp(aside[0]), text);

    // The store goes on working, and the next launch loads cleanly.
    ASSERT_TRUE(Prefs::set_int("k", 5));
    Prefs::use_file(path_.string());
    EXPECT_EQ(Prefs::get_int("k"), 5);
    EXPECT_EQ(errors_.size(), 1u);
  }
}

// Runs `body` in a child process as an unprivileged user (root reads a mode-000 file); its
// EXPECTs fail the child, which the parent reports.
void as_other_user(const fs::path& dir, const std::function<void()>& body) {
  fs::permissions(dir, fs::perms::all);
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
    body();
    ::_exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
}

// Opening must not block on a FIFO nor read a device for ever; the thing is neither moved nor
// replaced, nothing is made beside it, and saves fail (the value holds for this run) without
// another log line.
TEST_F(PrefsTest, PathThatIsNotAFileIsLeftAloneAndDefaultsAreUsed) {
  struct Case {
    std::string name;
    std::function<void(const fs::path&)> make;
    fs::file_type type;
  };
  const std::vector<Case> cases = {
      {"fifo", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, fs::file_type::fifo},
      {"folder", [](const fs::path& p) { fs::create_directory(p); }, fs::file_type::directory},
      {"link to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); },
       fs::file_type::symlink},
      {"link to /dev/full", [](const fs::path& p) { fs::create_symlink("/dev/full", p); },
       fs::file_type::symlink},
      // Opening one fails (ENXIO): it used to be moved aside and replaced by a file.
      {"socket",
       [](const fs::path& p) {
         int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un addr{};
         addr.sun_family = AF_UNIX;
         std::strncpy(addr.sun_path, p.c_str(), sizeof addr.sun_path - 1);
         ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0) << p;
         ::close(s);
       },
       fs::file_type::socket},
      {"link loop", [](const fs::path& p) { fs::create_symlink(p.filename(), p); }, fs::file_type::symlink},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(path_.parent_path());
    fs::create_directories(path_.parent_path());
    c.make(path_);
    errors_.clear();

    Prefs::use_file(path_.string());
    EXPECT_EQ(Prefs::all().size(), 0u);
    ASSERT_EQ(errors_.size(), 1u);
    EXPECT_NE(errors_[0].find("left alone"), std::string::npos) << errors_[0];
    EXPECT_FALSE(Prefs::set_int("k", 5));
    EXPECT_EQ(Prefs::get_int("k"), 5);
    EXPECT_FALSE(Prefs::delete_key("k"));
    EXPECT_EQ(errors_.size(), 1u);
    EXPECT_EQ(fs::symlink_status(path_).type(), c.type);
    EXPECT_EQ(files_starting_with(path_.parent_path(), "").size(), 1u);
  }
}

// A file that cannot be read is not a damaged one: it stays, untouched, and nothing is written.
TEST_F(PrefsTest, UnreadableFileIsLeftAloneAndDefaultsAreUsed) {
  fs::create_directories(path_.parent_path());
  const std::string text = "buzzbox-prefs 1\ni\tk\t7\n";
  spit(path_, text);
  ::chmod(path_.c_str(), 0);
  for (fs::path p = path_.parent_path(); p != dir_.parent_path(); p = p.parent_path())
    fs::permissions(p, fs::perms::all);
  as_other_user(dir_, [&] {
    errors_.clear();
    Prefs::use_file(path_.string());
    EXPECT_EQ(Prefs::get_int("k", 9), 9);
    ASSERT_EQ(errors_.size(), 1u);
    EXPECT_NE(errors_[0].find("cannot be opened"), std::string::npos) << errors_[0];
    EXPECT_FALSE(Prefs::set_int("k", 5));
    EXPECT_EQ(Prefs::get_int("k"), 5);
    EXPECT_EQ(errors_.size(), 1u);
  });
  EXPECT_EQ(files_starting_with(path_.parent_path(), "").size(), 1u);
  EXPECT_EQ(slurp(path_), text);
  EXPECT_EQ(fs::status(path_).permissions(), fs::perms::none);
}

// Another process holding the lock (a writer stopped mid-save) delays a start by the stated wait
// only; the values are read, and saves keep to memory, without waiting again, until it is free.
TEST_F(PrefsTest, LockHeldByAnotherProcessDelaysAStartOnceAndSavesNothingUntilItIsFree) {
  fs::create_directories(path_.parent_path());
  spit(path_, "buzzbox-prefs 1\ni\tk\t7\n");
  const std::string lock_path = path_.string() + ".lock";
  int held = ::open(lock_path.c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  std::vector<std::string> warnings;
  int sink = add_log_sink([&](LogLevel level, const std::string& text) {
    if (level == LogLevel::Warning) warnings.push_back(text);
  });

  Prefs::use_file(path_.string());
  EXPECT_EQ(Prefs::get_int("k"), 7);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("held by another process; waited 2 s"), std::string::npos) << warnings[0];
  const auto before = std::chrono::steady_clock::now();
  EXPECT_FALSE(Prefs::set_int("a", 1));
  EXPECT_FALSE(Prefs::delete_key("k"));
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(1)) << "a save waited again";
  EXPECT_EQ(Prefs::get_int("a"), 1);
  EXPECT_FALSE(Prefs::has_key("k"));
  EXPECT_EQ(slurp(path_), "buzzbox-prefs 1\ni\tk\t7\n");
  EXPECT_EQ(warnings.size(), 1u);
  EXPECT_TRUE(errors_.empty());

  ::close(held);
  ASSERT_TRUE(Prefs::set_int("b", 2));
  remove_log_sink(sink);
  Prefs::use_file(path_.string());
  EXPECT_EQ(Prefs::get_int("a"), 1);
  EXPECT_EQ(Prefs::get_int("b"), 2);
  EXPECT_FALSE(Prefs::has_key("k"));
  EXPECT_FALSE(fs::exists(lock_path));
}

// A full disk (here a file size limit): every failed save's value holds for the rest of the run,
// though each save re-reads the file, and the first save that works stores them all.
TEST_F(PrefsTest, ValuesOfFailedSavesOutliveLaterSavesAndReachTheFileOnceOneWorks) {
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    Prefs::use_file(path_.string());
    bool ok = Prefs::set_int("a", 1);
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit small{16, RLIM_INFINITY}, none{RLIM_INFINITY, RLIM_INFINITY};
    ::setrlimit(RLIMIT_FSIZE, &small);
    ok = ok && !Prefs::set_int("b", 2) && !Prefs::set_string("c", "three") && !Prefs::delete_key("a");
    ok = ok && Prefs::get_int("b") == 2 && Prefs::get_string("c") == "three" && !Prefs::has_key("a");
    ::setrlimit(RLIMIT_FSIZE, &none);
    ok = ok && Prefs::set_int("d", 4);
    ::_exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
  Prefs::use_file(path_.string());
  EXPECT_FALSE(Prefs::has_key("a"));
  EXPECT_EQ(Prefs::get_int("b"), 2);
  EXPECT_EQ(Prefs::get_string("c"), "three");
  EXPECT_EQ(Prefs::get_int("d"), 4);
}

// Settings kept elsewhere through a link (a dotfiles repository) stay there, and the file keeps
// the mode its owner gave it.
TEST_F(PrefsTest, SavesWriteThroughALinkAndKeepTheFilesMode) {
  const fs::path repo = dir_ / "dotfiles";
  fs::create_directories(repo);
  fs::create_directories(path_.parent_path());
  spit(repo / "prefs.txt", "buzzbox-prefs 1\ni\tk\t7\n");
  ::chmod((repo / "prefs.txt").c_str(), 0444);
  fs::create_symlink("../../dotfiles/prefs.txt", path_);
  // A link to a link, and one to a file not made yet.
  fs::create_symlink(repo / "later.txt", dir_ / "later-link");
  fs::create_symlink(dir_ / "later-link", dir_ / "later");

  Prefs::use_file(path_.string());
  EXPECT_EQ(Prefs::get_int("k"), 7);
  ASSERT_TRUE(Prefs::set_int("n", 1));
  EXPECT_EQ(fs::symlink_status(path_).type(), fs::file_type::symlink);
  EXPECT_EQ(fs::status(repo / "prefs.txt").permissions(),
            fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  Prefs::use_file(path_.string());
  EXPECT_EQ(Prefs::get_int("n"), 1);

  Prefs::use_file((dir_ / "later").string());
  ASSERT_TRUE(Prefs::set_int("m", 2));
  EXPECT_EQ(fs::symlink_status(dir_ / "later").type(), fs::file_type::symlink);
  EXPECT_EQ(fs::symlink_status(dir_ / "later-link").type(), fs::file_type::symlink);
  EXPECT_NE(slurp(repo / "later.txt").find("m\t2"), std::string::npos);
  EXPECT_EQ(fs::status(repo / "later.txt").permissions(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(files_starting_with(repo, "").size(), 2u);
  EXPECT_TRUE(errors_.empty()) << errors_.front();
}

// Writers killed mid-write leave PATH.tmp-PID behind. The next start removes those of PIDs that
// are gone and keeps those of live processes, and never touches other files.
TEST_F(PrefsTest, TemporaryFilesOfDeadWritersAreRemovedAtStart) {
  std::vector<pid_t> dead;
  for (int k = 0; k < 3; ++k) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) ::_exit(0);
    ASSERT_EQ(::waitpid(pid, nullptr, 0), pid);
    dead.push_back(pid);
  }
  const fs::path dir = path_.parent_path();
  fs::create_directories(dir);
  spit(path_, "buzzbox-prefs 1\ni\tk\t7\n");
  for (pid_t pid : dead) spit(dir / ("prefs.txt.tmp-" + std::to_string(pid)), "buzzbox-prefs 1\n");
  const std::vector<std::string> kept = {
      "prefs.txt.tmp-" + std::to_string(::getppid()),  // a live writer
      "prefs.txt.tmp-" + std::to_string(::getpid()),  "prefs.txt.tmp-" + std::to_string(dead[0]) + "x",
      "prefs.txt.tmp-0" + std::to_string(dead[0]),    "prefs.txt.tmp-",
      "other.txt.tmp-" + std::to_string(dead[0]),
  };
  for (const std::string& name : kept) spit(dir / name, "not ours");

  Prefs::use_file(path_.string());
  EXPECT_EQ(Prefs::get_int("k"), 7);
  EXPECT_TRUE(errors_.empty());
  for (pid_t pid : dead) EXPECT_FALSE(fs::exists(dir / ("prefs.txt.tmp-" + std::to_string(pid)))) << pid;
  for (const std::string& name : kept) EXPECT_EQ(slurp(dir / name), "not ours") << name;
}

TEST_F(PrefsTest, FileDamagedWhileRunningIsKeptAsideOnTheNextWrite) {
  Prefs::use_file(path_.string());
  ASSERT_TRUE(Prefs::set_int("a", 1));
  spit(path_, "scribbled over");
  ASSERT_TRUE(Prefs::set_int("b", 2));
  EXPECT_EQ(files_starting_with(path_.parent_path(), "prefs.txt.corrupt-").size(), 1u);
  EXPECT_EQ(errors_.size(), 1u);
  Prefs::use_file(path_.string());
  EXPECT_EQ(Prefs::get_int("a"), 1);
  EXPECT_EQ(Prefs::get_int("b"), 2);
}

TEST_F(PrefsTest, FailedSaveReportsFalseAndHoldsTheValueForThisRunOnly) {
  // The folder cannot be created because a plain file is in the way (works as root too).
  spit(dir_ / "cfg", "in the way");
  Prefs::use_file(path_.string());
  errors_.clear();
  EXPECT_FALSE(Prefs::set_int("k", 1));
  EXPECT_FALSE(Prefs::set_string("s", "v"));
  EXPECT_EQ(Prefs::get_int("k"), 1);
  EXPECT_EQ(Prefs::get_string("s"), "v");
  EXPECT_EQ(errors_.size(), 2u);
  // The next run starts from the file, which never got them.
  Prefs::use_file(path_.string());
  EXPECT_FALSE(Prefs::has_key("k"));
  EXPECT_FALSE(Prefs::has_key("s"));
}

// A save that would make the file too big to load again fails, instead of losing every value at
// the next start.
TEST_F(PrefsTest, SaveThatWouldPassTheSizeLimitFails) {
  Prefs::use_file(path_.string());
  ASSERT_TRUE(Prefs::set_int("kept", 1));
  ASSERT_TRUE(Prefs::set_string("big", std::string(1000 * 1000, 'x')));
  errors_.clear();
  EXPECT_FALSE(Prefs::set_string("bigger", std::string(100 * 1000, 'y')));
  EXPECT_EQ(errors_.size(), 1u);
  EXPECT_TRUE(Prefs::has_key("bigger"));
  Prefs::use_file(path_.string());
  EXPECT_EQ(Prefs::get_int("kept"), 1);
  EXPECT_EQ(Prefs::get_string("big").size(), 1000u * 1000u);
  EXPECT_FALSE(Prefs::has_key("bigger"));
  EXPECT_EQ(errors_.size(), 1u);
}

TEST_F(PrefsTest, ConcurrentProcessesKeepEachOthersKeys) {
  constexpr int kWrites = 150;
  auto writer = [&](const std::string& prefix) {
    Prefs::use_file(path_.string());
    for (int n = 0; n < kWrites; ++n) {
      if (!Prefs::set_int(prefix + std::to_string(n), n)) ::_exit(1);
    }
    ::_exit(0);
  };
  pid_t a = ::fork();
  ASSERT_GE(a, 0);
  if (a == 0) writer("a");
  pid_t b = ::fork();
  ASSERT_GE(b, 0);
  if (b == 0) writer("b");
  for (pid_t pid : {a, b}) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "writer status " << status;
  }

  Prefs::use_file(path_.string());
  EXPECT_TRUE(errors_.empty()) << errors_.front();
  EXPECT_EQ(Prefs::all().size(), 2u * kWrites);
  for (int n = 0; n < kWrites; ++n) {
    EXPECT_EQ(Prefs::get_int("a" + std::to_string(n), -1), n);
    EXPECT_EQ(Prefs::get_int("b" + std::to_string(n), -1), n);
  }
  EXPECT_TRUE(files_starting_with(path_.parent_path(), "prefs.txt.tmp-").empty());
  EXPECT_TRUE(files_starting_with(path_.parent_path(), "prefs.txt.corrupt-").empty());
}

TEST_F(PrefsTest, DefaultPathFollowsXdgThenHome) {
  std::string old_xdg = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
  std::string old_home = std::getenv("HOME") ? std::getenv("HOME") : "";
  ::setenv("XDG_CONFIG_HOME", "/xdg/conf", 1);
  ::setenv("HOME", "/home/someone", 1);
  EXPECT_EQ(Prefs::default_path(), "/xdg/conf/buzzbox/prefs.txt");
  // Relative and empty XDG values do not count.
  ::setenv("XDG_CONFIG_HOME", "relative", 1);
  EXPECT_EQ(Prefs::default_path(), "/home/someone/.config/buzzbox/prefs.txt");
  ::setenv("XDG_CONFIG_HOME", "", 1);
  EXPECT_EQ(Prefs::default_path(), "/home/someone/.config/buzzbox/prefs.txt");
  old_xdg.empty() ? ::unsetenv("XDG_CONFIG_HOME") : ::setenv("XDG_CONFIG_HOME", old_xdg.c_str(), 1);
  old_home.empty() ? ::unsetenv("HOME") : ::setenv("HOME", old_home.c_str(), 1);
}

}  // namespace
}  // namespace bz
