#pragma once
// What every harness shares: a broken property aborts, naming itself, so libFuzzer keeps the input.
#include <errno.h>  // program_invocation_short_name

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/engine/log.h"

namespace bz::fuzz {

inline void require(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, what);
  std::abort();
}

// The engine's log goes nowhere; the lines are counted into what this returns, for harnesses that
// check how many a bad input gives.
inline int& log_lines() {
  static int n = 0;
  return n;
}

inline void count_log_lines() {
  bz::set_log_to_stderr(false);
  bz::add_log_sink([](bz::LogLevel, const std::string&) { ++log_lines(); });
}

}  // namespace bz::fuzz
