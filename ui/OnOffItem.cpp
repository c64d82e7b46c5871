#include "ui/OnOffItem.h"

#include "platform/tween.h"

namespace bz {

void OnOffItem::SetIsOn(bool value) {
  _isOn = value;
  Image* on = Image_On.get();
  if (!on) return;
  // A quick second change fades on from where the first one stopped.
  tw::kill(*on);
  tw::fade(*on, value ? 1.0f : 0.0f, 0.2f);
}

}  // namespace bz
