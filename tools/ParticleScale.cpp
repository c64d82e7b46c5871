/*
 * Changes start size and speed by a fraction of their current values, so repeated calls compound.
 */
#include "tools/ParticleScale.h"

namespace bz {

ParticleSystem* ParticleScale::particle() {
  if (!_particle) _particle = get_component<ParticleSystem>();
  return _particle;
}

void ParticleScale::UpdateScale(float mod) {
  ParticleSystem* p = particle();
  if (!p) return;
  p->start_size = p->start_size + p->start_size * mod;
  p->start_speed = p->start_speed + p->start_speed * mod;
}

// Doesn't undo UpdateScale: 10 grown by 0.5 is 15, then reduced by 0.5 is 7.5.
void ParticleScale::ReduceScale(float mod) {
  ParticleSystem* p = particle();
  if (!p) return;
  p->start_size = p->start_size - p->start_size * mod;
  p->start_speed = p->start_speed - p->start_speed * mod;
}

}  // namespace bz
