#pragma once
// Tool scenes: the screen chrome every tool shares, built once, around a device that each kind
// of tool builds for itself.
#include <string>
#include <string_view>
#include <vector>

#include "content/scenes/Build.h"
#include "core/ToolDef.h"
#include "tools/SceneBase.h"

namespace bz::scenes {

// What a device builder hands back to the chrome.
struct Device {
  SceneBase* controller = nullptr;
  // Screen height of the power button's centre, from the bottom: where the device puts its switch.
  float powerY = 336;
};
using DeviceBuilder = Device (*)(const ToolDef&);

// The controller on the object the main scene looks for ("Scene" + item id), with the row's sounds.
template <class T>
T* make_controller(const ToolDef& def) {
  auto* c = GameObject::create(def.controllerName())->add_component<T>();
  c->sounds = def.sounds();
  return c;
}

Device build_razor_device(const ToolDef& def);
Device build_jackhammer_device(const ToolDef& def);
Device build_circularsaw_device(const ToolDef& def);
Device build_welding_device(const ToolDef& def);
Device build_torch_device(const ToolDef& def);

// The builder for a row's device kind, or null when the app has none.
DeviceBuilder find_device(std::string_view device);

// Every package picture a tool's scene decodes as it is built, once per decode, so the first
// screen's can be read ahead: the device's (the largest) first, then the chrome's.
std::vector<std::string> tool_pictures(const ToolDef& def);

// A whole tool scene: the device, then the camera, canvas, power button and top bar bound to it.
void build_tool(Scene& s, const ToolDef& def);

}  // namespace bz::scenes
