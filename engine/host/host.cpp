#include "engine/host/host.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <utility>

#include "engine/core/engine.h"
#include "engine/core/state_dump.h"
#include "engine/core/stats.h"
#include "engine/host/termination.h"
#include "platform/engine/log.h"

namespace bz::host {
namespace {

const std::string kFirstToolReady = "first_tool_ready";
// The start's chain of scenes (the start-up scene, then the consent screen, or the main scene and
// its tool) is a few frames long; a scene that kept asking for another must not hold the window.
constexpr int kMostStartFrames = 8;

bool write_text(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) log_error("cannot write " + path);
  return static_cast<bool>(out);
}

}  // namespace

struct Loop::State {
  State(Engine& e, const Drivers& drivers, RunOptions o)
      : engine(e), d(drivers), opt(std::move(o)), scripted(!opt.script.empty()) {
    target.post = [this](const InputEvent& ev) { engine.post(ev); };
    target.letterbox = [this] { return d.video.view(); };
    target.proximity = opt.proximity;
    target.shot = [this](const std::string& f, int line) { shots.emplace_back(f, line); };
    target.dump = [this](const std::string& f, int line) { dumps.emplace_back(f, line); };
    target.quit = [this] { quit = true; };
    player.emplace(std::move(opt.script), target);
    // --seconds cuts any run short; a capture otherwise ends with its script.
    end_time = opt.seconds;
    if (!end_time && opt.self_end_seconds) end_time = scripted ? player->last_time() : *opt.self_end_seconds;
  }

  std::string out_path(const std::string& f) const {
    return opt.out_dir.empty() ? f : (std::filesystem::path(opt.out_dir) / f).string();
  }
  void dump(const std::string& path) {
    if (!write_text(path, dump_state_json(d.video.view()))) ++errors;
  }
  // Checked again as it is written: a link may have appeared since the script was read.
  bool inside(const char* what, const std::pair<std::string, int>& f) {
    const std::string why = script_file_problem(opt.out_dir, f.first);
    if (why.empty()) return true;
    log_error("script line " + std::to_string(f.second) + ": " + what + " " + printable(f.first) + ": " +
              why);
    ++errors;
    return false;
  }

  Engine& engine;
  Drivers d;
  RunOptions opt;
  bool scripted;
  ScriptTarget target;
  std::optional<ScriptPlayer> player;
  std::optional<double> end_time;
  // File names as the script wrote them, with their lines.
  std::vector<std::pair<std::string, int>> shots, dumps;
  bool quit = false, first_frame = true, over = false, finished = false, burst_over = false;
  int errors = 0;
};

Loop::Loop(Engine& engine, const Drivers& drivers, RunOptions options)
    : s_(std::make_unique<State>(engine, drivers, std::move(options))) {}

Loop::~Loop() = default;

void Loop::start() {
  s_->d.video.start(s_->engine);
  s_->engine.set_nothing_shown(true);
  s_->engine.start(s_->opt.first_scene);
}

bool Loop::frame() {
  State& s = *s_;
  const Drivers& d = s.d;
  if (s.over) return false;
  d.video.pump();
  if (d.video.quit_requested() || s.engine.quit_requested() || termination_requested())
    return !(s.over = true);
  const double step = d.clock.begin_frame();
  s.player->run_due(d.clock.now());
  s.engine.frame(step);
  // Each scene of the start asks for the next one in its first frame. Those frames run unseen and
  // take no time, so the first frame shown is the first screen, not the bare start-up scene.
  if (s.first_frame)
    for (int i = 0; i < kMostStartFrames && s.engine.scenes_pending() && !s.engine.paused(); ++i)
      s.engine.frame(0);
  d.audio.frame_done(s.engine.mixer(), step);

  // A paused app shows nothing new; a picture asked for meanwhile still gets the last frame.
  if (!s.engine.paused() || !s.shots.empty()) {
    d.video.render(s.engine.draw_list());
    for (const auto& f : s.shots)
      if (s.inside("shot", f) && !d.video.save_png(s.out_path(f.first))) ++s.errors;
    s.shots.clear();
    d.video.present();
    s.engine.set_nothing_shown(false);
  }
  for (const auto& f : s.dumps)
    if (s.inside("dump", f)) s.dump(s.out_path(f.first));
  s.dumps.clear();
  d.clock.end_frame();
  if (s.first_frame) {
    s.first_frame = false;
    stats_mark("first_frame");
    // The sound device opens once the first frame is out, so it never holds the window back;
    // what the first frame started is mixed from the device's first buffer.
    d.audio.start(s.engine.mixer());
    // Started: a termination signal ends the run from here like a closed window.
    termination_asks(true);
  }
  if (!s.burst_over && stats_milestone(kFirstToolReady)) {
    s.burst_over = true;
    if (s.opt.start_burst_over) s.opt.start_burst_over();
  }

  if (s.quit || s.opt.exit_after_first_frame) return !(s.over = true);
  // Tolerance for app time summed from frame steps.
  if (s.end_time && d.clock.now() + 1e-6 >= *s.end_time && (s.opt.seconds || s.player->finished()))
    return !(s.over = true);
  if (s.engine.paused()) d.clock.idle();
  return true;
}

int Loop::finish() {
  State& s = *s_;
  if (s.finished) return s.errors ? 1 : 0;
  s.finished = s.over = true;
  termination_asks(false);
  if (!s.opt.dump_state.empty()) s.dump(s.opt.dump_state);
  // The window goes first, so a quit shows at once; a sound device's close then waits out its
  // drain unseen (one left to the process's end only stops pulling the mixer).
  s.d.video.stop();
  if (!s.d.audio.stop()) ++s.errors;
  s.errors += static_cast<int>(s.player->errors().size());
  if (s.opt.stats) std::printf("%s", stats_report().c_str());
  std::fflush(stdout);
  return s.errors ? 1 : 0;
}

int run(Engine& engine, const Drivers& drivers, RunOptions options) {
  Loop loop(engine, drivers, std::move(options));
  loop.start();
  while (loop.frame()) {
  }
  return loop.finish();
}

}  // namespace bz::host
