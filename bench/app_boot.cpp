#include "bench/app_boot.h"

#include "content/scenes/app_content.h"
#include "engine/desktop/desktop.h"
#include "platform/engine/log.h"
#include "platform/prefs.h"

std::unique_ptr<bz::HeadlessApp> boot_bench_app(const BenchPrefs& prefs, const BzAppOptions& options) {
  bz::set_log_to_stderr(false);
  bz::Prefs::use_memory();
  (void)bz::Prefs::set_int("result_gdpr", 1);
  // Written after the consent value, so a caller's entry for that key replaces it.
  for (const auto& [key, value] : prefs) {
    if (const int* i = std::get_if<int>(&value))
      (void)bz::Prefs::set_int(key, *i);
    else
      (void)bz::Prefs::set_string(key, std::get<std::string>(value));
  }
  bz::EngineConfig cfg;
  cfg.data_path = BZ_PACKAGE_DIR;
  auto app = std::make_unique<bz::HeadlessApp>(cfg);
  bz::DeviceConfig no_devices;
  no_devices.enabled = false;
  bz::desktop_use_devices(no_devices);
  bz::desktop_install();
  bz_register_app(options);
  app->start(bz_first_scene());
  app->run_seconds(1.0);
  return app;
}
