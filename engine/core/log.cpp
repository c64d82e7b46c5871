/*
 * Sends each message to stderr, unless that is switched off, and then to the registered sinks in
 * the order they were added. One mutex guards the list, the ids and the switch.
 */
#include "platform/engine/log.h"

#include <cstdio>
#include <mutex>
#include <utility>
#include <vector>

namespace bz {
namespace {
struct LogState {
  std::mutex mu;
  std::vector<std::pair<int, LogSink>> sinks;
  int next_id = 1;
  bool to_stderr = true;
};
LogState& state() {
  static LogState s;
  return s;
}
}  // namespace

void log(LogLevel level, const std::string& text) {
  auto& s = state();
  std::vector<std::pair<int, LogSink>> snapshot;
  bool err;
  {
    // Sinks are copied under the lock and called outside it, so a sink may log or remove itself
    // without deadlock. One removed meanwhile can still receive this message.
    std::lock_guard lock(s.mu);
    snapshot = s.sinks;
    err = s.to_stderr;
  }
  if (err) {
    const char* tag = level == LogLevel::Error ? "error" : level == LogLevel::Warning ? "warning" : "info";
    std::fprintf(stderr, "[%s] %s\n", tag, text.c_str());
  }
  for (auto& [id, sink] : snapshot) sink(level, text);
}

int add_log_sink(LogSink sink) {
  auto& s = state();
  std::lock_guard lock(s.mu);
  // Ids are not reused, so removing one twice does nothing.
  int id = s.next_id++;
  s.sinks.emplace_back(id, std::move(sink));
  return id;
}

void remove_log_sink(int id) {
  auto& s = state();
  std::lock_guard lock(s.mu);
  std::erase_if(s.sinks, [id](auto& p) { return p.first == id; });
}

void set_log_to_stderr(bool on) {
  auto& s = state();
  std::lock_guard lock(s.mu);
  s.to_stderr = on;
}

}  // namespace bz
