#include "ui/PopUpLoader.h"

#include "ui/LoadingDots.h"

namespace bz {

void PopUpLoader::awake() {
  // A second loader gives way, but still restarts the dots of the one that stays.
  RegisterInstance(this);
  if (Instance() && Instance()->SC_LoadingDots) Instance()->SC_LoadingDots->Play();
}

namespace {

// The registered loader, if it has its overlay.
PopUpLoader* ready_instance() {
  PopUpLoader* p = PopUpLoader::Instance();
  return p && p->overlay && p->CG_Content ? p : nullptr;
}

}  // namespace

void PopUpLoader::Message(const std::string& message, bool loader) {
  PopUpLoader* p = ready_instance();
  if (!p) return;
  p->overlay->show();
  if (p->Text_Message) p->Text_Message->text = message;
  if (p->SC_LoadingDots) loader ? p->SC_LoadingDots->Play() : p->SC_LoadingDots->Stop();
}

void PopUpLoader::MessageAndHide(const std::string& message, float time) {
  PopUpLoader* p = ready_instance();
  if (!p) return;
  p->StopDelayedHide();
  // Always from transparent, so every timed message fades in.
  p->CG_Content->alpha = 0;
  p->overlay->show();
  if (p->Text_Message) p->Text_Message->text = message;
  if (p->SC_LoadingDots) p->SC_LoadingDots->Stop();
  p->DelayHide(time, false);
}

void PopUpLoader::Hide() {
  PopUpLoader* p = ready_instance();
  if (!p) return;
  if (p->SC_LoadingDots) p->SC_LoadingDots->Stop();
  p->StopDelayedHide();
  p->overlay->hide();
}

void PopUpLoader::DelayHide(float time, bool animate) {
  delayedHide = start_routine(AnimateOut(time, animate));
}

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
