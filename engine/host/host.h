#pragma once
// The one host loop of the program, for a window run and a capture run alike: script playback,
// pictures, state dumps, stats and the ends of a run are written here once, over the drivers.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/host_drivers.h"
#include "engine/headless/script.h"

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
  // Called once, after the frame in which the first tool became ready: the start's burst of
  // decoding is over, so what it freed can go back to the system.
  std::function<void()> start_burst_over;
};

// The loop one frame at a time, for hosts that own the loop themselves (a browser calls back once
// per display frame and must never be blocked). run() is start(), frame() until it says stop, then
// finish().
class Loop {
 public:
  Loop(Engine& engine, const Drivers& drivers, RunOptions options);
  ~Loop();
  Loop(const Loop&) = delete;
  Loop& operator=(const Loop&) = delete;

  // Starts the drivers and the engine on the first scene.
  void start();
  // One frame; false once the run is over (the script quit, the time is up, the window closed or
  // the app asked to quit). The paused app idles the clock after its frame.
  bool frame();
  // Writes the state at exit, stops the drivers and returns the exit code (see run()). Once.
  int finish();

 private:
  struct State;
  std::unique_ptr<State> s_;
};

// Starts the engine on the first scene and runs frames until the script quits, the time is up,
// the window closes or the app asks to quit. Returns the exit code: 1 when a script command, a
// picture, a dump or the sound failed, else 0.
int run(Engine& engine, const Drivers& drivers, RunOptions options);

}  // namespace bz::host
