// The buzzbox program: a window by default, or a deterministic capture run.
#include <dlfcn.h>
#include <link.h>
#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "apps/demo_script.h"
#include "apps/engine_demo.h"
#include "content/scenes/app_content.h"
#include "engine/core/engine.h"
#include "engine/core/sprite_prefetch.h"
#include "engine/desktop/bus_probe.h"
#include "engine/desktop/desktop.h"
#include "engine/headless/headless.h"
#include "engine/headless/script.h"
#include "engine/host/host.h"
#include "engine/host/options.h"
#include "engine/host/pacing.h"
#include "engine/host/package_path.h"
#include "engine/host/portable_drivers.h"
#include "engine/host/termination.h"
#include "engine/sdl/display_probe.h"
#include "engine/sdl/sdl_backend.h"
#include "engine/sdl/sdl_drivers.h"
#include "engine/sdl/sdl_select.h"
#include "platform/engine/log.h"
#include "platform/prefs.h"

namespace fs = std::filesystem;

namespace {

constexpr double kStep = 1.0 / 60;
// A capture with neither script nor --seconds still has to end.
constexpr double kDefaultCaptureSeconds = 5.0;

using bz::host::Options;

// Printed instead of falling back to an invisible window.
constexpr const char* kNoDisplay = "no display: run it in a desktop session, or use --demo or --capture DIR";
// A display that has not answered by then is taken as none.
constexpr double kDisplayAnswerSeconds = 3.0;
// As long as the program's own bus connections wait for a bus.
constexpr double kBusAnswerSeconds = 2.0;

// The video drivers without X11 when the X display takes the connection and never answers: Xlib
// would wait for it for ever. silent says whether it was dropped.
std::string without_silent_display(const std::string& drivers, bool& silent) {
  silent = false;
  std::string kept;
  for (size_t start = 0; start <= drivers.size();) {
    size_t end = drivers.find(',', start);
    if (end == std::string::npos) end = drivers.size();
    const std::string name = drivers.substr(start, end - start);
    start = end + 1;
    if (name == "x11") {
      const char* display = std::getenv("DISPLAY");
      silent = silent || (display && bz::sdl::x_display_silent(display, kDisplayAnswerSeconds));
      if (silent) continue;
    }
    if (!name.empty()) kept += (kept.empty() ? "" : ",") + name;
  }
  return kept;
}

// A window run on a driver that shows nothing (SDL opens those only when they are named) would run
// unseen for ever, unless it is told when to end.
bool unseen_for_ever(const Options& opt, const std::vector<bz::ScriptCommand>& script,
                     const std::string& drivers) {
  if (opt.seconds || opt.exit_after_first_frame || !bz::sdl::shows_nothing(drivers)) return false;
  return std::none_of(script.begin(), script.end(),
                      [](const bz::ScriptCommand& c) { return c.kind == bz::ScriptCommand::Kind::Quit; });
}

// Details for --verbose only; a normal run logs only what happens.
void verbose(const Options& opt, const std::string& text) {
  if (opt.verbose) bz::log_info(text);
}

// Registers the scenes and returns the first one's name.
std::string register_content(const Options& opt) {
  if (opt.engine_demo) return bz::app::register_engine_demo();
  bz_register_app({.messages = opt.messages});
  return bz_first_scene();
}

// The first screen's pictures decode on worker threads while the bus is asked, SDL starts its video,
// opens the window and renderer and the engine starts. SDL's video start reads no compose table
// (see the backend), so a thread started before it no longer slows its reads.
void prefetch_first_pictures(const Options& opt, const bz::EngineConfig& cfg) {
  if (!opt.engine_demo) bz::prefetch_sprite_assets(cfg.data_path, bz_first_screen_sprites());
}

// The phone's stand-ins: proximity from held inputs, vibration, web views, the camera.
void install_desktop() { bz::desktop::desktop_install(); }

#if defined(__SANITIZE_ADDRESS__)
// LeakSanitizer looks at exit, after SDL has closed the display and the GL driver has been
// unloaded: the driver's state, referenced only from its own data, would read as leaked, in frames
// no one can name. Sanitizer builds keep every loaded library mapped so the check sees real losses.
void keep_libraries_loaded() {
  std::vector<std::string> names;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* out) {
        if (info->dlpi_name && info->dlpi_name[0])
          static_cast<std::vector<std::string>*>(out)->push_back(info->dlpi_name);
        return 0;
      },
      &names);
  for (const std::string& name : names) dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}
#else
void keep_libraries_loaded() {}
#endif

// Every thread allocates from the one heap: the start's read-ahead workers would each keep an
// arena of their own, whose pictures, freed once uploaded, stayed resident past the trim.
void share_one_heap() {
#ifdef __GLIBC__
  mallopt(M_ARENA_MAX, 1);
#endif
}

void give_back_free_memory() {
  bz::drop_prefetched_sprites();
#ifdef __GLIBC__
  malloc_trim(0);
#endif
}

// A window with the audio device on the wall clock, paced to the display.
int run_window(const Options& opt, const bz::EngineConfig& cfg, bz::host::RunOptions run,
               const std::string& video_drivers, bz::desktop::BusesAsking& buses_asked) {
  prefetch_first_pictures(opt, cfg);
  const std::string audio_drivers = bz::sdl::pick_audio_drivers(bz::sdl::live_system());
  bz::sdl::use_drivers(video_drivers, audio_drivers);
  verbose(opt, "video drivers: " + video_drivers +
                   "; audio drivers: " + (audio_drivers.empty() ? std::string("none") : audio_drivers));
  // The window starts without a bus that does not answer (no screen saver held off, no input
  // method); the app's own connections wait for it on their thread.
  using bz::desktop::BusAnswer;
  const bz::desktop::BusesAnswer buses = buses_asked.answer();
  for (const auto& [name, answer] : {std::pair{"session", buses.session}, std::pair{"system", buses.system}})
    if (answer == BusAnswer::Silent)
      bz::log_warning(std::string("the ") + name + " bus does not answer; starting without it");
  bz::sdl::start_sdl_events(buses.session == BusAnswer::Answers, buses.system == BusAnswer::Answers);
  bz::sdl::Backend backend;
  // A display that is named but does not answer is no display either: one line, not SDL's.
  bz::set_log_to_stderr(opt.verbose);
  bz::sdl::BackendOptions window_options;
  window_options.software_without_gpu = true;
  const bool opened = backend.init(window_options);
  bz::set_log_to_stderr(true);
  if (!opened) {
    std::fprintf(stderr, "%s\n", kNoDisplay);
    return 2;
  }
  keep_libraries_loaded();
  verbose(opt, "renderer " + backend.renderer_name() + (backend.drawing_without_gpu() ? " (no GPU)" : "") +
                   ", display " + std::to_string(static_cast<int>(backend.refresh_hz())) + " Hz, vsync " +
                   (backend.vsync() ? "on" : "off"));
  // Chance differs from one launch to the next; only captures and tests repeat their draws.
  bz::EngineConfig window_cfg = cfg;
  window_cfg.random_seed = bz::host::fresh_random_seed();
  verbose(opt, "random seed " + std::to_string(window_cfg.random_seed));
  bz::Engine engine(window_cfg);
  run.first_scene = register_content(opt);
  install_desktop();

  bz::sdl::WindowVideo window(backend, bz::sdl::WindowVideo::Mode::Window);
  bz::host::PacedVideo video(window, backend.refresh_hz(), backend.vsync());
  bz::sdl::DeviceAudio device(backend.audio());
  // Prefs are durable at each write and the window closes first; nothing waits on the sound.
  device.end_with_process();
  // Nothing to open: the mixer runs on the frame clock so sounds still end.
  bz::host::NullAudio no_device;
  if (audio_drivers.empty()) bz::log_warning("no sound card or sound server found; running silent");
  bz::host::AudioOut& audio = audio_drivers.empty() ? static_cast<bz::host::AudioOut&>(no_device)
                                                    : static_cast<bz::host::AudioOut&>(device);
  bz::host::WallClock clock;
  return bz::host::run(engine, {video, audio, clock}, std::move(run));
}

// Fixed steps, software drawing and every sample kept: the same pictures and sound each time.
int run_capture(const Options& opt, const bz::EngineConfig& cfg, bz::host::RunOptions run,
                const std::string& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) {
    bz::log_error("cannot make " + dir + ": " + ec.message());
    return 1;
  }
  // Software drawing at a fixed size: the same pixels on every machine.
  bz::sdl::BackendOptions bo;
  bo.software_renderer = true;
  bo.vsync = false;
  bo.fixed_size = true;
  bo.services = false;
  // A capture's run time stays free of decodes: pictures keep their pixels after upload.
  bo.keep_pixels = true;
  bo.full_size_textures = true;
  // Every frame drawn whole: a capture's pictures never depend on the one before.
  bo.redraw_changes_only = false;
  // Without a display the capture draws into SDL's dummy window on purpose.
  bool silent_display = false;
  const std::string drivers =
      without_silent_display(bz::sdl::pick_video_drivers(bz::sdl::live_system()), silent_display);
  if (silent_display) bz::log_warning("the display does not answer; the capture draws without it");
  bz::sdl::use_drivers(drivers.empty() ? "dummy" : drivers, "");
  // Drawing into a window needs no bus.
  bz::sdl::start_sdl_events(false, false);
  prefetch_first_pictures(opt, cfg);
  bz::sdl::Backend backend;
  const bool has_window = backend.init(bo);
  keep_libraries_loaded();
  if (!has_window) bz::log_warning("capture without a window: screenshots cannot be taken");

  // The headless backend's engine, whose system services are recorded instead of carried out.
  verbose(opt, "random seed " + std::to_string(cfg.random_seed) + " (fixed: a capture repeats)");
  bz::HeadlessApp app(cfg, kStep);
  install_desktop();
  // Time stamps (the shop button, the interstitial rule) follow app time from a fixed start, so the
  // same script gives the same ads, preferences and dumps on every run and every machine.
  bz::host::FixedClock clock(kStep, opt.wall_clock.value_or(bz::host::kCaptureWallClockStart));
  run.first_scene = register_content(opt);
  run.self_end_seconds = kDefaultCaptureSeconds;
  run.out_dir = dir;

  bz::sdl::WindowVideo window(backend, bz::sdl::WindowVideo::Mode::Capture);
  bz::host::NullVideo no_window;
  bz::host::CaptureAudio audio((fs::path(dir) / "audio.wav").string());
  bz::host::VideoOut& video = has_window ? static_cast<bz::host::VideoOut&>(window) : no_window;
  int code = bz::host::run(app.engine(), {video, audio, clock}, std::move(run));
  for (const std::string& u : app.opened_urls) bz::log_info("capture: would open " + u);
  for (const std::string& c : app.clipboard_texts) bz::log_info("capture: would copy to clipboard: " + c);
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  share_one_heap();
  bz::host::catch_termination();
  Options opt;
  if (std::string err = bz::host::parse_options({argv + 1, argv + argc}, opt); !err.empty()) {
    std::fprintf(stderr, "buzzbox: %s (see --help)\n", err.c_str());
    return 2;
  }
  if (opt.help) {
    std::fputs(bz::host::help_text(bz::Prefs::default_path()).c_str(), stdout);
    return 0;
  }
  if (opt.version) {
    std::printf("buzzbox %s\n", BZ_VERSION);
    return 0;
  }

  // Asked while the start goes on; the window's events wait for the answer.
  std::optional<bz::desktop::BusesAsking> buses;
  if (opt.capture.empty() && !opt.demo) buses.emplace(kBusAnswerSeconds);

  std::error_code cwd_error;
  const std::string cwd = fs::current_path(cwd_error).string();
  if (std::string err = bz::host::make_paths_absolute(opt, cwd_error ? "" : cwd); !err.empty()) {
    std::fprintf(stderr, "buzzbox: %s\n", err.c_str());
    return 2;
  }

  const bz::host::PackageLookup package =
      bz::host::find_package(opt.package, bz::host::self_executable(argv[0]));
  if (package.found.empty()) {
    std::fprintf(stderr, "buzzbox: %s\n", bz::host::package_error(package).c_str());
    return 2;
  }
  verbose(opt, "app package: " + package.found);
  // A window needs a display; say so before anything is read or written.
  const bool window_run = opt.capture.empty() && !opt.demo;
  bool silent_display = false;
  const std::string video_drivers =
      window_run ? without_silent_display(bz::sdl::pick_video_drivers(bz::sdl::live_system()), silent_display)
                 : "";
  if (window_run && opt.wall_clock) {
    std::fprintf(
        stderr,
        "buzzbox: --wall-clock is for a capture (--capture DIR or --demo); a window keeps the real time\n");
    return 2;
  }
  if (window_run && video_drivers.empty()) {
    if (silent_display) verbose(opt, "the display does not answer");
    std::fprintf(stderr, "%s\n", kNoDisplay);
    return 2;
  }

  std::string script_text;
  if (opt.demo) {
    script_text = bz::app::kDemoScript;
  } else if (!opt.script_file.empty()) {
    if (std::string err = bz::read_script_file(opt.script_file, script_text); !err.empty()) {
      std::fprintf(stderr, "buzzbox: script %s: %s\n", opt.script_file.c_str(), err.c_str());
      return 2;
    }
  }
  bz::ScriptParse script = bz::parse_script(script_text);
  if (!script.ok()) {
    std::fprintf(stderr, "buzzbox: %s: %s\n", opt.demo ? "demo script" : opt.script_file.c_str(),
                 script.error.c_str());
    return 2;
  }
  if (window_run && unseen_for_ever(opt, script.commands, video_drivers)) {
    std::fprintf(
        stderr,
        "the video driver %s shows no window: unset SDL_VIDEODRIVER, or end the run with --seconds N "
        "(or use --demo or --capture DIR)\n",
        video_drivers.c_str());
    return 2;
  }

  std::string capture = opt.capture;
  if (opt.demo && capture.empty()) capture = (fs::path(cwd) / "buzzbox-demo").string();
  // What a script writes stays in the run's folder (the current one for a window): refused before
  // anything runs, as a bad line is.
  for (const bz::ScriptCommand& c : script.commands) {
    if (c.kind != bz::ScriptCommand::Kind::Shot && c.kind != bz::ScriptCommand::Kind::Dump) continue;
    if (std::string why = bz::script_file_problem(capture, c.arg); !why.empty()) {
      std::fprintf(stderr, "buzzbox: %s: line %d: %s\n", opt.demo ? "demo script" : opt.script_file.c_str(),
                   c.line, why.c_str());
      return 2;
    }
  }
  std::string prefs_path = opt.prefs;
  if (prefs_path.empty() && opt.demo) {
    // The tour starts as a first run every time and leaves the user's own settings alone.
    std::error_code ec;
    fs::create_directories(capture, ec);
    prefs_path = (fs::path(capture) / "demo-prefs.txt").string();
    fs::remove(prefs_path, ec);
  }
  bz::Prefs::use_file(prefs_path.empty() ? bz::Prefs::default_path() : prefs_path);
  for (const auto& [key, value] : opt.set_prefs) {
    std::optional<int> n = bz::host::whole_number(value);
    bool ok = n ? bz::Prefs::set_int(key, *n) : bz::Prefs::set_string(key, value);
    if (!ok) {
      std::fprintf(stderr, "buzzbox: cannot store preference %s\n", key.c_str());
      return 1;
    }
  }

  bz::EngineConfig cfg;
  cfg.data_path = package.found;

  bz::host::RunOptions run;
  run.script = std::move(script.commands);
  run.proximity = bz::desktop::script_proximity;
  run.seconds = opt.seconds;
  run.exit_after_first_frame = opt.exit_after_first_frame;
  run.dump_state = opt.dump_state;
  run.stats = opt.stats;
  // glibc's own mmap threshold stays: it rises past the renderer's frame-sized temporaries, so they
  // are reused from the heap instead of mapped and faulted in every frame. What the start's decoding
  // left free in the heap goes back once the first tool is up.
  run.start_burst_over = give_back_free_memory;
  if (capture.empty()) return run_window(opt, cfg, std::move(run), video_drivers, *buses);

  int code = run_capture(opt, cfg, std::move(run), capture);
  if (opt.demo) {
    fs::path dir = fs::absolute(capture);
    std::printf("demo: screenshots in %s, sound in %s\n", dir.string().c_str(),
                (dir / "audio.wav").string().c_str());
  }
  return code;
}
