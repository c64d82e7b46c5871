#include "tools/SceneJackHammer.h"

#include "platform/engine/math.h"

namespace bz {

void SceneJackHammer::ActiveState(bool bl) {
  SceneActingTool::ActiveState(bl);
  if (!TR_JackHummerHead) return;
  if (bl) {
    // From wherever the chisel is; every leg, down or up, takes the same time.
    tw::move_y(*TR_JackHummerHead, kChiselStrikeY, kStrokeLeg).set_loops(-1, tw::LoopType::Yoyo);
  } else {
    RestChisel();
  }
}

void SceneJackHammer::RestChisel() {
  if (!TR_JackHummerHead) return;
  tw::kill(*TR_JackHummerHead);
  Vec3 p = TR_JackHummerHead->position();
  TR_JackHummerHead->set_position({p.x, kChiselRestY, p.z});
}

void SceneJackHammer::StopAll() {
  SceneActingTool::StopAll();
  RestChisel();
}

}  // namespace bz
