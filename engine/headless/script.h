#pragma once
// Scripted input for capture runs and checks: one command a line, "TIME COMMAND ARGS", TIME in
// seconds of app time from start (a plain decimal, at most 86400), '#' starts a comment.
//   down X Y | up X Y | move X Y      pointer in window coordinates (y down), clamped to the window
//   click NAME                        down at the centre of the active object NAME, up a frame later
//   key down NAME | key up NAME       NAME as key_from_name knows it ("space", "a", "f1")
//   near | far                        a proximity report
//   pause | resume
//   shot FILE | dump FILE             screenshot PNG / state JSON, taken after that frame; FILE is
//                                     a relative name inside the run's folder: no "..", no link
//   quit
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/letterbox.h"

namespace bz {

struct ScriptCommand {
  enum class Kind { Down, Up, Move, Click, KeyDown, KeyUp, Near, Far, Pause, Resume, Shot, Dump, Quit };
  double time = 0;
  Kind kind = Kind::Quit;
  double x = 0, y = 0;  // window coordinates as written; clamped to the window when run
  std::string arg;      // object name or file
  Key key = Key::Unknown;
  int line = 0;
};

struct ScriptParse {
  std::vector<ScriptCommand> commands;  // ordered by time, file order within one time
  std::string error;                    // "line N: ..." for the first bad line
  bool ok() const { return error.empty(); }
};

ScriptParse parse_script(const std::string& text);

// A time as scripts write it: a plain decimal number of seconds from 0 to 86400.
bool parse_script_time(const std::string& s, double& out);

// Script text as it may reach a terminal: control characters, stray bytes that are not UTF-8 and
// backslashes are written as \xNN (a NUL too, so it no longer ends the message).
std::string printable(std::string_view text);

// Why a script may not write NAME under the folder DIR, or empty: NAME must stay inside DIR (the
// parser already refused absolute names and ".."), through no link, and name no folder, FIFO or
// other non-file that is already there.
std::string script_file_problem(const std::string& dir, const std::string& name);

// Reads a script file into text; returns an error text ("is a folder", ...) if it is not a
// readable regular file. Never blocks on a FIFO.
std::string read_script_file(const std::string& path, std::string& text);

// What the commands act on; the host loop fills it from its drivers, tests with fakes.
struct ScriptTarget {
  std::function<void(const InputEvent&)> post;
  std::function<Letterbox()> letterbox;  // window coordinates to logical
  std::function<void(bool near)> proximity;
  // The file as written and the script line; queued until after the frame.
  std::function<void(const std::string& file, int line)> shot;
  std::function<void(const std::string& file, int line)> dump;
  std::function<void()> quit;
};

class ScriptPlayer {
 public:
  ScriptPlayer() = default;
  ScriptPlayer(std::vector<ScriptCommand> commands, ScriptTarget target);

  // Runs every command due by app time t, in order; call once a frame.
  void run_due(double t);
  bool finished() const { return next_ >= commands_.size() && next_frame_.empty(); }
  bool empty() const { return commands_.empty(); }
  double last_time() const { return commands_.empty() ? 0 : commands_.back().time; }
  // Commands that failed when they ran, as "line N: ..." texts (also logged).
  const std::vector<std::string>& errors() const { return errors_; }

 private:
  void run(const ScriptCommand& c);
  void post(const std::vector<InputEvent>& events);

  std::vector<ScriptCommand> commands_;
  ScriptTarget target_;
  size_t next_ = 0;
  std::vector<std::string> errors_;
  std::vector<InputEvent> next_frame_;  // the releases of clicks
};

}  // namespace bz
