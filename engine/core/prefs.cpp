#include "platform/prefs.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/engine/log.h"

namespace bz {
namespace {

struct Value {
  bool is_int = false;
  int i = 0;
  std::string s;
};
using Map = std::map<std::string, Value>;

struct Store {
  bool file = false;
  bool refused = false;  // the path names something other than a file, said once
  std::string path;
  Map values;
};

Store& store() {
  static Store s;
  return s;
}

// File layout: this header line, then one "i|s <TAB> key <TAB> value" line per entry.
// Tabs, newlines, CR, NUL and backslashes inside keys and values are backslash-escaped.
constexpr std::string_view kHeader = "buzzbox-prefs 1";

std::string errno_text() { return std::strerror(errno); }

void escape_into(std::string& out, std::string_view in) {
  for (char c : in) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\0':
        out += "\\0";
        break;
      default:
        out += c;
    }
  }
}

bool unescape(std::string_view in, std::string& out) {
  out.clear();
  for (size_t k = 0; k < in.size(); ++k) {
    char c = in[k];
    if (c != '\\') {
      out += c;
      continue;
    }
    if (++k == in.size()) return false;
    switch (in[k]) {
      case '\\':
        out += '\\';
        break;
      case 't':
        out += '\t';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case '0':
        out += '\0';
        break;
      default:
        return false;
    }
  }
  return true;
}

std::string serialize(const Map& values) {
  std::string out(kHeader);
  out += '\n';
  for (const auto& [key, v] : values) {
    out += v.is_int ? "i\t" : "s\t";
    escape_into(out, key);
    out += '\t';
    if (v.is_int) {
      out += std::to_string(v.i);
    } else {
      escape_into(out, v.s);
    }
    out += '\n';
  }
  return out;
}

// Strict: anything we would not have written ourselves means the file is damaged.
std::optional<Map> parse(std::string_view text, std::string& why) {
  Map values;
  if (text.empty() || text.back() != '\n') {
    why = "not terminated by a newline";
    return std::nullopt;
  }
  size_t pos = text.find('\n');
  if (text.substr(0, pos) != kHeader) {
    why = "unknown header";
    return std::nullopt;
  }
  int line_no = 1;
  for (++pos; pos < text.size();) {
    size_t end = text.find('\n', pos);
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    ++line_no;
    size_t t1 = line.find('\t');
    size_t t2 = t1 == std::string_view::npos ? t1 : line.find('\t', t1 + 1);
    if (t2 == std::string_view::npos || line.find('\t', t2 + 1) != std::string_view::npos) {
      why = "line " + std::to_string(line_no) + ": expected three fields";
      return std::nullopt;
    }
    std::string_view kind = line.substr(0, t1);
    std::string_view raw_value = line.substr(t2 + 1);
    std::string key;
    Value v;
    bool ok = unescape(line.substr(t1 + 1, t2 - t1 - 1), key);
    if (ok && kind == "i") {
      v.is_int = true;
      auto [p, ec] = std::from_chars(raw_value.data(), raw_value.data() + raw_value.size(), v.i);
      ok = ec == std::errc() && p == raw_value.data() + raw_value.size() && !raw_value.empty();
    } else if (ok && kind == "s") {
      ok = unescape(raw_value, v.s);
    } else {
      ok = false;
    }
    if (!ok || !values.emplace(std::move(key), std::move(v)).second) {
      why = "line " + std::to_string(line_no) + ": bad or repeated entry";
      return std::nullopt;
    }
  }
  return values;
}

enum class ReadStatus { kOk, kMissing, kBad, kNotAFile };

// A bigger file is not one we wrote: read no further and treat it as damaged.
constexpr size_t kMaxFileBytes = 1 << 20;

const char* kind_of(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "of another kind";
}

ReadStatus read_file(const std::string& path, Map& values, std::string& why) {
  // Non-blocking, so a FIFO or a device cannot hang start-up before fstat tells us what it is.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return ReadStatus::kMissing;
    why = "cannot open: " + errno_text();
    return ReadStatus::kBad;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    why = "cannot stat: " + errno_text();
    ::close(fd);
    return ReadStatus::kBad;
  }
  if (!S_ISREG(st.st_mode)) {
    why = kind_of(st.st_mode);
    ::close(fd);
    return ReadStatus::kNotAFile;
  }
  const std::string too_big = "larger than " + std::to_string(kMaxFileBytes) + " bytes";
  if (static_cast<unsigned long long>(st.st_size) > kMaxFileBytes) {
    why = too_big;
    ::close(fd);
    return ReadStatus::kBad;
  }
  std::string text;
  char buf[16384];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      why = "cannot read: " + errno_text();
      ::close(fd);
      return ReadStatus::kBad;
    }
    if (n == 0) break;
    text.append(buf, static_cast<size_t>(n));
    // It may still be growing after fstat.
    if (text.size() > kMaxFileBytes) {
      why = too_big;
      ::close(fd);
      return ReadStatus::kBad;
    }
  }
  ::close(fd);
  auto parsed = parse(text, why);
  if (!parsed) return ReadStatus::kBad;
  values = std::move(*parsed);
  return ReadStatus::kOk;
}

// Left alone: it is not ours to move or replace. The store runs on memory for this run.
void refuse(const std::string& path, const std::string& why) {
  log_error("prefs: " + path + " is " + why + ", not a regular file; left alone, starting from defaults " +
            "(changes hold for this run only)");
}

// Kept aside rather than deleted, so a damaged file can still be looked at; the store goes on empty.
void move_aside(const std::string& path, const std::string& why) {
  std::string aside = path + ".corrupt-" + std::to_string(static_cast<long long>(std::time(nullptr)));
  struct stat st;
  for (int n = 2; ::lstat(aside.c_str(), &st) == 0 && n < 100; ++n) {
    aside = path + ".corrupt-" + std::to_string(static_cast<long long>(std::time(nullptr))) + "-" +
            std::to_string(n);
  }
  if (::rename(path.c_str(), aside.c_str()) == 0) {
    log_error("prefs: " + path + " is unusable (" + why + "); kept as " + aside + ", starting from defaults");
  } else {
    log_error("prefs: " + path + " is unusable (" + why + ") and could not be moved aside: " + errno_text());
  }
}

std::string parent_dir(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool make_dirs(const std::string& dir, std::string& err) {
  struct stat st;
  if (::stat(dir.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return true;
    err = dir + " is not a folder";
    return false;
  }
  std::string up = parent_dir(dir);
  if (up != dir && !make_dirs(up, err)) return false;
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    err = "cannot create " + dir + ": " + errno_text();
    return false;
  }
  return true;
}

// Advisory lock on PATH.lock, held for one read-change-write cycle; released by close.
class FileLock {
 public:
  explicit FileLock(const std::string& path) {
    if (!make_dirs(parent_dir(path), error_)) return;
    std::string lock_path = path + ".lock";
    fd_ = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) {
      error_ = "cannot open " + lock_path + ": " + errno_text();
      return;
    }
    int rc;
    do {
      rc = ::flock(fd_, LOCK_EX);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
      error_ = "cannot lock " + lock_path + ": " + errno_text();
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~FileLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  bool ok() const { return fd_ >= 0; }
  const std::string& error() const { return error_; }

 private:
  int fd_ = -1;
  std::string error_;
};

std::string temp_prefix(const std::string& path) { return path + ".tmp-"; }

// A writer's temporary file is PATH.tmp-PID; one killed mid-write leaves it behind. Removed only
// when that PID is gone, so a live writer's file (another process, another run) is never touched.
void sweep_temporaries(const std::string& path) {
  const std::string dir = parent_dir(path);
  const std::string prefix = temp_prefix(path).substr(path.find_last_of('/') + 1);
  DIR* d = ::opendir(dir.c_str());
  if (!d) return;
  int removed = 0;
  while (const dirent* e = ::readdir(d)) {
    std::string_view name = e->d_name;
    if (name.substr(0, prefix.size()) != prefix) continue;
    std::string_view digits = name.substr(prefix.size());
    pid_t pid = 0;
    auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
    if (ec != std::errc() || p != digits.data() + digits.size() || pid <= 0 || digits[0] == '0') continue;
    // EPERM: alive, only not ours to signal.
    if (::kill(pid, 0) == 0 || errno != ESRCH) continue;
    const std::string full = dir + "/" + std::string(name);
    struct stat st;
    if (::lstat(full.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (::unlink(full.c_str()) == 0) ++removed;
  }
  ::closedir(d);
  if (removed > 0) {
    log_info("prefs: removed " + std::to_string(removed) +
             " temporary file(s) left by writers that are gone");
  }
}

bool write_all(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) errno = EIO;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

enum class WriteResult { kFailed, kReplacedNotDurable, kDurable };

// Temporary file, fsync, rename over the old one, fsync the folder.
WriteResult write_durable(const std::string& path, const Map& values, std::string& err) {
  const std::string text = serialize(values);
  // The next start would take a bigger file for a damaged one and lose every value in it.
  if (text.size() > kMaxFileBytes) {
    err = "the values would take more than " + std::to_string(kMaxFileBytes) + " bytes";
    return WriteResult::kFailed;
  }
  std::string tmp = temp_prefix(path) + std::to_string(::getpid());
  // A leftover under our PID is from a dead process (we hold the lock); whatever sits there, a
  // fresh file is made instead of writing through a link or into a FIFO.
  ::unlink(tmp.c_str());
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    err = "cannot create " + tmp + ": " + errno_text();
    return WriteResult::kFailed;
  }
  bool ok = write_all(fd, text);
  if (!ok) err = "cannot write " + tmp + ": " + errno_text();
  if (ok && ::fsync(fd) != 0) {
    err = "fsync of " + tmp + " failed: " + errno_text();
    ok = false;
  }
  if (::close(fd) != 0 && ok) {
    err = "close of " + tmp + " failed: " + errno_text();
    ok = false;
  }
  if (ok && ::rename(tmp.c_str(), path.c_str()) != 0) {
    err = "cannot rename " + tmp + " to " + path + ": " + errno_text();
    ok = false;
  }
  if (!ok) {
    ::unlink(tmp.c_str());
    return WriteResult::kFailed;
  }
  std::string dir = parent_dir(path);
  int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) {
    err = "cannot open folder " + dir + ": " + errno_text();
    return WriteResult::kReplacedNotDurable;
  }
  bool synced = ::fsync(dfd) == 0;
  if (!synced) err = "fsync of folder " + dir + " failed: " + errno_text();
  ::close(dfd);
  return synced ? WriteResult::kDurable : WriteResult::kReplacedNotDurable;
}

// One locked cycle: re-read so other processes' values survive, change, write. `change` returns
// false when there is nothing to write. A failed save still holds the change for this run, so the
// app behaves as the user just chose instead of snapping back to what the file says.
bool save_change(const std::function<bool(Map&)>& change) {
  Store& st = store();
  if (!st.file) return change(st.values);
  FileLock lock(st.path);
  if (!lock.ok()) {
    if (change(st.values)) log_error("prefs: save failed (kept for this run only): " + lock.error());
    return false;
  }
  Map fresh;
  std::string why;
  switch (read_file(st.path, fresh, why)) {
    case ReadStatus::kOk:
      st.values = std::move(fresh);
      break;
    // Keep what we had: the file was removed, or is damaged and goes aside.
    case ReadStatus::kMissing:
      break;
    case ReadStatus::kBad:
      move_aside(st.path, why);
      break;
    case ReadStatus::kNotAFile:
      if (!st.refused) refuse(st.path, why);
      st.refused = true;
      change(st.values);
      return false;
  }
  Map next = st.values;
  if (!change(next)) return false;
  std::string err;
  switch (write_durable(st.path, next, err)) {
    case WriteResult::kDurable:
      st.values = std::move(next);
      return true;
    case WriteResult::kReplacedNotDurable:
      st.values = std::move(next);
      break;
    case WriteResult::kFailed:
      st.values = std::move(next);
      log_error("prefs: save failed (kept for this run only): " + err);
      return false;
  }
  log_error("prefs: save failed: " + err);
  return false;
}

const Value* find(const std::string& key) {
  const Map& values = store().values;
  auto it = values.find(key);
  return it == values.end() ? nullptr : &it->second;
}

}  // namespace

void Prefs::use_file(const std::string& path) {
  Store& st = store();
  st.file = true;
  st.refused = false;
  st.path = path;
  st.values.clear();
  // Locked when possible so a damaged file is not moved aside while another process replaces it.
  FileLock lock(path);
  // Only under the lock: then no writer is between creating its temporary file and renaming it.
  if (lock.ok()) sweep_temporaries(path);
  std::string why;
  switch (read_file(path, st.values, why)) {
    case ReadStatus::kOk:
    case ReadStatus::kMissing:
      break;
    case ReadStatus::kBad:
      st.values.clear();
      move_aside(path, why);
      break;
    case ReadStatus::kNotAFile:
      st.values.clear();
      st.refused = true;
      refuse(path, why);
      break;
  }
}

void Prefs::use_memory() {
  Store& st = store();
  st.file = false;
  st.refused = false;
  st.path.clear();
  st.values.clear();
}

std::string Prefs::default_path() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // Relative values are to be ignored by the XDG rules.
  if (xdg && xdg[0] == '/') return std::string(xdg) + "/buzzbox/prefs.txt";
  const char* home = std::getenv("HOME");
  if (!home || !home[0]) {
    const passwd* pw = ::getpwuid(::getuid());
    home = pw ? pw->pw_dir : nullptr;
  }
  if (!home || !home[0]) return "buzzbox-prefs.txt";
  return std::string(home) + "/.config/buzzbox/prefs.txt";
}

int Prefs::get_int(const std::string& key, int def) {
  const Value* v = find(key);
  return v && v->is_int ? v->i : def;
}

std::string Prefs::get_string(const std::string& key, const std::string& def) {
  const Value* v = find(key);
  return v && !v->is_int ? v->s : def;
}

bool Prefs::has_key(const std::string& key) { return find(key) != nullptr; }

bool Prefs::set_int(const std::string& key, int v) {
  return save_change([&](Map& m) {
    m[key] = Value{true, v, {}};
    return true;
  });
}

bool Prefs::set_string(const std::string& key, const std::string& v) {
  return save_change([&](Map& m) {
    m[key] = Value{false, 0, v};
    return true;
  });
}

bool Prefs::delete_key(const std::string& key) {
  return save_change([&](Map& m) { return m.erase(key) > 0; });
}

std::vector<Prefs::Entry> Prefs::all() {
  std::vector<Entry> out;
  for (const auto& [key, v] : store().values) out.push_back(Entry{key, v.is_int, v.i, v.s});
  return out;
}

}  // namespace bz
