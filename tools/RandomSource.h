#pragma once
// Whole-number draws behind a seam, so chance rules can be tested draw by draw.
#include <functional>

#include "platform/engine/math.h"

namespace bz {

// A whole number from lo to hi, both included.
using RandomInt = std::function<int(int lo, int hi)>;

// The engine's seedable generator, so captured runs repeat.
inline int EngineRandomInt(int lo, int hi) { return random_range_int(lo, hi + 1); }

}  // namespace bz
