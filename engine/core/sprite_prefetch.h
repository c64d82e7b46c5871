#pragma once
// Reads and decodes package pictures on worker threads while the window opens, so the first screen
// finds them decoded; Texture::load_sprite_asset and Texture::from_package take each over (and log
// its failure, if any).
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/texture.h"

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

// Whether a read-ahead of this address read its file (it is waited for): then taking the picture
// over needs none of the file's bytes.
bool read_ahead_read(const std::string& address);
// Texture::from_package, with the file's bytes asked of bytes() only where no read-ahead serves.
std::shared_ptr<Texture> package_picture(const std::string& address,
                                         const std::function<const std::vector<uint8_t>&()>& bytes,
                                         std::string name, bool report);

}  // namespace bz
