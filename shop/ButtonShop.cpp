/*
 * Draws a shop row's select button in its selected or unselected state, passing over parts that
 * are not set.
 */
#include "shop/ButtonShop.h"

#include "shop/SceneShop.h"

namespace bz {

void ButtonShop::Select(bool bl) {
  SetTextValue(bl ? "SELECTED" : "SELECT");
  if (Image_Icon_Back) Image_Icon_Back->set_color(kIconBackColor);
  if (Image_Icon) {
    Image_Icon->game_object().set_active(bl);
    if (SceneShop* shop = SceneShop::Instance(); bl && shop) Image_Icon->sprite = shop->ButtonCheckIcon;
  }
  if (Image_Back) Image_Back->set_color(kBackColor);
  // Comes last, so the size is that of the sprite just assigned.
  if (Image_Icon) Image_Icon->set_native_size();
}

void ButtonShop::SetTextValue(const std::string& text) {
  if (Text_Name) Text_Name->text = text;
}

}  // namespace bz
