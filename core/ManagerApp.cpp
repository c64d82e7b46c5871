#include "core/ManagerApp.h"

#include "platform/prefs.h"

namespace bz {

void ManagerApp::awake() {
  if (!RegisterInstance(this)) return;
  InitContent();
}

void ManagerApp::InitContent() {
  arrayDataEarn.clear();
  // The shop's display order, not the enumeration's.
  for (AppProduct p : {AppProduct::ITEM_SIMPLE, AppProduct::ITEM_PINK, AppProduct::ITEM_WELDING,
                       AppProduct::ITEM_RAZER, AppProduct::ITEM_CLASSIC, AppProduct::ITEM_CIRCULARSAW,
                       AppProduct::ITEM_BROWN, AppProduct::ITEM_JACKHAMMER, AppProduct::ITEM_GASSTORCH})
    arrayDataEarn.push_back(DataEarn::Create(p));

  std::string stored = Prefs::get_string("CurrentSelectedSkin");
  if (stored.empty()) {
    currentSelectedSkin = arrayDataEarn.front().GetProductID();
    (void)Prefs::set_string("CurrentSelectedSkin", currentSelectedSkin);
  } else {
    currentSelectedSkin = stored;
  }
}

void ManagerApp::SetCurrentSkin(const std::string& skinID) {
  currentSelectedSkin = skinID;
  (void)Prefs::set_string("CurrentSelectedSkin", skinID);
}

const DataEarn* ManagerApp::GetDataEarnByProduct(AppProduct product) const {
  for (auto& e : arrayDataEarn)
    if (e.productShop == product) return &e;
  return nullptr;
}

}  // namespace bz
