#pragma once
// Keeps the catalogue and the id of the current tool, which survives restarts.
#include <string>
#include <vector>

#include "core/DataEarn.h"
#include "core/SingleInstance.h"
#include "platform/engine/object.h"

namespace bz {

class ManagerApp : public Component, public SingleInstance<ManagerApp> {
 public:
  std::vector<DataEarn> arrayDataEarn;
  std::string currentSelectedSkin;

  void awake() override;
  void InitContent();
  void SetCurrentSkin(const std::string& skinID);
  const DataEarn* GetDataEarnByProduct(AppProduct product) const;
};

}  // namespace bz
