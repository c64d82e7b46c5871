#pragma once
#include <vector>

#include "platform/engine.h"

namespace bz {

// A group of particle systems started and stopped together.
class ItemParticles : public Component {
 public:
  std::vector<ParticleSystem*> arrayParticleSystems;

  // Stopped at start, after the systems in the group have started themselves.
  void start() override;
  void Play();
  void Stop();

};

}  // namespace bz
