/*
 * Makes the pop-up on demand and takes it from PASSIVE through IN_PROCESS to ACTIVE and back.
 * Activate and Hide start a background fade and a content scale; when the scale completes,
 * FinishShow or FinishHide settles the state. With no content object to scale, they are called at
 * once.
 */
#include "ui/PopUpOk.h"

#include "platform/engine/log.h"
#include "platform/tween.h"
#include "ui/ManagerPopUps.h"

namespace bz {

PopUpOk* PopUpOk::Instance() {
  if (PopUpOk* p = SingleInstance<PopUpOk>::Instance()) return p;
  ManagerPopUps* m = ManagerPopUps::Instance();
  if (!m || !m->templatePopUpOk) return nullptr;
  GameObject* go = instantiate(m->templatePopUpOk, nullptr);
  if (!go) return nullptr;
  // Relies on awake having registered the new pop-up during instantiate; null here means nothing
  // registered, so the object is discarded.
  PopUpOk* made = SingleInstance<PopUpOk>::Instance();
  if (!made) {
    GameObject::destroy(go);
    log_error("the OK pop-up template made no PopUpOk");
    return nullptr;
  }
  // Made on demand, maybe while a tool scene is the active one: it must not go with that scene.
  GameObject::dont_destroy_on_load(go);
  return made;
}

void PopUpOk::awake() {
  (void)RegisterInstance(this);
  Init();
}

void PopUpOk::ActivateWithMessage(const std::string& message, const std::string& okValue) {
  if (popUpState != POPUP_STATE::PASSIVE) return;
  Activate(true);
  if (Text_Ok) Text_Ok->text = okValue;
  if (Text_Message) Text_Message->text = message;
}

void PopUpOk::Button_Close() {
  if (popUpState == POPUP_STATE::ACTIVE) Hide(false);
}

void PopUpOk::KillTweens() {
  if (GameObject* c = GO_Content.get()) tw::kill(c->transform());
  if (Image* back = Image_Background.get()) tw::kill(*back);
}

void PopUpOk::Activate(bool) {
  if (popUpState != POPUP_STATE::PASSIVE) return;
  if (Overlay* o = overlay.get()) o->show();
  Trigger_Enable();
  popUpState = POPUP_STATE::IN_PROCESS;
  _hiding = false;
  // No press lands on a button that is still growing.
  EnableButtons(false);
  KillTweens();
  if (Image* back = Image_Background.get()) tw::fade(*back, backOpacity, animationTime);
  GameObject* content = GO_Content.get();
  if (!content) {
    FinishShow();
    return;
  }
  // The callback checks its Ref first, so a pop-up that is gone by then is not touched.
  tw::scale(content->transform(), {1, 1, 1}, animationTime)
      .set_ease(tw::Ease::OutBack)
      .on_complete([self = Ref<PopUpOk>(this)] {
        if (PopUpOk* p = self.get()) p->FinishShow();
      });
}

void PopUpOk::FinishShow() {
  popUpState = POPUP_STATE::ACTIVE;
  EnableButtons(true);
}

void PopUpOk::Hide(bool animation) {
  const bool shown = popUpState != POPUP_STATE::PASSIVE;
  PopUpBase::Hide(animation);
  // IN_PROCESS covers both directions, and _hiding tells them apart: a hide during the scale-in
  // goes ahead, a second hide does not restart the animation.
  if (!shown || _hiding) return;
  popUpState = POPUP_STATE::IN_PROCESS;
  _hiding = true;
  // Drops a scale-in still running, whose completion would otherwise set ACTIVE in the middle of
  // the hide.
  KillTweens();
  if (Image* back = Image_Background.get()) tw::fade(*back, 0, animationTime);
  GameObject* content = GO_Content.get();
  if (!content) {
    FinishHide();
    return;
  }
  tw::scale(content->transform(), {0, 0, 0}, animationTime)
      .set_ease(tw::Ease::InBack)
      .on_complete([self = Ref<PopUpOk>(this)] {
        if (PopUpOk* p = self.get()) p->FinishHide();
      });
}

void PopUpOk::FinishHide() {
  _hiding = false;
  // Resets to PASSIVE, transparent and scale zero, which is where the next Activate starts its
  // tweens from.
  Trigger_Disable();
  if (Overlay* o = overlay.get()) o->hide();
}

}  // namespace bz
