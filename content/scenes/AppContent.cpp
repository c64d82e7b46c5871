#include "content/scenes/app_content.h"

#include "audio/ManagerSounds.h"

#include "content/scenes/Build.h"
#include "content/scenes/Scenes.h"

using namespace bz;

void bz_register_app() {
  build::use_layers();
  Application::register_state_dump("channels", [] { return ManagerSounds::DumpChannelsJson(); });
  SceneManager::register_builder("Startup", scenes::build_startup);
  SceneManager::register_builder("GDPR", scenes::build_gdpr);
  SceneManager::register_builder("PlinthDemo", scenes::build_main);
  for (const char* id : {"simple", "razer", "pink", "classic", "brown"})
    SceneManager::register_builder(std::string("Scene_") + id,
                                   [id = std::string(id)](Scene& s) { scenes::build_razor(s, id); });
}

const char* bz_first_scene() { return "Startup"; }
