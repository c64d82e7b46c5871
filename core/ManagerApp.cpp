/*
 * Fills the catalogue list from the tool table and keeps the current tool's id the same in memory
 * and in the preferences.
 */
#include "core/ManagerApp.h"

#include "core/ToolDef.h"
#include "platform/prefs.h"

namespace bz {

void ManagerApp::awake() {
  // An instance that gave way must not go on to write preferences.
  if (!RegisterInstance(this)) return;
  InitContent();
}

void ManagerApp::InitContent() {
  arrayDataEarn.clear();
  // The table is in the shop's display order, not the enumeration's.
  for (const ToolDef& d : ToolTable()) arrayDataEarn.push_back(DataEarn::Create(d.product));

  std::string stored = Prefs::get_string("CurrentSelectedSkin");
  if (stored.empty()) {
    // First run: the first row becomes the stored choice, so the table needs at least one row.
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

// The pointer is into the list and holds until InitContent refills it.
const DataEarn* ManagerApp::GetDataEarnByProduct(AppProduct product) const {
  for (auto& e : arrayDataEarn)
    if (e.productShop == product) return &e;
  return nullptr;
}

}  // namespace bz
