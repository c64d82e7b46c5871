#pragma once
// Time, the application, input and the system services a backend provides.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/engine/math.h"

namespace bz {

class Time {
 public:
  static float delta_time();  // game seconds of this frame (scaled)
  static float unscaled_delta_time();
  static double time();  // game seconds since start (scaled)
  static double unscaled_time();
  static float time_scale();
  static void set_time_scale(float s);
  static uint64_t frame_count();
};

class Application {
 public:
  static std::string data_path();   // the app package (folder or zip)
  static std::string platform();    // "Linux", "Android", "IPhonePlayer", "Windows", "OSX"
  static std::string identifier();  // package identifier
  static std::string streaming_assets_path();
  static bool is_editor();
  static bool is_paused();
  // Hands the address to the system's opener. One that nothing on this machine opens (a store
  // address on a desktop without a store app) goes to the handler below instead, or to the log.
  static void open_url(const std::string& url);
  // One handler for the whole run of an engine; an empty function removes it.
  static void set_unopened_url_handler(std::function<void(const std::string&)> handler);
  static void quit();
  static bool quit_requested();
  // Start-up milestones for the run statistics ("first_tool_ready").
  static void report_milestone(const char* name);
  // A section of the program's state dump: a complete JSON value made on demand.
  static void register_state_dump(const std::string& key, std::function<std::string()> json_value);
};

// A JSON string literal with its quotes, for state dump sections.
std::string json_quote(const std::string& s);

// The wall clock for stored time stamps; tests and captured runs set it.
class Clock {
 public:
  static int64_t unix_seconds();
  static void set_fixed(int64_t unix_seconds);  // freeze at this value (advances with set_fixed only)
  static void use_system();
};

// Logical screen: 540 x 960 pixels, origin bottom-left, y up.
class Screen {
 public:
  static constexpr int kWidth = 540;
  static constexpr int kHeight = 960;
  static int width() { return kWidth; }
  static int height() { return kHeight; }
};

enum class Key {
  Unknown,
  Space,
  Enter,
  Escape,
  Backspace,
  Tab,
  Left,
  Right,
  Up,
  Down,
  A,
  B,
  C,
  D,
  E,
  F,
  G,
  H,
  I,
  J,
  K,
  L,
  M,
  N,
  O,
  P,
  Q,
  R,
  S,
  T,
  U,
  V,
  W,
  X,
  Y,
  Z,
  Num0,
  Num1,
  Num2,
  Num3,
  Num4,
  Num5,
  Num6,
  Num7,
  Num8,
  Num9,
  F1,
  F2,
  F3,
  F4,
  F5,
  F6,
  F7,
  F8,
  F9,
  F10,
  F11,
  F12
};
Key key_from_name(const std::string& name);  // "space", "a", "f1", "escape", ...; Unknown otherwise
const char* key_name(Key k);

class Input {
 public:
  static bool key(Key k);       // held
  static bool key_down(Key k);  // went down this frame
  static bool key_up(Key k);
  // 0 left (the primary pointer), 1 right, 2 middle; held. A press that lands on the interface
  // (any control, list or overlay) belongs to it: button 0 then reads up until the release, so
  // nothing in the world ever reacts to a touch the interface took.
  static bool mouse_button(int button);
  static Vec2 pointer_position();  // logical screen pixels
  static float gamepad_trigger();  // 0..1, the larger of both triggers
  static bool gamepad_connected();
};

// What a backend offers beyond drawing and sound. The headless backend records the calls.
struct SystemServices {
  std::function<void(const std::string&)> open_url;
  // False when nothing on this machine opens the address; unset, every address is taken.
  std::function<bool(const std::string&)> can_open_url;
  std::function<void(const std::string&)> set_clipboard;
  std::function<bool(float strength, int ms)> rumble;  // false when no controller can rumble
};
SystemServices& system_services();

}  // namespace bz
