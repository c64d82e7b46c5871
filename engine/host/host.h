#pragma once
// The one host loop of the program, for a window run and a capture run alike: script playback,
// pictures, state dumps, stats and the ends of a run are written here once, over the drivers.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/headless/script.h"
#include "engine/core/host_drivers.h"

namespace bz::host {

struct Drivers {
  VideoOut& video;
  AudioOut& audio;
  FrameClock& clock;
};

struct RunOptions {
  std::string first_scene;
  std::vector<ScriptCommand> script;
  std::function<void(bool near)> proximity;  // the script's near and far
  std::optional<double> seconds;             // end after this much app time
  // Set for a run that must end by itself (a capture): at the script's last command, once its
  // clicks are released, or after these seconds when there is no script.
  std::optional<double> self_end_seconds;
  bool exit_after_first_frame = false;
  std::string out_dir;     // where the script's pictures and dumps go; empty: as named
  std::string dump_state;  // the state at exit, as named
  bool stats = false;      // print the run's figures at exit
};

// Starts the engine on the first scene and runs frames until the script quits, the time is up,
// the window closes or the app asks to quit. Returns the exit code: 1 when a script command, a
// picture, a dump or the sound failed, else 0.
int run(Engine& engine, const Drivers& drivers, RunOptions options);

}  // namespace bz::host
