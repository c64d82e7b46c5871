/*
 * Switches the systems as a group, skipping null entries; Play clears old particles first, so each
 * run starts afresh.
 */
#include "tools/ItemParticles.h"

namespace bz {

void ItemParticles::start() {
  if (!_played) Stop();
}

void ItemParticles::Stop() {
  _played = false;
  for (auto* ps : arrayParticleSystems)
    if (ps) ps->stop(true);
}

void ItemParticles::Play() {
  _played = true;
  for (auto* ps : arrayParticleSystems)
    if (ps) {
      ps->clear(true);
      ps->play(true);
    }
}

}  // namespace bz
