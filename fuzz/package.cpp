// Package reader: file:// and jar: addresses into a folder package and a zip package whose bytes
// the fuzzer writes. An entry never reads anything outside its package, a failed read gives no
// bytes, a read from a zip gives exactly the bytes of one of its entries (as libzip reads them on
// its own), and an archive that libzip writes from the input reads back exactly.
//
// Input: one byte picks the kind of address, the text up to the first newline follows the fixed
// package part of the address, and the rest is the zip file (or, for a written archive, the
// entry's bytes; the first byte's high bit picks deflate over storing).
#include "engine/core/package.h"

#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/harness.h"

using bz::fuzz::require;

namespace {

namespace fs = std::filesystem;

const std::string kHello = "hello from the package";
const std::string kSprite = "sprite bytes";
const std::string kSecret = "outside every package";

fs::path g_root;

void spit(const fs::path& p, const std::string& data) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << data;
  require(static_cast<bool>(out), "cannot write a work file");
}

bool is(const std::vector<uint8_t>& bytes, const std::string& s) {
  return bytes.size() == s.size() && std::equal(bytes.begin(), bytes.end(), s.begin(), [](uint8_t b, char c) {
           return b == static_cast<uint8_t>(c);
         });
}

int hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// file:// addresses may name any path on purpose; keep those inside the work folder.
bool climbs(const std::string& tail) {
  std::string d;
  for (size_t k = 0; k < tail.size(); ++k) {
    int hi = k + 2 < tail.size() ? hex(tail[k + 1]) : -1;
    int lo = hi >= 0 ? hex(tail[k + 2]) : -1;
    if (tail[k] == '%' && lo >= 0) {
      d += static_cast<char>(hi * 16 + lo);
      k += 2;
    } else {
      d += tail[k];
    }
  }
  return d.find("..") != std::string::npos;
}

// Whether some entry of the archive (among its first 64) holds exactly `bytes`.
bool some_entry_holds(const std::string& path, const std::vector<uint8_t>& bytes) {
  int code = 0;
  zip_t* za = zip_open(path.c_str(), ZIP_RDONLY, &code);
  if (!za) return false;
  bool found = false;
  const zip_int64_t n = std::min<zip_int64_t>(zip_get_num_entries(za, 0), 64);
  for (zip_int64_t i = 0; i < n && !found; ++i) {
    zip_file_t* f = zip_fopen_index(za, static_cast<zip_uint64_t>(i), 0);
    if (!f) continue;
    std::vector<uint8_t> got;
    uint8_t buf[65536];
    // One byte past the size sought is enough to tell a longer entry.
    for (zip_int64_t k; got.size() <= bytes.size() && (k = zip_fread(f, buf, sizeof buf)) > 0;)
      got.insert(got.end(), buf, buf + k);
    zip_fclose(f);
    found = got == bytes;
  }
  zip_discard(za);
  return found;
}

// A name that any archive may hold and an address names as it is.
bool plain_entry_name(const std::string& name) {
  if (name.empty() || name.size() > 200 || name[0] == '/' || name.back() == '/') return false;
  for (char c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '_' && c != '-' && c != '/')
      return false;
  for (size_t a = 0; a <= name.size();) {
    const size_t b = std::min(name.find('/', a), name.size());
    const std::string part = name.substr(a, b - a);
    if (part.empty() || part == "." || part == "..") return false;
    a = b + 1;
  }
  return true;
}

// Writes `bytes` as the archive's one entry `name` and reads it back through an address.
void round_trip(const std::string& name, const std::string& bytes, bool deflate) {
  const std::string path = (g_root / "written.zip").string();
  ::unlink(path.c_str());
  int code = 0;
  zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  require(za != nullptr, "libzip cannot make an archive");
  zip_source_t* src = zip_source_buffer(za, bytes.data(), bytes.size(), 0);
  require(src != nullptr, "libzip takes no buffer");
  const zip_int64_t index = zip_file_add(za, name.c_str(), src, ZIP_FL_ENC_UTF_8);
  require(index >= 0, "libzip adds no entry");
  zip_set_file_compression(za, static_cast<zip_uint64_t>(index), deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0);
  require(zip_close(za) == 0, "libzip writes no archive");
  const bz::ReadResult r = bz::read_address("jar:file://" + path + "!/" + name);
  require(r.ok(), "an entry written by libzip cannot be read");
  require(is(r.bytes, bytes), "an entry written by libzip reads back otherwise");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  std::string tmpl = std::string(base) + "/bz_fuzz_package_XXXXXX";
  require(::mkdtemp(tmpl.data()) != nullptr, "cannot make a work folder");
  g_root = tmpl;
  fs::create_directories(g_root / "pkg/assets/Sprites");
  fs::create_directories(g_root / "outside");
  spit(g_root / "pkg/hello.txt", kHello);
  spit(g_root / "pkg/assets/Sprites/a b.bytes", kSprite);
  spit(g_root / "outside/secret.txt", kSecret);
  // Links inside the package: one stays in, two lead out.
  fs::create_symlink("hello.txt", g_root / "pkg/link_in");
  fs::create_symlink("../outside/secret.txt", g_root / "pkg/link_out");
  fs::create_directory_symlink("../outside", g_root / "pkg/dir_out");
  fs::create_directory_symlink(g_root / "outside", g_root / "pkg/abs_out");
  std::atexit([] {
    std::error_code ec;
    fs::remove_all(g_root, ec);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string in(reinterpret_cast<const char*>(data) + 1, size - 1);
  const size_t nl = in.find('\n');
  const std::string tail = in.substr(0, nl);
  const std::string zip = nl == std::string::npos ? "" : in.substr(nl + 1);
  const std::string root = g_root.string();

  enum Kind { kZip, kFolder, kFolderLocalhost, kFile, kWrittenZip };
  const Kind kind = static_cast<Kind>((data[0] & 0x7f) % 5);
  if (kind == kWrittenZip) {
    // Kept small: every input is written and read back whole.
    if (plain_entry_name(tail)) round_trip(tail, zip.substr(0, 1 << 16), data[0] & 0x80);
    return 0;
  }
  std::string address;
  switch (kind) {
    case kZip:
      spit(g_root / "pkg.zip", zip);
      address = "jar:file://" + root + "/pkg.zip!/" + tail;
      break;
    case kFolder:
      address = "jar:file://" + root + "/pkg!/" + tail;
      break;
    case kFolderLocalhost:
      address = "JAR:File://localhost" + root + "/pkg!/" + tail;
      break;
    case kFile:
      if (climbs(tail)) return 0;
      address = "file://" + root + "/pkg/" + tail;
      break;
    case kWrittenZip:
      return 0;
  }

  const bz::ReadResult r = bz::read_address(address);
  if (!r.ok()) {
    require(r.bytes.empty(), "a failed read gave bytes");
    require(r.error.rfind(address, 0) == 0, "an error does not name its address");
    return 0;
  }
  switch (kind) {
    case kFolder:
    case kFolderLocalhost:
      require(is(r.bytes, kHello) || is(r.bytes, kSprite), "an entry read something outside its package");
      break;
    case kFile:
      require(is(r.bytes, kHello) || is(r.bytes, kSprite) || is(r.bytes, kSecret),
              "a file read made up bytes");
      break;
    case kZip:
      require(some_entry_holds(root + "/pkg.zip", r.bytes), "a zip read gave bytes that no entry holds");
      break;
    case kWrittenZip:
      break;
  }
  return 0;
}
