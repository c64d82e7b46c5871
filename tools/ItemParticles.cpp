#include "tools/ItemParticles.h"

namespace bz {

void ItemParticles::on_enable() {
  if (!first_enable_) return;
  first_enable_ = false;
  Stop();
}

void ItemParticles::Stop() {
  for (auto* ps : arrayParticleSystems)
    if (ps) ps->stop(true);
}

void ItemParticles::Play() {
  for (auto* ps : arrayParticleSystems)
    if (ps) {
      ps->clear(true);
      ps->play(true);
    }
}

}  // namespace bz
