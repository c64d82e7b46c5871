#pragma once
#include "platform/engine/math.h"
#include "platform/engine/object.h"
#include "platform/engine/ui.h"

namespace bz {

// A colour cover filling a parent, fading in and out; at most one exists.
class BackCover : public Component {
 public:
  Image* image = nullptr;
  bool inAction = false;

  static BackCover* Create(Color color, Transform* parent, float speed);
  static void Destroy();
  static BackCover* Instance() { return instance.get(); }

  void SetData(Color color, float speed);
  void StartDestruction();
  void update() override;

  float lineValue() const { return _lineValue; }

 private:
  Color _colorStart, _colorFinish;
  float _lineValue = -1;
  float _fadeSpeed = 0;
  int _direction = 1;
  static inline Ref<BackCover> instance;
};

}  // namespace bz
