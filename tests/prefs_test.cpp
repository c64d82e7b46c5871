#include "platform/prefs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstdlib>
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
  // Nothing but the store and its lock is left in the folder.
  EXPECT_EQ(files_starting_with(path_.parent_path(), "prefs.txt").size(), 2u);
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

// Opening must not block on a FIFO nor read a device for ever; the thing is neither moved nor
// replaced, and saves fail (the value holds for this run) without another log line.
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
    EXPECT_NE(errors_[0].find("not a regular file"), std::string::npos) << errors_[0];
    EXPECT_FALSE(Prefs::set_int("k", 5));
    EXPECT_EQ(Prefs::get_int("k"), 5);
    EXPECT_FALSE(Prefs::delete_key("k"));
    EXPECT_EQ(errors_.size(), 1u);
    EXPECT_EQ(fs::symlink_status(path_).type(), c.type);
    EXPECT_TRUE(files_starting_with(path_.parent_path(), "prefs.txt.corrupt-").empty());
    EXPECT_TRUE(files_starting_with(path_.parent_path(), "prefs.txt.tmp-").empty());
  }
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
