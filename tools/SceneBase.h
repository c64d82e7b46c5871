#pragma once
// The tool controller: power, acting, stopping, the hint overlay, and the scene's buttons.
#include <string>

#include "platform/engine/action.h"
#include "platform/engine/object.h"
#include "platform/engine/render.h"
#include "tools/ToolSounds.h"
#include "tools/Tutorial.h"

namespace bz {

class OnOffItem;
class OffsetScroller;

class SceneBase : public Component {
 public:
  ::bz::Action<std::string> callBackSkin;
  Transform* GO_Content = nullptr;
  Transform* GO_Device = nullptr;
  OnOffItem* SC_ItemOnOff = nullptr;
  OffsetScroller* SC_OffsetScroller = nullptr;
  // The names this tool plays, from its row of the tool table.
  ToolSounds sounds;

  // Slot order: start step, Activate, Hide, Trigger_ButtonClick_Power, Action, StopAll.
  void start() override;
  virtual void Activate();
  virtual void Hide();
  virtual void Trigger_ButtonClick_Power();
  virtual void Action(bool bl);
  virtual void StopAll();

  void DeleteScene();
  void Button_Share();
  void Button_GoToShop();
  void Button_Rate();
  void Button_Others();
  void on_application_pause(bool paused) override;

  // The main scene hands over its camera and the hint overlay's template when it adopts the
  // tool; a tool that nobody adopted never shows the hint.
  void Adopt(Camera* mainCamera, Template tutorialTemplate);

  bool actionOn() const { return _actionOn; }
  Tutorial* tutorial() const { return _tutorial.get(); }

 protected:
  void Send(const std::string& action);
  // Ends every sound of the tool, whichever of its parts started it.
  void StopToolSounds();
  Ref<Tutorial> _tutorial;
  Camera* _mainCamera = nullptr;
  Template _templateTutorial;
  bool _actionOn = false;
  bool _soundOn = true;
};

}  // namespace bz
