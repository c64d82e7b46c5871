#pragma once
// The engine log. Sinks see every entry; the default sink writes to stderr.
#include <functional>
#include <string>

namespace bz {

enum class LogLevel { Info, Warning, Error };

void log(LogLevel level, const std::string& text);
inline void log_info(const std::string& t) { log(LogLevel::Info, t); }
inline void log_warning(const std::string& t) { log(LogLevel::Warning, t); }
inline void log_error(const std::string& t) { log(LogLevel::Error, t); }

using LogSink = std::function<void(LogLevel, const std::string&)>;
// Returns an id for remove_log_sink.
int add_log_sink(LogSink sink);
void remove_log_sink(int id);
// Quiet the stderr sink (tests, capture runs); other sinks still receive entries.
void set_log_to_stderr(bool on);

}  // namespace bz
