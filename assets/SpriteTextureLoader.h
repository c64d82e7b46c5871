#pragma once
// Shows a picture of the package (assets/Sprites/NAME.bytes) on its object's sprite renderer,
// read when the object is created or enabled and not yet loaded, so a scene's pictures are
// decoded when the scene loads and go with it.
#include <functional>
#include <memory>
#include <string>

#include "platform/engine/object.h"
#include "platform/engine/render.h"
#include "platform/engine/routine.h"
#include "platform/engine/texture.h"

namespace bz {

class SpriteTextureLoader : public Component {
 public:
  // Pixels of the picture per world unit of the sprite it makes.
  static constexpr float kPixelsPerUnit = 100;

  std::string fileName;
  // Called after each load completes, if set.
  std::function<void()> CallBackFinish;

  void awake() override;
  void on_enable() override;

  // The picture goes and the renderer shows nothing; the component does not load it again.
  void UnloadTexture();

  bool isLoaded() const { return _isLoaded; }
  const std::shared_ptr<Texture>& texture() const { return _tex; }

 private:
  void LookUpRenderer();
  Routine LoadImage(std::string spriteName);

  Ref<SpriteRenderer> _sr;
  bool _isLoaded = false;
  std::shared_ptr<Texture> _tex;
  // A picture that cannot be read is named in the log once, not once per load.
  bool _failureReported = false;
};

}  // namespace bz
