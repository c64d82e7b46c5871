#pragma once
// The interface kit's content in the main scene: the message log's panel and buttons, and the
// templates of a message row and of the OK pop-up.
#include "platform/engine.h"

namespace bz {
class ManagerMessage;
}

namespace bz::scenes {

// The panel (its own overlay, closed) and the open and close buttons in the bottom-left corner
// over everything, wired to m.
void build_message_log(ManagerMessage* m);
GameObject* make_message_row(Transform* parent);
GameObject* make_popup_ok(Transform* parent);

}  // namespace bz::scenes
