#pragma once
#include <string>

#include "platform/engine/render.h"
#include "platform/engine/ui.h"

namespace bz {

class Image;

// Names a sprite and the picture objects that show it.
struct SpriteReferencer {
  std::string spriteName;
  SpriteRenderer* SR = nullptr;
  Image* IMG = nullptr;
};

}  // namespace bz
