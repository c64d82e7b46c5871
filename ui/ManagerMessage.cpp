#include "ui/ManagerMessage.h"

namespace bz {

void ManagerMessage::awake() { (void)RegisterInstance(this); }

void ManagerMessage::Message(const std::string& message) { log_info(message); }
void ManagerMessage::Warning(const std::string& message) { log_warning(message); }
void ManagerMessage::Error(const std::string& message) { log_error(message); }

}  // namespace bz
