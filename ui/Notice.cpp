#include "ui/Notice.h"

#include <algorithm>

namespace bz {

void Notice::awake() { RegisterInstance(this); }

void Notice::Show(const std::string& message) {
  Notice* n = Instance();
  Overlay* o = n ? n->overlay.get() : nullptr;
  if (!o) return;
  if (n->Text_Message) n->Text_Message->text = message;
  // The fade-out ends the notice's time rather than adding to it.
  o->show_for(std::max(0.f, n->seconds - o->spec().fade.out));
}

bool Notice::on_message(const std::string& method, const std::string& arg) {
  if (method != kShowNoticeMessage) return false;
  Show(arg);
  return true;
}

}  // namespace bz
