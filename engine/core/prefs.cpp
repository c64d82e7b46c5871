#include "platform/prefs.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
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
  bool refused = false;    // the path is not a readable regular file: said once, never written
  bool lock_busy = false;  // another process held the lock past the wait: tried without waiting
  std::string path;
  Map values;
  // Changes not yet in the file (a save failed or could not lock): laid over what the file says
  // at every save, so what this run set stays set. nullopt: the key was deleted.
  std::map<std::string, std::optional<Value>> pending;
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

// kDamaged: a regular file that is not one we wrote (it goes aside). kRefused: not a regular file,
// or it cannot be opened or read; it is left exactly as it is.
enum class ReadStatus { kOk, kMissing, kDamaged, kRefused };

// A bigger file is not one we wrote: read no further and treat it as damaged.
constexpr size_t kMaxFileBytes = 1 << 20;

const char* kind_of(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "of another kind";
}

// Opens PATH for reading if it is a regular file. Non-blocking, so a FIFO or a device cannot hang
// start-up before fstat tells us what it is.
ReadStatus open_regular(const std::string& path, int& fd, std::string& why) {
  fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return ReadStatus::kMissing;
    // A socket (ENXIO), no permission, a loop of links: not something to move or replace.
    why = "cannot be opened (" + errno_text() + ")";
    return ReadStatus::kRefused;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    why = "cannot be examined (" + errno_text() + ")";
  } else if (!S_ISREG(st.st_mode)) {
    why = std::string("is ") + kind_of(st.st_mode) + ", not a regular file";
  } else if (static_cast<unsigned long long>(st.st_size) > kMaxFileBytes) {
    why = "larger than " + std::to_string(kMaxFileBytes) + " bytes";
    ::close(fd);
    return ReadStatus::kDamaged;
  } else {
    return ReadStatus::kOk;
  }
  ::close(fd);
  return ReadStatus::kRefused;
}

ReadStatus read_file(const std::string& path, Map& values, std::string& why) {
  int fd = -1;
  if (ReadStatus s = open_regular(path, fd, why); s != ReadStatus::kOk) return s;
  std::string text;
  char buf[16384];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      why = "cannot be read (" + errno_text() + ")";
      ::close(fd);
      return ReadStatus::kRefused;
    }
    if (n == 0) break;
    text.append(buf, static_cast<size_t>(n));
    // It may still be growing after fstat.
    if (text.size() > kMaxFileBytes) {
      why = "larger than " + std::to_string(kMaxFileBytes) + " bytes";
      ::close(fd);
      return ReadStatus::kDamaged;
    }
  }
  ::close(fd);
  auto parsed = parse(text, why);
  if (!parsed) return ReadStatus::kDamaged;
  values = std::move(*parsed);
  return ReadStatus::kOk;
}

// Left alone: it is not ours to move or replace. The store runs on memory for this run.
void refuse(const std::string& path, const std::string& why) {
  log_error("prefs: " + path + " " + why + "; left alone, starting from defaults " +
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

// How long a start or a save waits for another process's lock before going on without it.
constexpr int kLockWaitMs = 2000;

// Advisory lock on PATH.lock, held for one read-change-write cycle. The lock file is removed while
// still held, so no run leaves it behind; a process that locked a file already removed sees that
// it is no longer at the path and tries again.
class FileLock {
 public:
  enum class Wait { kBounded, kNone };

  FileLock(const std::string& path, Wait wait) : lock_path_(path + ".lock") {
    if (!make_dirs(parent_dir(path), error_)) return;
    int waited_ms = 0;
    for (int pause_ms = 1;;) {
      fd_ = ::open(lock_path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
      if (fd_ < 0) {
        error_ = "cannot open " + lock_path_ + ": " + errno_text();
        return;
      }
      if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
        struct stat held, now;
        if (::fstat(fd_, &held) == 0 && ::stat(lock_path_.c_str(), &now) == 0 && held.st_dev == now.st_dev &&
            held.st_ino == now.st_ino)
          return;
      } else if (errno != EWOULDBLOCK && errno != EINTR) {
        error_ = "cannot lock " + lock_path_ + ": " + errno_text();
        close_fd();
        return;
      }
      close_fd();
      if (wait == Wait::kNone || waited_ms >= kLockWaitMs) {
        busy_ = true;
        error_ = lock_path_ + " is held by another process";
        return;
      }
      // Short at first, where a save of another process ends within milliseconds.
      const timespec ts{0, pause_ms * 1000L * 1000L};
      ::nanosleep(&ts, nullptr);
      waited_ms += pause_ms;
      pause_ms = std::min(pause_ms * 2, 50);
    }
  }
  ~FileLock() {
    if (fd_ < 0) return;
    ::unlink(lock_path_.c_str());
    close_fd();
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  bool ok() const { return fd_ >= 0; }
  // Another process holds it (as opposed to a lock that cannot be made at all).
  bool busy() const { return busy_; }
  const std::string& error() const { return error_; }

 private:
  void close_fd() {
    ::close(fd_);
    fd_ = -1;
  }

  std::string lock_path_;
  int fd_ = -1;
  bool busy_ = false;
  std::string error_;
};

// The file a path names once its links are followed, so that a preference file kept elsewhere
// through a link stays there. The last link may point at nothing yet: that is where the file goes.
bool follow_links(const std::string& path, std::string& out, std::string& err) {
  out = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (::lstat(out.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
    std::string target(PATH_MAX, '\0');
    ssize_t n = ::readlink(out.c_str(), target.data(), target.size());
    if (n < 0 || static_cast<size_t>(n) >= target.size()) {
      err = "cannot read the link " + out + ": " + (n < 0 ? errno_text() : "too long");
      return false;
    }
    target.resize(static_cast<size_t>(n));
    out = target[0] == '/' ? target : parent_dir(out) + "/" + target;
  }
  err = "too many links from " + path;
  return false;
}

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
  // The file the user has keeps its mode (a read-only 0444 stays so); a new one is private.
  struct stat old;
  bool ok = true;
  if (::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode) && (old.st_mode & 07777) != 0600 &&
      ::fchmod(fd, old.st_mode & 07777) != 0) {
    err = "cannot set the mode of " + tmp + ": " + errno_text();
    ok = false;
  }
  if (ok && !write_all(fd, text)) {
    err = "cannot write " + tmp + ": " + errno_text();
    ok = false;
  }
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

void apply_pending(Map& values, const Store& st) {
  for (const auto& [key, v] : st.pending) {
    if (v)
      values[key] = *v;
    else
      values.erase(key);
  }
}

void say_lock_busy(const std::string& error) {
  log_warning("prefs: " + error + "; waited " + std::to_string(kLockWaitMs / 1000) +
              " s, going on with the values read; nothing is saved until it is free");
}

// One locked cycle: re-read so other processes' values survive, lay this run's changes over them,
// write. A failed save still holds the change for the rest of the run (and the next save writes
// it again), so the app behaves as the user chose instead of snapping back to what the file says.
// `value` nullopt deletes the key; returns false when the key was not there to delete.
bool save_change(const std::string& key, std::optional<Value> value) {
  Store& st = store();
  const bool had_key = st.values.count(key) > 0;
  if (!value && !had_key) return false;
  if (value)
    st.values[key] = *value;
  else
    st.values.erase(key);
  if (!st.file) return true;
  st.pending[key] = std::move(value);
  if (st.refused) return false;

  std::string target, err;
  if (!follow_links(st.path, target, err)) {
    log_error("prefs: save failed (kept for this run only): " + err);
    return false;
  }
  // Once another process has been waited for in vain, later saves only try: no frame waits.
  FileLock lock(target, st.lock_busy ? FileLock::Wait::kNone : FileLock::Wait::kBounded);
  if (!lock.ok()) {
    if (lock.busy()) {
      if (!st.lock_busy) say_lock_busy(lock.error());
      st.lock_busy = true;
    } else {
      log_error("prefs: save failed (kept for this run only): " + lock.error());
    }
    return false;
  }
  if (st.lock_busy) log_info("prefs: " + target + ".lock is free again; saving");
  st.lock_busy = false;
  Map next;
  std::string why;
  switch (read_file(target, next, why)) {
    case ReadStatus::kOk:
      break;
    // Keep what we had: the file was removed, or is damaged and goes aside.
    case ReadStatus::kMissing:
      next = st.values;
      break;
    case ReadStatus::kDamaged:
      next = st.values;
      move_aside(target, why);
      break;
    case ReadStatus::kRefused:
      refuse(target, why);
      st.refused = true;
      return false;
  }
  apply_pending(next, st);
  st.values = next;
  switch (write_durable(target, next, err)) {
    case WriteResult::kDurable:
      st.pending.clear();
      return true;
    case WriteResult::kReplacedNotDurable:
      // In the file, only perhaps not yet on the disk.
      st.pending.clear();
      log_error("prefs: save failed: " + err);
      return false;
    case WriteResult::kFailed:
      log_error("prefs: save failed (kept for this run only): " + err);
      return false;
  }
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
  st.lock_busy = false;
  st.path = path;
  st.values.clear();
  st.pending.clear();
  std::string why;
  // What is not a readable regular file is refused before anything is made beside it.
  int fd = -1;
  ReadStatus probe = open_regular(path, fd, why);
  if (probe == ReadStatus::kOk) ::close(fd);
  std::string target = path;
  if (probe == ReadStatus::kRefused || !follow_links(path, target, why)) {
    st.refused = true;
    refuse(path, why);
    return;
  }
  // Locked when possible so a damaged file is not moved aside while another process replaces it.
  FileLock lock(target, FileLock::Wait::kBounded);
  // Only under the lock: then no writer is between creating its temporary file and renaming it.
  if (lock.ok()) sweep_temporaries(target);
  if (lock.busy()) {
    say_lock_busy(lock.error());
    st.lock_busy = true;
  }
  switch (read_file(target, st.values, why)) {
    case ReadStatus::kOk:
    case ReadStatus::kMissing:
      break;
    case ReadStatus::kDamaged:
      st.values.clear();
      // Without the lock it stays where it is until a save holds the lock.
      if (lock.ok()) {
        move_aside(target, why);
      } else {
        log_error("prefs: " + target + " is unusable (" + why + "); starting from defaults");
      }
      break;
    case ReadStatus::kRefused:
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
  st.lock_busy = false;
  st.path.clear();
  st.values.clear();
  st.pending.clear();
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

bool Prefs::set_int(const std::string& key, int v) { return save_change(key, Value{true, v, {}}); }

bool Prefs::set_string(const std::string& key, const std::string& v) {
  return save_change(key, Value{false, 0, v});
}

bool Prefs::delete_key(const std::string& key) { return save_change(key, std::nullopt); }

std::vector<Prefs::Entry> Prefs::all() {
  std::vector<Entry> out;
  for (const auto& [key, v] : store().values) out.push_back(Entry{key, v.is_int, v.i, v.s});
  return out;
}

}  // namespace bz
