#pragma once
// The tool table: one row per tool, written in core/ToolRows.inc. The catalogue, the scene
// registration, the sound catalogue, the shop and the local store page all read it, so a new tool
// is one row plus its art and sounds (and a device builder if it is a new kind of tool).
#include <array>
#include <span>
#include <string>
#include <string_view>

#include "core/AppProduct.h"
#include "platform/engine/scene.h"
#include "tools/ToolSounds.h"

namespace bz {

struct SoundDef {
  std::string_view name{};  // clip name, also the WAV file's name in the package
  float volume = 1.0f;
};

struct ToolDef {
  AppProduct product = AppProduct::ITEM_SIMPLE;
  std::string_view productId{};  // "item_" + item id
  std::string_view name{};       // shown in the shop
  std::string_view blurb{};      // its line on the local store page
  // Which device builder makes the scene's tool body and controller.
  std::string_view device{};
  // Prefix of the tool's pictures ("razor_pink" -> "razor_pink_body", ...).
  std::string_view art{};
  // Speed of the moving texture (razor teeth), in texture lengths per second; 0 for none.
  float scrollSpeed = 0;
  // What the controller plays; `start` is the tool's own start-up sound (the saw's motor).
  std::string_view powerOn = "fx_on", powerOff = "fx_off", idle{}, working{}, start{};
  // What the saw's parts play on their own: the pull cord one of its sounds, drawn at random, for
  // each pull that counts; the drive chain a rattle as it starts, then its loop.
  std::array<std::string_view, 2> cordPulls{};
  std::string_view chainStart{}, chainLoop{};
  // Every clip the tool's scene may play, with its volume factor; all of them end with the tool.
  std::span<const SoundDef> clips{};

  // The item id: the second piece of the product identifier.
  std::string itemId() const;
  std::string sceneName() const { return "Scene_" + itemId(); }
  std::string controllerName() const { return "Scene" + itemId(); }
  std::string banner() const { return "shop_" + itemId(); }
  ToolSounds sounds() const;
};

// In the shop's display order, which is not the enumeration's.
std::span<const ToolDef> ToolTable();
const ToolDef* FindTool(AppProduct product);
const ToolDef* FindTool(std::string_view itemId);

}  // namespace bz
