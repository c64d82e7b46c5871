#pragma once
// A button that grows while pressed, shrinks back when released or left, and runs its click
// actions.
#include "platform/engine/action.h"
#include "platform/engine/object.h"
#include "platform/engine/routine.h"
#include "platform/engine/ui.h"

namespace bz {

class ButtonScale : public Component,
                    public PointerDownHandler,
                    public PointerUpHandler,
                    public PointerExitHandler,
                    public PointerClickHandler,
                    public BeginDragHandler,
                    public DragHandler,
                    public EndDragHandler {
 public:
  // Added to the scale at full press (absolute, not a factor).
  float scaleTotal = 0.2f;
  float scaleTime = 0.1f;
  float scaleBackTime = 0.1f;
  Action<> onClick;
  bool buttonEnabled = true;

  void Enable(bool bl);

  void awake() override;
  void start() override;
  void on_pointer_down(PointerEventData& e) override;
  void on_pointer_up(PointerEventData& e) override;
  void on_pointer_exit(PointerEventData& e) override;
  void on_pointer_click(PointerEventData& e) override;
  // Taken so a drag over the button goes nowhere else.
  void on_begin_drag(PointerEventData&) override {}
  void on_drag(PointerEventData&) override {}
  void on_end_drag(PointerEventData&) override {}

  float ScaleAmount() const { return _scaleAmount; }
  bool TouchDown() const { return _touchDown; }

 private:
  void Release();
  void SetScale(float s);
  Routine Grow();
  Routine Shrink();

  Ref<Image> _imageInteraction;
  float _scaleAmount = 0;
  float _scaleFrom = 1;
  bool _touchDown = false;
  Transform* _tr = nullptr;
  RoutineHandle _routine;
};

}  // namespace bz
