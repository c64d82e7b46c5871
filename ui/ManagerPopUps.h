#pragma once
// Keeps the templates the app's pop-ups are made from.
#include "core/SingleInstance.h"
#include "platform/engine/object.h"

namespace bz {

class ManagerPopUps : public Component, public SingleInstance<ManagerPopUps> {
 public:
  Template templatePopUpOk;

  void awake() override;
};

}  // namespace bz
