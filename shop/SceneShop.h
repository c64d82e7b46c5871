#pragma once
// The shop screen: the catalogue as a list of rows, the current tool marked, back and the
// privacy page. Loaded once beside the main scene, then only shown and hidden.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/SingleInstance.h"
#include "platform/engine/action.h"
#include "platform/engine/object.h"
#include "platform/engine/render.h"
#include "platform/engine/routine.h"
#include "platform/engine/texture.h"

namespace bz {

class ShopRow;

class SceneShop : public Component, public SingleInstance<SceneShop> {
 public:
  std::vector<std::shared_ptr<Sprite>> arraySpriteRows;
  GameObject* GO_ButtonPrivecy = nullptr;
  Template templateRow;
  Template templateEmptyRow;
  Transform* RowsContainer = nullptr;
  std::vector<ShopRow*> arrayRows;
  GameObject* GO_Content = nullptr;
  ::bz::Action<std::string> callBackSelectSkin;
  std::vector<std::shared_ptr<Sprite>> arrayBannerSprites;
  std::shared_ptr<Sprite> ButtonCheckIcon;
  // The privacy-policy page, opened with the system's opener.
  std::string privacyUrl;
  // What closing the shop asks of the advertising manager; tests count the requests.
  std::function<void()> requestInterstitial;
  // Over every control of the shop for a moment after it opens, taking the pointer without
  // acting: back sits where the tool's shop button is, and the second tap of a double tap on
  // that button must not close the shop again (with an ad). A press that began on the guard
  // clicks nothing, even if it is let go after the guard has gone.
  GameObject* GO_InputGuard = nullptr;
  // Longer than the longest gap of a double tap (half a second), with a frame to spare.
  float inputGuardSeconds = 0.6f;

  void awake() override;

  void Activate();
  void Hide();
  void SetNewCamera(Camera* camera);
  void UpdateRows();
  std::shared_ptr<Sprite> GetBanner(const std::string& bannerName) const;
  std::shared_ptr<Sprite> GetShopSprite(const std::string& name) const;
  void Button_Back();
  void Trigger_ButtonClick_PrivacyPolicy();

 private:
  void InitContent();
  void CallBackRow(ShopRow* shopRow);
  void GuardInput(bool on);
  Routine LiftGuard();

  RoutineHandle _guard;
};

}  // namespace bz
