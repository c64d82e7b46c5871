#pragma once
// The tween library keeps its tweens in a world; an engine owns one (a test of the library alone
// may own one too), and the library's functions act on the newest world that still exists.
#include <memory>

namespace bz::tw {

struct World;

class WorldOwner {
 public:
  WorldOwner();
  ~WorldOwner();
  WorldOwner(const WorldOwner&) = delete;
  WorldOwner& operator=(const WorldOwner&) = delete;

 private:
  std::unique_ptr<World> world_;
  World* previous_ = nullptr;
};

}  // namespace bz::tw
