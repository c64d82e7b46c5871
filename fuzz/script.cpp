// Script parser: any text is parsed or refused with its line number, and whatever is accepted
// plays into a live engine without undefined behaviour.
#include "engine/headless/script.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "engine/headless/headless.h"
#include "fuzz/harness.h"
#include "platform/engine/log.h"

using bz::fuzz::require;

namespace {

int count_lines(const std::string& text) {
  int n = 0;
  for (char c : text) n += c == '\n';
  return n + 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using bz::ScriptCommand;
  // No scene loads: clicks look up names in an empty engine and fail into the player's errors.
  static std::unique_ptr<bz::HeadlessApp> app = [] {
    bz::set_log_to_stderr(false);
    return std::make_unique<bz::HeadlessApp>(bz::EngineConfig{});
  }();
  const std::string text(reinterpret_cast<const char*>(data), size);
  bz::ScriptParse p = bz::parse_script(text);
  if (!p.ok()) {
    require(p.commands.empty(), "a refused script kept commands");
    require(p.error.rfind("line ", 0) == 0, "an error without its line number");
    int line = std::atoi(p.error.c_str() + 5);
    require(line >= 1 && line <= count_lines(text), "an error names a line that does not exist");
    return 0;
  }
  for (size_t k = 0; k < p.commands.size(); ++k) {
    const ScriptCommand& c = p.commands[k];
    require(std::isfinite(c.time) && c.time >= 0, "an accepted time is negative or not finite");
    require(k == 0 || p.commands[k - 1].time <= c.time, "commands out of time order");
    require(std::isfinite(c.x) && std::isfinite(c.y), "an accepted coordinate is not finite");
    require(c.line >= 1 && c.line <= count_lines(text), "a command names a line that does not exist");
  }
  int posted = 0;
  bz::ScriptTarget target;
  target.post = [&](const bz::InputEvent& e) {
    ++posted;
    app->post(e);
  };
  bz::ScriptPlayer player(p.commands, target);
  player.run_due(player.last_time());
  // The releases of clicks go out in the next call.
  player.run_due(player.last_time());
  require(player.finished(), "the player did not finish at its last time");
  if (posted) {
    app->step(1);
    // The captured sound would otherwise pile up over millions of inputs.
    app->clear_audio();
  }
  return 0;
}
