#pragma once
// Reads and decodes package pictures on worker threads while the window opens, so the first scene
// finds them decoded; Texture::load_sprite_asset takes each over (and logs its failure, if any).
#include <string>
#include <vector>

namespace bz {

void prefetch_sprite_assets(const std::string& package, const std::vector<std::string>& names);

}  // namespace bz
