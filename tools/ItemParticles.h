#pragma once
#include <vector>

#include "platform/engine.h"

namespace bz {

// A group of particle systems started and stopped together.
class ItemParticles : public Component {
 public:
  std::vector<ParticleSystem*> arrayParticleSystems;

  void on_enable() override;
  void Play();
  void Stop();

 private:
  bool first_enable_ = true;
};

}  // namespace bz
