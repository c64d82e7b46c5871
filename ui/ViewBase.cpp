#include "ui/ViewBase.h"

namespace bz {

void ViewBase::Trigger_Enable() {
  if (GameObject* c = GO_Content.get()) c->set_active(true);
}

void ViewBase::Trigger_Disable() {
  if (GameObject* c = GO_Content.get()) c->set_active(false);
}

void ViewBase::EnableButtons(bool on) {
  // The size is read at every step: a button's own handlers may change the list.
  for (size_t i = 0; i < arrayButtons.size(); ++i)
    if (Button* b = arrayButtons[i].get()) b->interactable = on;
}

void ViewBase::AddButtonToList(GameObject* go) {
  if (!go) return;
  if (Button* b = go->get_component<Button>()) arrayButtons.push_back(b);
}

}  // namespace bz
