#pragma once
// Synthesised pointer input, shaped like what a real mouse or finger sends, for scripts and tests.
#include <string>
#include <vector>

#include "engine/core/engine.h"

namespace bz {

// A pointer event at a logical position; a down or up is followed by the left mouse button, as a
// real mouse reports it.
std::vector<InputEvent> pointer_events(InputEvent::Type type, Vec2 logical);

// A click on an active object as a finger makes it: a move and a down at the centre of its screen
// rect, the release a frame later. A press and release inside one frame is invisible to code that
// polls the button.
struct Click {
  std::vector<InputEvent> press;    // post before the coming frame
  std::vector<InputEvent> release;  // post once that frame has run
  std::string error;                // why there is no click; both lists are empty then
  bool ok() const { return error.empty(); }
};
Click click_object(const std::string& object_name);

}  // namespace bz
