// Whether the window's opener has something for an address, asked of a stand-in for xdg-mime.
#include "engine/sdl/url_handler.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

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

}  // namespace
