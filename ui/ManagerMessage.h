#pragma once
// The on-screen message log for diagnostics: one coloured row per message, kept across scene
// loads; every message also goes to the engine log.
#include <string>

#include "core/SingleInstance.h"
#include "platform/engine.h"

namespace bz {

enum class Message_Type : int32_t { MESSAGE = 0, WARNING = 1, ERROR = 2 };

class ManagerMessage : public Component, public SingleInstance<ManagerMessage> {
 public:
  bool enableMessaging = false;

  void awake() override;

  static void Message(const std::string& message);
  static void Warning(const std::string& message);
  static void Error(const std::string& message);
};

}  // namespace bz
