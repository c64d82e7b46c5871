/*
 * Builds the list of shop rows from the app's catalogue and then shows and hides it. SetNewCamera
 * triggers the build and leaves the shop hidden; Activate opens it behind a short input guard, and
 * Hide closes it. A row's click arrives in CallBackRow, which passes the product id to the
 * callBackSelectSkin subscribers. The sprites the rows ask for by name come from the vectors held
 * here.
 */
#include "shop/SceneShop.h"

#include "core/ManagerApp.h"
#include "platform/engine/app.h"
#include "platform/engine/log.h"
#include "services/ManagerAds.h"
#include "shop/ButtonShop.h"
#include "shop/ShopRow.h"

namespace bz {
namespace {

std::shared_ptr<Sprite> find_sprite(const std::vector<std::shared_ptr<Sprite>>& sprites,
                                    const std::string& name) {
  // Empty entries are skipped, the first of several equal names wins, and an unknown name gives
  // null.
  for (const auto& s : sprites)
    if (s && s->name == name) return s;
  return nullptr;
}

}  // namespace

void SceneShop::awake() {
  if (GO_ButtonPrivecy) GO_ButtonPrivecy->set_active(true);
  // The newest shop wins, without the live-instance test of the managers.
  SetInstance(this);
  if (!requestInterstitial) requestInterstitial = [] { ManagerAds::ShowInterstitial(); };
}

void SceneShop::Activate() {
  // Read before the content is switched on. Activating a shop that already shows therefore does
  // not raise the guard again.
  const bool opening = GO_Content && !GO_Content->active_self();
  if (GO_Content) GO_Content->set_active(true);
  if (opening) GuardInput(true);
}

void SceneShop::Hide() {
  // Back hides the shop itself and again through the tool's "FinishedLoad": only the close of a
  // showing shop asks for an interstitial, so one close is one request.
  const bool showing = GO_Content && GO_Content->active_self();
  if (showing && requestInterstitial) requestInterstitial();
  if (GO_Content) GO_Content->set_active(false);
  GuardInput(false);
}

void SceneShop::GuardInput(bool on) {
  // An old timer must not lift a new guard. Opened at 0, closed at 0.3 and reopened at 0.4
  // seconds, the shop would lose its guard at 0.6 instead of 1.0.
  if (_guard.running()) stop_routine(_guard);
  _guard = {};
  on = on && inputGuardSeconds > 0;
  if (GO_InputGuard) GO_InputGuard->set_active(on);
  if (on && GO_InputGuard) _guard = start_routine(LiftGuard());
}

Routine SceneShop::LiftGuard() {
  co_await wait_seconds(inputGuardSeconds);
  _guard = {};
  if (GO_InputGuard) GO_InputGuard->set_active(false);
}

void SceneShop::SetNewCamera(Camera*) { InitContent(); }

void SceneShop::InitContent() {
  arrayRows.clear();
  ManagerApp* app = ManagerApp::Instance();
  if (app && RowsContainer) {
    for (const DataEarn& entry : app->arrayDataEarn) {
      ShopRow* row = ShopRow::Create(entry, RowsContainer);
      if (!row) continue;
      arrayRows.push_back(row);
      row->callBackRow.add(this, &SceneShop::CallBackRow);
      // Create leaves each button reading "SELECTED", so the true state has to be set here.
      if (row->buttonAction) row->buttonAction->Select(entry.GetProductID() == app->currentSelectedSkin);
    }
    if (templateEmptyRow) {
      GameObject* empty = instantiate(templateEmptyRow, RowsContainer);
      if (empty) empty->transform().set_as_last_sibling();
    }
  }
  // Switched off directly and not through Hide, so building the list asks for no interstitial.
  if (GO_Content) GO_Content->set_active(false);
}

void SceneShop::UpdateRows() {
  ManagerApp* app = ManagerApp::Instance();
  const std::string current = app ? app->currentSelectedSkin : std::string();
  for (ShopRow* row : arrayRows) {
    // UpdateRow writes "SELECTED" on the button whatever the row, so SelectRow must follow it.
    row->UpdateRow();
    row->SelectRow(row->dataEarn.GetProductID() == current);
  }
}

std::shared_ptr<Sprite> SceneShop::GetBanner(const std::string& bannerName) const {
  return find_sprite(arrayBannerSprites, bannerName);
}

std::shared_ptr<Sprite> SceneShop::GetShopSprite(const std::string& name) const {
  return find_sprite(arraySpriteRows, name);
}

void SceneShop::CallBackRow(ShopRow* shopRow) {
  if (shopRow && callBackSelectSkin.has_handlers())
    callBackSelectSkin.invoke(shopRow->dataEarn.GetProductID());
}

void SceneShop::Button_Back() {
  callBackSelectSkin.invoke("");
  Hide();
}

void SceneShop::Trigger_ButtonClick_PrivacyPolicy() {
  if (privacyUrl.empty()) {
    log_warning("the shop has no privacy-policy address");
    return;
  }
  Application::open_url(privacyUrl);
}

}  // namespace bz
