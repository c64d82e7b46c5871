#pragma once
// Reads and decodes package pictures on worker threads while the window opens, so the first screen
// finds them decoded; Texture::load_sprite_asset and Texture::from_package take each over (and log
// its failure, if any).
#include <cstddef>
#include <string>
#include <vector>

namespace bz {

// Each name is read once per mention: a picture its scene decodes twice is named twice.
void prefetch_sprite_assets(const std::string& package, const std::vector<std::string>& names);
// Read-aheads nothing took (a stored tool that no longer exists); returns how many went.
size_t drop_prefetched_sprites();

struct SpritePrefetchCounts {
  int read_ahead = 0;  // package pictures taken over from a read-ahead
  int in_place = 0;    // package pictures decoded where they were asked for
  int waiting = 0;     // read-aheads not taken yet
};
SpritePrefetchCounts sprite_prefetch_counts();

}  // namespace bz
