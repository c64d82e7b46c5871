/*
 * Works out which SDL video and audio drivers suit the system, so that SDL need not try the rest.
 * The pick functions see the environment and files only through a SystemProbe, which live_system()
 * fills with real lookups. Their comma-separated lists go to use_drivers(), which has to run
 * before SDL starts video or audio, because SDL reads the hints then.
 */
#include "engine/sdl/sdl_select.h"

#include <SDL.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace bz::sdl {
namespace {

std::string join(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& n : names) out += (out.empty() ? "" : ",") + n;
  return out;
}

}  // namespace

SystemProbe live_system() {
  SystemProbe s;
  s.env = [](const char* name) {
    const char* v = std::getenv(name);
    return std::string(v ? v : "");
  };
  s.exists = [](const std::string& path) {
    std::error_code ec;
    // With an error_code this overload reports failure without throwing, so a path that cannot be
    // examined counts as absent.
    return std::filesystem::exists(path, ec);
  };
  s.read = [](const std::string& path) {
    // A file that cannot be opened reads as empty text.
    std::ifstream in(path);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
  };
  return s;
}

std::string pick_video_drivers(const SystemProbe& sys) {
  if (std::string named = sys.env("SDL_VIDEODRIVER"); !named.empty()) return named;
  std::vector<std::string> names;
  // SDL tries the names in order, so with both displays set "x11,wayland" prefers X11.
  if (!sys.env("DISPLAY").empty()) names.push_back("x11");
  if (!sys.env("WAYLAND_DISPLAY").empty()) names.push_back("wayland");
  return join(names);
}

bool gpu_missing(const SystemProbe& sys) {
  // Any value but "0" counts as no GPU, even where a render node exists.
  if (const std::string soft = sys.env("LIBGL_ALWAYS_SOFTWARE"); !soft.empty() && soft != "0") return true;
  // The kernel numbers render nodes from 128, one per GPU.
  for (int n = 128; n < 136; ++n)
    if (sys.exists("/dev/dri/renderD" + std::to_string(n))) return false;
  return true;
}

std::string pick_audio_drivers(const SystemProbe& sys) {
  if (std::string named = sys.env("SDL_AUDIODRIVER"); !named.empty()) return named;
  std::vector<std::string> names;
  const std::string run = sys.env("XDG_RUNTIME_DIR");
  // A sound server answers on a socket in the user's runtime folder (or where it is told to).
  if (!sys.env("PULSE_SERVER").empty() || (!run.empty() && sys.exists(run + "/pulse/native")))
    names.push_back("pulseaudio");
  if (!sys.env("PIPEWIRE_REMOTE").empty() || (!run.empty() && sys.exists(run + "/pipewire-0")))
    names.push_back("pipewire");
  // ALSA's own list of sound cards; without one, opening its default device only complains.
  const std::string cards = sys.read("/proc/asound/cards");
  if (cards.find_first_not_of(" \t\n") != std::string::npos &&
      cards.find("no soundcards") == std::string::npos)
    names.push_back("alsa");
  return join(names);
}

// True when at least one name is listed and none can show a window: "dummy,x11" stops at x11 with
// false, and "" or "," leaves any false.
bool shows_nothing(const std::string& video_drivers) {
  bool any = false;
  for (size_t start = 0; start <= video_drivers.size();) {
    size_t end = video_drivers.find(',', start);
    if (end == std::string::npos) end = video_drivers.size();
    std::string name = video_drivers.substr(start, end - start);
    start = end + 1;
    if (name.empty()) continue;
    // tolower() is undefined for negative values, which a plain char may hold.
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (name != "dummy" && name != "offscreen" && name != "evdev") return false;
    any = true;
  }
  return any;
}

void use_drivers(const std::string& video, const std::string& audio) {
  // Over the environment's SDL_VIDEODRIVER and SDL_AUDIODRIVER, which the lists were made from.
  if (!video.empty()) SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, video.c_str(), SDL_HINT_OVERRIDE);
  // An empty list sets no hint, which leaves the choice to SDL.
  if (!audio.empty()) SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, audio.c_str(), SDL_HINT_OVERRIDE);
}

}  // namespace bz::sdl
