#include "ui/PopUpOk.h"

namespace bz {

void PopUpOk::awake() { (void)RegisterInstance(this); }

void PopUpOk::ActivateWithMessage(const std::string& message, const std::string&) { log_info(message); }

void PopUpOk::Button_Close() {}

}  // namespace bz
