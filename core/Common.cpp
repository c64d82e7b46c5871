#include "core/Common.h"

#include <cstdlib>

#include "platform/engine.h"

namespace bz {

int32_t Common::TimeCurrent() { return static_cast<int32_t>(Clock::unix_seconds()); }

int32_t Common::SecondsElapsed(int32_t t1) {
  int64_t d = static_cast<int64_t>(TimeCurrent()) - t1;
  return static_cast<int32_t>(d < 0 ? -d : d);
}

}  // namespace bz
