/*
 * Turns the program's arguments into an Options value and builds the usage text. Parsing walks the
 * arguments once and stores paths as they were typed; a second pass, to be run after it, puts the
 * current folder in front of the relative ones. Both report failure as a returned text, with empty
 * meaning success, and leave printing and exiting to the caller. The integer check at the end
 * serves the wall clock and the preference values alike, so both accept the same spellings.
 */
#include "engine/host/options.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string_view>

#include "engine/headless/script.h"

namespace bz::host {
namespace {

// help_text replaces the first "%s" in here with the default preference path, so exactly that
// marker must stay and no other may come before it. The text is not used as a format string here,
// so other percent signs need no doubling.
const char* const kHelp = R"(usage: buzzbox [options]

Without --demo or --capture, the app opens a window; it needs a desktop session (a display).

  --help                    this text
  --version                 the program's name and version
  --verbose                 also log the drivers picked, the renderer and other details
  --messages                the on-screen message log: a button in the bottom-left corner opens
                            a panel of what the app reports, messages in grey, warnings in
                            yellow, errors in red
  --prefs PATH              preference file (default: %s)
  --pref KEY=VALUE          store a preference before the app starts; a whole number is stored
                            as an integer (from -2147483648 to 2147483647), anything else as a
                            string (repeatable)
  --script FILE             scripted input: one "TIME COMMAND ARGS" a line, TIME in seconds of
                            app time; commands: down X Y, up X Y, move X Y (window coordinates),
                            click NAME, key down NAME, key up NAME, near, far, pause, resume,
                            shot FILE, dump FILE (names inside the capture folder: no '..',
                            no absolute name, no link), quit; '#' starts a comment
  --capture DIR             deterministic run: frames of exactly 1/60 s as fast as possible,
                            screenshots to DIR/FILE, all sound to DIR/audio.wav (after
                            6 h 12 min on in audio-2.wav, ...); ends at the script's last
                            command, or after --seconds (default 5)
  --seconds S               quit after S seconds of app time (at most 86400)
  --wall-clock T            a capture's wall clock (the time stamps it stores, the rule that
                            spaces full-screen ads) starts at T, whole seconds since 1970 UTC,
                            and follows app time; default 1798020800 (2026-12-23 10:13:20 UTC)
  --dump-state FILE         write scenes, objects (window rects, world positions), channels,
                            preferences and the app's native helper calls as JSON at exit
  --stats                   print at exit: frame times; the times to the first frame and to the
                            first ready tool, counted from process start (from app time 0 in a
                            capture); and the proximity-to-sound latencies, from a proximity
                            report to the first sample of the sound it started leaving the audio
                            device (in a capture: leaving the mixer); with no audio device nothing
                            sounds, so that line counts 0
  --demo                    play the built-in tour as a capture (into ./buzzbox-demo unless
                            --capture is given), from fresh preferences unless --prefs is given
  --package DIR             the app package (default: package/ beside the program in a build
                            folder, or ../share/buzzbox from the program's folder once installed)
  --engine-demo             the engine's own demo scene instead of the app
  --exit-after-first-frame  quit once the first frame, showing the first screen (the consent
                            screen or the tool), is on screen (start-up benchmark)

Controls (in the window):
  left mouse button         press a button; drag to scroll a list or to pull the saw's cord up;
                            a touch does the same
  mouse wheel               scroll the shop's list or the message panel
  Space                     hold to bring something near the phone: a switched-on tool works
                            while it is held; the right mouse button does the same
  game controller           its trigger or A button holds like Space; it rumbles for vibration
  Escape                    back: close the full-screen ad, else the message panel or the OK
                            pop-up, else leave the shop as its back button does
  full screen               no key for it: maximise or resize the window, the picture keeps its
                            shape

Exit status: 0 done, 1 a script command, picture, dump or the sound failed, 2 bad arguments,
no app package, or no display for a window.
)";

}  // namespace

// Stops at the first bad argument, with whatever came before it already stored in o. A repeated
// option overwrites its earlier value, except --pref, which adds an entry each time.
std::string parse_options(const std::vector<std::string>& args, Options& o) {
  for (size_t i = 0; i < args.size(); ++i) {
    std::string a = args[i];
    std::string value;
    bool has_inline = false;
    // Splits at the first '=' only, so "--pref=a=b" becomes the option "--pref" with the value
    // "a=b". Arguments without the leading "--" stay whole.
    if (size_t eq = a.find('='); a.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = a.substr(eq + 1);
      a = a.substr(0, eq);
      has_inline = true;
    }
    // Taking the value from the next argument advances i, so the loop does not read it again as an
    // option. The next argument is taken whatever it looks like: "--prefs --stats" stores
    // "--stats" as the path.
    auto take = [&](std::string& out) -> bool {
      if (has_inline) {
        out = value;
        return true;
      }
      if (i + 1 >= args.size()) return false;
      out = args[++i];
      return true;
    };
    auto flag = [&](bool& out) -> std::string {
      // Tests for the '=' and not for a value, so "--stats=" is refused as well as "--stats=1".
      if (has_inline) return a + " takes no value";
      out = true;
      return "";
    };
    std::string v, err;
    if (a == "--help" || a == "-h")
      err = flag(o.help);
    else if (a == "--version")
      err = flag(o.version);
    else if (a == "--stats")
      err = flag(o.stats);
    else if (a == "--verbose")
      err = flag(o.verbose);
    else if (a == "--messages")
      err = flag(o.messages);
    else if (a == "--demo")
      err = flag(o.demo);
    else if (a == "--engine-demo")
      err = flag(o.engine_demo);
    else if (a == "--exit-after-first-frame")
      err = flag(o.exit_after_first_frame);
    else if (a == "--prefs" || a == "--script" || a == "--capture" || a == "--dump-state" ||
             a == "--package" || a == "--pref" || a == "--seconds" || a == "--wall-clock") {
      // An empty value is refused in both forms, "--prefs=" and a following empty argument,
      // because an empty string in Options means the option was not given.
      if (!take(v) || v.empty()) return a + " needs a value";
      if (a == "--prefs")
        o.prefs = v;
      else if (a == "--script")
        o.script_file = v;
      else if (a == "--capture")
        o.capture = v;
      else if (a == "--dump-state")
        o.dump_state = v;
      else if (a == "--package")
        o.package = v;
      else if (a == "--seconds") {
        // The same rule as script times: a run must be able to end.
        double s = 0;
        if (!parse_script_time(v, s)) return "--seconds needs a number of seconds from 0 to 86400";
        o.seconds = s;
      } else if (a == "--wall-clock") {
        // Stored time stamps are 32-bit seconds.
        std::optional<int> t = whole_number(v);
        // The missing result has to be tested before it is dereferenced. The upper limit comes
        // from whole_number, which yields nothing above the range of int.
        if (!t || *t < 0) return "--wall-clock needs whole seconds since 1970, from 0 to 2147483647";
        o.wall_clock = *t;
      } else {
        // The key ends at the first '=', so "k=a=b" stores "a=b" under "k". "k=" is accepted with
        // an empty value, while "=x" has no key and is refused.
        size_t eq = v.find('=');
        if (eq == std::string::npos || eq == 0) return "--pref needs KEY=VALUE, got '" + v + "'";
        const std::string value = v.substr(eq + 1);
        // A whole number that does not fit would otherwise be stored as text, unnoticed.
        const size_t sign = !value.empty() && (value[0] == '+' || value[0] == '-') ? 1 : 0;
        // A lone sign is not a number: "-" has size 1, which is not greater than sign = 1, so it
        // is kept as text, as "12a" is. "2147483648" is all digits but does not fit an int, so it
        // ends in the error below.
        const bool digits_only =
            value.size() > sign && value.find_first_not_of("0123456789", sign) == std::string::npos;
        if (digits_only && !whole_number(value))
          return "--pref " + v.substr(0, eq) + ": " + value + " is out of range: whole numbers are from " +
                 std::to_string(INT_MIN) + " to " + std::to_string(INT_MAX);
        // The value stays text here, and the order of the command line is kept.
        o.set_prefs.emplace_back(v.substr(0, eq), value);
      }
    } else {
      // Shows the argument as typed, including any "=value" that was cut from a. No value has been
      // taken on this path, so i still points at it.
      return "unknown option '" + args[i] + "'";
    }
    // Only the flag options set err; those with values return their errors directly.
    if (!err.empty()) return err;
  }
  return "";
}

// Paths are joined as text, so ".." parts and links stay as they are. --dump-state is not in the
// list and remains as typed.
std::string make_paths_absolute(Options& o, const std::string& cwd) {
  for (std::string* path : {&o.package, &o.prefs, &o.capture, &o.script_file}) {
    if (path->empty() || (*path)[0] == '/') continue;
    // An unknown folder matters only once a relative path turns up. As cwd is the same for every
    // path, this error leaves all of them unchanged.
    if (cwd.empty()) return "cannot tell the current folder, needed for '" + *path + "'";
    *path = cwd.back() == '/' ? cwd + *path : cwd + "/" + *path;
  }
  return "";
}

std::string help_text(const std::string& default_prefs_path) {
  const std::string_view text = kHelp;
  const size_t at = text.find("%s");
  // Joining the pieces by hand keeps a '%' in the path literal. The + 2 skips the marker itself
  // and relies on its having been found.
  return std::string(text.substr(0, at)).append(default_prefs_path).append(text.substr(at + 2));
}

// Accepts an optional sign followed by decimal digits and nothing else; leading zeros are allowed,
// so "+007" gives 7.
std::optional<int> whole_number(const std::string& s) {
  if (s.empty()) return std::nullopt;
  size_t i = s[0] == '-' || s[0] == '+' ? 1 : 0;
  if (i == s.size()) return std::nullopt;
  // Checked before converting because strtoll skips leading blanks and stops quietly at the first
  // other character: " 5" and "5x" would both pass as 5.
  for (size_t k = i; k < s.size(); ++k)
    if (s[k] < '0' || s[k] > '9') return std::nullopt;
  // strtoll sets errno on overflow but does not clear it on success, so a value left by an earlier
  // call would look like a failure.
  errno = 0;
  long long v = std::strtoll(s.c_str(), nullptr, 10);
  // Two limits apply: errno catches what overflows long long, and the comparisons catch what fits
  // there but not in an int, such as 99999999999.
  if (errno != 0 || v < INT_MIN || v > INT_MAX) return std::nullopt;
  return static_cast<int>(v);
}

}  // namespace bz::host
