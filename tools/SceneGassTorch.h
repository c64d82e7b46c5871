#pragma once
// The gas torch: a flame while switched on, a pilot flame after use; the torch itself stands still.
#include "tools/ScenePowerOnly.h"

namespace bz {

class SceneGassTorch : public ScenePowerOnly {};

}  // namespace bz
