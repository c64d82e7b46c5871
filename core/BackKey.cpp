#include "core/BackKey.h"

#include "core/SceneMain.h"
#include "platform/engine/app.h"
#include "platform/engine/overlay.h"
#include "shop/SceneShop.h"
#include "ui/ManagerMessage.h"
#include "ui/PopUpLoader.h"
#include "ui/PopUpOk.h"

namespace bz {

void BackKey::update() {
  if (!Input::key_down(Key::Escape)) return;
  // Still fading out counts: the ad may have closed on this very press earlier in the frame.
  if (Overlay::any_up(OverlayOrder::Interstitial)) return;
  if (ManagerMessage* log = ManagerMessage::Instance(); log && log->Button_Hide) {
    const GameObject* panel = log->Panel_Message.get();
    if (panel && panel->active_self()) {
      log->Button_Click(log->Button_Hide.get());
      return;
    }
  }
  // Asked of the overlay first: the pop-up is only made when something needs it.
  if (Overlay* o = Overlay::find("PopUpOk")) {
    if (PopUpOk* ok = o->game_object().get_component<PopUpOk>();
        ok && ok->popUpState != POPUP_STATE::PASSIVE) {
      ok->Button_Close();
      return;
    }
  }
  if (PopUpLoader* loader = PopUpLoader::Instance(); loader && loader->overlay && loader->overlay->shown())
    return;
  SceneMain* main = SceneMain::Instance();
  SceneShop* shop = main ? main->sceneShop.get() : nullptr;
  if (shop && shop->GO_Content && shop->GO_Content->active_self()) shop->Button_Back();
}

}  // namespace bz
