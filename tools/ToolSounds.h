#pragma once
// The sound names a tool controller plays; the tool table fills them, so a controller reads its
// names instead of spelling them.
#include <string>
#include <vector>

namespace bz {

struct ToolSounds {
  std::string powerOn = "fx_on";
  std::string powerOff = "fx_off";
  // Looped while switched on and not acting (razors, saw, jackhammer), or after use (power-only tools).
  std::string idle = "fx_loop_2";
  // Looped while acting, or while switched on (power-only tools).
  std::string working = "fx_actionloop";
  // Played once on power-on before the idle loop starts; empty for none.
  std::string start;
  // Every sound the tool's scene may play, its parts' included: what ends with the tool.
  std::vector<std::string> clips;
};

}  // namespace bz
