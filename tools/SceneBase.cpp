#include "tools/SceneBase.h"

#include "audio/ManagerSounds.h"
#include "platform/prefs.h"
#include "platform/tween.h"
#include "services/ManagerPlugin.h"
#include "tools/OffsetScroller.h"
#include "tools/Tutorial.h"
#include "ui/OnOffItem.h"

namespace bz {

void SceneBase::start() { Activate(); }

void SceneBase::Adopt(Camera* mainCamera, Template tutorialTemplate) {
  _mainCamera = mainCamera;
  _templateTutorial = std::move(tutorialTemplate);
}

void SceneBase::Activate() {
  if (SC_ItemOnOff) SC_ItemOnOff->SetIsOn(false);
  _actionOn = false;
  if (SC_OffsetScroller) SC_OffsetScroller->Stop();
  Send("FinishedLoad");
}

void SceneBase::Hide() {}

void SceneBase::Trigger_ButtonClick_Power() {
  if (!SC_ItemOnOff) return;
  SC_ItemOnOff->SetIsOn(!SC_ItemOnOff->IsOn());
  bool on = SC_ItemOnOff->IsOn();
  if (on) {
    ManagerSounds::PlayEffect(sounds.powerOn);
    ManagerSounds::PlayBackground(sounds.idle);
    if (SC_OffsetScroller) SC_OffsetScroller->Activate();
  } else {
    ManagerSounds::PlayEffect(sounds.powerOff);
    ManagerSounds::StopSound(sounds.idle);
    if (SC_OffsetScroller) SC_OffsetScroller->Stop();
    // Switched off while acting: acting ends too, or the working loop would play on with nothing
    // to stop it, since proximity reports are ignored while the tool is off.
    if (_actionOn) {
      _actionOn = false;
      ManagerSounds::StopSound(sounds.working);
    }
  }
  if (on && _templateTutorial && Prefs::get_int("TutorialShown") == 0) {
    (void)Prefs::set_int("TutorialShown", 1);
    GameObject* go = instantiate(_templateTutorial);
    Tutorial* t = go ? go->get_component<Tutorial>() : nullptr;
    _tutorial = t;
    if (t) t->Activate(_mainCamera);
  }
}

void SceneBase::Action(bool bl) {
  if (bl == _actionOn || !SC_ItemOnOff || !SC_ItemOnOff->IsOn()) return;
  _actionOn = bl;
  if (bl) {
    ManagerPlugin::Vibrate();
    ManagerSounds::StopSound(sounds.idle);
    ManagerSounds::PlayBackground(sounds.working);
    if (Tutorial* t = _tutorial.get()) t->RemoveTutorial();
  } else {
    ManagerSounds::PlayBackground(sounds.idle);
    ManagerSounds::StopSound(sounds.working);
  }
}

void SceneBase::StopAll() {
  // Also while off: a part of the tool (the saw's chain, its cord) may still sound.
  StopToolSounds();
  if (!SC_ItemOnOff || !SC_ItemOnOff->IsOn()) return;
  _actionOn = false;
  ManagerSounds::StopSound(sounds.idle);
  ManagerSounds::StopSound(sounds.working);
  SC_ItemOnOff->SetIsOn(false);
  if (GO_Content) {
    tw::kill(*GO_Content);
    GO_Content->set_position({0, 0, 0});
  }
  if (GO_Device) GO_Device->set_euler_angles({0, 0, 0});
}

void SceneBase::DeleteScene() {
  ManagerSounds::StopSound(sounds.idle);
  ManagerSounds::StopSound(sounds.working);
  // Nothing of the scene is left to stop a loop one of its parts started.
  StopToolSounds();
  GameObject::destroy(&game_object());
}

void SceneBase::StopToolSounds() { ManagerSounds::StopSounds(sounds.clips); }

void SceneBase::Send(const std::string& action) {
  if (callBackSkin.has_handlers()) callBackSkin.invoke(action);
}

void SceneBase::Button_Share() { Send("Share"); }
void SceneBase::Button_Rate() { Send("Rate"); }
void SceneBase::Button_Others() { Send("Others"); }

void SceneBase::Button_GoToShop() {
  StopAll();
  if (!callBackSkin.has_handlers()) return;
  if (SC_ItemOnOff && SC_ItemOnOff->IsOn()) SC_ItemOnOff->SetIsOn(false);
  Send("GoToShop");
}

void SceneBase::on_application_pause(bool paused) {
  // Mutes without storing, so the user's own switch stays as it was.
  if (paused) {
    _soundOn = ManagerSounds::SoundsOn();
    ManagerSounds::SetSoundsOnWithoutSave(false);
  } else {
    ManagerSounds::SetSoundsOnWithoutSave(_soundOn);
  }
}

}  // namespace bz
