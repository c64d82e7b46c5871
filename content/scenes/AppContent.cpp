#include "audio/ManagerSounds.h"
#include "content/scenes/Build.h"
#include "content/scenes/Scenes.h"
#include "content/scenes/Tools.h"
#include "content/scenes/app_content.h"
#include "core/ToolDef.h"
#include "platform/prefs.h"
#include "ui/ManagerMessage.h"

using namespace bz;

void bz_register_app(const BzAppOptions& options) {
  build::use_layers();
  // From before the first scene is built, so the log also shows what went wrong in building it.
  if (options.messages) ManagerMessage::CollectEngineLog();
  Application::register_state_dump("channels", [] { return ManagerSounds::DumpChannelsJson(); });
  SceneManager::register_builder("Startup", scenes::build_startup);
  SceneManager::register_builder("GDPR", scenes::build_gdpr);
  SceneManager::register_builder(
      "PlinthDemo", [messages = options.messages](Scene& s) { scenes::build_main(s, messages); });
  SceneManager::register_builder("Shop", scenes::build_shop);
  for (const ToolDef& def : ToolTable())
    if (scenes::find_device(def.device))
      SceneManager::register_builder(def.sceneName(), [&def](Scene& s) { scenes::build_tool(s, def); });
}

const char* bz_first_scene() { return "Startup"; }

std::vector<std::string> bz_first_screen_sprites() {
  if (Prefs::get_int("result_gdpr", 0) == 0) return {"background", "panel", "button_bg"};
  // The start-up scene's background, the main scene's loader dots, then the stored tool (or the
  // tool a stored id that names none falls back to). The workers take the names in the order the
  // scenes want them.
  const ToolDef* tool = FindTool(Prefs::get_string("CurrentSelectedSkin"));
  if (!tool) tool = &ToolTable().front();
  std::vector<std::string> names = {"background", "dot"};
  if (scenes::find_device(tool->device)) {
    const std::vector<std::string> parts = scenes::tool_pictures(*tool);
    names.insert(names.end(), parts.begin(), parts.end());
  }
  return names;
}
