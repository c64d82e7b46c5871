#pragma once
#include <vector>

#include "platform/engine/object.h"
#include "platform/engine/render.h"
#include "platform/engine/ui.h"

namespace bz {

// Makes every scene draw through the one main camera: a later scene's camera hands its canvases
// to the registered one and removes itself.
class ManagerCamera : public Component {
 public:
  std::vector<Canvas*> arrayCanvases;
  Camera* cameraMain = nullptr;

  void awake() override;
  static ManagerCamera* Instance() { return _instance.get(); }

 private:
  static inline Ref<ManagerCamera> _instance;
};

}  // namespace bz
