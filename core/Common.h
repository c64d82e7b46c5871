#pragma once
// The app's clock in whole seconds.
#include <cstdint>

namespace bz {

struct Common {
  // Whole seconds since 1970-01-01 UTC, fraction dropped, as a 32-bit signed integer.
  static int32_t TimeCurrent();
  // Absolute difference from now, so a stamp in the future counts as elapsed too.
  static int32_t SecondsElapsed(int32_t t1);
};

}  // namespace bz
