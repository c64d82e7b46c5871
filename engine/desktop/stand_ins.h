#pragma once
// What the desktop's and the browser's stand-ins for the phone's native helpers share. Portable
// (platform/ only): the browser build compiles it beside the house ads.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/engine.h"

namespace bz::desktop {

// The phone's classes the app calls.
inline constexpr const char* kCommon = "korvane.nativehelper.CommonHelper";
inline constexpr const char* kCameraHelper = "korvane.nativehelper.CameraHelper";
inline constexpr const char* kProximity = "korvane.nativehelper.ProximitySensorHelper";
inline constexpr const char* kCamera = "android.hardware.Camera";
inline constexpr const char* kParameters = "android.hardware.Camera$Parameters";

// The camera helper, which has nothing to set up, and the proximity helper, whose InitHelper
// names the object the sensor's reports go to.
void register_init_helpers(std::function<void(const std::string& object)> proximity_object);

// The view's offset during a shake (the vibration shown) that started at game time start (none
// when negative); serial counts shakes. The same for every call within a frame, so captures repeat.
Vec2 view_shake_at(double start, uint32_t serial);

// What a share shows where the text went to the clipboard: a log line and the app's notice.
void show_shared_notice();

// The "bridge" section of the state dump: the app's native helper calls, oldest first.
void register_bridge_dump();

}  // namespace bz::desktop
