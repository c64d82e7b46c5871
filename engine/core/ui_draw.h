#pragma once
// The interface seen by the frame loop: draw commands, pointer dispatch, hit tests and rects.
#include <optional>

#include "engine/core/draw_list.h"
#include "engine/core/engine.h"
#include "platform/engine/ui.h"

namespace bz {

// Appends every live canvas, in sorting order (ties: creation order), each tree depth first, a
// parent before its children; group alpha is multiplied into the colours.
void build_ui_draw(DrawList& out);

// Takes PointerDown, PointerUp, PointerMove and Wheel events (logical px, y up) and delivers down,
// up, click, enter, exit, drag and scroll events to the handlers above the top-most hit. True for a
// press that lands on any raycast target of any canvas (a control, a list, an overlay's backdrop):
// that press belongs to the interface and the world must not see it. This is the one place that
// decides; the frame keeps such a press out of Input::mouse_button(0).
bool ui_dispatch_pointer(const InputEvent& e);
// Re-checks what each known pointer is over, for enter and exit without movement. Runs once a
// frame from the canvases' step.
void ui_refresh_hover();
// Forgets every pointer (presses, hovers, drags) without delivering anything.
void ui_reset_pointers();

struct UiHit {
  GameObject* object = nullptr;  // owner of the top-most raycast target
  Canvas* canvas = nullptr;      // its root canvas
};
// The top-most raycast target under a canvas position over all live canvases.
std::optional<UiHit> ui_raycast(Vec2 canvas_pos);

// The object's RectTransform on the logical screen, origin bottom-left, y up (like the world
// rects the state dump and scripted clicks take); none without a RectTransform or a canvas.
std::optional<Rect> ui_screen_rect(const GameObject& go);

}  // namespace bz
