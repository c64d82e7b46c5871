/*
 * Makes shop rows from the shop's template and keeps their select buttons drawn. Create needs a
 * live SceneShop, which supplies the template, the banners and the check icon. A click goes out
 * through callBackRow with the row itself, and the shop decides what to do with it.
 */
#include "shop/ShopRow.h"

#include "core/ToolDef.h"
#include "platform/engine/log.h"
#include "platform/engine/math.h"
#include "shop/ButtonShop.h"
#include "shop/SceneShop.h"

namespace bz {

ShopRow* ShopRow::Create(const DataEarn& entry, Transform* container) {
  SceneShop* shop = SceneShop::Instance();
  if (!shop || !shop->templateRow) return nullptr;
  GameObject* go = instantiate(shop->templateRow, container);
  if (!go) return nullptr;
  Vec3 p = go->transform().local_position();
  go->transform().set_local_scale({1, 1, 1});
  // Keeps x and y from the template's placement and flattens z to 0.
  go->transform().set_local_position({p.x, p.y, 0});
  ShopRow* row = go->get_component<ShopRow>();
  if (!row) {
    log_error("the shop's row template has no ShopRow");
    // The copy already sits in the container, so it is removed before giving up.
    GameObject::destroy(go);
    return nullptr;
  }
  row->dataEarn = entry;
  row->UpdateRow();

  const std::string id = entry.GetProductID();
  go->set_name("ShopRow_" + id);
  if (row->buttonAction) row->buttonAction->game_object().set_name("ButtonShop_" + id);
  if (row->Text_Product) row->Text_Product->text = ProductEnum::GetProduct(entry.productShop).ProductName();
  if (row->Image_Product) {
    const ToolDef* def = FindTool(entry.productShop);
    // A product without a tool definition looks for a banner named "shop_" and its id.
    row->Image_Product->sprite = shop->GetBanner(def ? def->banner() : "shop_" + id);
  }
  row->UpdateRow();
  return row;
}

void ShopRow::SelectRow(bool bl) {
  if (buttonAction) buttonAction->Select(bl);
}

void ShopRow::SetDataEarn(const DataEarn& entry) {
  dataEarn = entry;
  UpdateRow();
}

// Resets only the button, and to the selected look; the caller settles the real state with
// SelectRow.
void ShopRow::UpdateRow() {
  ButtonShop* b = buttonAction;
  if (!b) return;
  b->SetTextValue("SELECTED");
  if (b->Image_Icon_Back) b->Image_Icon_Back->set_color(ButtonShop::kIconBackColor);
  SceneShop* shop = SceneShop::Instance();
  if (b->Image_Icon && shop) b->Image_Icon->sprite = shop->ButtonCheckIcon;
  if (b->Image_Back) b->Image_Back->set_color(ButtonShop::kBackColor);
  if (b->Image_Icon) b->Image_Icon->set_native_size();
}

void ShopRow::Button_Click() {
  if (callBackRow.has_handlers()) callBackRow.invoke(this);
}

}  // namespace bz
