#include "core/Common.h"

#include <cstdint>
#include <cstdlib>

#include "platform/engine/app.h"

namespace bz {

int32_t Common::TimeCurrent() { return static_cast<int32_t>(Clock::unix_seconds()); }

int32_t Common::SecondsElapsed(int32_t t1) {
  int64_t d = static_cast<int64_t>(TimeCurrent()) - t1;
  if (d < 0) d = -d;
  // A damaged stamp can be further away than 32 bits hold: read it as long ago, not negative.
  return d > INT32_MAX ? INT32_MAX : static_cast<int32_t>(d);
}

}  // namespace bz
