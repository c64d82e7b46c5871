// Whether the window's opener has something for an address, asked of a stand-in for xdg-mime.
#include "engine/sdl/url_handler.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Stand-ins for xdg-mime: each answers as a desktop with or without a handler would.
class UrlHandlerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = ::testing::TempDir() + "url_handler_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    // Only the query for store addresses has an answer, and only when asked the right way.
    script("store",
           R"(test "$1 $2 $3" = "query default x-scheme-handler/market" && echo store.desktop; exit 0)");
    script("none", "exit 0");
    script("blank", "echo '  '; exit 0");
    script("fails", "echo store.desktop; exit 1");
  }
  void TearDown() override { fs::remove_all(dir_); }

  void script(const std::string& name, const std::string& body) {
    const fs::path p = dir_ / name;
    std::ofstream(p) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(p, fs::perms::owner_all);
  }
  std::string program(const std::string& name) const { return (dir_ / name).string(); }

  fs::path dir_;
};

TEST_F(UrlHandlerTest, WebAndFileAddressesAlwaysOpenOtherSchemesOnlyWithARegisteredHandler) {
  struct Case {
    const char* url;
    const char* program;
    bool want;
  };
  const Case cases[] = {
      {"https://example.invalid/", "missing", true},
      {"HTTP://example.invalid/", "missing", true},
      {"file:///tmp/page.html", "missing", true},
      {"market://details?id=x", "store", true},
      {"MARKET://details?id=x", "store", true},
      {"mailto:someone@example.invalid", "store", false},
      {"market://details?id=x", "none", false},
      {"market://details?id=x", "blank", false},
      {"market://details?id=x", "fails", false},
      {"market://details?id=x", "missing", false},
      {"no scheme", "store", false},
      {"", "store", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(bz::sdl::has_url_handler(c.url, program(c.program)), c.want) << c.url << " with " << c.program;
}

// The opener as xdg-open behaves: one that finds no browser warns and exits 3, one that opens
// exits 0, one that waits on the browser is still running. Only a failure within the answer time
// is told; a missing opener cannot start at all. Its console output goes nowhere.
TEST_F(UrlHandlerTest, TheOpenerTellsOnlyTheAddressesItFailedOnAndKeepsQuiet) {
  script("no_browser", "echo 'xdg-open: no method available for opening' >&2; echo noise; exit 3");
  script("opens", "exit 0");
  script("waits", "sleep 0.5; exit 3");
  const auto reaped = [](bz::sdl::UrlOpener& o) {
    std::vector<std::string> out;
    for (int i = 0; i < 500 && o.running() > 0; ++i) {
      for (std::string& u : o.failed()) out.push_back(std::move(u));
      ::usleep(10'000);
    }
    return out;
  };
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  bz::sdl::UrlOpener failing(program("no_browser"));
  EXPECT_TRUE(failing.open("file:///a.html"));
  EXPECT_TRUE(failing.open("file:///b.html"));
  std::vector<std::string> failed = reaped(failing);
  std::sort(failed.begin(), failed.end());
  bz::sdl::UrlOpener opening(program("opens"));
  EXPECT_TRUE(opening.open("file:///a.html"));
  const std::vector<std::string> opened_failed = reaped(opening);
  // Past its answer time a late failure is a browser that ran and closed, not a page unopened.
  bz::sdl::UrlOpener late(program("waits"), std::chrono::milliseconds(100));
  EXPECT_TRUE(late.open("file:///a.html"));
  const std::vector<std::string> late_failed = reaped(late);
  bz::sdl::UrlOpener missing(program("missing"));
  EXPECT_FALSE(missing.open("file:///a.html"));
  EXPECT_EQ(missing.running(), 0u);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");

  EXPECT_EQ(failed, (std::vector<std::string>{"file:///a.html", "file:///b.html"}));
  EXPECT_TRUE(opened_failed.empty());
  EXPECT_TRUE(late_failed.empty());
}

}  // namespace
