#pragma once
#include "platform/engine/object.h"
#include "platform/engine/render.h"

namespace bz {

// Grows or shrinks the start size and speed of newly emitted particles.
class ParticleScale : public Component {
 public:
  ParticleSystem* particle();
  void UpdateScale(float mod);
  void ReduceScale(float mod);

 private:
  ParticleSystem* _particle = nullptr;
};

}  // namespace bz
