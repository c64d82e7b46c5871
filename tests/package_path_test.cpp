// Finding the app package from the program's own file: build tree, installed tree, --package.
#include "engine/host/package_path.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using bz::host::find_package;

namespace {

// Each test works in a new temporary folder as its root, and TearDown removes it, so no test sees
// another's files.
struct PackagePathTest : ::testing::Test {
  fs::path root;
  void SetUp() override {
    // mkdtemp replaces the six X's in place, so the template must be a writable array; root is set
    // only after the call, when it holds the final name.
    char tmpl[] = "/tmp/buzzbox-pkg-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root = tmpl;
  }
  void TearDown() override { fs::remove_all(root); }
  void make_package(const fs::path& p) { fs::create_directories(root / p / "assets"); }
};

}  // namespace

TEST_F(PackagePathTest, LooksBesideTheProgramThenInTheInstalledShareFolder) {
  struct Case {
    const char* name;
    std::vector<std::string> packages;  // folders made under root
    std::string program;
    std::string explicit_path;
    std::string want;  // under root; empty: not found
  };
  const std::vector<Case> cases = {
      {"build tree", {"build/package"}, "build/buzzbox", "", "build/package"},
      {"installed", {"usr/share/buzzbox"}, "usr/bin/buzzbox", "", "usr/share/buzzbox"},
      {"build tree first",
       {"usr/bin/package", "usr/share/buzzbox"},
       "usr/bin/buzzbox",
       "",
       "usr/bin/package"},
      {"a folder without assets/ is no package", {"usr/share/buzzbox/Sprites"}, "usr/bin/buzzbox", "", ""},
      {"--package wins", {"build/package", "other"}, "build/buzzbox", "other", "other"},
      {"--package is the only place looked", {"build/package"}, "build/buzzbox", "missing", ""},
  };
  for (const Case& c : cases) {
    // The cases share one root. Without wiping it, the usr/bin/package made for the third case
    // would be found by the fourth, which expects nothing.
    fs::remove_all(root);
    fs::create_directories(root);
    for (const std::string& p : c.packages) make_package(p);
    // An empty option must stay empty: root joined with an empty string would give a non-empty
    // path.
    const std::string explicit_path = c.explicit_path.empty() ? "" : (root / c.explicit_path).string();
    bz::host::PackageLookup got = find_package(explicit_path, root / c.program);
    // The program file itself is not created in any case; the lookup has only its path to go by.
    EXPECT_EQ(got.found, c.want.empty() ? "" : (root / c.want).string()) << c.name;
  }
}

TEST_F(PackagePathTest, AZipFileIsAPackageAndTheErrorNamesEveryPlace) {
  // An empty archive: its end record alone.
  std::ofstream(root / "app.zip") << std::string("PK\x05\x06", 4) << std::string(18, '\0');
  // The stream was a temporary, closed at the end of its statement, so all 22 bytes (4 + 18) are
  // written before the lookup.
  EXPECT_EQ(find_package((root / "app.zip").string(), root / "bin/buzzbox").found,
            (root / "app.zip").string());
  // Any other regular file is refused, saying why.
  for (const std::string& text : {std::string("PK"), std::string("<html>a page</html>"), std::string()}) {
    std::ofstream(root / "notes.txt", std::ios::trunc) << text;
    bz::host::PackageLookup got = find_package((root / "notes.txt").string(), root / "bin/buzzbox");
    EXPECT_EQ(got.found, "") << text;
    const std::string err = bz::host::package_error(got);
    EXPECT_NE(err.find((root / "notes.txt").string() + " is not a zip file ("), std::string::npos) << err;
  }

  bz::host::PackageLookup none = find_package("", root / "bin/buzzbox");
  // With no explicit path, two places are tried for bin/buzzbox: bin/package beside it and
  // share/buzzbox one level up.
  ASSERT_EQ(none.looked.size(), 2u);
  const std::string err = bz::host::package_error(none);
  EXPECT_NE(err.find((root / "bin/package").string()), std::string::npos) << err;
  EXPECT_NE(err.find((root / "share/buzzbox").string()), std::string::npos) << err;
}
