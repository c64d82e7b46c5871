/*
 * Checks that reading by address returns the right bytes from a folder package, a zip package or a
 * plain file, and that what must not be read comes back as an error with no bytes. The fixture
 * builds both packages afresh in a temporary folder for each of its tests, next to a file that
 * must stay out of reach. Tests turn paths into addresses with the fixture's helpers, hand them to
 * the readers, and compare the text, or look for words in the error that tell which rule refused
 * it. The same entries go through folder and zip where both can hold them, so the two kinds of
 * package are held to one behaviour. Read limits and address schemes are pure string questions and
 * need no fixture.
 */
#include "engine/core/package.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include "platform/engine/web.h"

namespace bz {
namespace {

namespace fs = std::filesystem;

// Built from the iterator pair, so NUL bytes are kept and a comparison covers the full length.
std::string text_of(const ReadResult& r) { return std::string(r.bytes.begin(), r.bytes.end()); }

// Parent folders are made first, so one call can lay down a nested file such as site/index.html; a
// file already there is replaced.
void spit(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << text;
}

void add_to_zip(zip_t* za, const std::string& name, const std::string& data) {
  // The last argument, 0, leaves the buffer with the caller: libzip neither copies nor frees it,
  // so data must be a string that outlives the zip_close call.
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
    // mkdtemp writes the chosen name over the X's in place, so tmpl holds the real folder name
    // only after this call.
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    root_ = tmpl;
    // The space in both package names is deliberate work for the address code: without decoding
    // %20, no address made by jar() would find its package.
    folder_ = root_ / "my pkg";
    zip_ = root_ / "my pkg.zip";
    spit(root_ / "outside" / "secret.txt", "secret");
    spit(folder_ / "assets" / "Sprites" / "a b.bytes", "sprite");
    spit(folder_ / "hello.txt", "hello");
    // A relative link target counts from the folder the link is in, so this one climbs from "my
    // pkg" to the root and down into outside. The absolute link below reaches the same file
    // without any "..".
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
    // The archive really holds an entry with this climbing name, so a reader that merely looked
    // names up would find it and return "secret". A refusal therefore can't be put down to a
    // missing entry.
    add_to_zip(za, "../outside/secret.txt", secret_);
    ASSERT_EQ(zip_close(za), 0);
  }
  // remove_all deletes the symlinks themselves and does not follow them.
  void TearDown() override { fs::remove_all(root_); }

  // Escapes spaces and nothing else: "my pkg" becomes "my%20pkg", while a "%" in a path would pass
  // through and be read as the start of an escape.
  static std::string escaped(const fs::path& p) {
    std::string out;
    for (char c : p.string()) out += c == ' ' ? std::string("%20") : std::string(1, c);
    return out;
  }
  // Only the package path is escaped. The entry goes in as given, so a test can pass raw forms
  // such as "%2e%2e" and know they arrive unchanged.
  static std::string jar(const fs::path& package, const std::string& entry) {
    return "jar:file://" + escaped(package) + "!/" + entry;
  }

  fs::path root_, folder_, zip_;
  std::string sprite_ = "sprite", hello_ = "hello", secret_ = "secret";
};

TEST_F(PackageTest, ReadsEntriesFromFolderAndZipPackages) {
  for (const fs::path& pkg : {folder_, zip_}) {
    SCOPED_TRACE(pkg.string());
    // Four spellings for two entries: %68 is "h", and "./" and "//" add nothing to the path. The
    // zip stores only the plain names, so there the entry has to be decoded and tidied before it
    // is looked up.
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
  // A localhost host part and an upper-case scheme mean the same as the short form.
  for (const std::string& address : {"file://" + path, "file://localhost" + path, "FILE://" + path}) {
    ReadResult r = read_address(address);
    EXPECT_TRUE(r.ok()) << address << ": " << r.error;
    EXPECT_EQ(text_of(r), "hello") << address;
  }
  // An empty file is a success with no bytes, so callers must tell failure by ok() and not by an
  // empty result.
  spit(root_ / "empty", "");
  ReadResult empty = read_address("file://" + (root_ / "empty").string());
  EXPECT_TRUE(empty.ok()) << empty.error;
  EXPECT_TRUE(empty.bytes.empty());
}

TEST_F(PackageTest, MissingOrUnreadableGivesEmptyBytesAndAnError) {
  // Begins with the signature of a zip's local header but has no central directory, so it fails
  // when opened as an archive and not for its first bytes.
  spit(root_ / "broken.zip", "PK\x03\x04 this is not really a zip");
  // Among the malformed ones, "relative" stands where a host belongs, "%zz" has no hex digits and
  // "%2" is cut off after one.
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
  // Some of these work only after decoding: %2e is a dot, %2f a slash, %5c a backslash.
  // "hello.txt%00.png" decodes to a name with a NUL inside, which a C file call would take as
  // "hello.txt", so it must be refused although that file exists.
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
    // The links exist only on disk; in the zip these names would fail just for being missing and
    // prove nothing.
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
  // Expected paths start from the canonical folder because the result has its links resolved, and
  // the temporary folder may itself be reached through one.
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
  // The package is given as a plain path and the page as an address. The returned path names the
  // final file, so a folder's address yields its index.html and link_in yields hello.txt.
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

// Sets the uncompressed size that the zip at path records for entry, in its local header and in
// the central directory, to claimed.
void claim_size(const fs::path& path, const std::string& entry, uint32_t claimed) {
  // Opening for both reading and writing without trunc keeps the existing content, which is
  // patched in memory and then written back over itself.
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  std::string z((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  // Zip numbers are little-endian. Going through uint8_t stops a byte of 0x80 or more from being
  // sign-extended where char is signed. The bytes 0c 00 give 12, the length of "hidden.bytes".
  auto le16 = [&](size_t at) { return uint32_t(uint8_t(z[at])) | uint32_t(uint8_t(z[at + 1])) << 8; };
  int patched = 0;
  // 46 is the fixed part of a directory entry, the longer of the two headers, so this bound keeps
  // each offset used below inside the string.
  for (size_t at = 0; at + 46 < z.size(); ++at) {
    // Where the size, the name's length and the name are in a local header or a directory entry.
    size_t size_at = 0, len_at = 0, name_at = 0;
    if (z.compare(at, 4, "PK\x03\x04") == 0) {
      size_at = at + 22, len_at = at + 26, name_at = at + 30;
    } else if (z.compare(at, 4, "PK\x01\x02") == 0) {
      size_at = at + 24, len_at = at + 28, name_at = at + 46;
    } else {
      continue;
    }
    const size_t name_len = le16(len_at);
    if (name_len != entry.size() || z.compare(name_at, name_len, entry) != 0) continue;
    // Lowest byte first: a claim of 100 is written as 64 00 00 00.
    for (int k = 0; k < 4; ++k) z[size_at + k] = static_cast<char>(claimed >> (8 * k));
    ++patched;
  }
  // One local header and one directory entry must match. Any other count returns here, before the
  // file is written.
  ASSERT_EQ(patched, 2) << entry;
  f.seekp(0);
  // The length hasn't changed, so the offsets recorded in the directory still hold.
  f.write(z.data(), static_cast<std::streamsize>(z.size()));
}

// A FIFO is never waited on: an open that blocks is let go by opening its other end.
ReadResult read_with_deadline(const std::string& address, const fs::path& fifo) {
  // The lambda borrows address by reference, which holds because both ways out call get() and so
  // wait for the thread to finish.
  auto pending = std::async(std::launch::async, [&] { return read_address(address); });
  if (pending.wait_for(std::chrono::seconds(5)) == std::future_status::ready) return pending.get();
  ADD_FAILURE() << address << " waits on its FIFO";
  // O_NONBLOCK makes this open return at once; it gives -1 when nobody has the FIFO open for
  // reading, hence the check before close.
  const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
  ReadResult r = pending.get();
  if (fd >= 0) ::close(fd);
  return r;
}

TEST_F(PackageTest, EntriesThatAreNotPlainFilesOrAreTooLargeAreRefusedUnread) {
  const fs::path fifo = folder_ / "assets" / "Sprites" / "pipe.bytes";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
  ASSERT_EQ(::mkfifo((folder_ / "assets" / "pipe.wav").c_str(), 0600), 0);
  for (const std::string& a : {jar(folder_, "assets/Sprites/pipe.bytes"), "file://" + escaped(fifo),
                               jar(folder_, "assets/pipe.wav")}) {
    // The FIFO passed along must be the one the address names, or a blocked open would not be
    // released.
    ReadResult r =
        read_with_deadline(a, a.find(".wav") != std::string::npos ? folder_ / "assets/pipe.wav" : fifo);
    EXPECT_FALSE(r.ok()) << a;
    EXPECT_NE(r.error.find("not a regular file"), std::string::npos) << r.error;
  }

  // Sparse files one byte over the limit of their kind: refused by their size, before a read.
  struct Sized {
    std::string entry;
    uint64_t limit;
  };
  for (const Sized& c : {Sized{"assets/Sprites/huge.bytes", kMaxPictureFileBytes},
                         Sized{"assets/huge.wav", kMaxSoundFileBytes}}) {
    const fs::path p = folder_ / c.entry;
    { std::ofstream touch(p); }
    // Growing a file this way leaves a hole, so the size is real without the data being written.
    fs::resize_file(p, c.limit + 1);
    ReadResult r = read_address(jar(folder_, c.entry));
    EXPECT_FALSE(r.ok()) << c.entry;
    EXPECT_TRUE(r.bytes.empty());
    EXPECT_NE(r.error.find(std::to_string(c.limit + 1) + " bytes, more than the " + std::to_string(c.limit)),
              std::string::npos)
        << r.error;
    // The same file, one byte shorter, must now load, which pins the comparison to "more than" the
    // limit.
    fs::resize_file(p, c.limit);
    EXPECT_TRUE(read_address(jar(folder_, c.entry)).ok()) << "exactly the limit is allowed";
  }

  // One byte over the picture limit inflates from a few kilobytes. Told by the zip directory, it is
  // refused before a byte is inflated; hidden behind a small claim, reading stops at the limit.
  const fs::path bomb = root_ / "bomb.zip";
  const std::string zeros(kMaxPictureFileBytes + 1, '\0');
  int err = 0;
  zip_t* za = zip_open(bomb.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  ASSERT_NE(za, nullptr);
  add_to_zip(za, "told.bytes", zeros);
  add_to_zip(za, "hidden.bytes", zeros);
  ASSERT_EQ(zip_close(za), 0);
  // The archive stays under 1 MiB, so a refusal has to come from the entry's size and not from the
  // archive's.
  ASSERT_LT(fs::file_size(bomb), 1u << 20);
  // Must follow zip_close, which is what writes the headers to be patched.
  claim_size(bomb, "hidden.bytes", 100);
  ReadResult told = read_address(jar(bomb, "told.bytes"));
  EXPECT_FALSE(told.ok());
  EXPECT_NE(told.error.find(std::to_string(zeros.size()) + " bytes, more than the"), std::string::npos)
      << told.error;
  ReadResult hidden = read_address(jar(bomb, "hidden.bytes"));
  EXPECT_FALSE(hidden.ok());
  EXPECT_TRUE(hidden.bytes.empty());
  // The wording differs from the told case: the claim of 100 passes the size check, so this error
  // can only come from counting bytes while inflating.
  EXPECT_NE(hidden.error.find("holds more than " + std::to_string(kMaxPictureFileBytes) + " bytes"),
            std::string::npos)
      << hidden.error;
  // A caller's own limit, smaller than its kind's.
  ReadResult small = read_address(jar(folder_, "hello.txt"), 4);
  EXPECT_FALSE(small.ok());
  // hello.txt is 5 bytes: a limit of 4 refuses it and a limit of 5 lets it through.
  EXPECT_TRUE(read_address(jar(folder_, "hello.txt"), 5).ok());
}

// A head read keeps every rule of a whole read; a zip entry comes whole, since its size in the
// directory is only the archive's claim.
TEST_F(PackageTest, AHeadReadGivesTheFirstBytesAndTheWholeFilesSize) {
  struct Case {
    std::string address;
    size_t head;
    std::string want;
  };
  const std::string plain = "file://" + escaped(folder_ / "hello.txt");
  // Asking for 3 bytes of "hello" gives "hel", and asking for 64 gives just the 5 there are; the
  // reported size is 5 either way.
  for (const Case& c : {Case{jar(folder_, "hello.txt"), 3, "hel"}, Case{plain, 3, "hel"},
                        Case{jar(folder_, "hello.txt"), 5, "hello"}, Case{plain, 64, "hello"},
                        Case{jar(zip_, "hello.txt"), 3, "hello"}}) {
    uint64_t size = 0;
    ReadResult r = read_address_head(c.address, c.head, size);
    EXPECT_TRUE(r.ok()) << c.address << ": " << r.error;
    EXPECT_EQ(text_of(r), c.want) << c.address;
    EXPECT_EQ(size, 5u) << c.address;
  }
  const fs::path huge = folder_ / "assets" / "huge.wav";
  { std::ofstream touch(huge); }
  // Only 16 bytes are asked for below, yet the file is refused, since the limit applies to its
  // whole size.
  fs::resize_file(huge, kMaxSoundFileBytes + 1);
  for (const std::string& a :
       {jar(folder_, "missing.wav"), jar(folder_, "link_out"), jar(zip_, "missing.wav"),
        jar(folder_, "assets/huge.wav"), "file://" + escaped(folder_)}) {
    // Starts at 1 so that the check for 0 proves a failed read sets it.
    uint64_t size = 1;
    ReadResult r = read_address_head(a, 16, size);
    EXPECT_FALSE(r.ok()) << a;
    EXPECT_TRUE(r.bytes.empty()) << a;
    EXPECT_EQ(size, 0u) << a;
  }
}

// The ending is compared without regard to case and needs its dot: "x.WAV" is a sound, while a
// file named just "wav" gets the picture limit.
TEST(ReadLimit, SoundsHaveTheirsAndEverythingElseAPictures) {
  EXPECT_EQ(read_limit("jar:file:///p!/assets/fx_on.wav"), kMaxSoundFileBytes);
  EXPECT_EQ(read_limit("file:///p/StreamingAssets/x.WAV"), kMaxSoundFileBytes);
  EXPECT_EQ(read_limit("jar:file:///p!/assets/Sprites/a.bytes"), kMaxPictureFileBytes);
  EXPECT_EQ(read_limit("file:///p/wav"), kMaxPictureFileBytes);
}

TEST(UrlScheme, IsTheLowerCasedPartBeforeTheColon) {
  // A scheme starts with a letter and goes on with letters, digits, "+", "-" or "."; a leading
  // digit, a space, nothing before the colon or no colon at all gives an empty string.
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
