#pragma once
// A tool's power indicator: the "on" picture fades in and out over the "off" one.
#include "platform/engine/object.h"
#include "platform/engine/ui.h"

namespace bz {

class OnOffItem : public Component {
 public:
  Ref<Image> Image_On;
  Ref<Image> Image_Off;

  bool IsOn() const { return _isOn; }
  void SetIsOn(bool value);

 private:
  bool _isOn = false;
};

}  // namespace bz
