#pragma once
#include <vector>

#include "platform/engine/object.h"
#include "platform/tween.h"

namespace bz {

// Three dots lighting up in turn.
class LoadingDots : public Component {
 public:
  std::vector<GameObject*> arrayDots;
  float speed = 0.25f;  // seconds between steps

  void awake() override;
  void Play();
  void Stop();

 private:
  void SetDots(bool a, bool b, bool c);
  tw::Sequence _s;
};

}  // namespace bz
