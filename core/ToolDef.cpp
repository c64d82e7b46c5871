#include "core/ToolDef.h"

namespace bz {
namespace {

constexpr SoundDef kRazorClips[] = {
    {"fx_on", 0.9f}, {"fx_off", 0.9f}, {"fx_loop_2", 0.8f}, {"fx_actionloop", 1}};
constexpr SoundDef kSawClips[] = {
    {"fx_on", 0.9f},           {"fx_off", 0.9f},  {"circularsaw_start", 1}, {"circularsaw_idle", 1},
    {"circularsaw_active", 1}, {"amoqoqva_1", 1}, {"amoqoqva_2", 1},        {"start", 1},
    {"loop_active", 1}};
constexpr SoundDef kJackhammerClips[] = {
    {"fx_on", 0.9f}, {"fx_off", 0.9f}, {"jackhammer_idle", 0.8f}, {"jackhammer_active", 1}};
constexpr SoundDef kWeldingClips[] = {
    {"fx_on", 0.9f}, {"fx_off", 0.9f}, {"welding_idle", 1}, {"welding_active", 1}};
constexpr SoundDef kTorchClips[] = {
    {"fx_on", 0.9f}, {"fx_off", 0.9f}, {"gasstorch_idle", 1}, {"gasstorch_active", 1}};

constexpr ToolDef kTable[] = {
    {.product = AppProduct::ITEM_SIMPLE,
     .productId = "item_simple",
     .name = "Simple",
     .device = "razor",
     .art = "razor_simple",
     .scrollSpeed = 2.4f,
     .idle = "fx_loop_2",
     .working = "fx_actionloop",
     .clips = kRazorClips},
    {.product = AppProduct::ITEM_PINK,
     .productId = "item_pink",
     .name = "Pink",
     .device = "razor",
     .art = "razor_pink",
     .scrollSpeed = 2.4f,
     .idle = "fx_loop_2",
     .working = "fx_actionloop",
     .clips = kRazorClips},
    {.product = AppProduct::ITEM_WELDING,
     .productId = "item_welding",
     .name = "Welding Machine",
     .device = "welding",
     .art = "welding",
     .idle = "welding_idle",
     .working = "welding_active",
     .clips = kWeldingClips},
    {.product = AppProduct::ITEM_RAZER,
     .productId = "item_razer",
     .name = "Razer",
     .device = "razor",
     .art = "razor_razer",
     .scrollSpeed = 3.2f,
     .idle = "fx_loop_2",
     .working = "fx_actionloop",
     .clips = kRazorClips},
    {.product = AppProduct::ITEM_CLASSIC,
     .productId = "item_classic",
     .name = "Classic",
     .device = "razor",
     .art = "razor_classic",
     .scrollSpeed = 1.8f,
     .idle = "fx_loop_2",
     .working = "fx_actionloop",
     .clips = kRazorClips},
    {.product = AppProduct::ITEM_CIRCULARSAW,
     .productId = "item_circularsaw",
     .name = "Circular Saw",
     .device = "circularsaw",
     .art = "circularsaw",
     .idle = "circularsaw_idle",
     .working = "circularsaw_active",
     .start = "circularsaw_start",
     .clips = kSawClips},
    {.product = AppProduct::ITEM_BROWN,
     .productId = "item_brown",
     .name = "Brown",
     .device = "razor",
     .art = "razor_brown",
     .scrollSpeed = 2.4f,
     .idle = "fx_loop_2",
     .working = "fx_actionloop",
     .clips = kRazorClips},
    {.product = AppProduct::ITEM_JACKHAMMER,
     .productId = "item_jackhammer",
     .name = "Jackhammer",
     .device = "jackhammer",
     .art = "jackhammer",
     .idle = "jackhammer_idle",
     .working = "jackhammer_active",
     .clips = kJackhammerClips},
    {.product = AppProduct::ITEM_GASSTORCH,
     .productId = "item_gasstorch",
     .name = "Gass Torch",
     .device = "gasstorch",
     .art = "gasstorch",
     .idle = "gasstorch_idle",
     .working = "gasstorch_active",
     .clips = kTorchClips},
};

}  // namespace

std::span<const ToolDef> ToolTable() { return kTable; }

std::string ToolDef::itemId() const {
  auto parts = SplitProductID(std::string(productId));
  return parts.size() > 1 ? parts[1] : std::string();
}

ToolSounds ToolDef::sounds() const {
  ToolSounds s;
  s.powerOn = powerOn;
  s.powerOff = powerOff;
  s.idle = idle;
  s.working = working;
  s.start = start;
  return s;
}

const ToolDef* FindTool(AppProduct product) {
  for (const ToolDef& d : ToolTable())
    if (d.product == product) return &d;
  return nullptr;
}

const ToolDef* FindTool(std::string_view itemId) {
  for (const ToolDef& d : ToolTable())
    if (d.itemId() == itemId) return &d;
  return nullptr;
}

}  // namespace bz
