// Package reader: file:// and jar: addresses into a folder package and a zip package whose bytes
// the fuzzer writes. An entry never reads anything outside its package, and a failed read gives
// no bytes.
//
// Input: one byte picks the kind of address, the text up to the first newline follows the fixed
// package part of the address, and the rest is the zip file.
#include "engine/core/package.h"

#include <sys/stat.h>
#include <unistd.h>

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
  return bytes.size() == s.size() && std::equal(bytes.begin(), bytes.end(), s.begin());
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

  enum Kind { kZip, kFolder, kFolderLocalhost, kFile };
  const Kind kind = static_cast<Kind>(data[0] % 4);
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
      break;
  }
  return 0;
}
