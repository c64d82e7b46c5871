#pragma once
// A short line of text over the tools that goes away by itself. The desktop stand-ins show theirs
// by sending kShowNoticeMessage to its object (kNoticeObject).
#include <string>

#include "core/SingleInstance.h"
#include "platform/engine/object.h"
#include "platform/engine/overlay.h"
#include "platform/engine/ui.h"

namespace bz {

class Notice : public Component, public SingleInstance<Notice> {
 public:
  Text* Text_Message = nullptr;
  Ref<Overlay> overlay;
  float seconds = 2.0f;  // on screen, the overlay's fade-out included

  void awake() override;

  // Shows message, or shows it again from the start if a notice is up: there is only ever one.
  static void Show(const std::string& message);
  bool on_message(const std::string& method, const std::string& arg) override;
};

}  // namespace bz
