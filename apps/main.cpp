// The buzzbox program: a window by default, or a deterministic capture run.
#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "apps/demo_script.h"
#include "apps/engine_demo.h"
#include "engine/core/decode.h"
#include "engine/core/engine.h"
#include "engine/core/state_dump.h"
#include "engine/core/stats.h"
#include "engine/headless/headless.h"
#include "engine/headless/script.h"
#include "engine/host/options.h"
#include "engine/sdl/sdl_backend.h"
#include "platform/engine/log.h"
#include "platform/prefs.h"
// BZ_ENGINE_ONLY builds the program without the app's content (engine work while the app is broken).
#if __has_include("content/scenes/app_content.h") && !defined(BZ_ENGINE_ONLY)
#include "content/scenes/app_content.h"
#define BZ_HAVE_APP_CONTENT 1
#endif
#if __has_include("engine/desktop/desktop.h")
#include "engine/desktop/desktop.h"
#define BZ_HAVE_DESKTOP 1
#endif

namespace fs = std::filesystem;

namespace {

constexpr double kStep = 1.0 / 60;
// A capture with neither script nor --seconds still has to end.
constexpr double kDefaultCaptureSeconds = 5.0;

using bz::host::Options;

bool read_file(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  out = ss.str();
  return true;
}

bool write_text(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) bz::log_error("cannot write " + path);
  return static_cast<bool>(out);
}

// Registers the scenes and returns the first one's name.
std::string register_content(bool engine_demo) {
#ifdef BZ_HAVE_APP_CONTENT
  if (!engine_demo) {
    bz_register_app();
    return bz_first_scene();
  }
#else
  (void)engine_demo;
#endif
  return bz::app::register_engine_demo();
}

// The phone's stand-ins: proximity from held inputs, vibration, web views, the camera.
void install_desktop() {
#ifdef BZ_HAVE_DESKTOP
  bz::desktop::desktop_install();
#endif
}

void report_proximity(bool near) {
#ifdef BZ_HAVE_DESKTOP
  bz::desktop::script_proximity(near);
#else
  static bool logged = false;
  if (!logged) bz::log_warning("script: near/far need the desktop layer; ignored");
  logged = true;
  (void)near;
#endif
}

// What every run does after its loop: the state dump and the stats.
struct Finish {
  const Options& opt;
  int errors = 0;
  void dump(int win_w, int win_h) {
    if (!opt.dump_state.empty() &&
        !write_text(opt.dump_state, bz::dump_state_json(bz::Letterbox::fit(win_w, win_h))))
      ++errors;
  }
  int exit_code(const bz::ScriptPlayer& player) {
    errors += static_cast<int>(player.errors().size());
    if (opt.stats) std::printf("%s", bz::stats_report().c_str());
    std::fflush(stdout);
    return errors ? 1 : 0;
  }
};

int run_window(const Options& opt, const bz::EngineConfig& cfg, std::vector<bz::ScriptCommand> script) {
  bz::sdl::Backend backend;
  if (!backend.init({})) return 1;
  bz::Engine engine(cfg);
  const std::string first = register_content(opt.engine_demo);
  install_desktop();
  backend.attach(engine);

  std::vector<std::string> shots, dumps;
  bool quit = false;
  bz::ScriptTarget target;
  target.post = [&](const bz::InputEvent& e) { engine.post(e); };
  target.letterbox = [&] { return backend.window_letterbox(); };
  target.proximity = report_proximity;
  target.shot = [&](const std::string& f) { shots.push_back(f); };
  target.dump = [&](const std::string& f) { dumps.push_back(f); };
  target.quit = [&] { quit = true; };
  bz::ScriptPlayer player(std::move(script), target);
  Finish finish{opt};

  engine.start(first);
  using Clock = std::chrono::steady_clock;
  auto last = Clock::now();
  bool first_frame = true;
  while (!quit) {
    backend.pump();
    if (backend.quit_requested() || engine.quit_requested()) break;
    auto now = Clock::now();
    double dt = first_frame ? kStep : std::chrono::duration<double>(now - last).count();
    last = now;
    // A stall (a dragged window, a debugger) must not become one giant step.
    dt = std::min(dt, 0.25);
    if (!first_frame) bz::stats_frame_time(dt);

    player.run_due(engine.unscaled_time());
    engine.frame(dt);
    backend.render(engine.draw_list());
    for (const std::string& f : shots)
      if (!backend.save_png(f)) ++finish.errors;
    shots.clear();
    backend.present();
    int w, h;
    backend.window_size(&w, &h);
    for (const std::string& f : dumps)
      if (!write_text(f, bz::dump_state_json(bz::Letterbox::fit(w, h)))) ++finish.errors;
    dumps.clear();
    if (first_frame) bz::stats_mark("first_frame");
    first_frame = false;

    if (opt.exit_after_first_frame) break;
    if (opt.seconds && engine.unscaled_time() >= *opt.seconds) break;
    // Presenting does not wait for a vertical blank while minimised or on some drivers.
    if (engine.paused()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  int w, h;
  backend.window_size(&w, &h);
  finish.dump(w, h);
  backend.detach();
  return finish.exit_code(player);
}

int run_capture(const Options& opt, const bz::EngineConfig& cfg, std::vector<bz::ScriptCommand> script,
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
  bo.audio = false;
  bo.services = false;
  bz::sdl::Backend backend;
  bool video = backend.init(bo);
  if (!video) bz::log_warning("capture without a window: screenshots cannot be taken");

  bz::HeadlessApp app(cfg, kStep);
  install_desktop();
  uint64_t frames = 0;
  bz::stats_use_clock([&frames] { return static_cast<double>(frames) * kStep; });
  const std::string first = register_content(opt.engine_demo);

  std::vector<std::string> shots, dumps;
  bool quit = false;
  bz::ScriptTarget target;
  target.post = [&](const bz::InputEvent& e) { app.post(e); };
  target.letterbox = [] { return bz::Letterbox::fit(bz::Screen::kWidth, bz::Screen::kHeight); };
  target.proximity = report_proximity;
  target.shot = [&](const std::string& f) { shots.push_back(f); };
  target.dump = [&](const std::string& f) { dumps.push_back(f); };
  target.quit = [&] { quit = true; };
  const bool scripted = !script.empty();
  bz::ScriptPlayer player(std::move(script), target);
  // A script ends the run after its last command; --seconds cuts it short.
  const double end_time = opt.seconds ? *opt.seconds : scripted ? player.last_time() : kDefaultCaptureSeconds;
  Finish finish{opt};

  app.start(first);
  using Clock = std::chrono::steady_clock;
  for (;;) {
    auto t0 = Clock::now();
    player.run_due(static_cast<double>(frames) * kStep);
    app.step(1);
    ++frames;
    if (video) {
      backend.render(app.last_draw_list());
      for (const std::string& f : shots)
        if (!backend.save_png((fs::path(dir) / f).string())) ++finish.errors;
      backend.present();
    } else {
      finish.errors += static_cast<int>(shots.size());
    }
    shots.clear();
    for (const std::string& f : dumps)
      if (!write_text((fs::path(dir) / f).string(),
                      bz::dump_state_json(bz::Letterbox::fit(bz::Screen::kWidth, bz::Screen::kHeight))))
        ++finish.errors;
    dumps.clear();
    if (frames == 1) bz::stats_mark("first_frame");
    bz::stats_frame_time(std::chrono::duration<double>(Clock::now() - t0).count());

    // Window input is ignored so that a capture repeats exactly; closing the window still ends it.
    backend.pump();
    if (quit || backend.quit_requested() || app.engine().quit_requested() || opt.exit_after_first_frame)
      break;
    const double after = static_cast<double>(frames) * kStep;
    if (after + 1e-6 >= end_time && (opt.seconds || player.finished())) break;
  }

  const std::string wav = (fs::path(dir) / "audio.wav").string();
  if (!bz::write_wav(wav, bz::Mixer::kSampleRate, 2, app.audio())) ++finish.errors;
  for (const std::string& u : app.opened_urls) bz::log_info("capture: would open " + u);
  for (const std::string& c : app.clipboard_texts) bz::log_info("capture: would copy to clipboard: " + c);
  finish.dump(bz::Screen::kWidth, bz::Screen::kHeight);
  int code = finish.exit_code(player);
  bz::stats_use_clock({});
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  Options opt;
  if (std::string err = bz::host::parse_options({argv + 1, argv + argc}, opt); !err.empty()) {
    std::fprintf(stderr, "buzzbox: %s (see --help)\n", err.c_str());
    return 2;
  }
  if (opt.help) {
    std::fputs(bz::host::help_text(bz::Prefs::default_path()).c_str(), stdout);
    return 0;
  }

  std::string script_text;
  if (opt.demo) {
    script_text = bz::app::kDemoScript;
  } else if (!opt.script_file.empty() && !read_file(opt.script_file, script_text)) {
    std::fprintf(stderr, "buzzbox: cannot read script %s\n", opt.script_file.c_str());
    return 2;
  }
  bz::ScriptParse script = bz::parse_script(script_text);
  if (!script.ok()) {
    std::fprintf(stderr, "buzzbox: %s: %s\n", opt.demo ? "demo script" : opt.script_file.c_str(),
                 script.error.c_str());
    return 2;
  }

  std::string capture = opt.capture;
  if (opt.demo && capture.empty()) capture = "buzzbox-demo";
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
  cfg.data_path = opt.package.empty() ? BZ_PACKAGE_DIR : opt.package;

  if (capture.empty()) return run_window(opt, cfg, std::move(script.commands));

  int code = run_capture(opt, cfg, std::move(script.commands), capture);
  if (opt.demo) {
    fs::path dir = fs::absolute(capture);
    std::printf("demo: screenshots in %s, sound in %s\n", dir.string().c_str(),
                (dir / "audio.wav").string().c_str());
  }
  return code;
}
