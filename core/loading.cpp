/*
 * Opens the consent scene while the stored answer is 0 or missing, else the main one.
 */
#include "core/loading.h"

#include "platform/engine/scene.h"
#include "platform/prefs.h"

namespace bz {

void loading::start() {
  int answered = Prefs::get_int("result_gdpr", 0);
  SceneManager::load_scene_async(answered != 0 ? "PlinthDemo" : "GDPR", LoadMode::Single);
}

}  // namespace bz
