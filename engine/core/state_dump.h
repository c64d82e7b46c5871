#pragma once
// A JSON snapshot of the running app for scripted checks: loaded scenes, every object with its
// on-screen rect, stored preferences and sections the app registers ("channels", "bridge").
#include <functional>
#include <optional>
#include <string>

#include "engine/core/letterbox.h"
#include "platform/engine/math.h"

namespace bz {

class GameObject;

// The object's rect on the logical screen (y up), from its interface or world drawing; none when
// it draws nothing.
std::optional<Rect> object_screen_rect(const GameObject& go);

// json_value returns a complete JSON value, or empty text to leave the key out of this dump ("[]"
// for "channels" and "bridge"); it replaces any earlier section of that key.
void register_dump_section(const std::string& key, std::function<std::string()> json_value);
void unregister_dump_section(const std::string& key);

// Object rects are given in the coordinates of the window that view describes.
std::string dump_state_json(const Letterbox& view);

}  // namespace bz
