#pragma once
// The whole app on the headless backend for a benchmark: in-memory preferences past the consent
// screen, the desktop stand-ins without the device bus (its thread's retries would count as the
// frame's allocations), one second run so the first tool is up.
#include <map>
#include <memory>
#include <string>
#include <variant>

#include "content/scenes/app_content.h"
#include "engine/headless/headless.h"

using BenchPrefs = std::map<std::string, std::variant<int, std::string>>;

std::unique_ptr<bz::HeadlessApp> boot_bench_app(const BenchPrefs& prefs = {},
                                                const BzAppOptions& options = {});
