#include "tools/ItemParticles.h"

namespace bz {

void ItemParticles::start() { Stop(); }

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
