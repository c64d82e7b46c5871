#include "engine/core/package.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <zip.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/engine/web.h"

namespace bz {
namespace {

namespace fs = std::filesystem;

std::string text_of(const ReadResult& r) { return std::string(r.bytes.begin(), r.bytes.end()); }

void spit(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << text;
}

void add_to_zip(zip_t* za, const std::string& name, const std::string& data) {
  zip_source_t* src = zip_source_buffer(za, data.data(), data.size(), 0);
  ASSERT_NE(src, nullptr);
  ASSERT_GE(zip_file_add(za, name.c_str(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8), 0) << zip_strerror(za);
}

// A folder package and a zip package with the same entries, a file outside both,
// and symlinks in the folder that point out of it.
class PackageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = ::testing::TempDir() + "package_test_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    root_ = tmpl;
    folder_ = root_ / "my pkg";
    zip_ = root_ / "my pkg.zip";
    spit(root_ / "outside" / "secret.txt", "secret");
    spit(folder_ / "assets" / "Sprites" / "a b.bytes", "sprite");
    spit(folder_ / "hello.txt", "hello");
    fs::create_symlink("../outside/secret.txt", folder_ / "link_out");
    fs::create_directory_symlink("../outside", folder_ / "dir_out");
    fs::create_symlink(root_ / "outside" / "secret.txt", folder_ / "abs_link_out");
    fs::create_symlink("hello.txt", folder_ / "link_in");

    int err = 0;
    zip_t* za = zip_open(zip_.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(za, nullptr);
    // Content strings must live until zip_close, which is when libzip reads them.
    add_to_zip(za, "assets/Sprites/a b.bytes", sprite_);
    add_to_zip(za, "hello.txt", hello_);
    add_to_zip(za, "../outside/secret.txt", secret_);
    ASSERT_EQ(zip_close(za), 0);
  }
  void TearDown() override { fs::remove_all(root_); }

  static std::string escaped(const fs::path& p) {
    std::string out;
    for (char c : p.string()) out += c == ' ' ? std::string("%20") : std::string(1, c);
    return out;
  }
  static std::string jar(const fs::path& package, const std::string& entry) {
    return "jar:file://" + escaped(package) + "!/" + entry;
  }

  fs::path root_, folder_, zip_;
  std::string sprite_ = "sprite", hello_ = "hello", secret_ = "secret";
};

TEST_F(PackageTest, ReadsEntriesFromFolderAndZipPackages) {
  for (const fs::path& pkg : {folder_, zip_}) {
    SCOPED_TRACE(pkg.string());
    for (const auto& [entry, want] : std::vector<std::pair<std::string, std::string>>{
             {"assets/Sprites/a%20b.bytes", "sprite"},
             {"hello.txt", "hello"},
             {"./assets//Sprites/a b.bytes", "sprite"},
             {"%68ello.txt", "hello"},
         }) {
      ReadResult r = read_address(jar(pkg, entry));
      EXPECT_TRUE(r.ok()) << entry << ": " << r.error;
      EXPECT_EQ(text_of(r), want) << entry;
    }
  }
  // A symlink that stays inside the folder is fine.
  ReadResult r = read_address(jar(folder_, "link_in"));
  EXPECT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(text_of(r), "hello");
}

TEST_F(PackageTest, ReadsPlainFiles) {
  std::string path = escaped(folder_ / "hello.txt");
  for (const std::string& address : {"file://" + path, "file://localhost" + path, "FILE://" + path}) {
    ReadResult r = read_address(address);
    EXPECT_TRUE(r.ok()) << address << ": " << r.error;
    EXPECT_EQ(text_of(r), "hello") << address;
  }
  spit(root_ / "empty", "");
  ReadResult empty = read_address("file://" + (root_ / "empty").string());
  EXPECT_TRUE(empty.ok()) << empty.error;
  EXPECT_TRUE(empty.bytes.empty());
}

TEST_F(PackageTest, MissingOrUnreadableGivesEmptyBytesAndAnError) {
  spit(root_ / "broken.zip", "PK\x03\x04 this is not really a zip");
  const std::vector<std::string> addresses = {
      "file://" + (root_ / "nope.txt").string(),
      "file://" + root_.string(),  // a folder
      "file://relative/path",
      "file:///bad%zzescape",
      "file:///cut%2",
      jar(folder_, "missing.bytes"),
      jar(zip_, "missing.bytes"),
      jar(folder_, "assets"),  // a folder, not a file
      jar(zip_, "assets"),
      jar(root_ / "no such package", "hello.txt"),
      jar(root_ / "broken.zip", "hello.txt"),
      jar(folder_, ""),
      "jar:file://" + folder_.string() + "/hello.txt",  // no "!/"
      "jar:http://example.invalid/x.zip!/hello.txt",
      "http://example.invalid/hello.txt",
      "hello.txt",
      "",
  };
  for (const std::string& a : addresses) {
    ReadResult r = read_address(a);
    EXPECT_FALSE(r.ok()) << a;
    EXPECT_TRUE(r.bytes.empty()) << a;
  }
}

TEST_F(PackageTest, EntriesCannotLeaveThePackage) {
  const std::vector<std::string> both = {
      "../outside/secret.txt",
      "assets/../../outside/secret.txt",
      "assets/..",
      "%2e%2e/outside/secret.txt",
      "assets%2f..%2f..%2foutside/secret.txt",
      "/" + (root_ / "outside" / "secret.txt").string(),
      "%2f" + (root_ / "outside" / "secret.txt").string().substr(1),
      "..\\outside\\secret.txt",
      "hello.txt%5c",
      "hello.txt%00.png",
  };
  const std::vector<std::string> folder_only = {"link_out", "dir_out/secret.txt", "abs_link_out"};
  for (const fs::path& pkg : {folder_, zip_}) {
    std::vector<std::string> cases = both;
    if (pkg == folder_) cases.insert(cases.end(), folder_only.begin(), folder_only.end());
    for (const std::string& entry : cases) {
      ReadResult r = read_address(jar(pkg, entry));
      EXPECT_FALSE(r.ok()) << pkg << " ! " << entry;
      EXPECT_TRUE(r.bytes.empty()) << pkg << " ! " << entry;
    }
  }
}

TEST_F(PackageTest, BrowserPagesComeOnlyFromInsideTheFolderPackage) {
  spit(folder_ / "site" / "index.html", "index");
  spit(folder_ / "site" / "a page.html", "page");
  spit(root_ / "my pkg-next" / "page.html", "next door");
  fs::create_directories(folder_ / "bare");
  fs::create_directories(folder_ / "leaky");
  fs::create_symlink(root_ / "outside" / "secret.txt", folder_ / "leaky" / "index.html");
  const std::string pkg = folder_.string();
  auto address = [](const fs::path& p) { return file_address(p.string()); };
  const fs::path real = fs::canonical(folder_);

  // Inside: the file itself, a folder's index, a link that stays in.
  const std::vector<std::pair<std::string, fs::path>> opened = {
      {address(folder_ / "hello.txt"), real / "hello.txt"},
      {"file://localhost" + escaped(folder_ / "hello.txt"), real / "hello.txt"},
      {address(folder_ / "site" / "a page.html"), real / "site" / "a page.html"},
      {address(folder_ / "site"), real / "site" / "index.html"},
      {address(folder_ / "site") + "/", real / "site" / "index.html"},
      {address(folder_ / "link_in"), real / "hello.txt"},
  };
  for (const auto& [a, want] : opened) {
    PackageFile f = package_file(a, pkg);
    EXPECT_TRUE(f.ok()) << a << ": " << f.error;
    EXPECT_EQ(f.path, want.string()) << a;
  }

  const std::vector<std::string> refused = {
      address(root_ / "outside" / "secret.txt"),
      "file://" + escaped(folder_) + "/../outside/secret.txt",
      address(root_ / "my pkg-next" / "page.html"),  // a neighbour whose name starts the same
      address(folder_ / "link_out"),
      address(folder_ / "dir_out" / "secret.txt"),
      address(folder_ / "abs_link_out"),
      address(folder_ / "leaky"),  // its index points out
      address(folder_ / "bare"),   // no index
      address(folder_ / "missing.html"),
      "file://relative/hello.txt",
      "https://example.invalid/hello.txt",
      jar(folder_, "hello.txt"),
  };
  for (const std::string& a : refused) EXPECT_FALSE(package_file(a, pkg).ok()) << a;
  // A zip package has no file a browser could open.
  EXPECT_FALSE(package_file(address(zip_), zip_.string()).ok());

  // The address of a path reads back as that path.
  ReadResult r = read_address(address(folder_ / "site" / "a page.html"));
  EXPECT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(text_of(r), "page");
}

TEST(UrlScheme, IsTheLowerCasedPartBeforeTheColon) {
  for (const auto& [address, want] : std::vector<std::pair<std::string, std::string>>{
           {"market://details?id=x", "market"},
           {"HTTPS://example.invalid", "https"},
           {"file:///tmp/x", "file"},
           {"x-scheme.v2+z:rest", "x-scheme.v2+z"},
           {"no scheme here", ""},
           {"://empty", ""},
           {"1http://digit.first", ""},
           {"sp ace://x", ""},
           {"", ""},
       })
    EXPECT_EQ(url_scheme(address), want) << address;
}

}  // namespace
}  // namespace bz
