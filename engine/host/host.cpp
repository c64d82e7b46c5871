#include "engine/host/host.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <utility>

#include "engine/core/engine.h"
#include "engine/core/state_dump.h"
#include "engine/core/stats.h"
#include "platform/engine/log.h"

namespace bz::host {
namespace {

bool write_text(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) log_error("cannot write " + path);
  return static_cast<bool>(out);
}

}  // namespace

int run(Engine& engine, const Drivers& d, RunOptions opt) {
  std::vector<std::string> shots, dumps;
  bool quit = false;
  ScriptTarget target;
  target.post = [&](const InputEvent& e) { engine.post(e); };
  target.letterbox = [&] { return d.video.view(); };
  target.proximity = opt.proximity;
  target.shot = [&](const std::string& f) { shots.push_back(f); };
  target.dump = [&](const std::string& f) { dumps.push_back(f); };
  target.quit = [&] { quit = true; };
  const bool scripted = !opt.script.empty();
  ScriptPlayer player(std::move(opt.script), target);

  // --seconds cuts any run short; a capture otherwise ends with its script.
  std::optional<double> end_time = opt.seconds;
  if (!end_time && opt.self_end_seconds) end_time = scripted ? player.last_time() : *opt.self_end_seconds;
  auto out_path = [&](const std::string& f) {
    return opt.out_dir.empty() ? f : (std::filesystem::path(opt.out_dir) / f).string();
  };
  int errors = 0;
  auto dump = [&](const std::string& path) {
    if (!write_text(path, dump_state_json(d.video.view()))) ++errors;
  };

  d.video.start(engine);
  engine.start(opt.first_scene);
  for (bool first_frame = true;; first_frame = false) {
    d.video.pump();
    if (d.video.quit_requested() || engine.quit_requested()) break;
    const double step = d.clock.begin_frame();
    player.run_due(d.clock.now());
    engine.frame(step);
    d.audio.frame_done(engine.mixer(), step);

    d.video.render(engine.draw_list());
    for (const std::string& f : shots)
      if (!d.video.save_png(out_path(f))) ++errors;
    shots.clear();
    d.video.present();
    for (const std::string& f : dumps) dump(out_path(f));
    dumps.clear();
    d.clock.end_frame();
    if (first_frame) {
      stats_mark("first_frame");
      // The sound device opens once the first frame is out, so it never holds the window back;
      // what the first frame started is mixed from the device's first buffer.
      d.audio.start(engine.mixer());
    }

    if (quit || opt.exit_after_first_frame) break;
    // Tolerance for app time summed from frame steps.
    if (end_time && d.clock.now() + 1e-6 >= *end_time && (opt.seconds || player.finished())) break;
    if (engine.paused()) d.clock.idle();
  }

  if (!opt.dump_state.empty()) dump(opt.dump_state);
  // The window goes first, so a quit shows at once; the sound device's close then waits out its
  // drain unseen.
  d.video.stop();
  if (!d.audio.stop()) ++errors;
  errors += static_cast<int>(player.errors().size());
  if (opt.stats) std::printf("%s", stats_report().c_str());
  std::fflush(stdout);
  return errors ? 1 : 0;
}

}  // namespace bz::host
