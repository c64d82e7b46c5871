#include "ui/PopUpLoader.h"

#include "platform/tween.h"
#include "ui/LoadingDots.h"

namespace bz {

void PopUpLoader::awake() {
  // A second loader gives way, but still restarts the dots of the one that stays.
  RegisterInstance(this);
  if (Instance() && Instance()->SC_LoadingDots) Instance()->SC_LoadingDots->Play();
}

static void show_content(PopUpLoader* p) {
  p->CG_Content->game_object().set_active(true);
  p->CG_Content->interactable = true;
  p->CG_Content->blocks_raycasts = true;
}

void PopUpLoader::Message(const std::string& message, bool loader) {
  PopUpLoader* p = Instance();
  if (!p || !p->CG_Content) return;
  show_content(p);
  if (p->Text_Message) p->Text_Message->text = message;
  if (p->SC_LoadingDots) loader ? p->SC_LoadingDots->Play() : p->SC_LoadingDots->Stop();
  if (p->CG_Content->alpha != 1.f) {
    tw::kill(*p->CG_Content);
    tw::fade(*p->CG_Content, 1.f, 0.12f);
  }
}

void PopUpLoader::MessageAndHide(const std::string& message, float time) {
  PopUpLoader* p = Instance();
  if (!p || !p->CG_Content) return;
  p->StopDelayedHide();
  show_content(p);
  p->CG_Content->alpha = 0;
  if (p->Text_Message) p->Text_Message->text = message;
  if (p->SC_LoadingDots) p->SC_LoadingDots->Stop();
  tw::kill(*p->CG_Content);
  tw::fade(*p->CG_Content, 1.f, 0.12f);
  p->DelayHide(time, false);
}

void PopUpLoader::Hide() {
  PopUpLoader* p = Instance();
  if (!p || !p->CG_Content) return;
  if (p->SC_LoadingDots) p->SC_LoadingDots->Stop();
  p->StopDelayedHide();
  CanvasGroup* cg = p->CG_Content;
  tw::kill(*cg);
  tw::fade(*cg, 0.f, 0.1f).on_complete([r = Ref<CanvasGroup>(cg)] {
    CanvasGroup* g = r.get();
    if (!g) return;
    g->game_object().set_active(false);
    g->alpha = 0;
    g->interactable = false;
    g->blocks_raycasts = false;
  });
}

void PopUpLoader::DelayHide(float time, bool animate) { delayedHide = start_routine(AnimateOut(time, animate)); }

Routine PopUpLoader::AnimateOut(float time, bool /*animate*/) {
  co_await wait_seconds(time);
  delayedHide = {};
  Hide();
}

void PopUpLoader::StopDelayedHide() {
  if (delayedHide.running()) stop_routine(delayedHide);
  delayedHide = {};
}

}  // namespace bz
