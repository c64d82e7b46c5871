#pragma once
// The main scene's controller: keeps one tool scene loaded, swaps it, routes notices and reports.
#include <string>

#include "core/SingleInstance.h"
#include "platform/engine/object.h"
#include "platform/engine/render.h"
#include "platform/engine/routine.h"

namespace bz {

class SceneBase;
class SceneShop;
class Camera;

class SceneMain : public Component, public SingleInstance<SceneMain> {
 public:
  std::string korvaneID;
  // The maker's web site, scheme and host, for the "other apps" page; a setting, which a desktop
  // points at the local site in the package.
  std::string makerSite = "https://www.korvane.com";
  uint32_t currentSkinScene = 0;  // id of the loaded tool scene
  Ref<SceneBase> sceneSkin;
  Camera* mainCamera = nullptr;
  // None until the shop scene has loaded once; it then stays loaded.
  Ref<SceneShop> sceneShop;
  Template templateCanvasTutorial;

  void awake() override;
  void start() override;

  void LoadSkin(const std::string& skinName);
  void LoadShop();
  // The shop scene's first load is under way.
  bool shopLoading() const { return _shopLoading; }
  void OpenShop();
  void CallBackSkin(std::string action);
  void CallBackSelectSkin(std::string skinID);
  void CallBackProximity(bool bl);

  std::string OthersUrl() const;

 private:
  Routine LoadSkinRoutine(std::string skinName, bool is_fallback);
  Routine LoadShopRoutine();
  // Leaving the shop without a new choice.
  void ReturnToTool();
  bool _shopLoading = false;
};

}  // namespace bz
