#pragma once
// Which SDL video and audio drivers to try: only those whose display or sound server is there, so
// SDL neither falls back to its offscreen driver by accident nor lets absent sound libraries and
// display servers print their complaints. Drivers named in SDL_VIDEODRIVER / SDL_AUDIODRIVER win.
#include <functional>
#include <string>

namespace bz::sdl {

// What the pick looks at, injectable for tests.
struct SystemProbe {
  std::function<std::string(const char* name)> env;  // empty when unset
  std::function<bool(const std::string& path)> exists;
  std::function<std::string(const std::string& path)> read;  // empty when unreadable
};
SystemProbe live_system();

// A comma-separated driver list for SDL; empty when there is no display (no sound).
std::string pick_video_drivers(const SystemProbe& sys);
std::string pick_audio_drivers(const SystemProbe& sys);

// True when a driver list names only drivers that show nothing on any screen (SDL's dummy,
// offscreen and evdev drivers): a window run there would run unseen for ever.
bool shows_nothing(const std::string& video_drivers);

// True when GL here could only be emulated on the processor (no GPU render node, or Mesa told
// to draw in software): SDL's own software renderer then draws the same frames for a fraction of
// the memory and start-up time.
bool gpu_missing(const SystemProbe& sys);

// Hands the lists to SDL over its environment variables, from which the pick functions started;
// call before SDL starts.
void use_drivers(const std::string& video, const std::string& audio);

}  // namespace bz::sdl
