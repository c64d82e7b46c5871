#pragma once
// A JSON snapshot of the running app for scripted checks: loaded scenes, every object with its
// on-screen rect, stored preferences and sections the app registers ("channels", "bridge").
#include <functional>
#include <optional>
#include <string>

#include "platform/engine/math.h"

namespace bz {

class GameObject;

// The 540 x 960 logical screen fitted into a window with bars, keeping the aspect.
// Logical coordinates are y up from the bottom; window coordinates are y down from the top.
struct Letterbox {
  float scale = 1, offset_x = 0, offset_y = 0;
  static Letterbox fit(int win_w, int win_h);
  Vec2 to_window(Vec2 logical) const;
  Vec2 to_logical(Vec2 window) const;
  Rect to_window(Rect logical) const;
};

// The object's rect on the logical screen (y up), from its interface or world drawing; none when
// it draws nothing.
std::optional<Rect> object_screen_rect(const GameObject& go);

// json_value returns a complete JSON value; it replaces any earlier section of that key.
void register_dump_section(const std::string& key, std::function<std::string()> json_value);
void unregister_dump_section(const std::string& key);

std::string dump_state_json(int win_w, int win_h);

// JSON string literal with quotes.
std::string json_quote(const std::string& s);

}  // namespace bz
