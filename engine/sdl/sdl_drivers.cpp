/*
 * Ties the host loop's video and sound calls to the SDL window and audio device. A window run
 * attaches input at start and detaches at stop; a capture does neither and is viewed at the
 * logical screen's own size.
 */
#include "engine/sdl/sdl_drivers.h"

#include <SDL.h>

#include "engine/core/stats.h"

namespace bz::sdl {

void WindowVideo::start(Engine& engine) {
  if (mode_ == Mode::Window) backend_.attach(engine);
}

void WindowVideo::stop() {
  if (mode_ != Mode::Window) return;
  // The window goes first, so a quit shows at once.
  backend_.close_window();
  backend_.detach();
}

Letterbox WindowVideo::view() const {
  return mode_ == Mode::Window ? backend_.window_letterbox()
                               : Letterbox::fit(Screen::kWidth, Screen::kHeight);
}

void DeviceAudio::frame_done(Mixer& mixer, double) {
  mixer.flush();
  device_.tick(static_cast<double>(SDL_GetTicks64()) / 1000.0);
  stats_poll(mixer);
}

bool DeviceAudio::stop() {
  if (ends_with_process_)
    device_.stop_for_exit();
  else
    device_.close();
  return true;
}

}  // namespace bz::sdl
