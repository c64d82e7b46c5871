#pragma once
// The one "please wait" overlay: a line of text, optional animated dots, blocking input beneath.
#include <string>

#include "core/SingleInstance.h"
#include "platform/engine/object.h"
#include "platform/engine/overlay.h"
#include "platform/engine/routine.h"
#include "platform/engine/ui.h"

namespace bz {

class LoadingDots;

class PopUpLoader : public Component, public SingleInstance<PopUpLoader> {
 public:
  Text* Text_Message = nullptr;
  // The overlay's group: its alpha is the loader's fade.
  CanvasGroup* CG_Content = nullptr;
  LoadingDots* SC_LoadingDots = nullptr;
  Ref<Overlay> overlay;
  RoutineHandle delayedHide;

  void awake() override;

  static void Message(const std::string& message, bool loader);
  static void MessageAndHide(const std::string& message, float time);
  static void Hide();
  void DelayHide(float time, bool animate);

 private:
  Routine AnimateOut(float time, bool animate);
  void StopDelayedHide();
};

}  // namespace bz
