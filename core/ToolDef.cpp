/*
 * Expands the rows file twice, first into the clip arrays and then into the table, and answers
 * lookups by scanning that table from the top.
 */
#include "core/ToolDef.h"

namespace bz {
namespace {

// The arrays need a pass of their own ahead of the table, so that a row's initializer can name
// them.
#define BZ_CLIPS(name, ...) constexpr SoundDef name[] = {__VA_ARGS__};
#define BZ_TOOL(...)
#include "core/ToolRows.inc"
#undef BZ_TOOL
#undef BZ_CLIPS

constexpr ToolDef kTable[] = {
#define BZ_CLIPS(...)
#define BZ_TOOL(member, value, ...) {.product = AppProduct::member, __VA_ARGS__},
#include "core/ToolRows.inc"
#undef BZ_TOOL
#undef BZ_CLIPS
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
  // Only the names are copied; the volume factors stay in the table.
  for (const SoundDef& c : clips) s.clips.emplace_back(c.name);
  return s;
}

const ToolDef* FindTool(AppProduct product) {
  for (const ToolDef& d : ToolTable())
    if (d.product == product) return &d;
  return nullptr;
}

const ToolDef* FindTool(std::string_view itemId) {
  // itemId() builds a new string for each row tested, and the first match wins.
  for (const ToolDef& d : ToolTable())
    if (d.itemId() == itemId) return &d;
  return nullptr;
}

}  // namespace bz
