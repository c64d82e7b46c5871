#pragma once
#include "platform/engine/object.h"
#include "platform/engine/render.h"
#include "platform/engine/routine.h"
#include "platform/engine/ui.h"

namespace bz {

class Camera;
class Image;

// The one-time hint overlay: shows, animates, and goes after 7 seconds or at the first action.
class Tutorial : public Component {
 public:
  Transform* Tr_Arrow = nullptr;
  Image* Image_Glow = nullptr;

  void awake() override;
  void Activate(Camera* camera);
  void RemoveTutorial();

 private:
  Routine DestroyTutorial();
  Animator* _animator = nullptr;
  RoutineHandle wait_;
};

}  // namespace bz
