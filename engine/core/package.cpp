/*
 * Turns a file address into the bytes it names, or into an error text. The public reads go through
 * read_named(), which catches exceptions and puts the address before the error, to read_any(),
 * which picks the reader by scheme. A plain address goes straight to read_plain_file(); read_jar()
 * splits a jar address, cleans the entry's name and reads it from a folder or a zip archive. Names
 * are percent-decoded before they are checked, and folder entries are resolved through symlinks
 * before they are compared with the package root. package_file() makes the same comparison but
 * gives back a path instead of bytes.
 */
#include "engine/core/package.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifndef __EMSCRIPTEN__
#include <zip.h>
#endif

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string_view>
#include <utility>

#include "engine/core/shared_library.h"
#include "platform/engine/web.h"

namespace bz {
namespace {

ReadResult fail(std::string error) {
  ReadResult r;
  r.error = std::move(error);
  return r;
}

// prefix must already be lower case: only s is folded, and only its ASCII letters, so the locale
// plays no part.
bool starts_with_nocase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t k = 0; k < prefix.size(); ++k) {
    char c = s[k];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[k]) return false;
  }
  return true;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool percent_decode(std::string_view in, std::string& out) {
  out.clear();
  for (size_t k = 0; k < in.size(); ++k) {
    if (in[k] != '%') {
      out += in[k];
      continue;
    }
    // Both digits must lie inside the input: "%41" gives 4 * 16 + 1 = 65, an 'A', while "%4" at
    // the end is refused. A bad first digit leaves lo at -1 too, so one test covers both.
    int hi = k + 2 < in.size() ? hex_digit(in[k + 1]) : -1;
    int lo = hi >= 0 ? hex_digit(in[k + 2]) : -1;
    if (lo < 0) return false;
    out += static_cast<char>(hi * 16 + lo);
    k += 2;
  }
  return true;
}

// The part after "file://": an optional "localhost", then an absolute path.
bool file_path(std::string_view rest, std::string& path, std::string& error) {
  // Removes the nine letters of the name but leaves the slash, so "localhost/a" becomes "/a"; any
  // other host fails the test below.
  if (starts_with_nocase(rest, "localhost/")) rest.remove_prefix(9);
  if (rest.empty() || rest[0] != '/') {
    error = "not an absolute file address";
    return false;
  }
  if (!percent_decode(rest, path)) {
    error = "bad percent escape in path";
    return false;
  }
  // A decoded "%00" would end the path early in the C calls that take it, and they would open
  // another file than the one named.
  if (path.find('\0') != std::string::npos) {
    error = "NUL in path";
    return false;
  }
  return true;
}

// Checked after decoding, so "%2e%2e" and "%5c" are caught too.
bool clean_entry(std::string_view raw, std::string& entry, std::string& error) {
  std::string decoded;
  if (!percent_decode(raw, decoded)) {
    error = "bad percent escape in entry";
    return false;
  }
  if (decoded.empty() || decoded[0] == '/') {
    error = "entry must be a relative name";
    return false;
  }
  if (decoded.find('\\') != std::string::npos || decoded.find('\0') != std::string::npos) {
    error = "entry holds a backslash or NUL";
    return false;
  }
  entry.clear();
  size_t pos = 0;
  // Runs once more when pos equals the size, for the empty segment after a trailing slash. From
  // "a//./b/" the empty and "." segments are dropped and entry becomes "a/b".
  while (pos <= decoded.size()) {
    size_t end = std::min(decoded.find('/', pos), decoded.size());
    std::string_view seg = std::string_view(decoded).substr(pos, end - pos);
    pos = end + 1;
    // Refused outright rather than resolved, so "a/../b" fails too although it would stay inside.
    if (seg == "..") {
      error = "entry leaves its package";
      return false;
    }
    if (seg.empty() || seg == ".") continue;
    if (!entry.empty()) entry += '/';
    entry += seg;
  }
  if (entry.empty()) {
    error = "entry must be a relative name";
    return false;
  }
  return true;
}

std::string too_large(const std::string& what, uint64_t max_bytes) {
  return what + " holds more than " + std::to_string(max_bytes) + " bytes";
}

// One read(2) a signal does not cut short: the bytes read, 0 at the end, -1 on an error.
ssize_t read_retrying(int fd, uint8_t* at, size_t n) {
  for (;;) {
    const ssize_t got = ::read(fd, at, n);
    if (got >= 0 || errno != EINTR) return got;
  }
}

ReadResult read_failed(int fd, const std::string& path) {
  // The text is built first because close() may overwrite errno.
  std::string e = "cannot read " + path + ": " + std::strerror(errno);
  ::close(fd);
  return fail(e);
}

// A head read (head set) gives at most *head bytes from the start and the file's size in *head.
ReadResult read_plain_file(const std::string& path, uint64_t max_bytes, uint64_t* head) {
  // Non-blocking, so a FIFO (or a device) put in the package is refused instead of waited on.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return fail("cannot open " + path + ": " + std::strerror(errno));
  ReadResult r;
  struct stat st;
  // Asked of the open descriptor, not of the path, so the file checked is the file read even if
  // the name is replaced meanwhile.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return fail(path + " is not a regular file");
  }
  if (static_cast<uint64_t>(st.st_size) > max_bytes) {
    ::close(fd);
    return fail(path + " is " + std::to_string(st.st_size) + " bytes, more than the " +
                std::to_string(max_bytes) + " allowed");
  }
  // A file no longer than the head falls through to the whole read, which sets *head to the bytes
  // really read.
  if (head && *head < static_cast<uint64_t>(st.st_size)) {
    r.bytes.resize(static_cast<size_t>(*head));
    size_t got = 0;
    while (got < r.bytes.size()) {
      const ssize_t n = read_retrying(fd, r.bytes.data() + got, r.bytes.size() - got);
      if (n < 0) return read_failed(fd, path);
      // The file shrank since fstat(); the resize below drops the unfilled tail.
      if (n == 0) break;
      got += static_cast<size_t>(n);
    }
    r.bytes.resize(got);
    *head = static_cast<uint64_t>(st.st_size);
    ::close(fd);
    return r;
  }
  // Straight into the result: no 64 KB block on the reading thread's stack and no second copy.
  // One byte over the size, to see a file that grew while it is read.
  r.bytes.resize(static_cast<size_t>(st.st_size) + 1);
  size_t got = 0;
  for (;;) {
    if (got == r.bytes.size()) {
      // A full buffer means the file outgrew the size fstat() gave. It grows by up to 64 KB, but
      // to no more than one byte past max_bytes: with 10 bytes of room it gains 11, and filling
      // the eleventh shows that the limit is broken. room cannot wrap, since a got above max_bytes
      // has already returned.
      const uint64_t room = max_bytes - got;
      r.bytes.resize(got + static_cast<size_t>(room >= 65536 ? 65536 : room + 1));
    }
    const ssize_t n = read_retrying(fd, r.bytes.data() + got, r.bytes.size() - got);
    if (n < 0) return read_failed(fd, path);
    if (n == 0) break;
    got += static_cast<size_t>(n);
    if (got > max_bytes) {
      ::close(fd);
      return fail(too_large(path, max_bytes));
    }
  }
  r.bytes.resize(got);
  if (head) *head = got;
  ::close(fd);
  return r;
}

ReadResult read_from_folder(const std::string& package, const std::string& entry, uint64_t max_bytes,
                            uint64_t* head) {
  char buf[PATH_MAX];
  if (!::realpath(package.c_str(), buf)) return fail("cannot open package " + package);
  std::string root = buf;
  std::string wanted = root + "/" + entry;
  if (!::realpath(wanted.c_str(), buf)) return fail("no entry " + entry + " in " + package);
  std::string real = buf;
  // A symlink inside the package may point anywhere; only its final target counts.
  std::string prefix = root == "/" ? root : root + "/";
  // The slash at the end of prefix matters: for the root "/data/app" it keeps out "/data/app2/x",
  // which a comparison with the bare root would let in.
  if (real.compare(0, prefix.size(), prefix) != 0) return fail("entry " + entry + " leaves its package");
  return read_plain_file(real, max_bytes, head);
}

#ifndef __EMSCRIPTEN__
// libzip brings libcrypto and libbz2 along: about 4 ms and 2 MB at every start, for packages
// that are folders in every normal run. So it is opened at the first zip package instead.
#define BZ_ZIP_FUNCTIONS(X) \
  X(zip_, open) X(zip_, error_init_with_code) X(zip_, error_strerror) X(zip_, error_fini) \
  X(zip_, name_locate) X(zip_, fopen_index) X(zip_, strerror) X(zip_, stat_init) \
  X(zip_, stat_index) X(zip_, fread) X(zip_, file_strerror) X(zip_, fclose) X(zip_, discard)

struct ZipLibrary {
  BZ_ZIP_FUNCTIONS(BZ_LIBRARY_MEMBER)
  std::string error;  // empty when every function is there
};

const ZipLibrary& zip_library() {
  // The lambda runs once, on the first call, even when several threads make that call together. A
  // failure is kept as well, so later zip packages get the same error without another try.
  static const ZipLibrary z = [] {
    SharedLibrary lib(BZ_LIBZIP_SONAME);
    ZipLibrary out;
    BZ_ZIP_FUNCTIONS(BZ_LIBRARY_BIND)
    if (!lib.ok()) out.error = "zip packages need " + lib.error();
    return out;
  }();
  return z;
}

// Once the archive is open, a failure sets r.error and goes on to the shared end instead of
// returning, so that discard() closes the archive and the bytes of a half-read entry are dropped.
ReadResult read_from_zip(const std::string& package, const std::string& entry, uint64_t max_bytes) {
  const ZipLibrary& z = zip_library();
  if (!z.error.empty()) return fail(z.error);
  int code = 0;
  zip_t* za = z.open(package.c_str(), ZIP_RDONLY, &code);
  if (!za) {
    zip_error_t ze;
    z.error_init_with_code(&ze, code);
    std::string e = "cannot open package " + package + ": " + z.error_strerror(&ze);
    z.error_fini(&ze);
    return fail(e);
  }
  ReadResult r;
  const std::string what = "entry " + entry + " in " + package;
  zip_int64_t index = z.name_locate(za, entry.c_str(), 0);
  zip_stat_t st;
  z.stat_init(&st);
  zip_file_t* f = nullptr;
  if (index < 0) {
    r.error = "no entry " + entry + " in " + package;
  } else if (z.stat_index(za, static_cast<zip_uint64_t>(index), 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE) &&
             st.size > max_bytes) {
    r.error = what + " is " + std::to_string(st.size) + " bytes, more than the " + std::to_string(max_bytes) +
              " allowed";
  } else if (!(f = z.fopen_index(za, static_cast<zip_uint64_t>(index), 0))) {
    r.error = "cannot open " + what + ": " + z.strerror(za);
  } else {
    // The directory's size is only a hint: a damaged archive may claim anything, so what the entry
    // really holds is counted too.
    if (st.valid & ZIP_STAT_SIZE) r.bytes.reserve(static_cast<size_t>(st.size));
    uint8_t buf[65536];
    for (;;) {
      zip_int64_t n = z.fread(f, buf, sizeof buf);
      if (n < 0) {
        r.error = "cannot read " + what + ": " + z.file_strerror(f);
        break;
      }
      if (n == 0) break;
      // Compared with the room left, which cannot wrap because bytes never grows past max_bytes:
      // with a limit of 100 and 90 held, a block of 11 is refused before it is added.
      if (static_cast<uint64_t>(n) > max_bytes - r.bytes.size()) {
        r.error = too_large(what, max_bytes);
        break;
      }
      r.bytes.insert(r.bytes.end(), buf, buf + n);
    }
    z.fclose(f);
  }
  z.discard(za);
  if (!r.ok()) r.bytes = {};
  return r;
}
#else
// The browser's package is a folder of files beside the page.
ReadResult read_from_zip(const std::string& package, const std::string&, uint64_t) {
  return fail("zip packages are not read in the browser: " + package);
}
#endif

ReadResult read_jar(std::string_view rest, uint64_t max_bytes, uint64_t* head) {
  if (!starts_with_nocase(rest, "file://")) return fail("jar address must hold a file:// package");
  rest.remove_prefix(7);
  // Searched before decoding, and the first match wins, so a "!/" inside the package's own path
  // must be written "%21/".
  size_t bang = rest.find("!/");
  if (bang == std::string_view::npos) return fail("jar address without !/");
  std::string package, entry, error;
  if (!file_path(rest.substr(0, bang), package, error)) return fail(error);
  if (!clean_entry(rest.substr(bang + 2), entry, error)) return fail(error);
  struct stat st;
  if (::stat(package.c_str(), &st) != 0) return fail("package not found: " + package);
  if (S_ISDIR(st.st_mode)) return read_from_folder(package, entry, max_bytes, head);
  if (S_ISREG(st.st_mode)) {
    // A zip entry is read whole: its size in the directory is only a hint.
    ReadResult r = read_from_zip(package, entry, max_bytes);
    if (head) *head = r.bytes.size();
    return r;
  }
  return fail("package is neither a folder nor a zip file: " + package);
}

ReadResult read_any(const std::string& address, uint64_t max_bytes, uint64_t* head) {
  std::string_view a = address;
  if (starts_with_nocase(a, "file://")) {
    std::string path, error;
    if (!file_path(a.substr(7), path, error)) return fail(error);
    return read_plain_file(path, max_bytes, head);
  }
  if (starts_with_nocase(a, "jar:")) return read_jar(a.substr(4), max_bytes, head);
  return fail("unsupported address: " + address);
}

bool is_regular_file(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::string url_scheme(const std::string& address) {
  // RFC 3986: a letter, then letters, digits, "+", "-" or ".", up to the colon.
  size_t colon = address.find(':');
  if (colon == std::string::npos || colon == 0) return {};
  std::string scheme;
  for (size_t k = 0; k < colon; ++k) {
    char c = address[k];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    const bool letter = c >= 'a' && c <= 'z';
    // The first character must be a letter, so "1a:x" gives an empty scheme, as does "a b:x" for
    // its space; "JAR:x" gives "jar".
    if (!letter && (k == 0 || !((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'))) return {};
    scheme += c;
  }
  return scheme;
}

// Resolves both the address and the package to real paths and accepts the file only when it lies
// under the package. out.path is set at the very end, after every check has passed.
PackageFile package_file(const std::string& address, const std::string& package) {
  PackageFile out;
  std::string_view a = address;
  std::string path;
  if (!starts_with_nocase(a, "file://")) {
    out.error = "not a file address";
    return out;
  }
  if (!file_path(a.substr(7), path, out.error)) return out;
  char buf[PATH_MAX];
  struct stat st;
  if (!::realpath(package.c_str(), buf) || ::stat(buf, &st) != 0 || !S_ISDIR(st.st_mode)) {
    out.error = "the package is not a folder";
    return out;
  }
  const std::string root = buf;
  if (!::realpath(path.c_str(), buf)) {
    out.error = "no such file";
    return out;
  }
  std::string real = buf;
  // A symlink inside the package may point anywhere; only its final target counts.
  const std::string prefix = root == "/" ? root : root + "/";
  if (real.compare(0, prefix.size(), prefix) != 0) {
    out.error = "outside the package";
    return out;
  }
  if (::stat(real.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    // The index may itself be a symlink out of the package.
    if (!::realpath((real + "/index.html").c_str(), buf) ||
        std::string(buf).compare(0, prefix.size(), prefix) != 0) {
      out.error = "a folder without an index.html in the package";
      return out;
    }
    // The folder is replaced by its resolved index.html, which still has to pass the regular-file
    // test below.
    real = buf;
  }
  if (!is_regular_file(real)) {
    out.error = "not a regular file";
    return out;
  }
  out.path = real;
  return out;
}

std::string file_address(const std::string& path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "file://";
  // The bytes are taken as unsigned so that one above 127 gives table indexes from 0 to 15, not
  // negative ones: 0xE9 becomes "%E9".
  for (unsigned char c : path) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '/' || c == '-' || c == '_' || c == '.' || c == '~';
    if (plain) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

uint64_t read_limit(const std::string& address) {
  const std::string_view a = address;
  // The size test comes first because a.size() - 4 would wrap on a shorter address. Case is
  // ignored, so "A.WAV" gets the sound limit too.
  const bool sound = a.size() >= 4 && starts_with_nocase(a.substr(a.size() - 4), ".wav");
  return sound ? kMaxSoundFileBytes : kMaxPictureFileBytes;
}

#ifndef __EMSCRIPTEN__
std::string zip_archive_error(const std::string& path) {
  const ZipLibrary& z = zip_library();
  if (!z.error.empty()) return z.error;
  int code = 0;
  zip_t* za = z.open(path.c_str(), ZIP_RDONLY, &code);
  if (za) {
    z.discard(za);
    return {};
  }
  zip_error_t ze;
  z.error_init_with_code(&ze, code);
  std::string e = z.error_strerror(&ze);
  z.error_fini(&ze);
  return e;
}
#else
std::string zip_archive_error(const std::string&) { return "zip packages are not read in the browser"; }
#endif

ReadResult read_address(const std::string& address) { return read_address(address, read_limit(address)); }

namespace {

// An exception, such as std::bad_alloc while a buffer grows, becomes an ordinary error result
// here, so callers have one kind of failure to handle.
ReadResult read_named(const std::string& address, uint64_t max_bytes, uint64_t* head) {
  try {
    ReadResult r = read_any(address, max_bytes, head);
    if (!r.ok()) r.error = address + ": " + r.error;
    return r;
  } catch (const std::exception& e) {
    return fail(address + ": " + e.what());
  }
}

}  // namespace

ReadResult read_address(const std::string& address, uint64_t max_bytes) {
  return read_named(address, max_bytes, nullptr);
}

ReadResult read_address_head(const std::string& address, size_t head_bytes, uint64_t& file_size) {
  // Goes in as the bytes wanted and comes back as the whole file's size: for a 5000-byte file and
  // a 100-byte head, 100 becomes 5000.
  uint64_t head = head_bytes;
  ReadResult r = read_named(address, read_limit(address), &head);
  // After a failure head may still hold the length asked for, so it is not passed on as a size.
  file_size = r.ok() ? head : 0;
  return r;
}

}  // namespace bz
