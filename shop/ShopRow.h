#pragma once
// One row of the shop list: the tool's banner, its name and its select button.
#include "core/DataEarn.h"
#include "platform/engine/action.h"
#include "platform/engine/object.h"
#include "platform/engine/ui.h"

namespace bz {

class ButtonShop;

class ShopRow : public Component {
 public:
  // A copy of the catalogue entry; entries are small values that never change.
  DataEarn dataEarn;
  ButtonShop* buttonAction = nullptr;
  Image* Image_Product = nullptr;
  Text* Text_Product = nullptr;
  Action<ShopRow*> callBackRow;

  // A row from the shop's row template under container, named "ShopRow_" + item id, its button
  // "ButtonShop_" + item id.
  static ShopRow* Create(const DataEarn& entry, Transform* container);

  void SelectRow(bool bl);
  void SetDataEarn(const DataEarn& entry);
  void UpdateRow();
  void Button_Click();
};

}  // namespace bz
