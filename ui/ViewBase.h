#pragma once
// A screen section switched on and off as a whole: one content object and a list of buttons that
// are made interactable or not in one call.
#include <vector>

#include "platform/engine/object.h"
#include "platform/engine/ui.h"

namespace bz {

class ViewBase : public Component {
 public:
  Ref<GameObject> GO_Content;
  // In the order listed or added; the same button may be listed twice.
  std::vector<Ref<Button>> arrayButtons;

 protected:
  // The hook through which a derived view prepares itself; a plain view never calls it.
  virtual void Init() {}

 public:
  virtual void Trigger_Enable();
  virtual void Trigger_Disable();
  void EnableButtons(bool on);
  // Lists go's button at the end; an object without a button is ignored.
  void AddButtonToList(GameObject* go);
};

}  // namespace bz
