/*
 * Parses a text of timed commands into a list sorted by time and plays it through a set of
 * callbacks. Parsing is all or nothing: the first bad line empties the list and leaves an error
 * with its number. The player is handed the app time again and again and runs what has come due,
 * mapping window positions to logical ones. File names are checked as text while parsing, and
 * against the disk by a separate function meant to be asked before a write. Script text is escaped
 * before it goes into a message.
 */
#include "engine/headless/script.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "engine/headless/click.h"
#include "platform/engine/log.h"

namespace bz {
namespace {

// Latest time a script may name: a day of app time.
constexpr double kMaxTime = 24 * 60 * 60;

// Plain decimals only ("12", "0.5", ".5", "-3" when signed): no exponent, hex, inf or nan, and
// the same on every locale.
bool parse_decimal(const std::string& s, bool allow_sign, double& out) {
  size_t k = allow_sign && !s.empty() && s[0] == '-' ? 1 : 0;
  size_t digits = 0;
  bool point = false;
  for (size_t i = k; i < s.size(); ++i) {
    if (s[i] >= '0' && s[i] <= '9') {
      ++digits;
    } else if (s[i] == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  // The loop also lets through "", "." and, with a sign allowed, "-.", which hold no number.
  if (digits == 0) return false;
#if defined(__cpp_lib_to_chars)
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out, std::chars_format::fixed);
  // A string of 400 nines passes the digit check but is too large for a double, and is refused
  // here.
  return ec == std::errc() && p == s.data() + s.size() && std::isfinite(out);
#else
  // LLVM 14's libc++ (the browser build) has no floating from_chars; the digits are checked
  // above, and strtod rounds them the same way.
  char* end = nullptr;
  out = std::strtod(s.c_str(), &end);
  return end == s.c_str() + s.size() && std::isfinite(out);
#endif
}

std::vector<std::string> words(const std::string& line) {
  // Splitting on whitespace also drops the '\r' of a CRLF line, since getline removes only the
  // '\n'.
  std::istringstream in(line);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// The rest of the line after the first n words, trimmed: object and file names may hold spaces.
std::string rest_after(const std::string& line, int n) {
  // Each round skips blanks and then one word. For "1.5 click Big  Door " and n = 2, i stops
  // behind "click" and the result is "Big  Door", with its inner blanks as written.
  size_t i = 0;
  for (int k = 0; k < n; ++k) {
    i = line.find_first_not_of(" \t", i);
    i = line.find_first_of(" \t", i);
    if (i == std::string::npos) return "";
  }
  size_t a = line.find_first_not_of(" \t", i);
  if (a == std::string::npos) return "";
  size_t b = line.find_last_not_of(" \t\r");
  return line.substr(a, b - a + 1);
}

// A script is outside data: what it names is written inside the run's folder only.
std::string file_name_problem(const std::string& name) {
  // The name must not be empty here; parse_script() refuses an empty argument first.
  if (name[0] == '/') return "an absolute name; scripts write inside the capture folder only";
  // Goes through the parts between slashes. Only a part that is exactly ".." is refused: "a/../b"
  // fails, while "a..b" and "..." pass.
  for (size_t a = 0; a <= name.size();) {
    size_t b = std::min(name.find('/', a), name.size());
    if (name.compare(a, b - a, "..") == 0 && b - a == 2)
      return "'..' leaves the capture folder; scripts write inside it only";
    a = b + 1;
  }
  // Taken as unsigned char, so that UTF-8 bytes above 0x7f do not turn negative and count as
  // control characters.
  for (unsigned char ch : name)
    if (ch < 0x20 || ch == 0x7f) return "a control character in a file name";
  if (name.back() == '/') return "names a folder, not a file";
  return "";
}

// Length of the well-formed UTF-8 sequence at s[k] that is not a control character, or 0.
size_t utf8_length(std::string_view s, size_t k) {
  const auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char c = b(k);
  // The top bits of the lead byte give the length, and a stray continuation byte gives 0. For c3
  // a9, n is 2, the lead leaves 3, and (3 << 6) | 0x29 makes 0xe9.
  size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xe ? 3 : (c >> 3) == 0x1e ? 4 : 0;
  if (n == 0 || k + n > s.size()) return 0;
  uint32_t cp = n == 1 ? c : n == 2 ? c & 0x1f : n == 3 ? c & 0x0f : c & 0x07;
  for (size_t i = 1; i < n; ++i) {
    if ((b(k + i) >> 6) != 0x2) return 0;
    cp = (cp << 6) | (b(k + i) & 0x3f);
  }
  static constexpr uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  // kMin refuses overlong forms: c0 af would decode to 0x2f, below the 0x80 that two bytes must
  // reach. Surrogates and values past the end of Unicode are no characters either.
  if (cp < kMin[n] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return 0;
  // C0 and C1 controls and DEL move a terminal's cursor or change its state.
  if (cp < 0x20 || (cp >= 0x7f && cp < 0xa0)) return 0;
  return n;
}

}  // namespace

std::string printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t k = 0; k < text.size();) {
    // A backslash is escaped too, as \x5c, so a literal "\x41" in the text cannot be confused with
    // an escaped byte.
    size_t n = text[k] == '\\' ? 0 : utf8_length(text, k);
    if (n > 0) {
      out.append(text.substr(k, n));
      k += n;
      continue;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    // Only one byte is consumed, so a well-formed sequence right after a broken one is still shown
    // as it is.
    const auto c = static_cast<unsigned char>(text[k++]);
    out += "\\x";
    out += kHex[c >> 4];
    out += kHex[c & 0xf];
  }
  return out;
}

// Walks from dir down the name one part at a time and returns an empty string if nothing stands in
// the way. It does not look for "..", so the name must have passed file_name_problem().
std::string script_file_problem(const std::string& dir, const std::string& name) {
  std::string path = dir.empty() ? "." : dir;
  for (size_t a = 0; a < name.size();) {
    const size_t b = std::min(name.find('/', a), name.size());
    const std::string part = name.substr(a, b - a);
    a = b + 1;
    if (part.empty() || part == ".") continue;
    path += "/" + part;
    struct stat st;
    // lstat looks at the link itself, where stat would report its target and hide the link.
    if (::lstat(path.c_str(), &st) != 0) return "";  // made by the write, or the write fails
    const std::string shown = "'" + printable(name.substr(0, b)) + "'";
    if (S_ISLNK(st.st_mode)) return shown + " is a link; scripts write inside the capture folder only";
    const bool last = b >= name.size();
    if (!last && !S_ISDIR(st.st_mode)) return shown + " is not a folder";
    if (last && !S_ISREG(st.st_mode)) return shown + " is there and is not a regular file";
  }
  return "";
}

bool parse_script_time(const std::string& s, double& out) {
  // With no sign allowed the time cannot be below 0. out may have been written even when this
  // returns false, as for 90000.
  return parse_decimal(s, false, out) && out <= kMaxTime;
}

ScriptParse parse_script(const std::string& text) {
  using K = ScriptCommand::Kind;
  ScriptParse out;
  std::istringstream in(text);
  std::string raw;
  int n = 0;
  auto fail = [&](const std::string& why) {
    out.error = "line " + std::to_string(n) + ": " + why;
    out.commands.clear();
    return out;
  };
  while (std::getline(in, raw)) {
    ++n;
    // A '#' starts a comment anywhere in the line, so object and file names cannot contain one.
    // Without it, find gives npos and the whole line stays.
    std::string line = raw.substr(0, raw.find('#'));
    std::vector<std::string> w = words(line);
    if (w.empty()) continue;
    ScriptCommand c;
    c.line = n;
    if (!parse_script_time(w[0], c.time))
      return fail("'" + printable(w[0]) + "' is not a time in seconds from 0 to 86400");
    if (w.size() < 2) return fail("a command must follow the time");
    const std::string& cmd = w[1];
    size_t args = w.size() - 2;
    if (cmd == "down" || cmd == "up" || cmd == "move") {
      // Negative and far-off coordinates are accepted here; run() moves them to the window's edge.
      if (args != 2 || !parse_decimal(w[2], true, c.x) || !parse_decimal(w[3], true, c.y))
        return fail(cmd + " needs X and Y in window coordinates");
      c.kind = cmd == "down" ? K::Down : cmd == "up" ? K::Up : K::Move;
    } else if (cmd == "click" || cmd == "shot" || cmd == "dump") {
      c.arg = rest_after(line, 2);
      if (c.arg.empty()) return fail(cmd + (cmd == "click" ? " needs an object name" : " needs a file name"));
      c.kind = cmd == "click" ? K::Click : cmd == "shot" ? K::Shot : K::Dump;
      if (c.kind != K::Click) {
        if (std::string why = file_name_problem(c.arg); !why.empty())
          return fail(cmd + " '" + printable(c.arg) + "': " + why);
      }
    } else if (cmd == "key") {
      if (args != 2 || (w[2] != "down" && w[2] != "up")) return fail("key needs 'down NAME' or 'up NAME'");
      c.key = key_from_name(w[3]);
      if (c.key == Key::Unknown) return fail("unknown key '" + printable(w[3]) + "'");
      c.kind = w[2] == "down" ? K::KeyDown : K::KeyUp;
    } else if (cmd == "near" || cmd == "far" || cmd == "pause" || cmd == "resume" || cmd == "quit") {
      if (args != 0) return fail(cmd + " takes no arguments");
      c.kind = cmd == "near"     ? K::Near
               : cmd == "far"    ? K::Far
               : cmd == "pause"  ? K::Pause
               : cmd == "resume" ? K::Resume
                                 : K::Quit;
    } else {
      return fail("unknown command '" + printable(cmd) + "'");
    }
    out.commands.push_back(std::move(c));
  }
  // Stable, so commands with the same time run in the order they were written, such as a move
  // before a shot.
  std::stable_sort(out.commands.begin(), out.commands.end(),
                   [](const ScriptCommand& a, const ScriptCommand& b) { return a.time < b.time; });
  return out;
}

std::string read_script_file(const std::string& path, std::string& text) {
  text.clear();
  // Without O_NONBLOCK, opening a FIFO that has no writer would wait for ever. The type is then
  // checked on the open descriptor, so the file checked is the file read.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return std::string("cannot open: ") + std::strerror(errno);
  struct stat st;
  std::string error;
  if (::fstat(fd, &st) != 0) {
    error = std::string("cannot stat: ") + std::strerror(errno);
  } else if (S_ISDIR(st.st_mode)) {
    error = "is a folder, not a script file";
  } else if (!S_ISREG(st.st_mode)) {
    error = "is not a regular file";
  }
  char buf[16384];
  while (error.empty()) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error = std::string("cannot read: ") + std::strerror(errno);
    // 0 is the end of the file; a negative count has set the error above.
    if (n <= 0) break;
    text.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  // A read that fails halfway leaves no partial script behind.
  if (!error.empty()) text.clear();
  return error;
}

ScriptPlayer::ScriptPlayer(std::vector<ScriptCommand> commands, ScriptTarget target)
    : commands_(std::move(commands)), target_(std::move(target)) {}

void ScriptPlayer::run_due(double t) {
  // Releases held back from earlier clicks go out before any new command, so a click is complete
  // before the next press.
  for (const InputEvent& e : next_frame_)
    if (target_.post) target_.post(e);
  // Emptied before the commands run, because a click among them adds its release for the next
  // call.
  next_frame_.clear();
  // Tolerance for app time summed from frame steps.
  while (next_ < commands_.size() && commands_[next_].time <= t + 1e-6) run(commands_[next_++]);
}

void ScriptPlayer::post(const std::vector<InputEvent>& events) {
  if (!target_.post) return;
  for (const InputEvent& e : events) target_.post(e);
}

void ScriptPlayer::run(const ScriptCommand& c) {
  using K = ScriptCommand::Kind;
  using T = InputEvent::Type;
  // Clamped to the window before narrowing to float: a far-off point is the nearest edge.
  auto to_logical = [&](double x, double y) {
    // Without a letterbox callback the window is taken to be exactly the logical size.
    Letterbox box = target_.letterbox ? target_.letterbox() : Letterbox::fit(Screen::kWidth, Screen::kHeight);
    // The full window is the picture plus a bar on each side: bars of 40 and a picture 600 wide
    // make 680, so x = 1000 becomes 680 and x = -5 becomes 0.
    const double w = 2.0 * box.offset_x + box.scale * Screen::kWidth;
    const double h = 2.0 * box.offset_y + box.scale * Screen::kHeight;
    return box.to_logical(
        {static_cast<float>(std::clamp(x, 0.0, w)), static_cast<float>(std::clamp(y, 0.0, h))});
  };
  auto simple = [&](T type) {
    InputEvent e;
    e.type = type;
    if (target_.post) target_.post(e);
  };
  // Callbacks that are not set are passed over, so a target can leave out those it has no use for.
  switch (c.kind) {
    case K::Down:
      post(pointer_events(T::PointerDown, to_logical(c.x, c.y)));
      break;
    case K::Up:
      post(pointer_events(T::PointerUp, to_logical(c.x, c.y)));
      break;
    case K::Move:
      post(pointer_events(T::PointerMove, to_logical(c.x, c.y)));
      break;
    case K::Click: {
      // The object is looked up when the command runs, not when the script is parsed. A miss is
      // logged and kept in errors_, and the script goes on.
      Click click = click_object(c.arg);
      if (!click.ok()) {
        std::string e = "script line " + std::to_string(c.line) + ": click " + printable(c.arg) + ": " +
                        printable(click.error);
        log_error(e);
        errors_.push_back(e);
        break;
      }
      post(click.press);
      // Held until the next run_due(), which gives the frame in between the chance to see the
      // button down.
      next_frame_.insert(next_frame_.end(), click.release.begin(), click.release.end());
      break;
    }
    case K::KeyDown:
    case K::KeyUp: {
      InputEvent e;
      e.type = c.kind == K::KeyDown ? T::KeyDown : T::KeyUp;
      e.key = c.key;
      if (target_.post) target_.post(e);
      break;
    }
    case K::Near:
    case K::Far:
      if (target_.proximity) target_.proximity(c.kind == K::Near);
      break;
    case K::Pause:
      simple(T::Pause);
      break;
    case K::Resume:
      simple(T::Resume);
      break;
    case K::Shot:
      if (target_.shot) target_.shot(c.arg, c.line);
      break;
    case K::Dump:
      if (target_.dump) target_.dump(c.arg, c.line);
      break;
    case K::Quit:
      // This does not end the loop in run_due(): later commands that are already due still run.
      if (target_.quit) target_.quit();
      break;
  }
}

}  // namespace bz
