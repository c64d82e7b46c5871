#pragma once
// Escape as a phone's back button: it closes what is on top, one thing a press. A full-screen ad
// takes the key itself (the ad's own screen does on a phone); otherwise the open message panel,
// then the OK pop-up, close; a loading screen keeps the key; otherwise the shop is left as its
// back button leaves it. On the tool's own screen the key does nothing.
#include "platform/engine/object.h"

namespace bz {

class BackKey : public Component {
 public:
  void update() override;
};

}  // namespace bz
