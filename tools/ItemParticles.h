#pragma once
#include <vector>

#include "platform/engine/object.h"
#include "platform/engine/render.h"

namespace bz {

// A group of particle systems started and stopped together.
class ItemParticles : public Component {
 public:
  std::vector<ParticleSystem*> arrayParticleSystems;

  // Stopped at its first start, after the systems in the group have started themselves, unless
  // the group was played before: a tool switched on in the frame its scene starts keeps them.
  void start() override;
  void Play();
  void Stop();

 private:
  bool _played = false;
};

}  // namespace bz
