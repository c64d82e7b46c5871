#include "core/SceneMain.h"

#include "core/ManagerApp.h"
#include "platform/engine/action.h"
#include "platform/engine/app.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/tween.h"
#include "services/ManagerPlugin.h"
#include "shop/SceneShop.h"
#include "tools/SceneBase.h"
#include "ui/PopUpLoader.h"

namespace bz {

void SceneMain::awake() {
  if (!RegisterInstance(this)) return;
  tw::setup(300, 80, /*recycle=*/true, /*safe_mode=*/true);
}

void SceneMain::start() {
  PopUpLoader::Message("Loading", true);
  if (ManagerApp* app = ManagerApp::Instance()) LoadSkin(app->currentSelectedSkin);
  if (ManagerPlugin* plugin = ManagerPlugin::Instance())
    plugin->callBackProximitySensor.add(this, &SceneMain::CallBackProximity);
}

void SceneMain::LoadSkin(const std::string& skinName) { start_routine(LoadSkinRoutine(skinName, false)); }

Routine SceneMain::LoadSkinRoutine(std::string skinName, bool is_fallback) {
  if (SceneBase* old = sceneSkin.get()) {
    old->callBackSkin.remove(this, &SceneMain::CallBackSkin);
    old->DeleteScene();
    sceneSkin.reset();
    for (Scene* s : SceneManager::loaded_scenes())
      if (s->id() == currentSkinScene) SceneManager::unload_scene_async(s);
    currentSkinScene = 0;
  }

  AsyncOperation op = SceneManager::load_scene_async("Scene_" + skinName, LoadMode::Additive);
  co_await op;

  GameObject* holder = GameObject::find("Scene" + skinName);
  SceneBase* controller = holder ? holder->get_component<SceneBase>() : nullptr;
  Scene* loaded = SceneManager::get_scene_by_name("Scene_" + skinName);
  if (!controller) {
    // A stored id that names no usable tool would leave "Loading" up at every start: fall back to
    // the first tool of the catalogue and keep that choice.
    log_error("tool '" + skinName + "' could not be loaded");
    if (loaded) SceneManager::unload_scene_async(loaded);
    ManagerApp* app = ManagerApp::Instance();
    if (!is_fallback && app && !app->arrayDataEarn.empty()) {
      std::string first = app->arrayDataEarn.front().GetProductID();
      if (first != skinName) {
        app->SetCurrentSkin(first);
        start_routine(LoadSkinRoutine(first, true));
      }
    }
    co_return;
  }
  controller->Adopt(mainCamera, templateCanvasTutorial);
  sceneSkin = controller;
  currentSkinScene = loaded ? loaded->id() : 0;
  controller->callBackSkin.add(this, &SceneMain::CallBackSkin);
}

void SceneMain::LoadShop() {
  _shopLoading = true;
  start_routine(LoadShopRoutine());
}

Routine SceneMain::LoadShopRoutine() {
  AsyncOperation op = SceneManager::load_scene_async("Shop", LoadMode::Additive);
  co_await op;
  _shopLoading = false;

  GameObject* holder = GameObject::find("SceneShop");
  SceneShop* shop = holder ? holder->get_component<SceneShop>() : nullptr;
  if (!shop) {
    // A "Loading" that never goes would lock the app: back to the tool, the shop stays unloaded.
    log_error("the shop could not be loaded");
    if (Scene* loaded = SceneManager::get_scene_by_name("Shop")) SceneManager::unload_scene_async(loaded);
    PopUpLoader::Hide();
    ReturnToTool();
    co_return;
  }
  sceneShop = shop;
  shop->SetNewCamera(mainCamera);
  shop->Activate();
  Application::report_milestone("shop_ready");
  shop->callBackSelectSkin.add(this, &SceneMain::CallBackSelectSkin);
  PopUpLoader::Hide();
}

void SceneMain::OpenShop() {
  if (SceneShop* shop = sceneShop.get()) {
    shop->Activate();
  } else if (!_shopLoading) {
    // A second request while the first load runs waits for that load instead of loading twice.
    Application::report_milestone("shop_requested");
    PopUpLoader::Message("Loading", true);
    LoadShop();
  }
  if (SceneBase* s = sceneSkin.get()) s->Hide();
}

std::string SceneMain::OthersUrl() const { return makerSite + "/games/appStore/" + korvaneID; }

void SceneMain::CallBackSkin(std::string action) {
  if (action == "FinishedLoad") {
    Application::report_milestone("first_tool_ready");
    PopUpLoader::Hide();
    if (SceneShop* shop = sceneShop.get()) shop->Hide();
  } else if (action == "GoToShop") {
    OpenShop();
  } else if (action == "Others") {
    ManagerPlugin::CreateWebView("You May Like", OthersUrl());
  }
}

void SceneMain::CallBackSelectSkin(std::string skinID) {
  if (skinID.empty()) {
    ReturnToTool();
    return;
  }
  PopUpLoader::Message("Loading", true);
  if (ManagerApp* app = ManagerApp::Instance()) app->SetCurrentSkin(skinID);
  if (SceneShop* shop = sceneShop.get()) shop->UpdateRows();
  LoadSkin(skinID);
}

void SceneMain::ReturnToTool() {
  SceneBase* s = sceneSkin.get();
  if (!s) return;
  // The tool was left stopped; whatever reached it behind the shop is stopped again, so it comes
  // back off and silent rather than running under an unlit power button.
  s->StopAll();
  s->Activate();
}

void SceneMain::CallBackProximity(bool bl) {
  if (SceneBase* s = sceneSkin.get()) s->Action(bl);
}

}  // namespace bz
